#include "platform/drawingsurface.h"

#include "platform/textstamps.h"
#include "platform/units.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QStringTokenizer>
#include <QWidget>
#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Pixel positions that differ from a whole pixel only by rounding noise count as that pixel.
double snapped(double pixels) {
    const double whole = std::round(pixels);
    return std::abs(pixels - whole) < 1e-4 ? whole : pixels;
}

// The pixels from the first point's pixel up to, not including, the second point's pixel.
struct Span {
    int from;
    int to; // exclusive
};

Span spanBetween(double first, double second) {
    first = snapped(first);
    second = snapped(second);
    if (first <= second)
        return {int(std::ceil(first)), int(std::ceil(second))};
    return {int(std::floor(second)) + 1, int(std::floor(first)) + 1};
}

// Text starts on a whole pixel; a position half way, give or take rounding noise, goes right.
int nearestPixel(double pixels) {
    return int(std::floor(pixels + 0.5 + 1e-4));
}

int clampedPixel(double value) {
    return int(std::clamp(value, -1e6, 1e6));
}

// A graph tick clears and fills most of its strip thousands of times a second: where the
// processor has wider vector instructions, a copy of the loop uses them.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void fillRows(QRgb* bits, qsizetype stride, QRect area, QRgb colour, bool notXor) {
    const QRgb copied = colour | 0xff000000;
    const QRgb inverted = ~colour | 0xff000000; // not-xor: ~(pen ^ pixel) is pixel ^ ~pen
    const qsizetype width = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = bits + y * stride + area.left();
        if (notXor) {
            for (qsizetype x = 0; x < width; ++x)
                row[x] = (row[x] ^ inverted) | 0xff000000;
        } else {
            for (qsizetype x = 0; x < width; ++x)
                row[x] = copied;
        }
    }
}

qsizetype commonStart(QStringView a, QStringView b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same < shorter && a[same] == b[same])
        ++same;
    return same;
}

// Around what the pieces from `from` on may ink, on a line with that top left.
QRect inkOf(const TextStamps::Layout& layout, QPoint topLeft, size_t from) {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool any = false;
    for (size_t i = from; i < layout.size(); ++i) {
        const TextStamps::Piece& piece = layout[i];
        if (!piece.inks())
            continue;
        if (!any) {
            left = piece.left, top = piece.top, right = piece.right, bottom = piece.bottom;
            any = true;
            continue;
        }
        left = std::min(left, piece.left), top = std::min(top, piece.top);
        right = std::max(right, piece.right), bottom = std::max(bottom, piece.bottom);
    }
    return any ? QRect(QPoint(left, top), QPoint(right, bottom)).translated(topLeft) : QRect();
}

int metersFromDpi(qreal dpi) {
    return int(std::lround(dpi / 0.0254));
}

} // namespace

