#include "menufixture.h"

#include "menu/panelanimation.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/logview.h"
#include "platform/toolkit/units.h"
#include "run/general.h"

#include <QAction>
#include <QCursor>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

using General::ActionMode;
using testing::MenuFixture;

namespace {

const QString kRest = QStringLiteral("height 2805, Frame4 960, Frame2 1750, Text5 285, top T");
const QString kHidden = QStringLiteral("height 1965, Frame4 120, Frame2 910, Text5 285, top T");
const QString kGrownFromRest =
    QStringLiteral("height 6605, Frame4 960, Frame2 5550, Text5 3135, top T-1900");
const QString kGrownFromHidden =
    QStringLiteral("height 6605, Frame4 120, Frame2 5550, Text5 3765, top T-2320");
const QString kShrunkFromHidden =
    QStringLiteral("height 2805, Frame4 120, Frame2 1750, Text5 915, top T-420");
const QString kDeleteSlid =
    QStringLiteral("height 2015, Frame4 -670, Frame2 960, Text5 915, top T-420");

QString actionName(ActionMode action) {
    switch (action) {
    case ActionMode::FileSize:
        return QStringLiteral("FileSize");
    case ActionMode::Copy:
        return QStringLiteral("Copy");
    case ActionMode::Move:
        return QStringLiteral("Move");
    case ActionMode::Delete:
        return QStringLiteral("Delete");
    }
    return QStringLiteral("?");
}

// What the run button and the shared state show.
QString state() {
    const Form1& form = form1();
    return QStringLiteral("%1 \"%2\" enabled %3, TotalBytes %4")
        .arg(actionName(General::CurrentAction), form.Command3.caption())
        .arg(int(form.Command3.enabled()))
        .arg(General::TotalBytes);
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::function<void()> onPaint = {}) : m_onPaint(std::move(onPaint)) {}
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (m_onPaint)
                m_onPaint();
        }
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// The step clock of a test: it stands still unless the test moves it.
class StepClockDouble final : public platform::StepClock {
public:
    // Far beyond any step shown on the real clock before.
    qint64 now = qint64(1) << 50;
    qint64 nanoseconds() override { return now; }
};

// The window's and the animated controls' geometry as the window system has it, in pixels.
QString onScreen(const Form1& form) {
    return QStringLiteral("top %1 height %2, Frame4 %3, Frame2 %4, Text5 %5")
        .arg(form.widget()->geometry().top())
        .arg(form.widget()->height())
        .arg(form.Frame4.widget()->y())
        .arg(form.Frame2.widget()->y())
        .arg(form.Text5.widget()->height());
}

// The same as the layout's twips make it; the log box is shown no lower than the bar's top.
QString ofTwips(const Form1& form) {
    using platform::twipsToPixels;
    const int logTop = twipsToPixels(form.Text5.top());
    const int logShown = qMax(
        0, qMin(twipsToPixels(form.Text5.height()), twipsToPixels(form.Frame2.top()) - logTop));
    return QStringLiteral("top %1 height %2, Frame4 %3, Frame2 %4, Text5 %5")
        .arg(twipsToPixels(form.top() + platform::Window::kFrameAbove))
        .arg(twipsToPixels(form.clientHeight()))
        .arg(twipsToPixels(form.Frame4.top()))
        .arg(twipsToPixels(form.Frame2.top()))
        .arg(logShown);
}

qint64 frameNanos() {
    return qint64(platform::frameIntervalMs()) * 1000000;
}

} // namespace

class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void menuItems();
    void popupPosition_data();
    void popupPosition();
    void closedMenuChangesNothing();
    void leftButtonOnly();
    void workedExamples_data();
    void workedExamples();
    void handlerOrder_data();
    void handlerOrder();
    void invariantsOverChoicesAndRuns();
    void stepsShownAtTheirPace_data();
    void stepsShownAtTheirPace();
    void heldStepShownWhenItsFrameIsDue();
    void noToDeleteWarning();
    void choicesDuringRunIgnored_data();
    void choicesDuringRunIgnored();
    void choicesDuringSlideIgnored_data();
    void choicesDuringSlideIgnored();
    void logBoxEndsAboveTheBar_data();
    void logBoxEndsAboveTheBar();
    void movedWindowGrowsWhereItIs();
    void grownWindowStaysOnItsScreen_data();
    void grownWindowStaysOnItsScreen();
};

