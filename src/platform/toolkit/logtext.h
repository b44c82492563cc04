#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

// Positions in the text that never go down, as the starts of its lines and screen lines: two
// bytes each while a block of them spans less than 64 Ki characters, as a run's lines do, against
// four in a plain array, and no array copied as it grows. 10 million lines would take 80 MB more
// than their text otherwise, most of it twice while the arrays doubled.
class LogStarts {
public:
    LogStarts() { push_back(0); }
    int size() const { return m_size; }
    int operator[](int i) const {
        const Block& block = m_blocks[std::size_t(i) >> kShift];
        const std::size_t at = std::size_t(i) & kMask;
        return block.wide ? block.wide[at] : block.base + block.narrow[at];
    }
    int back() const { return (*this)[m_size - 1]; }
    void push_back(int start);
    void pop_back();
    void setBack(int start);
    // The index of the last start at or before the position (0 before the first).
    int lastAtOrBefore(int position) const;
    void clear();
    // Only the first start, 0, is left.
    void reset() {
        clear();
        push_back(0);
    }
    // The memory the starts take.
    qsizetype bytesHeld() const;

private:
    static constexpr int kShift = 8;
    static constexpr std::size_t kBlock = std::size_t(1) << kShift;
    static constexpr std::size_t kMask = kBlock - 1;
    struct Block {
        int base = 0;
        std::unique_ptr<std::uint16_t[]> narrow;
        std::unique_ptr<int[]> wide; // once a start lies 64 Ki or more past the block's first
    };
    void put(Block& block, std::size_t at, int start);

    std::vector<Block> m_blocks;
    int m_size = 0;
};

} // namespace platform