std::optional<QColor> rgb(int red, int green, int blue) {
    if (red < 0 || green < 0 || blue < 0)
        return std::nullopt;
    return QColor(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
}

PrintItem::PrintItem(qint64 number) {
    // A graph tick prints a number thousands of times a second; the locale is never involved.
    char digits[24];
    char* end = digits;
    if (number >= 0)
        *end++ = ' ';
    end = std::to_chars(end, digits + sizeof digits - 1, number).ptr;
    *end++ = ' ';
    m_length = end - digits;
    std::copy(digits, end, m_digits);
}

DrawingSurface::DrawingSurface(QWidget* host, QPoint origin, const QColor& backColor)
    : m_host(host), m_origin(origin), m_backColor(backColor) {
    m_image = blankImage(QSize(1, 1));
    m_clearedTo = m_backColor.rgb();
}

DrawingSurface::~DrawingSurface() = default;

void DrawingSurface::setFont(const QFont& font) {
    untrack(); // drawings kept so far are measured in the old font
    m_font = font;
    m_text.reset();
}

TextStamps& DrawingSurface::text() const {
    if (!m_text)
        m_text = TextStamps::shared(m_font, m_image);
    return *m_text;
}

QImage DrawingSurface::blankImage(QSize size) const {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Text is measured and drawn at the screen's resolution, as on the widget itself.
    image.setDotsPerMeterX(metersFromDpi(logicalDpi()));
    image.setDotsPerMeterY(metersFromDpi(logicalDpi()));
    image.fill(m_backColor);
    return image;
}

void DrawingSurface::resize(QSize pixels) {
    const QSize wanted = pixels.expandedTo(QSize(1, 1));
    if (m_image.size() == wanted)
        return;
    untrack();
    QImage resized = blankImage(wanted);
    QPainter painter(&resized);
    painter.drawImage(0, 0, m_image);
    painter.end();
    m_image = std::move(resized);
    m_drawn = m_image.rect();
    m_text.reset(); // the resolution may have changed with the screen
}

void DrawingSurface::setBackColor(const QColor& colour) {
    m_backColor = colour;
    cls();
}

void DrawingSurface::cls() {
    // Only what was drawn since the last clear differs from the background; a graph tick clears
    // thousands of times a second.
    const QRgb back = m_backColor.rgb();
    m_wanted.clear();
    if (m_tracked && back == m_clearedTo) {
        m_clearOwed = true;
    } else {
        m_clearOwed = false;
        if (back == m_clearedTo && m_image.format() == QImage::Format_RGB32) {
            fill(m_drawn & m_image.rect(), back, false);
        } else {
            m_image.fill(m_backColor);
            m_clearedTo = back;
        }
        m_drawn = QRect();
        m_tracked = m_image.format() == QImage::Format_RGB32;
        m_shown.clear();
    }
    m_currentX = 0;
    m_currentY = 0;
}

bool DrawingSurface::setScaleMode(int mode) {
    if (mode != kScaleTwips && mode != kScalePixels)
        return false;
    m_scaleMode = mode;
    return true;
}

float DrawingSurface::scaleWidth() const {
    switch (m_scaleMode) {
    case kScaleUser:
        return m_userWidth;
    case kScalePixels:
        return float(m_image.width());
    default:
        return pixelsToTwips(m_image.width());
    }
}

float DrawingSurface::scaleHeight() const {
    switch (m_scaleMode) {
    case kScaleUser:
        return m_userHeight;
    case kScalePixels:
        return float(m_image.height());
    default:
        return pixelsToTwips(m_image.height());
    }
}

bool DrawingSurface::setScaleWidth(float units) {
    if (units == 0 || !std::isfinite(units))
        return false;
    m_userHeight = scaleHeight();
    m_userWidth = units;
    m_scaleMode = kScaleUser;
    return true;
}

bool DrawingSurface::setScaleHeight(float units) {
    if (units == 0 || !std::isfinite(units))
        return false;
    m_userWidth = scaleWidth();
    m_userHeight = units;
    m_scaleMode = kScaleUser;
    return true;
}

double DrawingSurface::pixelsPerUnitX() const {
    return m_image.width() / double(scaleWidth());
}

double DrawingSurface::pixelsPerUnitY() const {
    return m_image.height() / double(scaleHeight());
}

bool DrawingSurface::setDrawWidth(int pixels) {
    if (pixels < 1)
        return false;
    m_drawWidth = pixels;
    return true;
}

bool DrawingSurface::setDrawMode(int mode) {
    if (mode != kDrawModeNotXorPen && mode != kDrawModeCopyPen)
        return false;
    m_drawMode = mode;
    return true;
}

bool DrawingSurface::setDrawStyle(int style) {
    if (style != kDrawStyleSolid && style != kDrawStyleInsideSolid)
        return false;
    m_drawStyle = style;
    return true;
}

float DrawingSurface::textWidth(const QString& text) const {
    TextStamps& stamps = this->text();
    qreal widest = 0;
    for (const QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
        const std::optional<qreal> stamped = stamps.width(line);
        widest = std::max(widest,
                          stamped ? *stamped : stamps.metrics().horizontalAdvance(line.toString()));
    }
    return float(widest / pixelsPerUnitX());
}

float DrawingSurface::textHeight(const QString& text) const {
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    return float(lines * this->text().lineHeight() / pixelsPerUnitY());
}

void DrawingSurface::print(std::initializer_list<PrintItem> items, PrintEnd end) {
    Drawing& drawing = m_next;
    // Written into the buffer of a drawing used before: no allocation for a tick's caption.
    QString& text = drawing.text;
    text.resize(0);
    for (const PrintItem& item : items)
        text += item.text();
    const QPoint topLeft(nearestPixel(toPixelX(m_currentX)), nearestPixel(toPixelY(m_currentY)));
    TextStamps& stamps = this->text();
    std::optional<qreal> stamped;
    drawing.kind = Drawing::Text;
    drawing.notXor = false;
    drawing.colour = m_foreColor.rgb();
    drawing.topLeft = topLeft;
    drawing.layout.clear();
    if (m_foreColor.alpha() == 255 && m_image.format() == QImage::Format_RGB32) {
        // The drawing in the same place of the picture before the clear, a caption with the
        // previous counter, has laid out what this one begins with.
        qsizetype kept = 0;
        if (m_clearOwed && m_wanted.size() < m_shown.size()) {
            const Drawing& before = m_shown[m_wanted.size()];
            if (before.kind == Drawing::Text) {
                kept = commonStart(before.text, text);
                if (kept > 0)
                    drawing.layout.assign(before.layout.begin(), before.layout.begin() + kept);
            }
        }
        stamped = stamps.layOut(text, drawing.layout, kept);
    }
    if (end == PrintEnd::NewLine) {
        m_currentX = 0;
        m_currentY += textHeight(QStringLiteral("0"));
    } else {
        m_currentX += stamped ? float(*stamped / pixelsPerUnitX()) : textWidth(text);
    }
    if (stamped) {
        drawing.bounds = inkOf(drawing.layout, topLeft, 0) & m_image.rect();
        keep(); // from here on, m_next is another drawing
        return;
    }
    untrack();
    m_drawn = m_image.rect();
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(m_foreColor);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + stamps.metrics().ascent()), text);
}