void TestMenu::menuItems() {
    MenuFixture f;
    Form2& form = form2();
    QCOMPARE(form.MyMenu->objectName(), QStringLiteral("MyMenu"));
    QCOMPARE(form.MyMenu->title(), QString());
    QStringList items;
    for (const QAction* action : form.MyMenu->actions())
        items << action->objectName() + QStringLiteral(" ") + action->text();
    QCOMPARE(items, (QStringList{"mnuFileSize Подсчитать размер...", "mnuCopy Копирование файлов",
                                 "mnuMove Перемещение файлов", "mnuDelete Удаление файлов"}));
    QCOMPARE(form.MyMenu->defaultAction(), nullptr);
    QCOMPARE(form.clientWidth(), 2775.f);
    QCOMPARE(form.clientHeight(), 690.f);
    QVERIFY(!form.widget()->isVisible());
    // Shown, the menu leaves its owner what it was: no window of the window system.
    QTimer::singleShot(0, form.MyMenu, [&form] { form.MyMenu->close(); });
    form.MyMenu->exec(QPoint(10, 10));
    QVERIFY(!form.widget()->windowHandle());
}

void TestMenu::popupPosition_data() {
    // The pointer, in pixels from the window's client area's top left corner.
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("atThePointer");
    QTest::newRow("pointer high over the window") << QPoint(7, 3) << true << true;
    QTest::newRow("pointer low over the window") << QPoint(500, 150) << true << true;
    QTest::newRow("pointer above the window") << QPoint(7, -200) << true << false;
    QTest::newRow("pointer beside the window") << QPoint(-30, 40) << true << false;
    QTest::newRow("pointer below the window") << QPoint(40, 400) << true << false;
    QTest::newRow("window hidden") << QPoint(7, 40) << false << true;
}

void TestMenu::popupPosition() {
    QFETCH(QPoint, pointer);
    QFETCH(bool, shown);
    QFETCH(bool, atThePointer);
    MenuFixture f;
    Form1& form = form1();
    if (shown)
        form.show();
    QCursor::setPos(form.widget()->geometry().topLeft() + pointer);
    const int pointerY =
        atThePointer ? QCursor::pos().y() : form.Command7.widget()->mapToGlobal(QPoint(0, 0)).y();
    form.Command7.click();
    QCOMPARE(f.doubles.popupMenu.shown.size(), 1);
    const testing::FakePopupMenu::Shown& popup = f.doubles.popupMenu.shown.first();
    QCOMPARE(popup.menu, QStringLiteral("MyMenu"));
    QCOMPARE(form.Command3.left(), 2880.f);
    // The client area's left edge plus 2880 twips, at the pointer's height.
    QCOMPARE(popup.globalPos,
             QPoint(form.widget()->geometry().left() + platform::twipsToPixels(2880), pointerY));
    QCOMPARE(popup.captions.size(), 4);
    form.hide();
}

void TestMenu::closedMenuChangesNothing() {
    MenuFixture f;
    f.choose(QString());
    QCOMPARE(f.doubles.popupMenu.shown.size(), 1);
    QCOMPARE(state(), QStringLiteral("Copy \"Определите действие   >>>\" enabled 0, TotalBytes 0"));
    QCOMPARE(f.layout(), kRest);
}

