#include "platform/textstamps.h"

#include <QCoreApplication>
#include <QPainter>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

namespace platform {

namespace {

constexpr QRgb kPaper = 0xffffffff;
constexpr QRgb kInk = 0xff000000;

// Characters that Qt lays out left to right one after another, without reordering or combining.
bool plainCharacter(QChar c) {
    if (c.isSurrogate() || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format || c.isMark())
        return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        return true;
    default:
        return false;
    }
}

QImage sameResolution(const QImage& device) {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(device.dotsPerMeterX());
    image.setDotsPerMeterY(device.dotsPerMeterY());
    return image;
}

} // namespace

TextStamps::TextStamps(const QFont& font, const QImage& device)
    : m_font(font), m_device(sameResolution(device)), m_metrics(font, &m_device),
      // Room on every side for glyphs that reach beyond their advance or the line.
      m_lineHeight(m_metrics.height()), m_margin(2 * int(std::ceil(m_lineHeight)) + 2),
      m_slotOf(0x10000, 0), m_slotCharacters(kSlots), m_slotGlyphs(kSlots),
      m_slotPairs(kSlots * kSlots, 0) {}

std::shared_ptr<TextStamps> TextStamps::shared(const QFont& font, const QImage& device) {
    // A program uses a handful of fonts, so the stamps stay while the application does; fonts
    // must not outlive it.
    static std::map<std::tuple<QString, int, int>, std::shared_ptr<TextStamps>> made;
    static const bool cleared = (qAddPostRoutine([] { made.clear(); }), true);
    Q_UNUSED(cleared);
    std::shared_ptr<TextStamps>& stamps =
        made[{font.key(), device.dotsPerMeterX(), device.dotsPerMeterY()}];
    if (!stamps)
        stamps = std::make_shared<TextStamps>(font, device);
    return stamps;
}

int TextStamps::newSlot(char16_t c) {
    if (m_slotsUsed == kSlots)
        return -1;
    const Character ch = character(c);
    const int fresh = m_slotsUsed++;
    m_slotCharacters[size_t(fresh)] = ch;
    m_slotOf[c] = quint8(fresh + 1);
    return fresh;
}

QImage TextStamps::scratch(qreal width) const {
    QImage image(int(std::ceil(width)) + 2 * m_margin, int(std::ceil(m_lineHeight)) + 2 * m_margin,
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(m_device.dotsPerMeterX());
    image.setDotsPerMeterY(m_device.dotsPerMeterY());
    image.fill(kPaper);
    return image;
}

QImage TextStamps::drawnByQt(const QString& text, int phase) const {
    QImage image = scratch(m_metrics.horizontalAdvance(text) + 1);
    QPainter painter(&image);
    painter.setFont(m_font);
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(QPointF(m_margin + qreal(phase) / kPhases, m_margin + m_metrics.ascent()),
                     text);
    return image;
}

const TextStamps::Character& TextStamps::character(char16_t c) {
    if (const int known = m_slotOf[c])
        return m_slotCharacters[size_t(known - 1)];
    const auto found = m_characters.find(c);
    if (found != m_characters.end())
        return found->second;
    Character ch;
    const qreal advance = m_metrics.horizontalAdvance(QString(QChar(c))) * kPhases;
    ch.plain =
        plainCharacter(QChar(c)) && advance == std::floor(advance) && advance >= 0 && advance < 1e6;
    ch.advance = ch.plain ? qint64(advance) : 0;
    return m_characters.emplace(c, ch).first->second;
}

const TextStamps::Stamp& TextStamps::stamp(char16_t c, int phase) {
    const quint32 key = quint32(c) * kPhases + quint32(phase);
    if (const auto found = m_stamps.find(key); found != m_stamps.end())
        return found->second;
    Stamp s;
    s.whole = true;
    const QImage drawn = drawnByQt(QString(QChar(c)), phase);
    for (int y = 0; y < drawn.height() && s.whole; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            if (row[x] == kPaper)
                continue;
            const bool onEdge =
                x == 0 || y == 0 || x == drawn.width() - 1 || y == drawn.height() - 1;
            if (row[x] != kInk || onEdge) {
                s.whole = false;
                break;
            }
            Run* last = s.runs.empty() ? nullptr : &s.runs.back();
            if (last && last->dy == y - m_margin && last->dx + last->length == x - m_margin)
                ++last->length;
            else
                s.runs.push_back({y - m_margin, x - m_margin, 1});
        }
    }
    if (!s.whole)
        s.runs.clear();
    for (const Run& run : s.runs)
        s.box |= QRect(run.dx, run.dy, run.length, 1);
    if (!s.box.isEmpty() && s.box.width() <= 32) {
        s.rows.assign(size_t(s.box.height()), 0);
        for (const Run& run : s.runs)
            for (int x = run.dx; x < run.dx + run.length; ++x)
                s.rows[size_t(run.dy - s.box.top())] |= quint32(1) << (x - s.box.left());
    }
    return m_stamps.emplace(key, std::move(s)).first->second;
}