void DrawingSurface::line(float x1, float y1, float x2, float y2, const QColor& colour,
                          LineShape shape) {
    const auto mode = m_drawMode == kDrawModeNotXorPen ? QPainter::RasterOp_NotSourceXorDestination
                                                       : QPainter::CompositionMode_Source;
    if (shape == LineShape::Line) {
        untrack();
        m_drawn = m_image.rect();
        QPainter painter(&m_image);
        painter.setCompositionMode(mode);
        QPen pen(colour, m_drawWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(toPixelX(x1), toPixelY(y1)), QPointF(toPixelX(x2), toPixelY(y2)));
        return;
    }

    const Span columns = spanBetween(toPixelX(x1), toPixelX(x2));
    const Span rows = spanBetween(toPixelY(y1), toPixelY(y2));
    QRect box(QPoint(clampedPixel(columns.from), clampedPixel(rows.from)),
              QPoint(clampedPixel(columns.to) - 1, clampedPixel(rows.to) - 1));
    // A solid pen straddles the figure's edge; an inside pen stays within it.
    if (m_drawStyle != kDrawStyleInsideSolid) {
        const int outside = m_drawWidth / 2;
        box.adjust(-outside, -outside, outside, outside);
    }
    if (box.isEmpty())
        return;

    if (shape == LineShape::FilledBox && m_image.format() == QImage::Format_RGB32 &&
        colour.alpha() == 255) {
        // A graph tick fills a box thousands of times a second; a painter costs more than that.
        const QRect inside = box & m_image.rect();
        if (!inside.isEmpty()) {
            m_next.kind = Drawing::Fill;
            m_next.notXor = m_drawMode == kDrawModeNotXorPen;
            m_next.colour = colour.rgb();
            m_next.bounds = inside;
            m_next.layout.clear();
            m_next.text.resize(0);
            keep();
        }
        return;
    }
    untrack();
    m_drawn |= box & m_image.rect();

    // Every pixel is drawn exactly once, so the not-xor pen gives the same colour everywhere.
    QRegion covered(box);
    if (shape == LineShape::Box) {
        const int pen = m_drawWidth;
        const QRect inner = box.adjusted(pen, pen, -pen, -pen);
        if (inner.isValid())
            covered -= QRegion(inner);
    }
    QPainter painter(&m_image);
    painter.setCompositionMode(mode);
    for (const QRect& part : covered.intersected(m_image.rect()))
        painter.fillRect(part, colour);
}

void DrawingSurface::fill(const QRect& area, QRgb colour, bool notXor) const {
    if (area.isEmpty())
        return;
    fillRows(reinterpret_cast<QRgb*>(m_image.bits()),
             m_image.bytesPerLine() / qsizetype(sizeof(QRgb)), area, colour, notXor);
}

