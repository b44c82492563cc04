#include "platform/system/waiting.h"

#include "platform/system/servingthreads.h"

#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

// One thread for the whole program, started at the first slow step, so that a step costs a
// hand-over and no thread's start. The hand-over is the standard library's, which the thread
// checkers see.
class Worker {
public:
    static Worker& instance() {
        // Never destroyed: the thread waits for work until the process ends.
        static Worker* worker = new Worker;
        return *worker;
    }

    void make(const std::function<void()>& work) {
        const WindowCallPause pause;
        std::unique_lock lock(m_mutex);
        m_work = &work;
        m_done = false;
        m_wake.notify_one();
        for (;;) {
            const auto next =
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(serveIntervalNanos());
            if (m_finished.wait_until(lock, next, [this] { return m_done; }))
                return;
            lock.unlock();
            serveWindow();
            lock.lock();
        }
    }

private:
    Worker() {
        QThread* thread = QThread::create([this] { run(); });
        // The name that tools and the test builds see.
        thread->setObjectName(QStringLiteral("worker"));
        thread->start();
    }

    void run() {
        markWorkerThread();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_work != nullptr; });
            const std::function<void()>* work = m_work;
            lock.unlock();
            (*work)();
            lock.lock();
            m_work = nullptr;
            m_done = true;
            m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void()>* m_work = nullptr; // guarded by m_mutex, as m_done is
    bool m_done = true;
};

} // namespace

void runServed(const std::function<void()>& work) {
    if (!canServeWindow()) {
        work();
        return;
    }
    Worker::instance().make(work);
}

} // namespace platform
