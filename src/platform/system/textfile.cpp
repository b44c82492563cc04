#include "platform/system/textfile.h"

#include "platform/system/errors.h"
#include "platform/system/textfile_system.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstring>

namespace platform {

namespace {

// Windows-1251, 0x80 to 0xFF. 0x98 is unassigned there.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

constexpr quint64 kEveryByte = 0x0101010101010101ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

quint64 wordAt(const char* data) {
    quint64 word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// Nonzero when one of the word's eight bytes is zero.
constexpr quint64 zeroByteIn(quint64 word) {
    return (word - kEveryByte) & ~word & kHighBits;
}

bool isAscii(const char* data, qsizetype size) {
    quint64 bits = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
        bits |= wordAt(data + i);
    for (; i < size; ++i)
        bits |= static_cast<unsigned char>(data[i]);
    return !(bits & kHighBits);
}

// A run reads every line twice: eight bytes at a time up to the word that holds a CR or an LF.
qsizetype findLineBreak(const char* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        const quint64 word = wordAt(data + i);
        if (zeroByteIn(word ^ (kEveryByte * '\r')) | zeroByteIn(word ^ (kEveryByte * '\n')))
            break;
    }
    for (; i < size; ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            return i;
    }
    return size;
}

} // namespace

void decodeLine(QByteArrayView bytes, QString& line) {
    // Most playlists are plain ASCII: the line's own buffer is filled again, without a decoder.
    if (isAscii(bytes.data(), bytes.size())) {
        line.resize(0);
        line.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    line = decodeLine(bytes);
}

QString decodeLine(QByteArrayView bytes) {
    if (bytes.isValidUtf8()) {
        // Only the file's first bytes are a byte-order mark; elsewhere U+FEFF is text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(kCp1251High[byte - 0x80]);
    }
    return text;
}

TextFile::~TextFile() {
    close();
}

bool TextFile::open(const QString& path) {
    close();
    const systemfile::Handle file = systemfile::openForReading(path);
    if (file == systemfile::kNoFile)
        return false;
    m_file = file;
    reset();
    return true;
}

bool TextFile::atEnd() {
    if (!isOpen())
        return true;
    skipByteOrderMark();
    if (m_pos < m_buffer.size())
        return false;
    return !fill();
}

bool TextFile::readLine(QString& line) {
    if (!isOpen()) {
        raiseError(kErrBadFileName);
        return false;
    }
    if (atEnd()) {
        if (m_readFailed)
            lastError() = m_readError;
        else
            raiseError(kErrInputPastEnd);
        return false;
    }
    qsizetype scanFrom = m_pos;
    for (;;) {
        const char* data = m_buffer.constData();
        const qsizetype end = findLineBreak(data, scanFrom, m_buffer.size());
        if (end == m_buffer.size()) {
            // No line end yet: read on, unless the last line has no line end.
            const qsizetype scanned = end - m_pos;
            if (fill()) {
                scanFrom = m_pos + scanned;
                continue;
            }
            decodeLine(QByteArrayView(m_buffer).sliced(m_pos), line);
            m_pos = m_buffer.size();
            return true;
        }
        decodeLine(QByteArrayView(m_buffer).sliced(m_pos, end - m_pos), line);
        m_pos = end + 1;
        // The LF of a CR LF may still be in the next chunk.
        if (data[end] == '\r' && (m_pos < m_buffer.size() || fill()) && m_buffer.at(m_pos) == '\n')
            ++m_pos;
        return true;
    }
}

bool TextFile::peekLine(int skip, QString& line) const {
    if (!isOpen() || m_atStart)
        return false;
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype start = m_pos;
    for (;;) {
        const qsizetype end = findLineBreak(data, start, size);
        if (end == size)
            return false;
        // A CR at the end of the bytes read may still have its LF to come.
        if (data[end] == '\r' && end + 1 == size && !m_endOfData)
            return false;
        if (skip == 0) {
            decodeLine(QByteArrayView(m_buffer).sliced(start, end - start), line);
            return true;
        }
        --skip;
        start = end + 1;
        if (data[end] == '\r' && start < size && data[start] == '\n')
            ++start;
    }
}

bool TextFile::rewind() {
    if (!isOpen()) {
        raiseError(kErrBadFileName);
        return false;
    }
    if (!systemfile::rewind(m_file))
        return false;
    reset();
    return true;
}

void TextFile::close() {
    if (isOpen())
        systemfile::close(m_file);
    m_file = systemfile::kNoFile;
    reset();
}

// Appends the next chunk after the unread bytes; false at the end of the file
// or on a read error, which is raised.
bool TextFile::fill() {
    if (m_endOfData)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    // A single long line may have grown the buffer; give that memory back.
    if (m_buffer.capacity() > 4 * kChunkSize && m_buffer.size() < kChunkSize)
        m_buffer.squeeze();
    const qsizetype oldSize = m_buffer.size();
    if (m_buffer.capacity() < oldSize + kChunkSize)
        m_buffer.reserve(qMax(oldSize + kChunkSize, 2 * m_buffer.capacity()));
    m_buffer.resize(oldSize + kChunkSize);
    const qint64 got = systemfile::read(m_file, m_buffer.data() + oldSize, kChunkSize);
    if (got < 0) {
        m_readFailed = true;
        m_readError = lastError();
    }
    m_buffer.resize(oldSize + qMax<qint64>(got, 0));
    if (got <= 0) {
        m_endOfData = true;
        return false;
    }
    return true;
}

void TextFile::skipByteOrderMark() {
    if (!m_atStart)
        return;
    m_atStart = false;
    while (m_buffer.size() - m_pos < 3 && fill()) {
    }
    if (QByteArrayView(m_buffer).sliced(m_pos).startsWith("\xEF\xBB\xBF"))
        m_pos += 3;
}

void TextFile::reset() {
    m_buffer.clear();
    m_pos = 0;
    m_endOfData = false;
    m_readFailed = false;
    m_readError = {};
    m_atStart = true;
}

} // namespace platform
