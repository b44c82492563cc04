#include "platform/toolkit/controls.h"

#include "platform/toolkit/accessibility.h"
#include "platform/toolkit/drawingsurface.h"
#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/units.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace platform {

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

    // Qt's own title bar on Wayland draws a maximise button whatever the window's flags and
    // tells the compositor to maximise on a press there. The compositor then gives the window
    // the output's size, and a window that keeps a smaller one is cut off by it, the program
    // with it. So the window takes that size for the moment, and gives the maximise back as
    // soon as the compositor has made it; its own size returns with the normal state.
    bool givingBackMaximise() const { return m_givingBack; }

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

    void showEvent(QShowEvent* event) override {
        if (QWindow* window = windowHandle(); window && window != m_watched) {
            m_watched = window;
            window->installEventFilter(this);
            // At once, before the compositor can answer.
            QObject::connect(window, &QWindow::windowStateChanged, this,
                             [this](Qt::WindowState state) {
                                 if (state == Qt::WindowMaximized && !m_givingBack) {
                                     m_givingBack = true;
                                     setMinimumSize(0, 0);
                                     setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                                 }
                             });
        }
        QWidget::showEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window system's reports of the state it made, each of them.
        if (watched == m_watched && event->type() == QEvent::WindowStateChange &&
            event->spontaneous() && m_givingBack) {
            if (m_watched->windowStates() & Qt::WindowMaximized) {
                QMetaObject::invokeMethod(
                    this, [this] { unmaximise(); }, Qt::QueuedConnection);
            } else {
                m_givingBack = false;
                m_window->applyGeometry();
            }
        }
        return QWidget::eventFilter(watched, event);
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
    void unmaximise() {
        // Through the widget where it knows the state, so that both keep it alike; Qt's title
        // bar tells only the window.
        if (windowState() & Qt::WindowMaximized)
            setWindowState(windowState() & ~Qt::WindowMaximized);
        else if (m_watched && (m_watched->windowStates() & Qt::WindowMaximized))
            m_watched->setWindowStates(m_watched->windowStates() & ~Qt::WindowMaximized);
    }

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
    QPointer<QWindow> m_watched;
    bool m_givingBack = false;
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
    // The layout was made for the program's own font: a font that a platform theme or the
    // desktop gives buttons, panels or labels would cut their captions. Set on the window, the
    // font reaches every control in it; a control with a font of its own keeps that.
    // Itself the window or the dialog to a screen reader, not a pane inside one.
    exposeAs(widget(), border == Border::FixedDialog ? QAccessible::Dialog : QAccessible::Window);
    QFont designed = QApplication::font();
    designed.setResolveMask(QFont::AllPropertiesResolved);
    widget()->setFont(designed);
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

void Window::centreOnScreen(const Window* standingWith) {
    QRect screen(0, 0, 1024, 768);
    const QScreen* s = standingWith ? standingWith->widget()->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s)
        screen = s->availableGeometry();
    // The window system takes the new screen with the place.
    if (s && widget()->screen() != s)
        widget()->setScreen(const_cast<QScreen*>(s));
    const float screenLeft = pixelsToTwips(screen.left());
    const float screenTop = pixelsToTwips(screen.top());
    setBounds(screenLeft + (pixelsToTwips(screen.width()) - width()) / 2,
              screenTop + (pixelsToTwips(screen.height()) - height()) / 2, width(), height());
}

// Where the client area of w × h pixels at `at` shows whole on its screen's available area (work
// area, panels excluded), its frame included: moved no further than it must, and one taller than
// the area at the area's top. Only the place adapts; the twips keep theirs, so that a window that
// grew from the top of the area shrinks back to where it stood.
QPoint Window::placeOnScreen(QPoint at, QSize size) const {
    const QScreen* screen = widget()->screen();
    if (!screen)
        return at;
    const QRect area = screen->availableGeometry();
    // Well inside the area whatever frame the desktop draws: the window system is not asked for
    // the frame, which on X11 may cost a round trip on every step shown.
    constexpr int kAnyFrame = 64;
    if (area.contains(
            QRect(at, size).marginsAdded(QMargins(kAnyFrame, kAnyFrame, kAnyFrame, kAnyFrame))))
        return at;
    QMargins frame;
    if (const QWindow* window = widget()->windowHandle(); window && widget()->isVisible())
        frame = window->frameMargins();
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    const auto fit = [](int start, int length, int areaStart, int areaLength) {
        return qMax(areaStart, qMin(start, areaStart + areaLength - length));
    };
    return {fit(at.x() - frame.left(), outerWidth, area.left(), area.width()) + frame.left(),
            fit(at.y() - frame.top(), outerHeight, area.top(), area.height()) + frame.top()};
}

void Window::applyGeometry() {
    const int w = twipsToPixels(clientWidth());
    const int h = twipsToPixels(clientHeight());
    const QPoint at = placeOnScreen(
        QPoint(twipsToPixels(left() + kFrameSide), twipsToPixels(top() + kFrameAbove)),
        QSize(w, h));
    rememberOwnPosition(at);
    // Its size returns once the maximise is given back.
    if (static_cast<const WindowWidget*>(widget())->givingBackMaximise())
        return;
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

} // namespace platform
