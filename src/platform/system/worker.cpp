#include "platform/system/waiting.h"

#include "platform/system/servingthreads.h"
#include "platform/system/steadyclock.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <chrono>

namespace platform {

namespace {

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
        qint64 next = nowNanos() + serveIntervalNanos();
        while (!m_done) {
            const qint64 left = next - nowNanos();
            if (left > 0 && m_finished.wait(&m_mutex, QDeadlineTimer(std::chrono::nanoseconds(left),
                                                                     Qt::PreciseTimer)))
                continue;
            if (m_done)
                break;
            lock.unlock();
            serveWindow();
            lock.relock();
            next = nowNanos() + serveIntervalNanos();
        }
    }

protected:
    void run() override {
        markWorkerThread();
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

void runServed(const std::function<void()>& work) {
    if (!canServeWindow()) {
        work();
        return;
    }
    Worker::instance().make(work);
}

} // namespace platform
