// The hook through which a slow file call lets the window be served.
#include "platform/system/callthread.h"
#include "platform/system/waiting.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <semaphore>

namespace {

int g_served = 0;
// Set while a blocked work waits for the window to be served. The standard semaphores, unlike
// Qt's, hand over where the thread checker sees it.
std::counting_semaphore<>* g_release = nullptr;
Qt::HANDLE g_servedOn = nullptr;

void countServing() {
    ++g_served;
    g_servedOn = QThread::currentThreadId();
    if (g_release)
        g_release->release();
}

// The handler itself makes a slow step: it is not served again from inside.
void nestedServing() {
    ++g_served;
    bool ran = false;
    platform::runServed([&ran] { ran = true; });
    QVERIFY(ran);
    QVERIFY(!platform::canServeWindow());
    if (g_release)
        g_release->release();
}

} // namespace

class TestWaiting : public QObject {
    Q_OBJECT
private slots:
    void init() {
        g_served = 0;
        g_servedOn = nullptr;
        platform::setWaitHandler(nullptr, 1'000'000);
    }
    void cleanup() { platform::setWaitHandler(nullptr, 1'000'000); }

    void withoutHandlerWorkRunsHere();
    void blockedWorkServesTheWindow();
    void quickWorkServesNothing();
    void inlineBudgetIsAQuarterInterval();
    void noServingFromInsideTheHandler();
    void callsThatMayWaitOnADevice();
    void workAheadRunsInOrderElsewhere();
    void waitingForWorkAheadServesTheWindow();
};

void TestWaiting::withoutHandlerWorkRunsHere() {
    Qt::HANDLE ranOn = nullptr;
    platform::runServed([&ranOn] { ranOn = QThread::currentThreadId(); });
    QCOMPARE(ranOn, QThread::currentThreadId());
    QVERIFY(!platform::canServeWindow());
}

void TestWaiting::blockedWorkServesTheWindow() {
    platform::setWaitHandler(&countServing, 1'000'000);
    std::counting_semaphore<> served{0};
    g_release = &served;
    std::atomic<Qt::HANDLE> ranOn{nullptr};
    int errnoSeen = 0;
    // The work ends only once the window has been served three times meanwhile.
    platform::runServed([&] {
        ranOn = QThread::currentThreadId();
        for (int i = 0; i < 3; ++i)
            served.acquire();
        errno = EIO;
        errnoSeen = errno;
    });
    g_release = nullptr;
    QVERIFY(ranOn.load() != QThread::currentThreadId());
    QVERIFY(g_served >= 3);
    QCOMPARE(g_servedOn, QThread::currentThreadId());
    QCOMPARE(errnoSeen, EIO);

    // The same worker takes the next step.
    Qt::HANDLE again = nullptr;
    platform::runServed([&again] { again = QThread::currentThreadId(); });
    QCOMPARE(again, ranOn.load());
}

void TestWaiting::quickWorkServesNothing() {
    // An interval far beyond the work: the hand-over alone serves nothing.
    platform::setWaitHandler(&countServing, 3'600'000'000'000);
    int runs = 0;
    for (int i = 0; i < 100; ++i)
        platform::runServed([&runs] { ++runs; });
    QCOMPARE(runs, 100);
    QCOMPARE(g_served, 0);
}

void TestWaiting::inlineBudgetIsAQuarterInterval() {
    platform::setWaitHandler(&countServing, 3'600'000'000'000);
    const platform::ServedWait young;
    QVERIFY(!young.pastInlineBudget());

    platform::setWaitHandler(&countServing, 1'000'000);
    const platform::ServedWait wait;
    QTRY_VERIFY(wait.pastInlineBudget());
    QVERIFY(wait.elapsedNanos() >= 250'000);
    QCOMPARE(g_served, 0); // a budget only tells; serving is the caller's
}

void TestWaiting::noServingFromInsideTheHandler() {
    platform::setWaitHandler(&nestedServing, 1'000'000);
    std::counting_semaphore<> served{0};
    g_release = &served;
    platform::runServed([&served] { served.acquire(); });
    g_release = nullptr;
    QVERIFY(g_served >= 1);
    QVERIFY(platform::canServeWindow());
}

// A call may wait when its device may have gone to sleep or stalled: in folders other than the
// last call's, or a while after the last call started. Never on the worker.
void TestWaiting::callsThatMayWaitOnADevice() {
    platform::setWaitHandler(&countServing, 1'000'000);
    platform::mayWaitOnDevice(u"/music/", u"/stick/");
    QVERIFY(!platform::mayWaitOnDevice(u"/music/", u"/stick/"));
    QVERIFY(platform::mayWaitOnDevice(u"/music/rock/", u"/stick/"));
    QVERIFY(!platform::mayWaitOnDevice(u"/music/rock/", u"/stick/"));
    QVERIFY(platform::mayWaitOnDevice(u"/music/rock/", u"/card/"));
    QVERIFY(platform::mayWaitOnDevice(u"/music/rock/", {}));
    QVERIFY(!platform::mayWaitOnDevice(u"/music/rock/", {}));

    // The last call waited, or the device was left alone: a frame has passed.
    const platform::ServedWait clock;
    QTRY_VERIFY(clock.elapsedNanos() >= 16'000'000);
    QVERIFY(platform::mayWaitOnDevice(u"/music/rock/", {}));
    QVERIFY(!platform::mayWaitOnDevice(u"/music/rock/", {}));

    bool onWorker = true;
    platform::runServed([&] { onWorker = platform::mayWaitOnDevice(u"/elsewhere/", {}); });
    QVERIFY(!onWorker);
    QCOMPARE(g_served, 0);
}

// Work made ahead runs on a thread of its own, where no window is served, one piece after another
// in the order posted; a wait for one ticket returns once it and all before it are done.
void TestWaiting::workAheadRunsInOrderElsewhere() {
    platform::setWaitHandler(&countServing, 3'600'000'000'000);
    std::binary_semaphore go{0};
    std::vector<int> order;
    std::atomic<Qt::HANDLE> ranOn{nullptr};
    std::atomic<bool> couldServe{true};
    const quint64 first = platform::postAhead([&] {
        go.acquire();
        ranOn = QThread::currentThreadId();
        couldServe = platform::canServeWindow();
        order.push_back(1);
    });
    const quint64 second = platform::postAhead([&] { order.push_back(2); });
    QVERIFY(second > first);
    // Nothing waits for the work: this thread goes on while it is held.
    QVERIFY(order.empty());
    go.release();
    platform::waitAhead(second);
    QCOMPARE(order, (std::vector<int>{1, 2}));
    QVERIFY(ranOn.load() != QThread::currentThreadId());
    QVERIFY(!couldServe);
    // A ticket already done returns at once, and so does one without work.
    platform::waitAhead(first);
    platform::waitAhead(0);
    QCOMPARE(g_served, 0);
}

// While this thread waits for work ahead, the window is served on it.
void TestWaiting::waitingForWorkAheadServesTheWindow() {
    platform::setWaitHandler(&countServing, 1'000'000);
    std::counting_semaphore<> served{0};
    g_release = &served;
    const quint64 ticket = platform::postAhead([&served] {
        for (int i = 0; i < 3; ++i)
            served.acquire();
    });
    platform::waitAhead(ticket);
    g_release = nullptr;
    QVERIFY(g_served >= 3);
    QCOMPARE(g_servedOn, QThread::currentThreadId());
}

QTEST_GUILESS_MAIN(TestWaiting)
#include "test_waiting.moc"
