#include "platform/toolkit/logtext.h"

#include "platform/system/textfile.h"

#include <algorithm>
#include <array>
#include <memory>

namespace platform {

namespace {

constexpr unsigned char kNoByte = 0;

// The byte of each character that has one (NUL's is 0 as well), read from the table the other way.
const std::array<unsigned char, 65536>& byteOfChar() {
    static const auto table = [] {
        auto bytes = std::make_unique<std::array<unsigned char, 65536>>();
        bytes->fill(kNoByte);
        for (int b = 1; b < 256; ++b)
            (*bytes)[windows1251Char(static_cast<unsigned char>(b)).unicode()] =
                static_cast<unsigned char>(b);
        return bytes;
    }();
    return *table;
}

// The table of bytes to characters, once.
const std::array<QChar, 256>& charOfByte() {
    static const auto table = [] {
        std::array<QChar, 256> chars;
        for (std::size_t b = 0; b < chars.size(); ++b)
            chars[b] = windows1251Char(static_cast<unsigned char>(b));
        return chars;
    }();
    return table;
}

} // namespace

QChar LogText::charOf(unsigned char byte) {
    return charOfByte()[byte];
}

QString LogText::mid(int from, int length) const {
    QString text;
    copyTo(from, length, text);
    return text;
}

void LogText::copyTo(int from, int length, QString& out) const {
    from = qBound(0, from, size());
    length = qBound(0, length, size() - from);
    out.resize(length);
    QChar* to = out.data();
    if (m_wide) {
        std::copy_n(m_utf16.constData() + from, length, to);
        return;
    }
    const char* in = m_bytes.constData() + from;
    const auto& chars = charOfByte();
    for (int i = 0; i < length; ++i)
        to[i] = chars[static_cast<unsigned char>(in[i])];
}

const QString& LogText::toString() const {
    if (m_wide)
        return m_utf16;
    if (!m_wholeMade) {
        m_whole = mid(0, size());
        m_wholeMade = true;
    }
    return m_whole;
}

void LogText::append(QStringView piece) {
    if (piece.isEmpty())
        return;
    m_wholeMade = false;
    m_whole.clear();
    if (m_wide) {
        m_utf16.append(piece);
        return;
    }
    const auto& byteOf = byteOfChar();
    const qsizetype from = m_bytes.size();
    m_bytes.resize(from + piece.size());
    char* out = m_bytes.data() + from;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        const unsigned char byte = c < 0x80 ? static_cast<unsigned char>(c) : byteOf[c];
        if (byte == kNoByte && c != 0) {
            // A character of another script: UTF-16 from now on.
            m_bytes.resize(from);
            m_utf16 = mid(0, int(from));
            m_utf16.append(piece);
            m_bytes = QByteArray();
            m_wide = true;
            return;
        }
        out[i] = char(byte);
    }
}

void LogStarts::put(Block& block, std::size_t at, int start) {
    const auto offset = static_cast<unsigned>(start) - static_cast<unsigned>(block.base);
    if (!block.wide && offset > 0xFFFFu) {
        block.wide = std::make_unique<int[]>(kBlock);
        for (std::size_t i = 0; i < at; ++i)
            block.wide[i] = block.base + block.narrow[i];
        block.narrow.reset();
    }
    if (block.wide)
        block.wide[at] = start;
    else
        block.narrow[at] = static_cast<std::uint16_t>(offset);
}

void LogStarts::push_back(int start) {
    const std::size_t at = std::size_t(m_size) & kMask;
    if (at == 0) {
        Block block;
        block.base = start;
        block.narrow = std::make_unique<std::uint16_t[]>(kBlock);
        m_blocks.push_back(std::move(block));
    }
    put(m_blocks.back(), at, start);
    ++m_size;
}

void LogStarts::pop_back() {
    --m_size;
    if ((std::size_t(m_size) & kMask) == 0)
        m_blocks.pop_back();
}

void LogStarts::setBack(int start) {
    put(m_blocks.back(), std::size_t(m_size - 1) & kMask, start);
}

int LogStarts::lastAtOrBefore(int position) const {
    // The first index past the position.
    int low = 0;
    int high = m_size;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if ((*this)[middle] <= position)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

void LogStarts::clear() {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_size = 0;
}

qsizetype LogStarts::bytesHeld() const {
    qsizetype bytes = qsizetype(m_blocks.capacity()) * qsizetype(sizeof(Block));
    for (const Block& block : m_blocks)
        bytes += qsizetype(kBlock) * qsizetype(block.wide ? sizeof(int) : sizeof(std::uint16_t));
    return bytes;
}

void LogText::clear() {
    m_wide = false;
    m_bytes = QByteArray();
    m_utf16 = QString();
    m_whole = QString();
    m_wholeMade = true;
}

} // namespace platform
