#include "platform/toolkit/drawingsurface.h"

#include "platform/toolkit/accessibility.h"
#include "platform/toolkit/units.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// A pixel position; one that differs from a whole pixel only by rounding noise counts as that
// pixel. The nearest whole pixel gives its floor and ceiling too: a graph tick converts four.
struct Snapped {
    explicit Snapped(double pixels)
        : at(pixels), whole(std::floor(pixels + 0.5)), exact(std::abs(pixels - whole) < 1e-4) {
        if (exact)
            at = whole;
    }
    double ceil() const { return exact || at < whole ? whole : whole + 1; }
    double floor() const { return exact || at > whole ? whole : whole - 1; }
    double at;
    double whole; // the nearest; a tie is never within the noise, so either will do
    bool exact;
};

// The pixels from the first point's pixel up to, not including, the second point's pixel.
struct Span {
    int from;
    int to; // exclusive
};

Span spanBetween(double firstPixels, double secondPixels) {
    const Snapped first(firstPixels);
    const Snapped second(secondPixels);
    if (first.at <= second.at)
        return {int(first.ceil()), int(second.ceil())};
    return {int(second.floor()) + 1, int(first.floor()) + 1};
}

// Text starts on a whole pixel; a position half way, give or take rounding noise, goes right.
int nearestPixel(double pixels) {
    return int(std::floor(pixels + 0.5 + 1e-4));
}

int clampedPixel(double value) {
    return int(std::clamp(value, -1e6, 1e6));
}

// Characters whose widths are kept: letters, digits and blanks of the Latin, Greek and Cyrillic
// scripts, which a font without shaping lays out one after another at their own advances.
constexpr char16_t kKeptCharacters = 0x0500;

bool widthKept(QChar c) {
    return c.unicode() < kKeptCharacters && (c.isLetterOrNumber() || c == u' ');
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
    m_size = m_image.size();
}

DrawingSurface::~DrawingSurface() {
    if (m_owed)
        m_owed->m_owedTo = nullptr;
}

OwedPicture::~OwedPicture() {
    if (m_owedTo)
        m_owedTo->m_owed = nullptr;
}

void DrawingSurface::owe(OwedPicture& picture) {
    if (m_owed == &picture)
        return;
    if (m_owed)
        m_owed->m_owedTo = nullptr;
    if (picture.m_owedTo)
        picture.m_owedTo->payOwed();
    m_owed = &picture;
    picture.m_owedTo = this;
}

void DrawingSurface::drawOwed() const {
    OwedPicture* owed = std::exchange(m_owed, nullptr);
    owed->m_owedTo = nullptr;
    // The picture draws through the surface's calls, as it would have when it was owed.
    owed->draw(*const_cast<DrawingSurface*>(this));
}

void DrawingSurface::setFont(const QFont& font) {
    payOwed();
    settle(); // the drawings kept so far are in the old font
    m_font = font;
    m_noShaping = font.styleStrategy() & QFont::PreferNoShaping;
    forgetMetrics();
}

void DrawingSurface::forgetMetrics() {
    m_metrics.reset();
    m_advances.clear();
}

const QFontMetricsF& DrawingSurface::metrics() const {
    if (!m_metrics) {
        m_metrics.emplace(m_font, &m_image);
        m_lineHeight = m_metrics->height();
        m_ascent = m_metrics->ascent();
    }
    return *m_metrics;
}

qreal DrawingSurface::lineHeight() const {
    metrics();
    return m_lineHeight;
}

qreal DrawingSurface::ascent() const {
    metrics();
    return m_ascent;
}

