#include "platform/toolkit/controls.h"

#include "platform/toolkit/drawingsurface.h"
#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/logview.h"
#include "platform/toolkit/units.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWindow>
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

namespace {
// Whether any of the control shows: inside its window's client area and its panels, and not
// covered by a panel in front of it (panels fill their background).
bool isSeen(const QWidget* control) {
    return control->isVisible() && !control->visibleRegion().isEmpty();
}
} // namespace

class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(Window* window) : m_window(window) { setAcceptDrops(true); }

    bool focusNextPrevChild(bool next) override {
        // Tab and Shift+Tab go round the window's order, past what the user cannot see.
        QWidget* from = focusWidget() ? focusWidget() : this;
        QWidget* candidate = from;
        do {
            candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (takesTabFocus(candidate)) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        } while (candidate != from);
        return false;
    }

protected:
    // The controls that take drops of their own refuse these (the path fields are locked), so
    // a drop onto any of them arrives here.
    void dragEnterEvent(QDragEnterEvent* event) override { takeIfFile(*event); }
    void dragMoveEvent(QDragMoveEvent* event) override { takeIfFile(*event); }
    void dropEvent(QDropEvent* event) override {
        if (takeIfFile(*event))
            m_window->onFileDropped(droppedFile(*event));
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_window->m_surface)
            return;
        QPainter painter(this);
        painter.drawImage(m_window->m_surface->imageRect().topLeft(), m_window->m_surface->image());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Controls keep their own moves; only the bare surface and what lets moves through
        // (the separator lines) arrive here.
        if (m_window->onMouseMove)
            m_window->onMouseMove();
        event->accept();
    }

    void moveEvent(QMoveEvent* event) override {
        // Our own moves arrive at once and not spontaneously; the system's report of them, or of
        // a move of its own, later.
        if (event->spontaneous())
            m_window->movedBySystem(geometry().topLeft());
        QWidget::moveEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (m_window->m_unloading)
            return;
        m_window->m_unloading = true;
        if (m_window->onUnload)
            m_window->onUnload();
        m_window->m_unloading = false;
    }

private:
    bool takesTabFocus(const QWidget* candidate) const {
        return candidate != this && candidate->window() == this &&
               (candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() &&
               isSeen(candidate);
    }
    static QString droppedFile(const QDropEvent& event) {
        const QList<QUrl> urls = event.mimeData() ? event.mimeData()->urls() : QList<QUrl>();
        if (urls.size() != 1 || !urls.first().isLocalFile())
            return QString();
        const QString path = urls.first().toLocalFile();
        return QFileInfo(path).isFile() ? path : QString();
    }
    bool takeIfFile(QDropEvent& event) const {
        if (!m_window->onFileDropped || droppedFile(event).isEmpty()) {
            event.ignore();
            return false;
        }
        // A copy only: a source that removes what was moved would remove the user's playlist.
        if (!(event.possibleActions() & Qt::CopyAction)) {
            event.ignore();
            return false;
        }
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return true;
    }

    Window* m_window;
};

