// The program runs on Qt's own event loop, on a Wayland session on X11 where it can, and the
// programs it starts do not inherit those choices.
#include "app/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

class TestEventLoop : public QObject {
    Q_OBJECT
private slots:
    void programChoosesQtsOwnLoop();
    void waylandSessionRunsOnX11_data();
    void waylandSessionRunsOnX11();
};

void TestEventLoop::programChoosesQtsOwnLoop() {
    // The tests run with the choice made for them; this one makes it as the program does.
    qunsetenv("QT_NO_GLIB");
    app::chooseEventLoop();
    // As on a Wayland session with XWayland; the test itself runs offscreen all the same.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    qputenv("DISPLAY", ":99");
    app::chooseWindowSystem();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
    qputenv("QT_QPA_PLATFORM", platform);
    int argc = 1;
    char name[] = "test_eventloop";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const QByteArray loop = QAbstractEventDispatcher::instance()->metaObject()->className();
    QVERIFY2(!loop.contains("Glib"), loop.constData());
    app::setUpApplication(application);
    QVERIFY(!qEnvironmentVariableIsSet("QT_NO_GLIB"));
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

    // A choice the user made stays as it is, also for the programs started from here.
    qputenv("QT_NO_GLIB", "yes");
    app::chooseEventLoop();
    app::setUpApplication(application);
    QCOMPARE(qgetenv("QT_NO_GLIB"), QByteArray("yes"));
}

void TestEventLoop::waylandSessionRunsOnX11_data() {
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("Wayland session with XWayland")
        << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
        << QByteArray("xcb");
    QTest::newRow("a compositor's display alone names it")
        << QByteArray() << QByteArray() << QByteArray("wayland-1") << QByteArray(":1")
        << QByteArray("xcb");
    QTest::newRow("Qt's Wayland platform asked for")
        << QByteArray("wayland") << QByteArray("wayland") << QByteArray("wayland-0")
        << QByteArray(":0") << QByteArray();
    QTest::newRow("Wayland without XWayland")
        << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray()
        << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << QByteArray()
                                 << QByteArray(":0") << QByteArray();
}

void TestEventLoop::waylandSessionRunsOnX11() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, chosen);
    QCOMPARE(app::windowSystemFor(platform, sessionType, waylandDisplay, x11Display), chosen);
}

QTEST_APPLESS_MAIN(TestEventLoop)
#include "test_eventloop.moc"