void TestMenu::leftButtonOnly() {
    MenuFixture f;
    QMenu& menu = *form2().MyMenu;
    menu.popup(QPoint(100, 100));
    const QPoint item = menu.actionGeometry(form2().mnuMove).center();
    QTest::mouseClick(&menu, Qt::RightButton, {}, item);
    QTest::mouseClick(&menu, Qt::MiddleButton, {}, item);
    QCOMPARE(General::CurrentAction, ActionMode::Copy);
    QVERIFY(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, item);
    QCOMPARE(state(), QStringLiteral("Move \"Перемещение файлов\" enabled 1, TotalBytes 0"));
    QVERIFY(!menu.isVisible());
}

void TestMenu::workedExamples_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("phases");

    const QString upToHidden = QStringLiteral("slide up 84: ") + kHidden;
    const QString downToRest = QStringLiteral("slide down 84: ") + kRest;
    for (const char* item : {"mnuFileSize", "mnuDelete"})
        QTest::addRow("rest, %s", item) << "" << kRest << item << upToHidden;
    for (const char* setup : {"mnuFileSize", "mnuDelete"}) {
        for (const char* item : {"mnuFileSize", "mnuDelete"})
            QTest::addRow("hidden by %s, %s", setup, item) << setup << kHidden << item << "";
        for (const char* item : {"mnuCopy", "mnuMove"})
            QTest::addRow("hidden by %s, %s", setup, item)
                << setup << kHidden << item << downToRest;
    }
    for (const char* item : {"mnuCopy", "mnuMove"})
        QTest::addRow("rest, %s", item) << "" << kRest << item << "";

    for (const char* setup : {"mnuCopy run", "mnuMove run"}) {
        for (const char* item : {"mnuCopy", "mnuMove"})
            QTest::addRow("grown from rest (%s), %s", setup, item)
                << setup << kGrownFromRest << item << "ResetPosX 190: " + kRest;
        for (const char* item : {"mnuFileSize", "mnuDelete"})
            QTest::addRow("grown from rest (%s), %s", setup, item)
                << setup << kGrownFromRest << item << "ResetPosX 190: " + kRest + "; " + upToHidden;
    }

    for (const char* setup : {"mnuDelete run", "mnuFileSize run"}) {
        for (const char* item : {"mnuCopy", "mnuMove"})
            QTest::addRow("grown from hidden (%s), %s", setup, item)
                << setup << kGrownFromHidden << item
                << "slide down 84: height 7445, Frame4 960, Frame2 6390, Text5 3765, top T-2320; "
                   "ResetPosX 232: " +
                       kRest;
        // After a size run the bar slides up as after a delete run.
        for (const char* item : {"mnuFileSize", "mnuDelete"})
            QTest::addRow("grown from hidden (%s), %s", setup, item)
                << setup << kGrownFromHidden << item
                << "ResetPosX 190: " + kShrunkFromHidden + "; slide up 79: " + kDeleteSlid;
    }

    const char* slid = "mnuDelete run mnuDelete";
    for (const char* item : {"mnuCopy", "mnuMove"})
        QTest::addRow("after the delete slide, %s", item)
            << slid << kDeleteSlid << item
            << "slide down 163: height 3645, Frame4 960, Frame2 2590, Text5 915, top T-420; "
               "ResetPosX 42: " +
                   kRest;
    for (const char* item : {"mnuFileSize", "mnuDelete"})
        QTest::addRow("after the delete slide, %s", item) << slid << kDeleteSlid << item << "";
}

void TestMenu::workedExamples() {
    QFETCH(QString, setup);
    QFETCH(QString, before);
    QFETCH(QString, choice);
    QFETCH(QString, phases);
    MenuFixture f;
    f.perform(setup);
    QCOMPARE(f.layout(), before);
    f.recorder.start();
    f.choose(choice);
    QCOMPARE(f.recorder.phases(), phases);
    if (phases.isEmpty())
        QCOMPARE(f.layout(), before);
    QCOMPARE(f.recorder.violations(), QStringList());
}