void DrawingSurface::refresh() {
    // The pixels are put together when the picture is painted or read: a graph ticks far more
    // often than the screen shows a frame, and each paint shows the picture of the last tick. A
    // repaint still owed from an earlier refresh paints the picture as it is by then.
    if (!m_host) {
        settle();
        return;
    }
    if (m_refreshOwed)
        return;
    m_refreshOwed = true;
    m_host->repaint(imageRect());
}

void DrawingSurface::keep() {
    if (m_clearOwed) {
        if (m_wanted.size() < kMostTracked) {
            m_wanted.add(m_next);
            return;
        }
        settle();
    }
    apply(m_next, m_image.rect());
    m_drawn |= m_next.bounds;
    if (!m_tracked)
        return;
    if (m_shown.size() == kMostTracked) {
        // Drawing on and on without a clear: the clear that ends it will take the whole area.
        m_tracked = false;
        m_shown.clear();
        return;
    }
    m_shown.add(m_next);
}

void DrawingSurface::untrack() {
    settle();
    m_tracked = false;
    m_shown.clear();
}

void DrawingSurface::apply(const Drawing& drawing, const QRect& clip) const {
    if (drawing.kind == Drawing::Text)
        text().paint(m_image, drawing.topLeft, drawing.text, drawing.layout, drawing.colour, clip);
    else
        fill(drawing.bounds & clip, drawing.colour, drawing.notXor);
}

template <typename Add>
void DrawingSurface::difference(const Drawing& before, const Drawing& after, Add&& add) const {
    const QRect& a = before.bounds;
    const QRect& b = after.bounds;
    if (before.kind == after.kind && before.colour == after.colour) {
        if (before.kind == Drawing::Fill && before.notXor == after.notXor && !a.isEmpty() &&
            !b.isEmpty()) {
            // A bar that grows or shrinks at one end changes only the strip between its ends.
            if (a == b)
                return;
            if (a.top() == b.top() && a.bottom() == b.bottom()) {
                if (a.left() == b.left()) {
                    add(QRect(QPoint(std::min(a.right(), b.right()) + 1, a.top()),
                              QPoint(std::max(a.right(), b.right()), a.bottom())));
                    return;
                }
                if (a.right() == b.right()) {
                    add(QRect(QPoint(std::min(a.left(), b.left()), a.top()),
                              QPoint(std::max(a.left(), b.left()) - 1, a.bottom())));
                    return;
                }
            }
        }
        if (before.kind == Drawing::Text && before.topLeft == after.topLeft) {
            // The characters of a common beginning are the same glyphs at the same places.
            const qsizetype same = commonStart(before.text, after.text);
            if (same == before.text.size() && same == after.text.size())
                return;
            add(inkOf(before.layout, before.topLeft, size_t(same)) |
                inkOf(after.layout, after.topLeft, size_t(same)));
            return;
        }
    }
    add(a);
    add(b);
}

void DrawingSurface::settle() const {
    if (!m_clearOwed)
        return;
    m_clearOwed = false;
    // A few areas; beyond that the last one grows to take in the rest.
    constexpr int kMostAreas = 8;
    QRect areas[kMostAreas];
    int count = 0;
    const QRect picture = m_image.rect();
    const auto add = [&](const QRect& area) {
        const QRect inside = area & picture;
        if (inside.isEmpty())
            return;
        if (count < kMostAreas)
            areas[count++] = inside;
        else
            areas[kMostAreas - 1] |= inside;
    };
    const size_t common = std::min(m_shown.size(), m_wanted.size());
    for (size_t i = 0; i < common; ++i)
        difference(m_shown[i], m_wanted[i], add);
    for (size_t i = common; i < m_shown.size(); ++i)
        add(m_shown[i].bounds);
    for (size_t i = common; i < m_wanted.size(); ++i)
        add(m_wanted[i].bounds);

    // Each area is cleared and drawn whole, so areas that overlap come out right as well.
    for (int k = 0; k < count; ++k) {
        fill(areas[k], m_clearedTo, false);
        for (const Drawing& drawing : m_wanted)
            if (drawing.bounds.intersects(areas[k]))
                apply(drawing, areas[k]);
    }
    m_shown.swap(m_wanted);
    m_wanted.clear();
    m_drawn = QRect();
    for (const Drawing& drawing : m_shown)
        m_drawn |= drawing.bounds;
}

} // namespace platform
