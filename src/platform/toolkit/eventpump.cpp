#include "platform/toolkit/eventpump.h"

#include "platform/system/steadyclock.h"
#include "platform/system/waiting.h"

#include <QApplication>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <vector>

namespace platform {

namespace {

PumpObserver& observer() {
    static PumpObserver instance;
    return instance;
}

// Set while a window repaints on request of the program itself (an animation step, the screen
// brought up to date), which is never held back.
bool g_repaintingNow = false;

qint64 frameNanos() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return qint64(1e9 / qBound<qreal>(1, rate, 1000));
}

// Whether a change may wait for the next frame is judged by the program's work between two pumps
// (a growth step, an animation tick, a playlist line with its entry's action). Waiting is safe only
// while that work is short: then the next pump comes within the frame and shows the change, and
// the screen is never more than a frame behind. After a piece of work that took a frame or more,
// the next pump shows everything at once and nothing waits until kShortBeforePacing pieces in a
// row were short again; so only a slow piece after that many short ones can start on a screen a
// frame behind, and slow pieces that come closer together never do. Painting at once costs a
// slow piece a few paints, little next to the piece itself. The run brings the screen up to date
// before its first entry (showNow), which also stops the pacing until the entries prove short.
constexpr int kShortBeforePacing = 4;
int g_shortInARow = 0;
qint64 g_frameNanos = 16'666'667;

void serveWhileWaiting();

// While frames are paced a run pumps hundreds of thousands of times a second, and nearly every
// time the window system has nothing new, yet each ask is a system call. The pump then asks at
// most once in this time: an event, a timer or a held-back paint waits at most that long, far less
// than a frame. Outside pacing every pump asks.
constexpr qint64 kAskEveryNanos = 1'000'000;

// Since the end of the last pump, or since the screen was shown; 0 before the first.
qint64 g_workStarted = 0;
qint64 g_askedAt = 0; // the last time the pump asked the window system

std::vector<PacedCallTimer*>& waitingCalls() {
    static std::vector<PacedCallTimer*> calls;
    return calls;
}

void makeWaitingCalls();

// A run pumps events after every growth step and every playlist line, thousands of times a
// second; painting the window each time would cost more than the run's own work and show nothing
// more than the screen can. While frames are paced, the pacer lets a window paint at most once per
// screen frame: a repaint asked for sooner is held back and delivered when the frame is due, so
// the last state is always painted. Before a window paints, the paced calls waiting for the frame
// are made, so that the frame shows them: else the log could show its new selection with the
// scrolling of an earlier frame, and be put right only a frame later. Only the program's own
// repaint requests are paced: an expose is the window system asking for pixels that it no longer
// has (another window lay over them), and it goes to the window at once and whole, or the other
// window's picture would stay there.
class PaintPacer final : public QObject {
public:
    explicit PaintPacer(QObject* parent) : QObject(parent) {}

    static PaintPacer* ensureInstalled() {
        static QPointer<PaintPacer> instance;
        if (!instance && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            g_frameNanos = frameNanos();
            instance = new PaintPacer(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(instance);
            setWaitHandler(&serveWhileWaiting, g_frameNanos);
        }
        return instance;
    }

    // Delivers the held-back repaints now, through the event queue.
    void release() {
        m_timer.stop();
        std::vector<QPointer<QWidget>> due;
        due.swap(m_heldBack);
        for (const QPointer<QWidget>& widget : due)
            if (widget)
                QCoreApplication::postEvent(widget, new QEvent(QEvent::UpdateRequest),
                                            Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (g_repaintingNow) {
            m_sinceLastPaint.start();
            return false;
        }
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->isWindow())
                return false;
            if (holdBack(widget))
                return true;
            makeWaitingCalls();
        }
        return false;
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == m_timer.timerId())
            release();
    }

private:
    // True when the window is to wait for the next frame; it is then asked again when the frame is
    // due.
    bool holdBack(QWidget* widget) {
        const qint64 since =
            m_sinceLastPaint.isValid() ? m_sinceLastPaint.nsecsElapsed() : g_frameNanos;
        if (!pacingFrames() || (since >= g_frameNanos && !m_timer.isActive())) {
            m_sinceLastPaint.start();
            return false;
        }
        if (std::find(m_heldBack.begin(), m_heldBack.end(), widget) == m_heldBack.end())
            m_heldBack.emplace_back(widget);
        if (!m_timer.isActive())
            m_timer.start(int(qMax<qint64>(1, (g_frameNanos - since + 999999) / 1000000)),
                          Qt::PreciseTimer, this);
        return true;
    }