void TestMenu::handlerOrder_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("after");
    // TotalBytes is 7 before every choice.
    QTest::newRow("size from rest") << ""
                                    << "mnuFileSize"
                                    << "Copy \"Подсчитать размер...\" enabled 1, TotalBytes 0"
                                    << "FileSize \"Подсчитать размер...\" enabled 1, TotalBytes 0";
    QTest::newRow("delete from rest") << ""
                                      << "mnuDelete"
                                      << "Copy \"Удаление файлов\" enabled 1, TotalBytes 7"
                                      << "Delete \"Удаление файлов\" enabled 1, TotalBytes 7";
    QTest::newRow("copy from hidden") << "mnuFileSize"
                                      << "mnuCopy"
                                      << "FileSize \"Копирование файлов\" enabled 1, TotalBytes 7"
                                      << "Copy \"Копирование файлов\" enabled 1, TotalBytes 7";
    QTest::newRow("move from hidden") << "mnuDelete"
                                      << "mnuMove"
                                      << "Delete \"Перемещение файлов\" enabled 1, TotalBytes 7"
                                      << "Move \"Перемещение файлов\" enabled 1, TotalBytes 7";
    QTest::newRow("move from rest: nothing slides")
        << ""
        << "mnuMove"
        << ""
        << "Move \"Перемещение файлов\" enabled 1, TotalBytes 7";
    QTest::newRow("size again: nothing slides")
        << "mnuFileSize"
        << "mnuFileSize"
        << ""
        << "FileSize \"Подсчитать размер...\" enabled 1, TotalBytes 0";
}

void TestMenu::handlerOrder() {
    QFETCH(QString, setup);
    QFETCH(QString, choice);
    QFETCH(QString, during);
    QFETCH(QString, after);
    MenuFixture f;
    f.perform(setup);
    General::TotalBytes = 7;
    QString seen;
    f.recorder.onStep = [&](const QString&, int step) {
        if (step == 1)
            seen = state();
    };
    f.recorder.start();
    f.choose(choice);
    QCOMPARE(seen, during);
    QCOMPARE(state(), after);
}

void TestMenu::invariantsOverChoicesAndRuns() {
    MenuFixture f;
    // Every kind of step: choices from every layout, runs of all four actions, a No to the
    // delete warning and a second run without a choice.
    f.doubles.messageBox.answerNext(platform::kIdYes);
    f.doubles.messageBox.answerNext(platform::kIdNo);
    f.recorder.start();
    f.perform("mnuFileSize run mnuFileSize run mnuDelete run mnuDelete run mnuCopy run run "
              "mnuDelete mnuMove run mnuFileSize mnuCopy mnuDelete mnuCopy");
    QCOMPARE(f.recorder.violations(), QStringList());
    QCOMPARE(f.layout(), kRest);
    QCOMPARE(f.recorder.phases().count(QStringLiteral("odd step")), 0);
    // Six of the seven runs grew the window; the second copy run found it grown.
    QCOMPARE(f.recorder.phases().count(QStringLiteral("growth")), 6);
    QCOMPARE(f.doubles.messageBox.shown.size(), 2);
}

void TestMenu::stepsShownAtTheirPace_data() {
    QTest::addColumn<QString>("animation");
    QTest::addColumn<qint64>("stepCost");    // of the program's time, between two steps
    QTest::addColumn<qint64>("pictureCost"); // of the window system's, for each picture
    QTest::addColumn<int>("pictures");       // 0: not counted
    constexpr qint64 pace = platform::Window::kStepPaceNanos;
    QTest::newRow("growth, steps on their pace") << "growth" << pace << qint64(0) << 190;
    QTest::newRow("slide, steps on their pace") << "slide up" << pace << qint64(0) << 84;
    QTest::newRow("growth, free steps and pictures") << "growth" << qint64(0) << qint64(0) << 190;
    // Behind the pace: a picture a frame after the last one, steps 1, 5, ..., 189, then the last.
    QTest::newRow("growth, steps at twice their pace") << "growth" << 2 * pace << qint64(0) << 49;
    // As under Wine: the window system takes a frame for each picture.
    QTest::newRow("growth, pictures of a frame each")
        << "growth" << qint64(1000000) << frameNanos() << 0;
    QTest::newRow("slide, pictures of a frame each")
        << "slide up" << qint64(1000000) << frameNanos() << 0;
}

