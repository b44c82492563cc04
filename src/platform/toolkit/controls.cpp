#include "platform/toolkit/controls.h"

#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/logview.h"
#include "platform/toolkit/units.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyleHints>
#include <algorithm>

namespace platform {

Control::Control(QWidget* widget, const Control* container, const QString& name)
    : m_widget(widget), m_container(container) {
    m_widget->setObjectName(name);
}

void Control::setLeft(float twips) {
    m_left = twips;
    geometryChanged();
}

void Control::setTop(float twips) {
    m_top = twips;
    geometryChanged();
}

void Control::setWidth(float twips) {
    m_width = twips;
    geometryChanged();
}

void Control::setHeight(float twips) {
    m_height = twips;
    geometryChanged();
}

void Control::setBounds(float left, float top, float width, float height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    geometryChanged();
}

Window& Control::window() {
    Control* root = this;
    while (root->m_container)
        root = const_cast<Control*>(root->m_container);
    return static_cast<Window&>(*root);
}

void Control::geometryChanged() {
    Window& owner = window();
    if (owner.m_animations > 0)
        owner.holdGeometry(this);
    else
        applyGeometry();
}

void Control::limitShownHeight(float twips) {
    const float limit = qMax(0.f, twips);
    if (limit == m_shownHeightLimit)
        return;
    m_shownHeightLimit = limit;
    geometryChanged();
}

void Control::applyGeometry() {
    const QPoint origin = m_container ? m_container->clientOrigin() : QPoint();
    const int top = twipsToPixels(m_top);
    int height = twipsToPixels(m_height);
    // The limit counts from the top in pixels as the twips round, so that the bottom never
    // passes the limit's pixel.
    if (m_height > m_shownHeightLimit)
        height = qMax(0, qMin(height, twipsToPixels(m_top + m_shownHeightLimit) - top));
    m_widget->setGeometry(origin.x() + twipsToPixels(m_left), origin.y() + top,
                          twipsToPixels(m_width), height);
}

Frame::Frame(const Control& container, const QString& name, bool withCaption)
    : Control(withCaption ? static_cast<QWidget*>(new QGroupBox(container.widget()))
                          : new QWidget(container.widget()),
              &container, name) {
    // A panel hides what lies behind it: the button bar covers the log box at rest, and the
    // source panel covers the destination panel that slides up under it.
    widget()->setAutoFillBackground(true);
    if (withCaption)
        m_box = static_cast<QGroupBox*>(widget());
}

QString Frame::caption() const {
    return m_box ? m_box->title() : QString();
}
void Frame::setCaption(const QString& caption) {
    if (m_box)
        m_box->setTitle(caption);
}

namespace {
// A push button that tells whether the mouse released it (its clicked signal comes from there)
// and whether that press repeated the last one in its place. Enter presses it as Space does.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    SharedPlace* place = nullptr;
    bool releasingMouse = false;
    bool pressRepeated = false;
    // Before each paint, so that the picture follows the palette of the moment.
    std::function<void()> beforePaint;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (beforePaint)
            beforePaint();
        QPushButton::paintEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The second press of a double click comes as the toolkit's double-click event, which
        // counts no further: the third press of a triple click is a plain press to it.
        if (event->button() == Qt::LeftButton)
            pressRepeated =
                place && place->pressRepeats(event->timestamp(), event->globalPosition().toPoint());
        QPushButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        releasingMouse = true;
        QPushButton::mouseReleaseEvent(event);
        releasingMouse = false;
        pressRepeated = false;
    }
    void keyPressEvent(QKeyEvent* event) override {
        // QPushButton takes Enter only in dialogs; held down, it presses once.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};
} // namespace

CommandButton::CommandButton(const Control& container, const QString& name)
    : Control(new PushButton(container.widget()), &container, name) {
    // A button keeps the pointer's movements over it; its window does not see them.
    widget()->setAttribute(Qt::WA_NoMousePropagation);
    static_cast<PushButton*>(button())->beforePaint = [this] {
        if (m_glyph && glyphColour() != m_glyphShownIn)
            showPicture();
    };
    QObject::connect(button(), &QPushButton::clicked, [this] {
        if (onClick)
            onClick();
    });
}

QPushButton* CommandButton::button() const {
    return static_cast<QPushButton*>(widget());
}
QString CommandButton::caption() const {
    return button()->text();
}
void CommandButton::setCaption(const QString& caption) {
    button()->setText(caption);
}

void CommandButton::setPicture(const QIcon& picture, bool glyph) {
    m_picture = picture;
    m_glyph = glyph;
    showPicture();
}

namespace {
// A one-colour picture in `colour`, its shape kept.
QIcon tinted(const QIcon& picture, const QColor& colour) {
    QIcon result;
    for (const QSize& size : picture.availableSizes()) {
        QPixmap pixmap = picture.pixmap(size);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}
} // namespace

QColor CommandButton::glyphColour() const {
    // A dark face (a dark or high-contrast palette) would swallow a black glyph; an invalid
    // colour keeps the picture's own.
    const QPalette& palette = button()->palette();
    if (palette.color(QPalette::Button).lightness() < 128)
        return palette.color(QPalette::ButtonText);
    return QColor();
}

void CommandButton::showPicture() {
    m_glyphShownIn = m_glyph ? glyphColour() : QColor();
    button()->setIcon(m_glyphShownIn.isValid() && !m_picture.isNull()
                          ? tinted(m_picture, m_glyphShownIn)
                          : m_picture);
}

void CommandButton::applyGeometry() {
    Control::applyGeometry();
    // A picture fills the button inside its frame, at any resolution; its own transparent edge
    // keeps it off the frame. Qt never draws a picture larger than it is.
    const QSize size = widget()->size();
    const int side = qMax(1, qMin(size.width(), size.height()) - 2);
    button()->setIconSize(QSize(side, side));
}

void CommandButton::click() {
    button()->click();
}

bool CommandButton::clickedByMouse() const {
    return static_cast<const PushButton*>(button())->releasingMouse;
}

bool CommandButton::pressRepeated() const {
    const auto* pushButton = static_cast<const PushButton*>(button());
    return pushButton->releasingMouse && pushButton->pressRepeated;
}

void CommandButton::standIn(SharedPlace& place) {
    static_cast<PushButton*>(button())->place = &place;
}

bool SharedPlace::pressRepeats(quint64 ms, QPoint at) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    // The times count on and may wrap; a press earlier than the last is not its repeat.
    const bool repeats = m_pressed && ms - m_lastMs < quint64(hints->mouseDoubleClickInterval()) &&
                         (at - m_lastAt).manhattanLength() <= hints->mouseDoubleClickDistance();
    m_pressed = true;
    m_lastMs = ms;
    m_lastAt = at;
    return repeats;
}

void CommandButton::pressOnKeys(std::initializer_list<Qt::Key> keys) {
    // Wherever the focus is in the button's window; a hidden or disabled button takes no key.
    for (const Qt::Key key : keys)
        QObject::connect(new QShortcut(QKeySequence(key), widget()), &QShortcut::activated,
                         widget(), [this] {
                             if (enabled() && visible())
                                 click();
                         });
}

void CommandButton::setDefault(bool isDefault) {
    button()->setDefault(isDefault);
    if (isDefault && !m_enterPresses) {
        m_enterPresses = true;
        pressOnKeys({Qt::Key_Return, Qt::Key_Enter});
    }
}

void CommandButton::setCancel(bool isCancel) {
    if (isCancel && !m_escPresses) {
        m_escPresses = true;
        pressOnKeys({Qt::Key_Escape});
    }
}

TextBox::TextBox(const Control& container, const QString& name)
    : Control(new QLineEdit(container.widget()), &container, name) {
    edit()->setFrame(false);
    edit()->setReadOnly(true);
}

QLineEdit* TextBox::edit() const {
    return static_cast<QLineEdit*>(widget());
}
QString TextBox::text() const {
    return edit()->text();
}
void TextBox::setText(const QString& text) {
    edit()->setText(text);
    edit()->setCursorPosition(0);
}

LogBox::LogBox(const Control& container, const QString& name)
    : Control(new LogView(container.widget()), &container, name),
      m_showLater(std::make_unique<PacedCall>([this] { showPending(); })) {
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Base, QColor(0, 0, 0));
    palette.setColor(QPalette::Text, QColor(192, 255, 192));
    view()->setPalette(palette);
}

LogBox::~LogBox() = default;

LogView* LogBox::view() const {
    return static_cast<LogView*>(widget());
}

const QString& LogBox::text() const {
    return view()->text();
}

int LogBox::length() const {
    return view()->length();
}

int LogBox::selStart() const {
    return view()->selectionStart();
}

int LogBox::selLength() const {
    return view()->selectionEnd() - view()->selectionStart();
}

void LogBox::setText(const QString& text) {
    m_showCaret = false;
    m_showLater->cancel();
    view()->setText(text);
}

void LogBox::append(const QString& piece) {
    view()->append(piece);
    m_showLater->request();
}

void LogBox::setSelLength(int length) {
    // A run selects its whole log after every entry; the scrolling waits for the frame.
    view()->select(0, length);
    m_showCaret = true;
    m_showLater->request();
}

void LogBox::showPending() {
    // The scrolling to the caret takes the appended rows first, so that the scroll bar's picture
    // is compared once, with both.
    if (!m_showCaret) {
        view()->showAppended();
        return;
    }
    m_showCaret = false;
    view()->ensureVisible(view()->cursorPosition());
}

} // namespace platform
