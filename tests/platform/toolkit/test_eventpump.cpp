// The pacing of the screen: a change waits for the next frame only while the program's work
// between two pumps is short; after slow work, and once the screen has been brought up to date,
// every repaint and every paced call is made at once.
#include "platform/toolkit/eventpump.h"

#include "platform/system/waiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>

namespace {

class CountingWindow final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class Receiver final : public QObject {
public:
    int received = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++received;
        return true;
    }
};

// Work between two pumps that takes longer than a frame, as a copy onto a slow stick does.
void slowWork() {
    const auto frame = static_cast<unsigned long>(platform::frameIntervalMs());
    QThread::msleep(3 * frame);
}

// Pumps until the work between pumps has been short often enough for frames to be paced; false
// when the machine never allowed that.
bool untilPaced() {
    for (int i = 0; i < 1000 && !platform::pacingFrames(); ++i)
        platform::doEvents();
    return platform::pacingFrames();
}

} // namespace

class TestEventPump : public QObject {
    Q_OBJECT
private slots:
    void init();
    void slowWorkPaintsEveryRepaintAtOnce();
    void screenBroughtUpToDatePaintsAtOnce();
    void pacedCallWaitsOnlyWhilePaced();
    void pumpAfterSlowWorkMakesWhatWaited();
    void slowFileCallPaintsAndTakesEvents();
    void pacedPumpsDeliverPostedEvents();
    void everyPumpAsksOnceWorkIsSlow();
    void observerSeesEveryPump();

private:
    std::unique_ptr<CountingWindow> m_window;
};

void TestEventPump::init() {
    m_window = std::make_unique<CountingWindow>();
    m_window->resize(200, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestEventPump::slowWorkPaintsEveryRepaintAtOnce() {
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    slowWork();
    platform::doEvents();
    QVERIFY(!platform::pacingFrames());
    // Three repaints within one frame, as the remaining tick, the done tick and the pump make.
    for (int i = 1; i <= 3; ++i) {
        const int before = m_window->paints;
        m_window->repaint();
        QCOMPARE(m_window->paints, before + 1);
    }
}

void TestEventPump::screenBroughtUpToDatePaintsAtOnce() {
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    // Owed, and maybe held back for the frame.
    m_window->update();
    const int before = m_window->paints;
    platform::showNow();
    QCOMPARE(m_window->paints, before + 1);
    QVERIFY(!platform::pacingFrames());
    // What follows before the next pump paints at once too, however long it then takes.
    m_window->repaint();
    QCOMPARE(m_window->paints, before + 2);
}

void TestEventPump::pacedCallWaitsOnlyWhilePaced() {
    int made = 0;
    platform::PacedCall call([&made] { ++made; });
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    call.request();
    call.request();
    QCOMPARE(made, 0);
    platform::showNow();
    QCOMPARE(made, 1);
    // Not paced since the screen was shown: at once, each time.
    call.request();
    call.request();
    QCOMPARE(made, 3);
    // A cancelled call is not made.
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    call.request();
    call.cancel();
    platform::showNow();
    QCOMPARE(made, 3);
}

void TestEventPump::pumpAfterSlowWorkMakesWhatWaited() {
    int made = 0;
    platform::PacedCall call([&made] { ++made; });
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    call.request();
    m_window->update();
    QCOMPARE(made, 0);
    slowWork();
    const int before = m_window->paints;
    platform::doEvents();
    QCOMPARE(made, 1);
    QCOMPARE(m_window->paints, before + 1);
}

// A file call that blocks (here until the window has painted and taken a posted event) serves the
// window meanwhile: what was held back for the frame and what comes while it waits.
void TestEventPump::slowFileCallPaintsAndTakesEvents() {
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    QVERIFY(platform::canServeWindow());
    m_window->update();
    int paintsBefore = m_window->paints;
    std::atomic<int> paintsSeen{paintsBefore};
    bool eventTaken = false;
    QMetaObject::invokeMethod(
        m_window.get(),
        [&] {
            eventTaken = true;
            paintsSeen = m_window->paints;
        },
        Qt::QueuedConnection);
    platform::runServed([&] {
        while (paintsSeen.load() == paintsBefore)
            QThread::yieldCurrentThread();
    });
    QVERIFY(eventTaken);
    QVERIFY(m_window->paints > paintsBefore);
    QVERIFY(!platform::pacingFrames());
}

void TestEventPump::pacedPumpsDeliverPostedEvents() {
    // A click or a timer that comes while frames are paced still reaches its handler through the
    // pumps of the run, however many of them skip asking.
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QElapsedTimer waited;
    waited.start();
    while (receiver.received == 0 && waited.elapsed() < 5000)
        platform::doEvents();
    QCOMPARE(receiver.received, 1);
}

void TestEventPump::everyPumpAsksOnceWorkIsSlow() {
    // Once the work between two pumps is slow, no pump may keep an event waiting, not even the one
    // right after a pump that asked.
    if (!untilPaced())
        QSKIP("no pump here was short enough for frames to be paced");
    slowWork();
    platform::doEvents();
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    platform::doEvents();
    QCOMPARE(receiver.received, 1);
}

void TestEventPump::observerSeesEveryPump() {
    int seen = 0;
    platform::setPumpObserver([&seen] { ++seen; });
    const bool paced = untilPaced();
    const int before = seen;
    for (int i = 0; i < 500; ++i)
        platform::doEvents();
    platform::setPumpObserver({});
    QCOMPARE(seen - before, 500);
    if (!paced)
        QSKIP("no pump here was short enough for frames to be paced");
}

QTEST_MAIN(TestEventPump)
#include "test_eventpump.moc"