// Every step's lengths are set; the window shows a step while the animation keeps its pace, and a
// step behind it waits for a later one, at most a frame after the last picture. The window system
// keeps the last step shown, whole, and the animation ends on its last step shown. So it lasts
// about its pace whatever a picture costs, and shows every step where pictures cost little.
void TestMenu::stepsShownAtTheirPace() {
    QFETCH(QString, animation);
    QFETCH(qint64, stepCost);
    QFETCH(qint64, pictureCost);
    QFETCH(int, pictures);
    StepClockDouble clock;
    const platform::ScopedSeam<platform::StepClock> clockSeam(clock);
    MenuFixture f;
    Form1& form = form1();
    form.show();
    QCoreApplication::processEvents();
    clock.now += 100 * frameNanos();

    // What each picture shows: the lengths the layout has when it is painted.
    QString shown = onScreen(form);
    qint64 lastPicture = clock.now;
    qint64 longestWait = 0;
    PaintCounter counter([&] {
        longestWait = qMax(longestWait, clock.now - lastPicture);
        shown = ofTwips(form);
        clock.now += pictureCost;
        lastPicture = clock.now;
    });
    form.widget()->installEventFilter(&counter);
    QStringList wrong;
    f.recorder.onStep = [&](const QString& name, int step) {
        if (onScreen(form) != shown)
            wrong << QStringLiteral("%1 %2: %3, not %4")
                         .arg(name)
                         .arg(step)
                         .arg(onScreen(form), shown);
        clock.now += stepCost;
    };
    f.recorder.start();
    const qint64 start = clock.now;
    int steps = 0;
    if (animation == QLatin1String("growth")) {
        steps = 190;
        PanelAnimation::stepWhile(form, PanelAnimation::kGrowthStep,
                                  [&form] { return form.height() < 6600; });
    } else {
        steps = 84;
        PanelAnimation::stepWhile(form, PanelAnimation::kSlideUpStep,
                                  [&form] { return form.Frame4.top() > 120; });
    }
    const qint64 took = clock.now - start;
    form.widget()->removeEventFilter(&counter);
    form.hide();

    QCOMPARE(f.recorder.phases(),
             QStringLiteral("%1 %2: %3")
                 .arg(animation)
                 .arg(steps)
                 .arg(animation == QLatin1String("growth") ? kGrownFromRest : kHidden));
    QCOMPARE(f.recorder.violations(), QStringList());
    QCOMPARE(wrong, QStringList());
    QCOMPARE(onScreen(form), ofTwips(form));
    if (pictures > 0)
        QCOMPARE(counter.paints, pictures);
    QVERIFY2(longestWait <= frameNanos() + stepCost, qPrintable(QString::number(longestWait)));
    const qint64 pace = steps * qMax(platform::Window::kStepPaceNanos, stepCost);
    QVERIFY2(took <= pace + 2 * pictureCost + stepCost,
             qPrintable(QStringLiteral("%1 ns for %2 steps").arg(took).arg(steps)));
}

// A held step does not wait for the next one: a frame after the last picture it shows, also
// while the program is busy elsewhere between two steps (a dialog opened from the pump).
void TestMenu::heldStepShownWhenItsFrameIsDue() {
    StepClockDouble clock;
    const platform::ScopedSeam<platform::StepClock> clockSeam(clock);
    MenuFixture f;
    Form1& form = form1();
    form.show();
    f.perform(QStringLiteral("mnuCopy"));
    QCoreApplication::processEvents();
    bool held = false;
    bool shownWhenDue = false;
    f.recorder.onStep = [&](const QString&, int step) {
        // Steps behind their pace: 9 was shown, 10 is held.
        if (step == 10) {
            held = onScreen(form) != ofTwips(form);
            clock.now += frameNanos();
            shownWhenDue = QTest::qWaitFor([&] { return onScreen(form) == ofTwips(form); });
        }
        clock.now += 2 * platform::Window::kStepPaceNanos;
    };
    f.recorder.start();
    f.run();
    QVERIFY(held);
    QVERIFY(shownWhenDue);
    QCOMPARE(f.layout(), kGrownFromRest);
    QCOMPARE(onScreen(form), ofTwips(form));
    form.hide();
}

