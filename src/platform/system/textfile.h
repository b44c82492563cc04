#pragma once

#include "platform/system/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// One line's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1251.
QString decodeLine(QByteArrayView bytes);
// The same into a line kept by the caller, whose buffer serves again.
void decodeLine(QByteArrayView bytes, QString& line);

// Sequential text input, the playlist's "file number 1". Lines end with
// CR LF, LF or a lone CR; each line is read as UTF-8 when it is valid UTF-8,
// else as Windows-1251.
class TextFile {
public:
    // Bytes read from the file at a time.
    static constexpr qsizetype kChunkSize = 64 * 1024;

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Regular files only; never waits on a FIFO or device.
    bool open(const QString& path);
    bool isOpen() const { return m_file != -1; }
    // True when closed, so that no reading loop waits for an end that never comes.
    bool atEnd();
    bool readLine(QString& line);
    // The line that readLine() would give after `skip` more lines, when the bytes read so far
    // hold all of it and its line end; false otherwise. Reads nothing from the file.
    bool peekLine(int skip, QString& line) const;
    bool rewind();
    void close();

private:
    bool fill();
    void skipByteOrderMark();
    void reset();

    qintptr m_file = -1; // a systemfile::Handle
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_endOfData = false;
    bool m_readFailed = false;
    LastError m_readError;
    bool m_atStart = true;
};

} // namespace platform