qreal DrawingSurface::lineWidth(QStringView line) const {
    // A graph tick measures its caption thousands of times a second, and Qt lays out the whole
    // text for every call. Without shaping, a text of kept characters is as wide as the sum of
    // their own advances; anything else Qt measures.
    if (!m_noShaping)
        return metrics().horizontalAdvance(line.toString());
    if (m_advances.empty())
        m_advances.assign(kKeptCharacters, kNotMeasured);
    qreal width = 0;
    for (const QChar c : line) {
        if (c.unicode() >= kKeptCharacters)
            return metrics().horizontalAdvance(line.toString());
        qreal& advance = m_advances[c.unicode()];
        if (advance < 0) {
            if (advance == kNotMeasured)
                advance = widthKept(c) ? metrics().horizontalAdvance(c) : kMeasuredByQt;
            if (advance == kMeasuredByQt)
                return metrics().horizontalAdvance(line.toString());
        }
        width += advance;
    }
    return width;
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
    payOwed();
    settle();
    QImage resized = blankImage(wanted);
    QPainter painter(&resized);
    painter.drawImage(0, 0, m_image);
    painter.end();
    m_image = std::move(resized);
    m_size = m_image.size();
    keepUserScale();
    forgetMetrics(); // the resolution may have changed with the screen
}

void DrawingSurface::setBackColor(const QColor& colour) {
    payOwed();
    m_backColor = colour;
    cls();
}

void DrawingSurface::cls() {
    payOwed();
    m_keptCount = 0;
    m_clearOwed = true;
    m_currentX = 0;
    m_currentY = 0;
}

bool DrawingSurface::setScaleMode(int mode) {
    if (mode != kScaleTwips && mode != kScalePixels)
        return false;
    payOwed();
    m_scaleMode = mode;
    return true;
}

float DrawingSurface::scaleWidth() const {
    switch (m_scaleMode) {
    case kScaleUser:
        return m_userWidth;
    case kScalePixels:
        return float(m_size.width());
    default:
        return pixelsToTwips(m_size.width());
    }
}

float DrawingSurface::scaleHeight() const {
    switch (m_scaleMode) {
    case kScaleUser:
        return m_userHeight;
    case kScalePixels:
        return float(m_size.height());
    default:
        return pixelsToTwips(m_size.height());
    }
}

bool DrawingSurface::setScaleWidth(float units) {
    if (units == 0 || !std::isfinite(units))
        return false;
    payOwed();
    m_userHeight = scaleHeight();
    m_userWidth = units;
    m_scaleMode = kScaleUser;
    keepUserScale();
    return true;
}

bool DrawingSurface::setScaleHeight(float units) {
    if (units == 0 || !std::isfinite(units))
        return false;
    payOwed();
    m_userWidth = scaleWidth();
    m_userHeight = units;
    m_scaleMode = kScaleUser;
    keepUserScale();
    return true;
}

double DrawingSurface::pixelsPerUnit(bool across) const {
    return across ? m_size.width() / double(scaleWidth()) : m_size.height() / double(scaleHeight());
}

void DrawingSurface::keepUserScale() {
    m_pixelsPerUserUnitX = m_size.width() / double(m_userWidth);
    m_pixelsPerUserUnitY = m_size.height() / double(m_userHeight);
}

bool DrawingSurface::setDrawWidth(int pixels) {
    if (pixels < 1)
        return false;
    payOwed();
    m_drawWidth = pixels;
    return true;
}

bool DrawingSurface::setDrawMode(int mode) {
    if (mode != kDrawModeNotXorPen && mode != kDrawModeCopyPen)
        return false;
    payOwed();
    m_drawMode = mode;
    return true;
}

bool DrawingSurface::setDrawStyle(int style) {
    if (style != kDrawStyleSolid && style != kDrawStyleInsideSolid)
        return false;
    payOwed();
    m_drawStyle = style;
    return true;
}

float DrawingSurface::textWidth(const QString& text) const {
    qreal widest = 0;
    for (QStringView rest(text);;) {
        const qsizetype end = rest.indexOf(u'\n');
        widest = std::max(widest, lineWidth(end < 0 ? rest : rest.first(end)));
        if (end < 0)
            break;
        rest = rest.sliced(end + 1);
    }
    return float(widest / pixelsPerUnitX());
}

float DrawingSurface::textHeight(const QString& text) const {
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    return float(lines * lineHeight() / pixelsPerUnitY());
}

