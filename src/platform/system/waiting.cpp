#include "platform/system/waiting.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopedValueRollback>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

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

// The thread of postAhead(): a queue that it empties in order.
class Ahead {
public:
    static Ahead& instance() {
        // Never destroyed, as the worker is not.
        static Ahead* ahead = new Ahead;
        return *ahead;
    }

    quint64 post(std::function<void()> work) {
        quint64 ticket = 0;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
            ticket = ++m_posted;
            m_waiting.store(ticket, std::memory_order_release);
        }
        m_wake.notify_one();
        return ticket;
    }

    void waitFor(quint64 ticket) {
        if (m_done.load(std::memory_order_acquire) >= ticket)
            return;
        const auto finished = [&] { return m_done.load(std::memory_order_acquire) >= ticket; };
        // The work ahead of a small file ends within microseconds: a short spin spares both
        // threads the sleep and the wake-up.
        if (spinUntil(finished))
            return;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto next =
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(g_intervalNanos);
            if (m_finished.wait_until(lock, next, finished))
                return;
            if (canServeWindow()) {
                lock.unlock();
                serve();
                lock.lock();
            }
        }
    }

private:
    static constexpr qint64 kSpinNanos = 50'000;

    Ahead() {
        // Never waited for: the thread waits for work until the process ends.
        QThread* thread = QThread::create([this] { run(); });
        // The name that tools and the test builds see.
        thread->setObjectName(QStringLiteral("work ahead"));
        thread->start();
    }

    // True once ready() is; false when it is not within the spin's time.
    template <typename Ready> static bool spinUntil(const Ready& ready) {
        const qint64 until = nowNanos() + kSpinNanos;
        do {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        } while (nowNanos() < until);
        return false;
    }

    void run() {
        t_onWorker = true;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_queue.empty()) {
                // The next entry's work comes within microseconds: waiting for it awake spares
                // the wake-up, which on a busy machine takes longer than the work.
                lock.unlock();
                const quint64 done = m_done.load(std::memory_order_relaxed);
                spinUntil([&] { return m_waiting.load(std::memory_order_acquire) != done; });
                lock.lock();
            }
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            m_done.fetch_add(1, std::memory_order_release);
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::function<void()>> m_queue;
    quint64 m_posted = 0;
    std::atomic<quint64> m_waiting = 0; // the last ticket posted
    std::atomic<quint64> m_done = 0;
};

} // namespace

quint64 postAhead(std::function<void()> work) {
    return Ahead::instance().post(std::move(work));
}

void waitAhead(quint64 ticket) {
    Ahead::instance().waitFor(ticket);
}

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
