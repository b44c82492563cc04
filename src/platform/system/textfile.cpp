#include "platform/system/textfile.h"

#include "platform/system/callthread.h"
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

QChar windows1251Char(unsigned char byte) {
    return byte < 0x80 ? QChar(byte) : QChar(kCp1251High[byte - 0x80]);
}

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

namespace {

// A line's last bytes, from where a character starts when they are UTF-8.
QString decodeEnd(QByteArrayView bytes) {
    qsizetype skip = 0;
    while (skip < 3 && skip < bytes.size() &&
           (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80)
        ++skip;
    if (skip > 0 && bytes.sliced(skip).isValidUtf8())
        return decodeLine(bytes.sliced(skip));
    return decodeLine(bytes);
}

} // namespace

TextFile::TextFile() : m_longest(systemfile::longestUsableLine()) {}

TextFile::~TextFile() {
    close();
}

bool TextFile::open(const QString& path) {
    close();
    systemfile::Handle file = systemfile::kNoFile;
    systemfile::Stamp stamp;
    // The open and every read go to the worker: a playlist may stall as any file (a share that
    // lost its server, a disk waking up), also in the counting pass. A read comes every MiB, so
    // the hand-over costs nothing a run notices.
    const bool opened = servedRaising([&] {
        file = systemfile::openForReading(path);
        return file != systemfile::kNoFile && systemfile::stampOf(file, stamp);
    });
    if (!opened) {
        if (file != systemfile::kNoFile)
            systemfile::close(file);
        return false;
    }
    m_file = file;
    m_length = stamp.length;
    m_modified = stamp.modified;
    reset();
    return true;
}

bool TextFile::atEnd() {
    if (!isOpen())
        return true;
    skipByteOrderMark();
    if (m_pos < m_buffer.size())
        return false;
    return !fill() && !m_readFailed;
}

bool TextFile::readLine(QString& line) {
    m_lineCut = false;
    if (!isOpen()) {
        raiseError(kErrBadFileName);
        return false;
    }
    if (atEnd()) {
        raiseError(kErrInputPastEnd);
        return false;
    }
    const qsizetype longest = m_longest;
    qsizetype scanFrom = m_pos;
    for (;;) {
        const qsizetype end = findLineBreak(m_buffer.constData(), scanFrom, m_buffer.size());
        if (end == m_buffer.size()) {
            if (end - m_pos > longest)
                return readCutLine(line);
            // No line end yet: read on, unless the last line has no line end.
            const qsizetype scanned = end - m_pos;
            if (fill()) {
                scanFrom = m_pos + scanned;
                continue;
            }
            if (m_readFailed)
                break;
            takeLine(m_buffer.size(), line);
            m_pos = m_buffer.size();
            return true;
        }
        takeLine(end, line);
        passLineEnd(end);
        return true;
    }
    lastError() = m_readError;
    return false;
}

// The line from m_pos to end, cut when it is longer than any usable path.
void TextFile::takeLine(qsizetype end, QString& line) {
    const QByteArrayView bytes = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
    const qsizetype longest = m_longest;
    if (bytes.size() <= longest) {
        decodeLine(bytes, line);
        return;
    }
    decodeLine(bytes.first(longest), line);
    m_lineCut = true;
    m_cutLineEnd = decodeEnd(bytes.last(kCutLineEnd));
}

// The line from m_pos on holds more bytes than any usable path and its end is still to come: it
// is read through, keeping only its start (given now) and its last bytes.
bool TextFile::readCutLine(QString& line) {
    takeLine(m_pos + m_longest + 1, line);
    for (;;) {
        const qsizetype scanned = qMin<qsizetype>(kCutLineEnd, m_buffer.size() - m_pos);
        m_pos = m_buffer.size() - scanned;
        if (!fill()) {
            if (m_readFailed) {
                m_lineCut = false;
                lastError() = m_readError;
                return false;
            }
            m_cutLineEnd = decodeEnd(QByteArrayView(m_buffer).sliced(m_pos));
            m_pos = m_buffer.size();
            return true;
        }
        const qsizetype end = findLineBreak(m_buffer.constData(), m_pos + scanned, m_buffer.size());
        if (end < m_buffer.size()) {
            const qsizetype from = qMax(m_pos, end - kCutLineEnd);
            m_cutLineEnd = decodeEnd(QByteArrayView(m_buffer).sliced(from, end - from));
            passLineEnd(end);
            return true;
        }
    }
}

void TextFile::passLineEnd(qsizetype end) {
    const bool cr = m_buffer.at(end) == '\r';
    m_pos = end + 1;
    // The LF of a CR LF may still be in the next chunk.
    if (cr && (m_pos < m_buffer.size() || fill()) && m_buffer.at(m_pos) == '\n')
        ++m_pos;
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
            if (end - start > m_longest)
                return false;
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

// Appends the next chunk's text after the unread bytes; false at the end of the file, or when a
// read failed or the file changed, which fail() records.
bool TextFile::fill() {
    if (m_endOfData)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    // A single long line may have grown the buffer; give that memory back.
    if (m_buffer.capacity() > 4 * kChunkSize && m_buffer.size() < kChunkSize)
        m_buffer.squeeze();
    const qsizetype oldSize = m_buffer.size();
    for (;;) {
        qint64 got = 0;
        if (m_encoding == Encoding::Bytes) {
            // Straight into the text: most playlists are UTF-8 or single bytes.
            if (m_buffer.capacity() < oldSize + kChunkSize)
                m_buffer.reserve(qMax(oldSize + kChunkSize, 2 * m_buffer.capacity()));
            m_buffer.resize(oldSize + kChunkSize);
            const bool read = readRaw(m_buffer.data() + oldSize, kChunkSize, got);
            m_buffer.resize(oldSize + got);
            if (!read)
                return false;
        } else {
            m_raw.resize(kChunkSize);
            if (!readRaw(m_raw.data(), kChunkSize, got))
                return false;
            appendUtf16(m_raw.constData(), got);
        }
        if (got == 0) {
            endHalves();
            m_endOfData = true;
            return m_buffer.size() > oldSize;
        }
        if (m_buffer.size() > oldSize)
            return true;
    }
}

// One read, checked against the file as it was opened: a read that fails, bytes beyond its
// length, an end before it, or another length or time afterwards fail.
bool TextFile::readRaw(char* data, qint64 size, qint64& got) {
    systemfile::Stamp now;
    const bool read = servedRaising([&] {
        got = systemfile::read(m_file, data, size);
        return got >= 0 && systemfile::stampOf(m_file, now);
    });
    if (!read) {
        got = 0;
        fail();
        return false;
    }
    m_offset += got;
    if (now.length != m_length || now.modified != m_modified || m_offset > m_length ||
        (got == 0 && m_offset != m_length)) {
        got = 0;
        raiseError(kErrPathFileAccess);
        fail();
        return false;
    }
    return true;
}

// Keeps the error just raised for readLine(); nothing more is read.
void TextFile::fail() {
    m_readFailed = true;
    m_readError = lastError();
    m_endOfData = true;
}

// UTF-16 units into UTF-8; a unit or a pair split between two reads waits for its other half. A
// half of a pair alone is U+FFFD.
void TextFile::appendUtf16(const char* data, qsizetype size) {
    const bool little = m_encoding == Encoding::Utf16LE;
    qsizetype i = 0;
    const auto unitAt = [&](int first, int second) -> char16_t {
        return little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    };
    const auto put = [this](char32_t c) {
        char out[4];
        int n = 0;
        if (c < 0x80) {
            out[n++] = char(c);
        } else if (c < 0x800) {
            out[n++] = char(0xC0 | (c >> 6));
            out[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = char(0xE0 | (c >> 12));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        } else {
            out[n++] = char(0xF0 | (c >> 18));
            out[n++] = char(0x80 | ((c >> 12) & 0x3F));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            out[n++] = char(0x80 | (c & 0x3F));
        }
        m_buffer.append(out, n);
    };
    m_buffer.reserve(m_buffer.size() + size * 3 / 2 + 8);
    for (;;) {
        char16_t unit = 0;
        if (m_oddByte >= 0) {
            if (i >= size)
                return;
            unit = unitAt(m_oddByte, static_cast<unsigned char>(data[i++]));
            m_oddByte = -1;
        } else if (i + 2 <= size) {
            unit = unitAt(static_cast<unsigned char>(data[i]),
                          static_cast<unsigned char>(data[i + 1]));
            i += 2;
        } else {
            if (i < size)
                m_oddByte = static_cast<unsigned char>(data[i]);
            return;
        }
        if (m_highHalf) {
            const char16_t high = m_highHalf;
            m_highHalf = 0;
            if (QChar::isLowSurrogate(unit)) {
                put(QChar::surrogateToUcs4(high, unit));
                continue;
            }
            put(0xFFFD);
        }
        if (QChar::isHighSurrogate(unit))
            m_highHalf = unit;
        else
            put(QChar::isLowSurrogate(unit) ? char32_t(0xFFFD) : char32_t(unit));
    }
}

void TextFile::skipByteOrderMark() {
    if (!m_atStart)
        return;
    m_atStart = false;
    while (m_buffer.size() - m_pos < 3 && fill()) {
    }
    const QByteArrayView start = QByteArrayView(m_buffer).sliced(m_pos);
    if (start.startsWith("\xEF\xBB\xBF")) {
        m_pos += 3;
        return;
    }
    // FF FE is also "яю" in Windows-1251: UTF-16 only with a zero byte where UTF-16 text has one,
    // as the line ends and every Latin letter do, or with nothing after the mark.
    const bool little = start.startsWith("\xFF\xFE");
    if (!little && !start.startsWith("\xFE\xFF"))
        return;
    const QByteArrayView text = start.sliced(2);
    bool zeroHigh = text.isEmpty();
    for (qsizetype i = little ? 1 : 0; i < text.size() && !zeroHigh; i += 2)
        zeroHigh = text[i] == '\0';
    if (!zeroHigh)
        return;
    const QByteArray raw = text.toByteArray();
    m_buffer.clear();
    m_pos = 0;
    m_encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
    appendUtf16(raw.constData(), raw.size());
    if (m_endOfData)
        endHalves();
}

// Halves of a unit or a pair that never got their other half.
void TextFile::endHalves() {
    if (m_oddByte >= 0 || m_highHalf)
        m_buffer.append("\xEF\xBF\xBD");
    m_oddByte = -1;
    m_highHalf = 0;
}

void TextFile::reset() {
    m_buffer.clear();
    m_pos = 0;
    m_offset = 0;
    m_endOfData = false;
    m_readFailed = false;
    m_readError = {};
    m_atStart = true;
    m_encoding = Encoding::Bytes;
    m_raw.clear();
    m_oddByte = -1;
    m_highHalf = 0;
    m_lineCut = false;
    m_cutLineEnd.clear();
}

} // namespace platform