void DrawingSurface::print(std::initializer_list<PrintItem> items, PrintEnd end) {
    payOwed();
    Drawing& drawing = keep();
    drawing.kind = Drawing::Text;
    drawing.colour = m_foreColor;
    drawing.topLeft =
        QPoint(nearestPixel(toPixelX(m_currentX)), nearestPixel(toPixelY(m_currentY)));
    // Written into the room the place kept: one call into the string, not one an item.
    qsizetype length = 0;
    for (const PrintItem& item : items)
        length += item.text().size();
    drawing.text.resize(length);
    QChar* out = drawing.text.data();
    for (const PrintItem& item : items)
        out = std::copy(item.text().begin(), item.text().end(), out);
    if (end == PrintEnd::NewLine) {
        m_currentX = 0;
        m_currentY += float(lineHeight() / pixelsPerUnitY());
    } else {
        m_currentX += float(lineWidth(drawing.text) / pixelsPerUnitX());
    }
}

void DrawingSurface::line(float x1, float y1, float x2, float y2, const QColor& colour,
                          LineShape shape) {
    payOwed();
    const auto mode = m_drawMode == kDrawModeNotXorPen ? QPainter::RasterOp_NotSourceXorDestination
                                                       : QPainter::CompositionMode_Source;
    if (shape == LineShape::Line) {
        settle();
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

    if (shape == LineShape::FilledBox) {
        const QRect visible = box & QRect(QPoint(0, 0), m_size);
        if (visible.isEmpty())
            return;
        Drawing& drawing = keep();
        drawing.kind = Drawing::Fill;
        drawing.notXor = m_drawMode == kDrawModeNotXorPen;
        drawing.colour = colour;
        drawing.box = visible;
        return;
    }
    // Every pixel is drawn exactly once, so the not-xor pen gives the same colour everywhere.
    settle();
    QRegion covered(box);
    const int pen = m_drawWidth;
    const QRect inner = box.adjusted(pen, pen, -pen, -pen);
    if (inner.isValid())
        covered -= QRegion(inner);
    QPainter painter(&m_image);
    painter.setCompositionMode(mode);
    for (const QRect& part : covered.intersected(m_image.rect()))
        painter.fillRect(part, colour);
}

void DrawingSurface::refresh() {
    // The pixels are put together when the picture is painted or read: a graph ticks far more
    // often than the screen shows a frame, and each paint shows the picture of the last tick. A
    // repaint still owed from an earlier refresh paints the picture as it is by then.
    if (!m_host || m_refreshOwed)
        return;
    m_refreshOwed = true;
    m_host->repaint(imageRect());
}

DrawingSurface::Drawing& DrawingSurface::keep() {
    // Drawing on and on without a clear: what is kept goes on the picture, and the list starts
    // again.
    if (m_keptCount == kMostKept)
        settle();
    if (m_keptCount == m_kept.size())
        m_kept.emplace_back();
    return m_kept[m_keptCount++];
}

void DrawingSurface::settle() const {
    if (!m_clearOwed && m_keptCount == 0)
        return;
    if (m_clearOwed)
        m_image.fill(m_backColor);
    m_clearOwed = false;
    if (m_keptCount == 0)
        return;
    QPainter painter(&m_image);
    for (size_t i = 0; i < m_keptCount; ++i) {
        const Drawing& drawing = m_kept[i];
        if (drawing.kind == Drawing::Fill) {
            painter.setCompositionMode(drawing.notXor ? QPainter::RasterOp_NotSourceXorDestination
                                                      : QPainter::CompositionMode_Source);
            painter.fillRect(drawing.box, drawing.colour);
            continue;
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setFont(m_font);
        painter.setPen(drawing.colour);
        painter.drawText(QPointF(drawing.topLeft.x(), drawing.topLeft.y() + ascent()),
                         drawing.text);
    }
    m_keptCount = 0;
}

} // namespace platform

namespace platform {

void DrawingSurface::reportProgress(int value, int maximum, const QString& text) {
    platform::reportProgress(m_host, value, maximum, text);
}

} // namespace platform
