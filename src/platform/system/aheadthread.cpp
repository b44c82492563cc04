#include "platform/system/waiting.h"

#include "platform/system/servingthreads.h"
#include "platform/system/steadyclock.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The work posted ahead and not yet done, for the rule of WindowCall: work about to begin counts
// too, as its first lookup would come beside the call.
std::atomic<int> g_unfinished = 0;

// How deep the window's thread is in WindowCalls.
thread_local int t_windowCalls = 0;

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
            g_unfinished.fetch_add(1);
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
        waitServed([&] { return m_done.load(std::memory_order_acquire) >= ticket; });
    }

    // Returns once no work ahead is made, the window served meanwhile.
    void waitUntilIdle() {
        waitServed([] { return g_unfinished.load() == 0; });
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

private:
    // Returns once ready() is, the window served meanwhile. The work ahead of a small file ends
    // within microseconds: a short spin spares both threads the sleep and the wake-up.
    template <typename Ready> void waitServed(const Ready& ready) {
        if (spinUntil(ready))
            return;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto next =
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(serveIntervalNanos());
            if (m_finished.wait_until(lock, next, ready))
                return;
            if (canServeWindow()) {
                lock.unlock();
                serveWindow();
                lock.lock();
            }
        }
    }

    static constexpr qint64 kSpinNanos = 50'000;

    Ahead() {
        // Never waited for: the thread waits for work until the process ends.
        QThread* thread = QThread::create([this] { run(); });
        // The name that tools and the test builds see.
        thread->setObjectName(QStringLiteral("work ahead"));
        thread->start();
    }

    void run() {
        markWorkerThread();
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
            g_unfinished.fetch_sub(1);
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

// Work ahead is made only once a thread ahead exists, which the wait here then needs.
void enterWindowCall() {
    if (g_unfinished.load() != 0)
        Ahead::instance().waitUntilIdle();
}

// As enterWindowCall(), but false when work ahead is still under way after a short spin.
bool tryEnterWindowCall() {
    return g_unfinished.load() == 0 || Ahead::spinUntil([] { return g_unfinished.load() == 0; });
}

} // namespace

quint64 postAhead(std::function<void()> work) {
    return Ahead::instance().post(std::move(work));
}

void waitAhead(quint64 ticket) {
    Ahead::instance().waitFor(ticket);
}

WindowCall::WindowCall(bool waitForAhead) : m_began(true) {
    if (t_windowCalls == 0) {
        if (waitForAhead)
            enterWindowCall();
        else
            m_began = tryEnterWindowCall();
    }
    if (m_began)
        ++t_windowCalls;
}

WindowCall::~WindowCall() {
    if (m_began)
        --t_windowCalls;
}

WindowCallPause::WindowCallPause() : m_paused(t_windowCalls > 0) {}

WindowCallPause::~WindowCallPause() {
    if (m_paused)
        enterWindowCall();
}

} // namespace platform
