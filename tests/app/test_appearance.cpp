// What a person sees of the main window with the program's own font: whole captions, pictures
// that fill their buttons, the arrow on the button face, panels that hide what lies behind them.
#include "app/application.h"
#include "app/form1.h"
#include "platform/toolkit/units.h"
#include "testdoubles.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::setUpApplication(*qApp); }
    void init() {
        platform::setLogicalDpiOverride(96);
        m_doubles = std::make_unique<testing::DesktopDoubles>();
    }
    void cleanup() {
        m_doubles.reset();
        platform::setLogicalDpiOverride(0);
    }
    void captionsAreWhole_data();
    void captionsAreWhole();
    void picturesFillTheirButtons_data();
    void picturesFillTheirButtons();
    void arrowStandsOnTheButtonFace();
    void panelsHideWhatLiesBehindThem_data();
    void panelsHideWhatLiesBehindThem();

private:
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

namespace {

QPushButton* buttonNamed(const QString& name) {
    auto* button = form1().widget()->findChild<QPushButton*>(name);
    if (!button)
        qFatal("no button %s", qPrintable(name));
    return button;
}

} // namespace

void TestAppearance::captionsAreWhole_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("about") << "Command6"
                           << "О программе";
    QTest::newRow("run at start") << "Command3"
                                  << "Определите действие   >>>";
    QTest::newRow("run, size") << "Command3"
                               << "Подсчитать размер...";
    QTest::newRow("run, copy") << "Command3"
                               << "Копирование файлов";
    QTest::newRow("run, move") << "Command3"
                               << "Перемещение файлов";
    QTest::newRow("run, delete") << "Command3"
                                 << "Удаление файлов";
    QTest::newRow("abort") << "Command5"
                           << "Прервать копирование";
    QTest::newRow("exit") << "Command4"
                          << "Выход";
}

void TestAppearance::captionsAreWhole() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QPushButton* b = buttonNamed(button);
    b->setText(caption);
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = caption;
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    QVERIFY2(b->fontMetrics().horizontalAdvance(caption) <= room.width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px")
                            .arg(b->fontMetrics().horizontalAdvance(caption))
                            .arg(room.width())));
}

void TestAppearance::picturesFillTheirButtons_data() {
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<QString>("button");
    QTest::newRow("playlist, 96 dpi") << 96.0 << "Command1";
    QTest::newRow("destination, 96 dpi") << 96.0 << "Command2";
    QTest::newRow("playlist, 192 dpi") << 192.0 << "Command1";
    QTest::newRow("destination, 192 dpi") << 192.0 << "Command2";
}

void TestAppearance::picturesFillTheirButtons() {
    QFETCH(qreal, dpi);
    QFETCH(QString, button);
    platform::setLogicalDpiOverride(dpi);
    const QPushButton* b = buttonNamed(button);
    // 375 x 320 twips; the picture takes the inside of the smaller side, one pixel off each edge,
    // up to the 32 pixels it is drawn with.
    const int side = platform::twipsToPixels(320) - 2;
    QCOMPARE(b->size(), QSize(platform::twipsToPixels(375), platform::twipsToPixels(320)));
    QCOMPARE(b->iconSize(), QSize(side, side));
    QCOMPARE(b->icon().actualSize(b->iconSize()), QSize(qMin(side, 32), qMin(side, 32)));
}

void TestAppearance::arrowStandsOnTheButtonFace() {
    const QImage face = buttonNamed(QStringLiteral("Command7"))->grab().toImage();
    int grey = 0;
    int black = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QRgb pixel = face.pixel(x, y);
            grey += pixel == qRgb(191, 191, 191);
            black += pixel == qRgb(0, 0, 0);
        }
    QCOMPARE(grey, 0);
    // The triangle, whole: rows of 7, 5, 3 and 1.
    QCOMPARE(black, 16);
}

void TestAppearance::panelsHideWhatLiesBehindThem_data() {
    QTest::addColumn<float>("frame4Top");
    QTest::addColumn<QString>("behind");
    QTest::addColumn<QPoint>("twips");
    // Between the About and the run button, where the log box lies under the bar.
    QTest::newRow("button bar over the log box at rest") << 960.f << "Text5" << QPoint(2000, 1900);
    // Under the source panel's strip, where the destination panel's strip slides past.
    QTest::newRow("source panel over the sliding destination panel")
        << 500.f << "Frame4" << QPoint(2000, 770);
}

void TestAppearance::panelsHideWhatLiesBehindThem() {
    QFETCH(float, frame4Top);
    QFETCH(QString, behind);
    QFETCH(QPoint, twips);
    Form1& form = form1();
    form.Frame4.setTop(frame4Top);
    const QPoint at(platform::twipsToPixels(twips.x()), platform::twipsToPixels(twips.y()));
    const QColor seen = form.widget()->grab().toImage().pixelColor(at);
    form.widget()->findChild<QWidget*>(behind)->hide();
    const QColor withNothingBehind = form.widget()->grab().toImage().pixelColor(at);
    QCOMPARE(seen, withNothingBehind);
}

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
