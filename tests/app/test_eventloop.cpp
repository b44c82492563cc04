// The program runs on Qt's own event loop, and the programs it starts do not inherit that choice.
#include "app/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

class TestEventLoop : public QObject {
    Q_OBJECT
private slots:
    void programChoosesQtsOwnLoop();
};

void TestEventLoop::programChoosesQtsOwnLoop() {
    // The tests run with the choice made for them; this one makes it as the program does.
    qunsetenv("QT_NO_GLIB");
    app::chooseEventLoop();
    int argc = 1;
    char name[] = "test_eventloop";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const QByteArray loop = QAbstractEventDispatcher::instance()->metaObject()->className();
    QVERIFY2(!loop.contains("Glib"), loop.constData());
    app::setUpApplication(application);
    QVERIFY(!qEnvironmentVariableIsSet("QT_NO_GLIB"));

    // A choice the user made stays as it is, also for the programs started from here.
    qputenv("QT_NO_GLIB", "yes");
    app::chooseEventLoop();
    app::setUpApplication(application);
    QCOMPARE(qgetenv("QT_NO_GLIB"), QByteArray("yes"));
}

QTEST_APPLESS_MAIN(TestEventLoop)
#include "test_eventloop.moc"
