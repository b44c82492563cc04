#include "platform/system/waiting.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopedValueRollback>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <limits>

namespace platform {

namespace {

WaitHandler g_handler = nullptr;
qint64 g_intervalNanos = 16'666'667;
bool g_serving = false;
thread_local bool t_onWorker = false;

// The last file call on the window's thread: its folders, its start.
struct LastDeviceCall {
    QString folder;
    QString otherFolder;
    qint64 started = std::numeric_limits<qint64>::min() / 2;
};
LastDeviceCall g_lastDeviceCall;

// About a frame at 60 Hz, whatever the handler's interval: what the window may lose to one call.
constexpr qint64 kDeviceQuietNanos = 16'000'000;

qint64 nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void serve() {
    const QScopedValueRollback serving(g_serving, true);
    g_handler();
}

// One thread for the whole program, started at the first slow step, so that a step costs a
// hand-over and no thread's start.
class Worker final : public QThread {
public:
    static Worker& instance() {
        // Never destroyed: the thread waits for work until the process ends.
        static Worker* worker = [] {
            auto* w = new Worker;
            w->start();
            return w;
        }();
        return *worker;
    }

    void make(const std::function<void()>& work) {
        QMutexLocker lock(&m_mutex);
        m_work = &work;
        m_done = false;
        m_wake.wakeOne();
        qint64 next = nowNanos() + g_intervalNanos;
        while (!m_done) {
            const qint64 left = next - nowNanos();
            if (left > 0 && m_finished.wait(&m_mutex, QDeadlineTimer(std::chrono::nanoseconds(left),
                                                                     Qt::PreciseTimer)))
                continue;
            if (m_done)
                break;
            lock.unlock();
            serve();
            lock.relock();
            next = nowNanos() + g_intervalNanos;
        }
    }

protected:
    void run() override {
        t_onWorker = true;
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (!m_work)
                m_wake.wait(&m_mutex);
            const std::function<void()>* work = m_work;
            lock.unlock();
            (*work)();
            lock.relock();
            m_work = nullptr;
            m_done = true;
            m_finished.wakeOne();
        }
    }

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_finished;
    const std::function<void()>* m_work = nullptr;
    bool m_done = true;
};

} // namespace

void setWaitHandler(WaitHandler handler, qint64 intervalNanos) {
    g_handler = handler;
    g_intervalNanos = qMax<qint64>(1'000'000, intervalNanos);
}

bool canServeWindow() {
    return !t_onWorker && g_handler && !g_serving;
}

bool mayWaitOnDevice(QStringView folder, QStringView otherFolder) {
    if (t_onWorker)
        return false;
    LastDeviceCall& last = g_lastDeviceCall;
    const qint64 now = nowNanos();
    bool mayWait = now - last.started >= kDeviceQuietNanos;
    last.started = now;
    if (folder != last.folder || otherFolder != last.otherFolder) {
        mayWait = true;
        last.folder = folder.toString();
        last.otherFolder = otherFolder.toString();
    }
    return mayWait;
}

ServedWait::ServedWait() : m_started(nowNanos()) {}

qint64 ServedWait::elapsedNanos() const {
    return nowNanos() - m_started;
}

qint64 serveIntervalNanos() {
    return g_intervalNanos;
}

bool ServedWait::pastInlineBudget() const {
    return nowNanos() - m_started >= g_intervalNanos / 4;
}

void runServed(const std::function<void()>& work) {
    if (!canServeWindow()) {
        work();
        return;
    }
    Worker::instance().make(work);
}

} // namespace platform
