#pragma once

#include "platform/system/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// The character a Windows-1251 byte stands for; U+FFFD for 0x98, which stands for none.
QChar windows1251Char(unsigned char byte);

// One line's bytes as text: UTF-8 when they are valid UTF-8, else Windows-1251.
QString decodeLine(QByteArrayView bytes);
// The same into a line kept by the caller, whose buffer serves again.
void decodeLine(QByteArrayView bytes, QString& line);

// Sequential text input, the playlist's "file number 1". Lines end with
// CR LF, LF or a lone CR; each line is read as UTF-8 when it is valid UTF-8,
// else as Windows-1251. A file that starts with a UTF-16 byte-order mark (little- or big-endian)
// and holds the zero bytes of UTF-16 text is read as UTF-16.
//
// The file is read as it was when opened: once its length or modification time differs, or more
// or fewer bytes come than it had, or a read fails, no further line is given and readLine()
// raises the error (75 for a change). A line cut short by that is never given.
class TextFile {
public:
    // Bytes read from the file at a time: each read is handed to the worker, which costs about
    // as much as reading 64 KiB from the page cache.
    static constexpr qsizetype kChunkSize = 1024 * 1024;
    // The last bytes kept of a line too long for any path: room for the longest name.
    static constexpr qsizetype kCutLineEnd = 1024;

    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Regular files only; never waits on a FIFO or device.
    bool open(const QString& path);
    bool isOpen() const { return m_file != -1; }
    // True when closed, so that no reading loop waits for an end that never comes; false after a
    // failed read or a change, so that the next readLine() reports it.
    bool atEnd();
    bool readLine(QString& line);
    // Whether the line readLine() gave last was longer than any path the system can use. Such a
    // line is read through without being kept: `line` holds its start, cutLineEnd() its end.
    bool lineCut() const { return m_lineCut; }
    const QString& cutLineEnd() const { return m_cutLineEnd; }
    // The line that readLine() would give after `skip` more lines, when the bytes read so far
    // hold all of it and its line end; false otherwise. Reads nothing from the file.
    bool peekLine(int skip, QString& line) const;
    bool rewind();
    void close();

private:
    enum class Encoding { Bytes, Utf16LE, Utf16BE };

    bool fill();
    bool readRaw(char* data, qint64 size, qint64& got);
    void appendUtf16(const char* data, qsizetype size);
    void fail();
    void endHalves();
    void skipByteOrderMark();
    void reset();
    void takeLine(qsizetype end, QString& line);
    bool readCutLine(QString& line);
    void passLineEnd(qsizetype end);

    qintptr m_file = -1; // a systemfile::Handle
    // The longest line that can name a usable path, in bytes; longer ones are cut.
    const qsizetype m_longest;
    // What the file was when opened, and the bytes read from it since its start.
    qint64 m_length = -1;
    qint64 m_modified = 0;
    qint64 m_offset = 0;
    // The text as UTF-8 or single bytes; a UTF-16 file's text is made UTF-8 as it is read.
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_endOfData = false;
    bool m_readFailed = false;
    LastError m_readError;
    bool m_atStart = true;
    Encoding m_encoding = Encoding::Bytes;
    QByteArray m_raw;
    int m_oddByte = -1;      // a UTF-16 unit's first byte, its second still to come
    char16_t m_highHalf = 0; // a surrogate pair's first unit, its second still to come
    bool m_lineCut = false;
    QString m_cutLineEnd;
};

} // namespace platform
