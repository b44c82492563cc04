#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {

// Text in a font that draws whole pixels, put together from what Qt draws for each character on
// its own. Qt lays out and rasterises a whole string on every call, which costs many times the
// pixels of a short caption redrawn thousands of times a second. A character is stamped with the
// pixels Qt draws for it alone at the same fraction of a pixel; neighbours only where Qt lays the
// pair out as the two characters side by side (no kerning, no ligature). Everything else is left
// to Qt, so the pixels and widths are Qt's in every case.
class TextStamps {
public:
    TextStamps(const QFont& font, const QImage& device);
    // The stamps of a font at the resolution of a device, made once and shared by every surface
    // that draws in it: making them costs far more than drawing with them.
    static std::shared_ptr<TextStamps> shared(const QFont& font, const QImage& device);

    const QFontMetricsF& metrics() const { return m_metrics; }
    qreal lineHeight() const { return m_lineHeight; }

    // The width of one line in pixels, or nothing where the stamps cannot stand in for Qt.
    std::optional<qreal> width(QStringView line);
    // A line laid out, one piece per character: the pen before it, in 64ths of a pixel from the
    // start of the line, and around the pixels it may ink, relative to the line's top left.
    struct Piece {
        qint64 pen = 0;
        int left = 0;
        int top = 0;
        int right = -1; // nothing inked when right < left
        int bottom = -1;
        bool inks() const { return right >= left; }
    };
    using Layout = std::vector<Piece>;
    // Lays out one line and gives its width in pixels; nothing where the stamps cannot stand in
    // for Qt. The first `kept` pieces of `layout` are taken as they are: they must be those of a
    // line with the same first characters.
    std::optional<qreal> layOut(QStringView line, Layout& layout, qsizetype kept = 0);
    // Draws the pixels inside `clip` of a line laid out, with its top left at a whole pixel, in an
    // opaque colour into an image of 32-bit pixels.
    void paint(QImage& image, QPoint topLeft, QStringView line, const Layout& layout, QRgb ink,
               const QRect& clip);

private:
    // Advances are in Qt's fixed point, 64ths of a pixel, so that sums are exact.
    static constexpr int kPhases = 64;
    struct Character {
        bool plain = false;
        qint64 advance = 0;
    };
    struct Run {
        int dy;
        int dx;
        int length;
    };
    struct Stamp {
        bool whole = false;    // Qt drew only full ink, no shades
        std::vector<Run> runs; // the drawn pixels, relative to the pixel of the pen position
        QRect box;             // around all runs, to skip clipping each run where it fits
        // The same pixels as one bit mask per row of the box, where the box is narrow enough.
        std::vector<quint32> rows;
    };
    struct Pair {
        bool sameWidth = false;
        bool samePixels = false;
    };
    // What drawing a character at one phase takes, in one cache line: a run comes after the
    // kernel or other work has pushed the stamps out of the cache, once per glyph.
    static constexpr int kGlyphRows = 14;
    struct alignas(64) Glyph {
        enum State : quint8 { Unknown, Masked, Other };
        State state = Unknown; // Masked: the box and rows below; Other: as the stamp says
        bool whole = false;
        qint8 left = 0;
        qint8 top = 0;
        quint8 width = 0;
        quint8 height = 0;
        quint32 rows[kGlyphRows] = {};
    };
    // Where to draw, taken once per line.
    struct Target {
        QRgb* bits;
        qsizetype stride;
        int width;
        int height;
    };

    const Character& character(char16_t c);
    const Stamp& stamp(char16_t c, int phase);
    const Pair& pair(char16_t first, char16_t second);
    // The lookups of a caption's characters, from the flat tables where the character has a slot.
    int slot(char16_t c) {
        const int known = m_slotOf[c];
        return known ? known - 1 : newSlot(c);
    }
    const Character& character(char16_t c, int s) {
        return s >= 0 ? m_slotCharacters[size_t(s)] : character(c);
    }
    bool pairFits(char16_t first, int firstSlot, char16_t second, int secondSlot, bool forDrawing) {
        quint8 known = 0;
        if (firstSlot >= 0 && secondSlot >= 0)
            known = m_slotPairs[size_t(firstSlot) * kSlots + size_t(secondSlot)];
        if (!known)
            known = pairState(first, firstSlot, second, secondSlot);
        return known & (forDrawing ? kSamePixels : kSameWidth);
    }
    // Nothing for a character without a slot; its stamp stands in.
    const Glyph* glyph(char16_t c, int s, int phase) {
        if (s < 0)
            return nullptr;
        auto& phases = m_slotGlyphs[size_t(s)];
        if (!phases)
            phases = std::make_unique<std::array<Glyph, kPhases>>();
        Glyph& g = (*phases)[size_t(phase)];
        if (g.state == Glyph::Unknown)
            fill(g, stamp(c, phase));
        return &g;
    }
    static void fill(Glyph& glyph, const Stamp& stamp);
    quint8 pairState(char16_t first, int firstSlot, char16_t second, int secondSlot);
    int newSlot(char16_t c);
    QImage scratch(qreal width) const;
    QImage drawnByQt(const QString& text, int phase) const;
    static Target targetOf(QImage& image);
    static void put(const Target& target, QPoint at, const Stamp& stamp, QRgb colour,
                    const QRect& area);

    QFont m_font;
    QImage m_device; // resolution of the target, for Qt's own drawing
    QFontMetricsF m_metrics;
    qreal m_lineHeight;
    int m_margin;
    // Node maps: a stamp found stays where it is while more are made.
    std::unordered_map<char16_t, Character> m_characters;
    std::unordered_map<quint32, Stamp> m_stamps;
    std::unordered_map<quint32, Pair> m_pairs;
    // A caption is looked up character by character thousands of times a second; the characters
    // in use get a small number each, and flat tables by that number skip the hashing.
    static constexpr int kSlots = 128;
    static constexpr quint8 kKnown = 1;
    static constexpr quint8 kSameWidth = 2;
    static constexpr quint8 kSamePixels = 4;
    std::vector<quint8> m_slotOf; // by UTF-16 unit: 0 for none yet, else the number plus one
    int m_slotsUsed = 0;
    std::vector<Character> m_slotCharacters;
    std::vector<std::unique_ptr<std::array<Glyph, kPhases>>> m_slotGlyphs;
    std::vector<quint8> m_slotPairs; // first slot * kSlots + second slot: 0 or kKnown | ...
};

} // namespace platform
