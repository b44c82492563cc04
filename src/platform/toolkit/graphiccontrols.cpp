#include "platform/toolkit/graphiccontrols.h"

#include "platform/toolkit/accessibility.h"
#include "platform/toolkit/units.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace platform {

namespace {

class LabelWidget final : public QLabel {
public:
    LabelWidget(QWidget* parent, Label* label) : QLabel(parent), m_label(label) {
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        if (m_label->onMouseMove)
            m_label->onMouseMove();
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        const bool clicked = m_pressed && event->button() == Qt::LeftButton &&
                             rect().contains(event->position().toPoint());
        m_pressed = false;
        if (clicked && m_label->onClick)
            m_label->onClick();
    }
    // A link that has the focus takes Enter and Space before its window's default button does.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            clicksOn(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QLabel::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!clicksOn(*event)) {
            QLabel::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!event->isAutoRepeat() && m_label->onClick)
            m_label->onClick();
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    bool clicksOn(const QKeyEvent& key) const {
        return focusPolicy() != Qt::NoFocus &&
               (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
                key.key() == Qt::Key_Space) &&
               (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    Label* m_label;
    bool m_pressed = false;
};

// Shows a picture and keeps the pointer's movements over it.
class ImageWidget final : public QLabel {
public:
    explicit ImageWidget(QWidget* parent) : QLabel(parent) {
        setMouseTracking(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

class LineWidget final : public QWidget {
public:
    LineWidget(QWidget* parent, const Line* line) : QWidget(parent), m_line(line) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_line->m_colour);
    }

private:
    const Line* m_line;
};

Label::Label(const Control& container, const QString& name)
    : Control(new LabelWidget(container.widget(), this), &container, name) {
    label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label()->setTextFormat(Qt::PlainText);
    setForeColor(QColor(0, 0, 0));
}

QLabel* Label::label() const {
    return static_cast<QLabel*>(widget());
}

QString Label::caption() const {
    return label()->text();
}

void Label::setCaption(const QString& caption) {
    label()->setText(caption);
    fitToText();
}

void Label::setForeColor(const QColor& colour) {
    m_foreColor = colour;
    QPalette palette = label()->palette();
    palette.setColor(QPalette::WindowText, colour);
    label()->setPalette(palette);
}

QFont Label::font() const {
    return label()->font();
}

void Label::setFont(const QFont& font) {
    label()->setFont(font);
    fitToText();
}

bool Label::bold() const {
    return label()->font().bold();
}

void Label::setBold(bool bold) {
    QFont f = label()->font();
    f.setBold(bold);
    setFont(f);
}

void Label::setAutoSize(bool autoSize) {
    m_autoSize = autoSize;
    fitToText();
}

void Label::setWordWrap(bool wrap) {
    label()->setWordWrap(wrap);
}

void Label::setCentred(bool centred) {
    label()->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
}

void Label::setMouseIcon(const QCursor& cursor) {
    label()->setCursor(cursor);
}

void Label::setLink() {
    label()->setFocusPolicy(Qt::StrongFocus);
    exposeAs(label(), QAccessible::Link);
    setPressAction(label(), [this] {
        if (onClick)
            onClick();
    });
}

void Label::fitToText() {
    if (!m_autoSize)
        return;
    const QFontMetrics metrics(label()->font());
    const QString text = caption();
    setBounds(left(), top(), pixelsToTwips(metrics.horizontalAdvance(text)),
              pixelsToTwips(metrics.height()));
}

Image::Image(const Control& container, const QString& name)
    : Control(new ImageWidget(container.widget()), &container, name) {}

void Image::setPicture(const QIcon& picture) {
    m_picture = picture;
    // Icons show at their design size of 32 pixels at 96 dots per inch.
    const int side = twipsToPixels(480);
    static_cast<QLabel*>(widget())->setPixmap(picture.isNull() ? QPixmap()
                                                               : picture.pixmap(side, side));
}

Line::Line(const Control& container, const QString& name)
    : Control(new LineWidget(container.widget(), this), &container, name) {}

void Line::setPoints(float x1, float y1, float x2, float y2) {
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    placeBetweenPoints();
}

void Line::setBorderColor(const QColor& colour) {
    m_colour = colour;
    widget()->update();
}

void Line::setBorderWidth(int pixels) {
    m_width = std::max(1, pixels);
    placeBetweenPoints();
}

void Line::placeBetweenPoints() {
    // The separators are level or upright: the pen's width runs below or right of the points.
    const float pen = pixelsToTwips(m_width);
    const float left = std::min(m_x1, m_x2), top = std::min(m_y1, m_y2);
    const float across = std::abs(m_x2 - m_x1), down = std::abs(m_y2 - m_y1);
    setBounds(left, top, across > 0 ? across : pen, down > 0 ? down : pen);
}

} // namespace platform
