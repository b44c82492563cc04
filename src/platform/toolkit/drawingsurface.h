#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QString>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;

// The drawing state of a picture box or a window with persistent drawing: an image of the client
// area that survives repaints, a scale, a pen and the current drawing position.
namespace platform {

inline constexpr int kScaleUser = 0;
inline constexpr int kScaleTwips = 1;
inline constexpr int kScalePixels = 3;

inline constexpr int kDrawModeNotXorPen = 10; // each pixel becomes NOT(pen XOR screen)
inline constexpr int kDrawModeCopyPen = 13;

inline constexpr int kDrawStyleSolid = 0;
inline constexpr int kDrawStyleInsideSolid = 6; // the pen stays inside the figure's bounds

// The colour of red, green and blue; a value above 255 counts as 255, a negative one fails.
std::optional<QColor> rgb(int red, int green, int blue);

// One item of a print: text as it is, or a number with a blank before (a minus sign instead for a
// negative value) and a blank after its digits. An item lives for the print it is given to: its
// text is seen where it is, a number's characters are kept in the item.
class PrintItem {
public:
    PrintItem(const QString& text) : m_text(text) {}
    PrintItem(qint64 number);
    PrintItem(int number) : PrintItem(qint64(number)) {}
    QStringView text() const { return m_length ? QStringView(m_digits, m_length) : m_text; }

private:
    QStringView m_text;
    char16_t m_digits[24] = {};
    qsizetype m_length = 0;
};

enum class PrintEnd { NewLine, StayOnLine };

class DrawingSurface;

// A picture a surface is owed: drawn on it through the surface's own calls before anything reads
// the surface, draws on it or changes how it draws, and before it is painted. It starts with a
// clear, so a picture owed after it replaces it unseen: a graph ticks far more often than the
// screen shows a frame. Either the picture or the surface may go first.
class OwedPicture {
public:
    OwedPicture() = default;
    OwedPicture(const OwedPicture&) = delete;
    OwedPicture& operator=(const OwedPicture&) = delete;
    virtual void draw(DrawingSurface& surface) = 0;

protected:
    virtual ~OwedPicture();

private:
    friend class DrawingSurface;
    DrawingSurface* m_owedTo = nullptr;
};
enum class LineShape { Line, Box, FilledBox };

class DrawingSurface {
public:
    // `host` is the widget that shows the image with its top left at `origin`.
    DrawingSurface(QWidget* host, QPoint origin, const QColor& backColor);
    ~DrawingSurface();

    // Follows a new size of the client area; what is drawn stays, new parts get the background.
    void resize(QSize pixels);
    const QImage& image() const {
        payOwed();
        settle();
        return m_image;
    }
    // Host coordinates of the image, for the host's paint event.
    QRect imageRect() const { return {m_origin, m_image.size()}; }

    QColor backColor() const { return m_backColor; }
    // Clears the picture to the new colour.
    void setBackColor(const QColor& colour);
    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor& colour) {
        payOwed();
        m_foreColor = colour;
    }
    QFont font() const { return m_font; }
    void setFont(const QFont& font);

    // Fills the picture with the background colour and moves the drawing position to (0, 0).
    void cls();

    int scaleMode() const { return m_scaleMode; }
    // Twips or pixels on both axes; anything else fails and changes nothing.
    bool setScaleMode(int mode);
    float scaleWidth() const;
    float scaleHeight() const;
    // A user scale with that many units across the inner width (or height), starting at 0; the
    // other axis keeps its units. 0 is no scale and fails, leaving the scale as it was.
    bool setScaleWidth(float units);
    bool setScaleHeight(float units);

    float currentX() const {
        payOwed();
        return m_currentX;
    }
    float currentY() const {
        payOwed();
        return m_currentY;
    }
    void setCurrentX(float x) {
        payOwed();
        m_currentX = x;
    }
    void setCurrentY(float y) {
        payOwed();
        m_currentY = y;
    }

    int drawWidth() const { return m_drawWidth; }
    // At least one pixel; anything less fails.
    bool setDrawWidth(int pixels);
    int drawMode() const { return m_drawMode; }
    // Not-xor pen or copy pen; other modes fail.
    bool setDrawMode(int mode);
    int drawStyle() const { return m_drawStyle; }
    bool setDrawStyle(int style);

    // Extent of the text in the surface's font and current scale; one line per line break.
    float textWidth(const QString& text) const;
    float textHeight(const QString& text) const;

