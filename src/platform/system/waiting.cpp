#include "platform/system/waiting.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopedValueRollback>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <chrono>

namespace platform {

namespace {

WaitHandler g_handler = nullptr;
qint64 g_intervalNanos = 16'666'667;
bool g_serving = false;
thread_local bool t_onWorker = false;

// The last file call on the window's thread: its folders, its end, whether it waited.
struct LastDeviceCall {
    QString folder;
    QString otherFolder;
    qint64 ended = 0;
    bool waited = false;
};
LastDeviceCall g_lastDeviceCall;

// Calls come microseconds apart while a run goes on; a disk left alone this long may sleep.
constexpr qint64 kPauseNanos = 1'000'000'000;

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

DeviceCall::DeviceCall(QStringView folder, QStringView otherFolder)
    : m_started(nowNanos()), m_mayWait(false), m_recorded(!t_onWorker) {
    if (!m_recorded)
        return;
    LastDeviceCall& last = g_lastDeviceCall;
    m_mayWait = last.waited || m_started - last.ended >= kPauseNanos;
    if (folder != last.folder || otherFolder != last.otherFolder) {
        m_mayWait = true;
        last.folder = folder.toString();
        last.otherFolder = otherFolder.toString();
    }
}

DeviceCall::~DeviceCall() {
    if (!m_recorded)
        return;
    LastDeviceCall& last = g_lastDeviceCall;
    last.ended = nowNanos();
    last.waited = last.ended - m_started >= g_intervalNanos / 4;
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