    QElapsedTimer m_sinceLastPaint;
    QBasicTimer m_timer;
    std::vector<QPointer<QWidget>> m_heldBack;
};

} // namespace

class PacedCallTimer final : public QObject {
public:
    explicit PacedCallTimer(std::function<void()> call) : m_call(std::move(call)) {}
    ~PacedCallTimer() override { cancel(); }

    void request() {
        if (!pacingFrames()) {
            make();
            return;
        }
        if (m_timer.isActive())
            return;
        m_timer.start(frameIntervalMs(), Qt::PreciseTimer, this);
        waitingCalls().push_back(this);
    }
    void cancel() {
        m_timer.stop();
        auto& calls = waitingCalls();
        calls.erase(std::remove(calls.begin(), calls.end(), this), calls.end());
    }
    void make() {
        cancel();
        m_call();
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == m_timer.timerId())
            make();
    }

private:
    std::function<void()> m_call;
    QBasicTimer m_timer;
};

namespace {

void makeWaitingCalls() {
    // Each call leaves the list as it is made; a call may add or drop others.
    auto& calls = waitingCalls();
    while (!calls.empty())
        calls.front()->make();
}

} // namespace

PacedCall::PacedCall(std::function<void()> call)
    : m_timer(std::make_unique<PacedCallTimer>(std::move(call))) {}
PacedCall::~PacedCall() = default;
void PacedCall::request() {
    m_timer->request();
}
void PacedCall::cancel() {
    m_timer->cancel();
}

bool pacingFrames() {
    return g_shortInARow >= kShortBeforePacing;
}

void doEvents() {
    const qint64 now = nowNanos();
    const bool shortWork = g_workStarted != 0 && now - g_workStarted < g_frameNanos;
    g_shortInARow = shortWork ? qMin(g_shortInARow + 1, kShortBeforePacing) : 0;
    static bool observing = false;
    if (observer() && !observing) {
        // The observer may press buttons whose handlers pump again; it sees only the outer pump.
        observing = true;
        PumpObserver current = observer(); // the observer may replace itself
        current();
        observing = false;
    }
    if (pacingFrames() && now - g_askedAt < kAskEveryNanos) {
        g_workStarted = now;
        return;
    }
    PaintPacer* pacer = PaintPacer::ensureInstalled();
    if (!pacingFrames()) {
        makeWaitingCalls();
        if (pacer)
            pacer->release();
    }
    g_askedAt = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g_workStarted = nowNanos();
}

void repaintNow(QWidget* window) {
    makeWaitingCalls();
    g_repaintingNow = true;
    window->repaint();
    g_repaintingNow = false;
}

void showNow() {
    g_shortInARow = 0;
    makeWaitingCalls();
    if (PaintPacer* pacer = PaintPacer::ensureInstalled())
        pacer->release();
    // Every window paints what it owes, and only that.
    g_repaintingNow = true;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) {
            QEvent paintNow(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &paintNow);
        }
    g_repaintingNow = false;
    g_workStarted = nowNanos();
}

namespace {

// A file call that waits on a slow disk calls this about once a frame (waiting.h): the screen shows
// the run as it is, nothing held back, and the window takes its events as between two playlist
// lines. The pacing starts again only once the pieces of work between pumps are short again.
void serveWhileWaiting() {
    showNow();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

int frameIntervalMs() {
    return int(qMax<qint64>(1, frameNanos() / 1000000));
}

void setPumpObserver(PumpObserver o) {
    observer() = std::move(o);
}

} // namespace platform