void TestMenu::noToDeleteWarning() {
    MenuFixture f;
    f.perform("mnuDelete");
    f.doubles.messageBox.answerNext(platform::kIdNo);
    f.recorder.start();
    f.run();
    QCOMPARE(f.recorder.phases(), "growth 232: " + kGrownFromHidden + "; ResetPosX 190: " +
                                      kShrunkFromHidden + "; slide up 79: " + kDeleteSlid);
    QCOMPARE(f.layout(), kDeleteSlid);
    QCOMPARE(state(), QStringLiteral("Delete \"Удаление файлов\" enabled 1, TotalBytes 0"));
    QVERIFY(QFileInfo::exists(f.song()));
    QVERIFY(!form1().runInProgress());
    QVERIFY(form1().Command3.visible());

    f.recorder.start();
    f.choose(QStringLiteral("mnuCopy"));
    QCOMPARE(f.layout(), kRest);
    QCOMPARE(state(), QStringLiteral("Copy \"Копирование файлов\" enabled 1, TotalBytes 0"));
    QCOMPARE(f.recorder.violations(), QStringList());
}

void TestMenu::choicesDuringRunIgnored_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("growth") << "growth";
    QTest::newRow("counting animation") << "counting";
    QTest::newRow("processing pass") << "processing";
}

void TestMenu::choicesDuringRunIgnored() {
    QFETCH(QString, when);
    MenuFixture f;
    f.perform("mnuCopy");
    Form1& form = form1();
    bool chosen = false;
    platform::setPumpObserver([&] {
        const QString phase = form.Command3.visible() ? QStringLiteral("growth")
                              : form.Text2.visible()  ? QStringLiteral("counting")
                                                      : QStringLiteral("processing");
        if (chosen || phase != when)
            return;
        chosen = true;
        f.choose(QStringLiteral("mnuDelete"));
    });
    f.run();
    platform::setPumpObserver({});
    QVERIFY(chosen);
    QCOMPARE(f.doubles.popupMenu.shown.size(), 2);
    QCOMPARE(state(), QStringLiteral("Copy \"Копирование файлов\" enabled 1, TotalBytes 0"));
    QCOMPARE(f.layout(), kGrownFromRest);
    QVERIFY(QFileInfo::exists(f.song()));
    QVERIFY(form.Text5.text().endsWith(
        QStringLiteral("\r\n\r\nКопирование файлов завершено.\r\n14:03:05  Обработка плейлиста  "
                       "list.m3u  закончена.")));
    QCOMPARE(f.doubles.messageBox.shown.size(), 0);
}

void TestMenu::choicesDuringSlideIgnored_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("layout");
    QTest::newRow("slide up") << ""
                              << "mnuFileSize"
                              << "slide up"
                              << "FileSize \"Подсчитать размер...\" enabled 1, TotalBytes 0"
                              << kHidden;
    QTest::newRow("slide down") << "mnuDelete"
                                << "mnuMove"
                                << "slide down"
                                << "Move \"Перемещение файлов\" enabled 1, TotalBytes 0" << kRest;
    QTest::newRow("shrinking") << "mnuCopy run"
                               << "mnuCopy"
                               << "ResetPosX"
                               << "Copy \"Копирование файлов\" enabled 1, TotalBytes 0" << kRest;
}