Window::Window(const QString& name, Border border)
    : Control(new WindowWidget(this), nullptr, name) {
    m_owned.reset(widget());
    if (border == Border::FixedDialog)
        widget()->setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    else
        widget()->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint |
                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

Window::~Window() = default;

QString Window::caption() const {
    return widget()->windowTitle();
}
void Window::setCaption(const QString& caption) {
    widget()->setWindowTitle(caption);
}
void Window::setIcon(const QIcon& icon) {
    widget()->setWindowIcon(icon);
}
QIcon Window::icon() const {
    return widget()->windowIcon();
}

void Window::setClientSize(float clientWidth, float clientHeight) {
    setBounds(left(), top(), clientWidth + 2 * kFrameSide,
              clientHeight + kFrameAbove + kFrameBelow);
}

void Window::centreOnScreen() {
    QRect screen(0, 0, 1024, 768);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    const float screenLeft = pixelsToTwips(screen.left());
    const float screenTop = pixelsToTwips(screen.top());
    setBounds(screenLeft + (pixelsToTwips(screen.width()) - width()) / 2,
              screenTop + (pixelsToTwips(screen.height()) - height()) / 2, width(), height());
}

void Window::applyGeometry() {
    const int w = twipsToPixels(clientWidth());
    const int h = twipsToPixels(clientHeight());
    const QPoint at(twipsToPixels(left() + kFrameSide), twipsToPixels(top() + kFrameAbove));
    rememberOwnPosition(at);
    // The user cannot resize the window.
    widget()->setFixedSize(w, h);
    widget()->setGeometry(at.x(), at.y(), w, h);
    // A widget that only resizes asks for its place as last reported, and one that only moves
    // for its size as last reported; while the system is still behind our steps, the place and
    // size are asked for again whole.
    if (QWindow* window = widget()->windowHandle(); window && widget()->isVisible())
        window->setGeometry(QRect(at, QSize(w, h)));
    if (m_surface)
        m_surface->resize(QSize(w, h));
}

void Window::rememberOwnPosition(QPoint at) {
    // The system may report our places out of order and late, and Qt asks again for the last
    // reported place when it only resizes: any place of the last few hundred steps is ours.
    constexpr size_t kPlacesKept = 512;
    if (std::find(m_ownPositions.begin(), m_ownPositions.end(), at) != m_ownPositions.end())
        return;
    m_ownPositions.push_back(at);
    if (m_ownPositions.size() > kPlacesKept)
        m_ownPositions.pop_front();
}

void Window::movedBySystem(QPoint at) {
    if (std::find(m_ownPositions.begin(), m_ownPositions.end(), at) != m_ownPositions.end())
        return;
    // Moved by the user or the window manager: every later step starts from where it is.
    m_ownPositions.clear();
    m_ownPositions.push_back(at);
    keepPosition(pixelsToTwips(at.x()) - kFrameSide, pixelsToTwips(at.y()) - kFrameAbove);
}

DrawingSurface& Window::surface() {
    if (!m_surface) {
        m_surface = std::make_unique<DrawingSurface>(widget(), QPoint(),
                                                     widget()->palette().color(QPalette::Window));
        m_surface->resize(widget()->size());
        widget()->setMouseTracking(true);
    }
    return *m_surface;
}

void Window::setMousePointer(int pointer) {
    m_mousePointer = pointer;
    if (pointer == kPointerHourglass)
        widget()->setCursor(Qt::WaitCursor);
    else
        widget()->unsetCursor();
}

void Window::show() {
    widget()->show();
    widget()->raise();
    // Also a window without an owner in the task bar, which a window manager may leave inactive:
    // the keyboard goes where the user has just asked for the window.
    widget()->activateWindow();
}

void Window::keepFocusOnWhatIsSeen() {
    QWidget* focused = widget()->focusWidget();
    if (!widget()->isVisible() || !focused || isSeen(focused))
        return;
    if (!static_cast<WindowWidget*>(widget())->focusNextPrevChild(true))
        focused->clearFocus();
}

void Window::hide() {
    widget()->hide();
}
void Window::unload() {
    widget()->close();
}
void Window::updateWindow() {
    repaintNow(widget());
}

// A step that is not shown reaches no widget: moving or sizing a window makes the window system
// paint it whole, which is what showing a step costs.
void Window::holdGeometry(Control* control) {
    if (std::find(m_placing.begin(), m_placing.end(), control) == m_placing.end())
        m_placing.push_back(control);
}

// When a held step is shown at the latest: a frame after the last picture.
qint64 Window::heldUntil() const {
    return m_pictureDone + qint64(frameIntervalMs()) * 1000000;
}

void Window::showStep() {
    if (m_animations == 0) {
        showHeldStep();
        return;
    }
    const qint64 now = stepClock().nanoseconds();
    ++m_animationSteps;
    if (now - m_animationStart < m_animationSteps * kStepPaceNanos || now >= heldUntil()) {
        showHeldStep();
        return;
    }
    m_stepHeld = true;
    if (!m_frameTimer) {
        m_frameTimer = std::make_unique<QTimer>();
        m_frameTimer->setSingleShot(true);
        m_frameTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_frameTimer.get(), &QTimer::timeout, [this] { frameDue(); });
    }
    if (!m_frameTimer->isActive())
        frameDue();
}

// A held step shows when its frame is over, also while the next step waits (a dialog opened
// between two steps).
void Window::frameDue() {
    if (!m_stepHeld)
        return;
    const qint64 left = heldUntil() - stepClock().nanoseconds();
    if (left <= 0)
        showHeldStep();
    else
        m_frameTimer->start(int((left + 999999) / 1000000));
}

void Window::showHeldStep() {
    m_stepHeld = false;
    if (m_frameTimer)
        m_frameTimer->stop();
    // The window first, so that its controls find their client area.
    std::vector<Control*> placing;
    placing.swap(m_placing);
    std::stable_partition(placing.begin(), placing.end(),
                          [this](const Control* control) { return control == this; });
    for (Control* control : placing)
        control->applyGeometry();
    keepFocusOnWhatIsSeen();
    repaintNow(widget());
    m_pictureDone = stepClock().nanoseconds();
}

WindowSteps::WindowSteps(Window& window) : m_window(window) {
    if (m_window.m_animations++ == 0) {
        m_window.m_animationStart = stepClock().nanoseconds();
        m_window.m_animationSteps = 0;
        m_window.m_pictureDone = m_window.m_animationStart;
    }
}

WindowSteps::~WindowSteps() {
    if (--m_window.m_animations == 0 && (m_window.m_stepHeld || !m_window.m_placing.empty()))
        m_window.showHeldStep();
}

namespace {
class MonotonicStepClock final : public StepClock {
public:
    MonotonicStepClock() { m_clock.start(); }
    qint64 nanoseconds() override { return m_clock.nsecsElapsed(); }

private:
    QElapsedTimer m_clock;
};
} // namespace

template <> StepClock& Seam<StepClock>::real() {
    static MonotonicStepClock clock;
    return clock;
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

protected:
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

void CommandButton::setPicture(const QIcon& picture) {
    m_picture = picture;
    button()->setIcon(picture);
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