void TextStamps::fill(Glyph& glyph, const Stamp& stamp) {
    glyph.whole = stamp.whole;
    glyph.state = Glyph::Other;
    const QRect& box = stamp.box;
    const auto small = [](int v) { return v >= -128 && v <= 127; };
    if (!stamp.whole || (!box.isEmpty() && (stamp.rows.empty() || box.height() > kGlyphRows ||
                                            !small(box.left()) || !small(box.top()))))
        return;
    glyph.state = Glyph::Masked;
    if (box.isEmpty())
        return;
    glyph.left = qint8(box.left());
    glyph.top = qint8(box.top());
    glyph.width = quint8(box.width());
    glyph.height = quint8(box.height());
    std::copy(stamp.rows.begin(), stamp.rows.end(), glyph.rows);
}

const TextStamps::Pair& TextStamps::pair(char16_t first, char16_t second) {
    const quint32 key = (quint32(first) << 16) | second;
    if (const auto found = m_pairs.find(key); found != m_pairs.end())
        return found->second;
    const Character a = character(first);
    const Character b = character(second);
    const QString text = QString(QChar(first)) + QChar(second);
    Pair p;
    p.sameWidth = m_metrics.horizontalAdvance(text) * kPhases == qreal(a.advance + b.advance);
    if (p.sameWidth) {
        const Stamp& firstStamp = stamp(first, 0);
        const Stamp& secondStamp = stamp(second, int(a.advance % kPhases));
        if (firstStamp.whole && secondStamp.whole) {
            QImage stamped = scratch(qreal(a.advance + b.advance) / kPhases + 1);
            const Target target = targetOf(stamped);
            const QRect all = stamped.rect();
            put(target, QPoint(m_margin, m_margin), firstStamp, kInk, all);
            put(target, QPoint(m_margin + int(a.advance / kPhases), m_margin), secondStamp, kInk,
                all);
            p.samePixels = stamped == drawnByQt(text, 0);
        }
    }
    return m_pairs.emplace(key, p).first->second;
}

quint8 TextStamps::pairState(char16_t first, int firstSlot, char16_t second, int secondSlot) {
    const Pair& p = pair(first, second);
    const quint8 state = kKnown | (p.sameWidth ? kSameWidth : 0) | (p.samePixels ? kSamePixels : 0);
    if (firstSlot >= 0 && secondSlot >= 0)
        m_slotPairs[size_t(firstSlot) * kSlots + size_t(secondSlot)] = state;
    return state;
}

std::optional<qreal> TextStamps::width(QStringView line) {
    qint64 sum = 0;
    char16_t before = 0;
    int beforeSlot = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        const int s = slot(c);
        const Character& ch = character(c, s);
        if (!ch.plain || (i > 0 && !pairFits(before, beforeSlot, c, s, false)))
            return std::nullopt;
        sum += ch.advance;
        before = c;
        beforeSlot = s;
    }
    return qreal(sum) / kPhases;
}

std::optional<qreal> TextStamps::layOut(QStringView line, Layout& layout, qsizetype kept) {
    kept =
        std::clamp<qsizetype>(kept, 0, std::min<qsizetype>(line.size(), qsizetype(layout.size())));
    layout.resize(size_t(line.size()));
    // A glyph is looked up at the pen's fraction of a pixel, as Qt places it there.
    qint64 pen = 0;
    char16_t before = 0;
    int beforeSlot = -1;
    if (kept > 0) {
        before = line[kept - 1].unicode();
        beforeSlot = slot(before);
        pen = layout[size_t(kept - 1)].pen + character(before, beforeSlot).advance;
    }
    for (qsizetype i = kept; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        const int s = slot(c);
        const Character& ch = character(c, s);
        if (!ch.plain || (i > 0 && !pairFits(before, beforeSlot, c, s, true)))
            return std::nullopt;
        const int phase = int(pen % kPhases);
        Piece& piece = layout[size_t(i)];
        piece.pen = pen;
        const int x = int(pen / kPhases);
        const Glyph* g = glyph(c, s, phase);
        if (g && g->state == Glyph::Masked) {
            piece.left = x + g->left;
            piece.top = g->top;
            piece.right = piece.left + g->width - 1;
            piece.bottom = piece.top + g->height - 1;
            if (!g->height)
                piece.right = piece.left - 1;
        } else {
            const Stamp& st = stamp(c, phase);
            if (!st.whole)
                return std::nullopt;
            piece.left = x + st.box.left();
            piece.top = st.box.top();
            piece.right = x + st.box.right();
            piece.bottom = st.box.bottom();
            if (st.box.isEmpty())
                piece.right = piece.left - 1;
        }
        pen += ch.advance;
        before = c;
        beforeSlot = s;
    }
    // Same pixels for every pair means the same layout, so the width is Qt's as well.
    return qreal(pen) / kPhases;
}

