#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// The text of a log that only grows, one byte a character while every character is one of
// Windows-1251's (ASCII, Cyrillic, the common punctuation), as a run's log is: half of what a
// QString takes. The first other character makes it UTF-16 for good. Positions count characters
// either way.
class LogText {
public:
    int size() const { return int(m_wide ? m_utf16.size() : m_bytes.size()); }
    bool isEmpty() const { return size() == 0; }
    QChar operator[](int i) const {
        return m_wide ? m_utf16[i] : charOf(static_cast<unsigned char>(m_bytes[i]));
    }
    // As QString::mid(), within the text.
    QString mid(int from, int length) const;
    // The same into a string kept by the caller, whose buffer serves again.
    void copyTo(int from, int length, QString& out) const;
    // The whole text as one string, made again only after a change.
    const QString& toString() const;
    void append(QStringView piece);
    void clear();
    // The memory the characters take.
    qsizetype bytesHeld() const { return m_wide ? 2 * m_utf16.size() : m_bytes.size(); }

private:
    static QChar charOf(unsigned char byte);

    bool m_wide = false;
    QByteArray m_bytes;
    QString m_utf16;
    mutable QString m_whole;
    mutable bool m_wholeMade = true;
};

} // namespace platform
