#include "platform/toolkit/controls.h"
#include "platform/toolkit/units.h"

#include <QTest>
#include <QWindow>

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { platform::setLogicalDpiOverride(0); }
    void twipsBecomePixelsAtTheScreensResolution_data();
    void twipsBecomePixelsAtTheScreensResolution();
    void windowHeightIsOuter();
    void maximiseIsGivenBack();
    void logBoxKeepsItsTextExactly();
};

void TestControls::twipsBecomePixelsAtTheScreensResolution_data() {
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<float>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("96 dpi client width") << 96.0 << 8175.f << 545;
    QTest::newRow("96 dpi one step") << 96.0 << 15.f << 1;
    QTest::newRow("192 dpi client width") << 192.0 << 8175.f << 1090;
    QTest::newRow("192 dpi button") << 192.0 << 375.f << 50;
    QTest::newRow("120 dpi") << 120.0 << 1440.f << 120;
}

void TestControls::twipsBecomePixelsAtTheScreensResolution() {
    QFETCH(qreal, dpi);
    QFETCH(float, twips);
    QFETCH(int, pixels);
    platform::setLogicalDpiOverride(dpi);
    QCOMPARE(platform::twipsToPixels(twips), pixels);
}

void TestControls::windowHeightIsOuter() {
    platform::setLogicalDpiOverride(192);
    platform::Window window(QStringLiteral("w"));
    window.setClientSize(8175, 2430);
    QCOMPARE(window.height(), 2805.f);
    QCOMPARE(window.widget()->size(), QSize(1090, 324));
    // Twenty twips at a time: the model takes every step even where a pixel is larger.
    for (int i = 0; i < 190; ++i)
        window.setHeight(window.height() + 20);
    QCOMPARE(window.height(), 6605.f);
    QCOMPARE(window.widget()->height(), platform::twipsToPixels(6605 - 375));
}

void TestControls::maximiseIsGivenBack() {
    // As Qt's title bar on Wayland asks for it: on the window, not the widget.
    platform::Window window(QStringLiteral("w"));
    window.setClientSize(8175, 2430);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.widget()));
    const QSize own = window.widget()->size();
    QWindow* handle = window.widget()->windowHandle();
    handle->setWindowStates(Qt::WindowMaximized);
    QTRY_VERIFY(!(handle->windowStates() & Qt::WindowMaximized) &&
                window.widget()->maximumSize() == own);
    QVERIFY(!window.widget()->isMaximized());
    QCOMPARE(window.widget()->size(), own);
    QCOMPARE(window.widget()->minimumSize(), own);
}

void TestControls::logBoxKeepsItsTextExactly() {
    platform::Window window(QStringLiteral("w"));
    platform::LogBox log(window, QStringLiteral("log"));
    log.setText(QStringLiteral("first ... "));
    log.append(QStringLiteral("  1,  ОК\r\n"));
    log.append(QStringLiteral("\r\n1)   a.mp3"));
    QCOMPARE(log.text(), QStringLiteral("first ...   1,  ОК\r\n\r\n1)   a.mp3"));
    log.setSelLength(int(log.text().size()));
    QCOMPARE(log.selStart(), 0);
    QCOMPARE(log.selLength(), int(log.text().size()));
    log.setText(QString());
    QCOMPARE(log.text(), QString());
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