    // Draws the items one after another from the drawing position, in the fore colour over the
    // picture. A new line returns to the left edge one line lower.
    void print(std::initializer_list<PrintItem> items, PrintEnd end = PrintEnd::NewLine);
    // What the picture shows as a progress, `value` out of `maximum`, for a screen reader; said
    // once the picture is drawn, so at most as often as it is painted.
    void reportProgress(int value, int maximum, const QString& text);

    // A line, box or filled box between two points, with the pen's width, style and mode. Like a
    // pen stroke, a figure includes the pixel of its first point and stops short of its second.
    void line(float x1, float y1, float x2, float y2, const QColor& colour,
              LineShape shape = LineShape::Line);

    // Asks for the picture to be shown at once; only the surface's own area is repainted, and
    // its pixels are put together when it is.
    void refresh();
    // The host calls this when it paints the picture, which settles every refresh asked so far.
    void painted() { m_refreshOwed = false; }

    // The picture is drawn when it is first needed, in place of one still owed.
    void owe(OwedPicture& picture);

private:
    friend class OwedPicture;

    // A filled box or a line of text drawn since the last clear. The picture is put together from
    // them when it is painted or read: a graph ticks far more often than the screen shows a frame.
    struct Drawing {
        enum Kind : quint8 { Text, Fill };
        Kind kind = Fill;
        bool notXor = false;
        QColor colour;
        QRect box;      // a fill's pixels
        QPoint topLeft; // a text's top left, on a whole pixel
        QString text;
    };
    static constexpr size_t kMostKept = 64;

    // The next free place in the list of drawings, the list put on the picture first when full.
    // Places are used again after a clear, with the room of their text: a tick allocates nothing.
    Drawing& keep();
    // Puts an owed clear and the drawings kept since then on the picture.
    void settle() const;
    // Draws an owed picture now: every call that reads what it draws or changes how it is drawn
    // makes it first.
    void payOwed() const {
        if (m_owed)
            drawOwed();
    }
    void drawOwed() const;

    double pixelsPerUnitX() const {
        return m_scaleMode == kScaleUser ? m_pixelsPerUserUnitX : pixelsPerUnit(true);
    }
    double pixelsPerUnitY() const {
        return m_scaleMode == kScaleUser ? m_pixelsPerUserUnitY : pixelsPerUnit(false);
    }
    // Twips follow the screen's resolution, so they are asked every time.
    double pixelsPerUnit(bool across) const;
    // A user scale is kept in pixels per unit: a graph tick converts half a dozen positions.
    void keepUserScale();
    double toPixelX(float x) const { return double(x) * pixelsPerUnitX(); }
    double toPixelY(float y) const { return double(y) * pixelsPerUnitY(); }
    QImage blankImage(QSize size) const;
    // The font's metrics at the picture's resolution, made on first use after a change.
    const QFontMetricsF& metrics() const;
    // The height of a line and the ascent in pixels, kept with the metrics: asking the metrics
    // looks the font up through Qt's font cache every time.
    qreal lineHeight() const;
    qreal ascent() const;
    // The width of one line in pixels.
    qreal lineWidth(QStringView line) const;
    void forgetMetrics();

    QWidget* m_host;
    QPoint m_origin;
    mutable QImage m_image;
    QColor m_backColor;
    QColor m_foreColor{0, 0, 0};
    QFont m_font;
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable qreal m_lineHeight = 0;
    mutable qreal m_ascent = 0;
    // Advances of the characters seen so far, by UTF-16 unit: kNotMeasured until first seen,
    // kMeasuredByQt for a character whose width is not its own advance.
    static constexpr qreal kNotMeasured = -1;
    static constexpr qreal kMeasuredByQt = -2;
    mutable std::vector<qreal> m_advances;
    int m_scaleMode = kScaleTwips;
    float m_userWidth = 0;  // in user mode, units across the width
    float m_userHeight = 0; // in user mode, units down the height
    double m_pixelsPerUserUnitX = 0;
    double m_pixelsPerUserUnitY = 0;
    QSize m_size;             // the image's, asked by every tick
    bool m_noShaping = false; // the font's strategy
    float m_currentX = 0;
    float m_currentY = 0;
    int m_drawWidth = 1;
    int m_drawMode = kDrawModeCopyPen;
    int m_drawStyle = kDrawStyleSolid;
    bool m_refreshOwed = false;
    mutable bool m_clearOwed = false;
    mutable std::vector<Drawing> m_kept; // in order, since the owed clear if there is one
    mutable size_t m_keptCount = 0;      // the places of m_kept in use
    mutable OwedPicture* m_owed = nullptr;
};

} // namespace platform