void TestMenu::choicesDuringSlideIgnored() {
    QFETCH(QString, setup);
    QFETCH(QString, choice);
    QFETCH(QString, phase);
    QFETCH(QString, after);
    QFETCH(QString, layout);
    MenuFixture f;
    f.perform(setup);
    const QString logBefore = form1().Text5.text();
    f.recorder.onStep = [&](const QString& name, int step) {
        if (name == phase && step == 10) {
            f.choose(QStringLiteral("mnuDelete"));
            f.choose(QStringLiteral("mnuFileSize"));
            form1().Command3.click();
        }
    };
    f.recorder.start();
    f.choose(choice);
    QCOMPARE(state(), after);
    QCOMPARE(f.layout(), layout);
    QCOMPARE(f.doubles.popupMenu.shown.size(), int(setup.count(QLatin1String("mnu"))) + 3);
    // No run started: the log is as before and nothing grew.
    QCOMPARE(form1().Text5.text(), logBefore);
    QCOMPARE(f.recorder.phases().count(QStringLiteral("growth")), 0);
    QCOMPARE(f.recorder.violations(), QStringList());
}

void TestMenu::logBoxEndsAboveTheBar_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("layout");
    // Runs that start from a shorter log box than the rest layout's grow it past the bar.
    QTest::newRow("delete, No, delete, Yes")
        << "mnuDelete run run" << QList<int>{platform::kIdNo, platform::kIdYes}
        << "height 6615, Frame4 -670, Frame2 5560, Text5 4365, top T-2720";
    QTest::newRow("size run, then delete run")
        << "mnuFileSize run mnuDelete run" << QList<int>{platform::kIdYes}
        << "height 6615, Frame4 -670, Frame2 5560, Text5 4365, top T-2720";
    QTest::newRow("copy run from rest: the box ends above the bar anyway")
        << "mnuCopy run" << QList<int>{} << kGrownFromRest;
}

// The log box is shown no lower than the button bar's top, at every step, while the layout keeps
// its own lengths and step counts; the end of a long log is in view.
void TestMenu::logBoxEndsAboveTheBar() {
    QFETCH(QString, steps);
    QFETCH(QList<int>, answers);
    QFETCH(QString, layout);
    MenuFixture f;
    QByteArray list;
    for (int i = 1; i <= 30; ++i) {
        const QString song = f.root.filePath(QStringLiteral("song%1.mp3").arg(i));
        list += QDir::toNativeSeparators(song).toUtf8() + "\r\n";
    }
    for (const int answer : answers)
        f.doubles.messageBox.answerNext(answer);
    Form1& form = form1();
    form.show();
    QWidget* box = form.Text5.widget();
    QWidget* bar = form.Frame2.widget();
    QStringList below;
    f.recorder.onStep = [&](const QString& phase, int step) {
        if (box->height() > 0 && box->geometry().bottom() >= bar->geometry().top())
            below << QStringLiteral("%1 %2: box to %3, bar at %4")
                         .arg(phase)
                         .arg(step)
                         .arg(box->geometry().bottom())
                         .arg(bar->geometry().top());
    };
    f.recorder.start();
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("run")) {
            for (int i = 1; i <= 30; ++i)
                testing::writeFile(f.root.filePath(QStringLiteral("song%1.mp3").arg(i)), "s");
            testing::writeFile(f.playlist(), list);
            form.Command3.click();
        } else {
            f.choose(step);
        }
    }
    QCOMPARE(below, QStringList());
    QCOMPARE(f.recorder.violations(), QStringList());
    QCOMPARE(f.layout(), layout);
    // Right on the bar where the layout reaches past it, as the layout has it where it does not.
    const int shown = qMin(platform::twipsToPixels(form.Text5.height()),
                           platform::twipsToPixels(form.Frame2.top()) -
                               platform::twipsToPixels(form.Text5.top()));
    QCOMPARE(box->height(), shown);
    // The closing line, the log's last, in view.
    form.Text5.showPending();
    auto* view = static_cast<platform::LogView*>(box);
    QVERIFY(view->text().endsWith(QStringLiteral("закончена.")));
    QVERIFY(view->viewport()->rect().contains(view->characterRect(int(view->text().size()))));
    form.hide();
}

