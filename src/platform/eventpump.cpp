#include "platform/eventpump.h"

#include <QApplication>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

PumpObserver& observer() {
    static PumpObserver instance;
    return instance;
}

// Set while a window repaints on request of the program itself (an animation step), which is
// never held back.
bool g_repaintingNow = false;

qint64 frameNanos() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return qint64(1e9 / qBound<qreal>(1, rate, 1000));
}

// A run pumps events after every growth step and every playlist line, thousands of times a
// second; painting the window each time would cost more than the run's own work and show nothing
// more than the screen can. The pacer lets a window paint at most once per screen frame: a
// repaint asked for sooner is held back and delivered when the frame is due, so the last state is
// always painted. Only the program's own repaint requests are paced: an expose is the window
// system asking for pixels that it no longer has (another window lay over them), and it goes to
// the window at once and whole, or the other window's picture would stay there.
class PaintPacer final : public QObject {
public:
    explicit PaintPacer(QObject* parent) : QObject(parent), m_frameNanos(frameNanos()) {}

    static void ensureInstalled() {
        static QPointer<PaintPacer> instance;
        if (!instance && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            instance = new PaintPacer(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(instance);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (g_repaintingNow) {
            m_sinceLastPaint.start();
            return false;
        }
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            return widget->isWindow() && holdBack(widget);
        }
        return false;
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != m_timer.timerId())
            return;
        m_timer.stop();
        std::vector<QPointer<QWidget>> due;
        due.swap(m_heldBack);
        for (const QPointer<QWidget>& widget : due)
            if (widget)
                QCoreApplication::postEvent(widget, new QEvent(QEvent::UpdateRequest),
                                            Qt::LowEventPriority);
    }

private:
    // True when the window painted less than a frame ago; it is then asked again when the frame
    // is due.
    bool holdBack(QWidget* widget) {
        const qint64 since =
            m_sinceLastPaint.isValid() ? m_sinceLastPaint.nsecsElapsed() : m_frameNanos;
        if (since >= m_frameNanos && !m_timer.isActive()) {
            m_sinceLastPaint.start();
            return false;
        }
        if (std::find(m_heldBack.begin(), m_heldBack.end(), widget) == m_heldBack.end())
            m_heldBack.emplace_back(widget);
        if (!m_timer.isActive())
            m_timer.start(int(qMax<qint64>(1, (m_frameNanos - since + 999999) / 1000000)),
                          Qt::PreciseTimer, this);
        return true;
    }

    qint64 m_frameNanos;
    QElapsedTimer m_sinceLastPaint;
    QBasicTimer m_timer;
    std::vector<QPointer<QWidget>> m_heldBack;
};

} // namespace

void doEvents() {
    static bool observing = false;
    if (observer() && !observing) {
        // The observer may press buttons whose handlers pump again; it sees only the outer pump.
        observing = true;
        PumpObserver current = observer(); // the observer may replace itself
        current();
        observing = false;
    }
    PaintPacer::ensureInstalled();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void repaintNow(QWidget* window) {
    g_repaintingNow = true;
    window->repaint();
    g_repaintingNow = false;
}

int frameIntervalMs() {
    return int(qMax<qint64>(1, frameNanos() / 1000000));
}

void setPumpObserver(PumpObserver o) {
    observer() = std::move(o);
}

} // namespace platform
