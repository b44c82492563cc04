// Two screens side by side, the second lower than the grown main window: the About window opens
// on the screen the main window stands on, and the main window grows on its own screen.
#include "about/frmabout.h"
#include "app/application.h"
#include "app/form1.h"
#include "menu/panelanimation.h"
#include "platform/toolkit/units.h"
#include "testdoubles.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// The screens of the offscreen platform, one of them the primary one.
const QRect kWide(0, 0, 1280, 1024);
const QRect kLow(1280, 0, 1024, 400);

QScreen* screenWith(const QRect& geometry) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry() == geometry)
            return screen;
    return nullptr;
}

// Moves the main window's client area to `at`, as the user would, and waits for the window
// system's report.
bool moveMainWindow(QPoint at) {
    QWidget* widget = form1().widget();
    widget->windowHandle()->setPosition(at);
    return QTest::qWaitFor([&] { return widget->geometry().topLeft() == at; });
}

} // namespace

class TestTwoScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aboutOnTheMainWindowsScreen_data();
    void aboutOnTheMainWindowsScreen();
    void growthOnALowScreen();
};

void TestTwoScreens::initTestCase() {
    QVERIFY(screenWith(kWide));
    QVERIFY(screenWith(kLow));
    app::setUpApplication(*qApp);
}

void TestTwoScreens::aboutOnTheMainWindowsScreen_data() {
    QTest::addColumn<QRect>("screen");
    QTest::newRow("the wide screen") << kWide;
    QTest::newRow("the low screen") << kLow;
}

void TestTwoScreens::aboutOnTheMainWindowsScreen() {
    QFETCH(QRect, screen);
    testing::DesktopDoubles doubles;
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    QVERIFY(moveMainWindow(screen.topLeft() + QPoint(100, 100)));
    QCOMPARE(form.widget()->screen(), screenWith(screen));
    form.Command6.click();
    QWidget* about = frmAbout().widget();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->screen(), screenWith(screen));
    QVERIFY2(screen.contains(about->frameGeometry()), "the About window is not on the screen");
    QVERIFY(qAbs(about->frameGeometry().center().x() - screen.center().x()) <= 1);
    frmAbout().unload();
    form.hide();
}

// The grown window is higher than the low screen: it grows downwards from the screen's top and
// stays on that screen all the way.
void TestTwoScreens::growthOnALowScreen() {
    testing::DesktopDoubles doubles;
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    QVERIFY(moveMainWindow(kLow.topLeft() + QPoint(200, 150)));
    QStringList off;
    while (form.height() < 6600) {
        PanelAnimation::step(form, PanelAnimation::kGrowthStep);
        form.showStep();
        const QRect shown = form.widget()->frameGeometry();
        const bool onTheScreen = shown.top() >= kLow.top() &&
                                 (shown.bottom() <= kLow.bottom() || shown.top() == kLow.top());
        if (shown.left() != kLow.left() + 200 || !onTheScreen ||
            shown.height() != platform::twipsToPixels(form.clientHeight()))
            off << QStringLiteral("%1,%2 %3x%4")
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height());
    }
    QCOMPARE(off.mid(0, 5).join(u"; "), QString());
    QCOMPARE(form.widget()->frameGeometry().top(), kLow.top());
    QVERIFY(form.widget()->frameGeometry().height() > kLow.height());
    form.hide();
}

int main(int argc, char* argv[]) {
    // The platform's screens come from a file that must exist while the application starts.
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    const auto screen = [](const char* name, const QRect& r) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
            .arg(QLatin1String(name))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    config.write(QStringLiteral(R"({"synchronousWindowSystemEvents": true,
                                    "windowFrameMargins": false, "screens": [%1, %2]})")
                     .arg(screen("wide", kWide), screen("low", kLow))
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication application(argc, argv);
    TestTwoScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_twoscreens.moc"