// A window the user has moved grows and shrinks where it is: the window system's report of the
// move is where the twips go on from.
void TestMenu::movedWindowGrowsWhereItIs() {
    MenuFixture f;
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    QWindow* window = form.widget()->windowHandle();
    const QPoint movedTo(100, 200);
    window->setPosition(movedTo);
    QTRY_COMPARE(form.widget()->geometry().topLeft(), movedTo);
    const float left = platform::pixelsToTwips(movedTo.x()) - platform::Window::kFrameSide;
    const float top = platform::pixelsToTwips(movedTo.y()) - platform::Window::kFrameAbove;
    QCOMPARE(form.left(), left);
    QCOMPARE(form.top(), top);

    f.perform("mnuFileSize run");
    QCOMPARE(form.left(), left);
    QCOMPARE(form.top(), top - 2320);
    QCOMPARE(
        form.widget()->geometry().topLeft(),
        QPoint(movedTo.x(), platform::twipsToPixels(top - 2320 + platform::Window::kFrameAbove)));
    f.perform("mnuCopy");
    QCOMPARE(form.top(), top);
    QCOMPARE(form.widget()->geometry().topLeft(), movedTo);
    form.hide();
}

void TestMenu::grownWindowStaysOnItsScreen_data() {
    // Where the user moved the window (its frame) to, as offsets from the screen's available
    // area: from its left and top, or, when negative, its right and bottom edge that far beyond
    // the area's.
    QTest::addColumn<QPoint>("movedTo");
    QTest::addColumn<QString>("steps");
    QTest::newRow("at the top, a copy run") << QPoint(40, 0) << "mnuCopy run mnuCopy";
    QTest::newRow("near the top, a size run") << QPoint(40, 60) << "mnuFileSize run mnuCopy";
    QTest::newRow("at the bottom, a copy run") << QPoint(40, -1) << "mnuCopy run mnuCopy";
    QTest::newRow("at the bottom, a size run and a delete")
        << QPoint(40, -1) << "mnuFileSize run mnuDelete mnuCopy";
    QTest::newRow("half off the right edge") << QPoint(-200, 100) << "mnuCopy run mnuCopy";
}

// Every step of the growth, the slides and the shrink shows the whole window on the screen's
// available area; where the growth would take it past an edge it grows from where it can, with
// the lengths of the layout, and the shrink brings it back to where it stood.
void TestMenu::grownWindowStaysOnItsScreen() {
    QFETCH(QPoint, movedTo);
    QFETCH(QString, steps);
    MenuFixture f;
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    const QRect area = form.widget()->screen()->availableGeometry();
    const QSize rest = form.widget()->frameGeometry().size();
    const QPoint frameAt(movedTo.x() >= 0 ? area.left() + movedTo.x()
                                          : area.right() + 1 - rest.width() - movedTo.x(),
                         movedTo.y() >= 0 ? area.top() + movedTo.y()
                                          : area.bottom() + 1 - rest.height() - movedTo.y() - 1);
    const QPoint inFrame = form.widget()->geometry().topLeft() - form.widget()->pos();
    form.widget()->windowHandle()->setPosition(frameAt + inFrame);
    QTRY_COMPARE(form.widget()->geometry().topLeft(), frameAt + inFrame);
    // Where the whole window stands once the first step has brought it onto the area.
    const QPoint standsAt(qMin(frameAt.x(), area.right() + 1 - rest.width()), frameAt.y());
    QStringList off;
    f.recorder.onStep = [&](const QString& phase, int step) {
        // The window whole, as the window system last showed it (a step may be held a frame).
        const QRect shown = form.widget()->frameGeometry();
        if (!area.contains(shown))
            off << QStringLiteral("%1 %2: %3,%4 %5x%6")
                       .arg(phase)
                       .arg(step)
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height());
    };
    f.recorder.start();
    f.perform(steps);
    QCOMPARE(off, QStringList());
    QVERIFY(f.recorder.steps() > 300);
    QCOMPARE(form.widget()->frameGeometry(), QRect(standsAt, rest));
    form.hide();
}

QTEST_MAIN(TestMenu)
#include "test_menu.moc"