void TextStamps::paint(QImage& image, QPoint topLeft, QStringView line, const Layout& layout,
                       QRgb ink, const QRect& clip) {
    const Target target = targetOf(image);
    const QRect area = clip & QRect(0, 0, target.width, target.height);
    if (area.isEmpty())
        return;
    // In the line's own coordinates, so that each piece is tested as it is.
    const int areaLeft = area.left() - topLeft.x(), areaTop = area.top() - topLeft.y();
    const int areaRight = area.right() - topLeft.x(), areaBottom = area.bottom() - topLeft.y();
    const qsizetype count = std::min<qsizetype>(line.size(), qsizetype(layout.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const Piece& piece = layout[size_t(i)];
        if (!piece.inks() || piece.right < areaLeft || piece.left > areaRight ||
            piece.bottom < areaTop || piece.top > areaBottom)
            continue;
        const char16_t c = line[i].unicode();
        const int phase = int(piece.pen % kPhases);
        const Glyph* g = glyph(c, slot(c), phase);
        if (!g || g->state != Glyph::Masked) {
            put(target, topLeft + QPoint(int(piece.pen / kPhases), 0), stamp(c, phase), ink, area);
            continue;
        }
        const int left = topLeft.x() + piece.left;
        const int top = topLeft.y() + piece.top;
        if (piece.left >= areaLeft && piece.top >= areaTop && piece.right <= areaRight &&
            piece.bottom <= areaBottom) {
            QRgb* row = target.bits + top * target.stride + left;
            for (int y = 0; y < g->height; ++y, row += target.stride)
                for (quint32 mask = g->rows[y]; mask; mask &= mask - 1)
                    row[std::countr_zero(mask)] = ink;
            continue;
        }
        const int fromX = std::max(piece.left, areaLeft) + topLeft.x();
        const int toX = std::min(piece.right, areaRight) + topLeft.x();
        const int fromY = std::max(piece.top, areaTop) + topLeft.y();
        const int toY = std::min(piece.bottom, areaBottom) + topLeft.y();
        // The columns of the glyph inside the area, as bits of its row masks.
        const quint32 columns = quint32(((quint64(1) << (toX - fromX + 1)) - 1) << (fromX - left));
        for (int y = fromY; y <= toY; ++y) {
            QRgb* row = target.bits + y * target.stride;
            for (quint32 mask = g->rows[y - top] & columns; mask; mask &= mask - 1)
                row[left + std::countr_zero(mask)] = ink;
        }
    }
}

TextStamps::Target TextStamps::targetOf(QImage& image) {
    return {reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine() / qsizetype(sizeof(QRgb)),
            image.width(), image.height()};
}

void TextStamps::put(const Target& target, QPoint at, const Stamp& stamp, QRgb colour,
                     const QRect& area) {
    QRgb* bits = target.bits;
    const qsizetype stride = target.stride;
    const QRect box = stamp.box.translated(at);
    const bool inside = !box.isEmpty() && area.contains(box);
    if (inside && !stamp.rows.empty()) {
        QRgb* row = bits + box.top() * stride + box.left();
        for (quint32 mask : stamp.rows) {
            for (; mask; mask &= mask - 1)
                row[std::countr_zero(mask)] = colour;
            row += stride;
        }
        return;
    }
    if (inside) {
        QRgb* origin = bits + at.y() * stride + at.x();
        for (const Run& run : stamp.runs)
            std::fill_n(origin + run.dy * stride + run.dx, run.length, colour);
        return;
    }
    if (!box.intersects(area))
        return;
    for (const Run& run : stamp.runs) {
        const int y = at.y() + run.dy;
        if (y < area.top() || y > area.bottom())
            continue;
        const int from = std::max(at.x() + run.dx, area.left());
        const int to = std::min(at.x() + run.dx + run.length, area.right() + 1);
        if (from < to)
            std::fill(bits + y * stride + from, bits + y * stride + to, colour);
    }
}

} // namespace platform
