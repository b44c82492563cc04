// What a person sees of the main window with the program's own font: whole captions, pictures
// that fill their buttons, the arrow on the button face, panels that hide what lies behind them,
// the program's icon on the window.
#include "about/frmabout.h"
#include "app/application.h"
#include "app/form1.h"
#include "platform/toolkit/units.h"
#include "resources/pictures.h"
#include "testdoubles.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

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
    void arrowStandsOnTheButtonFace_data();
    void arrowStandsOnTheButtonFace();
    void panelsHideWhatLiesBehindThem_data();
    void panelsHideWhatLiesBehindThem();
    void windowCarriesTheProgramIcon();
    // Last: the fonts a theme gives the toolkit's kinds of control stay for the program's life.
    void designedFontsHoldUnderAThemesFonts_data();
    void designedFontsHoldUnderAThemesFonts();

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

void TestAppearance::arrowStandsOnTheButtonFace_data() {
    // The palette's button face and button text; none for the style's own.
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QRgb>("arrow");
    QTest::newRow("the style's palette") << QColor() << QColor() << qRgb(0, 0, 0);
    QTest::newRow("a light face") << QColor(230, 230, 230) << QColor(20, 20, 20) << qRgb(0, 0, 0);
    QTest::newRow("a dark face") << QColor(49, 54, 59) << QColor(239, 240, 241)
                                 << qRgb(239, 240, 241);
    QTest::newRow("high contrast, black face")
        << QColor(0, 0, 0) << QColor(255, 255, 0) << qRgb(255, 255, 0);
}

void TestAppearance::arrowStandsOnTheButtonFace() {
    QFETCH(QColor, face);
    QFETCH(QColor, text);
    QFETCH(QRgb, arrow);
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    if (face.isValid()) {
        palette.setColor(QPalette::Button, face);
        palette.setColor(QPalette::ButtonText, text);
    }
    QApplication::setPalette(palette);
    const QImage shownFace = buttonNamed(QStringLiteral("Command7"))->grab().toImage();
    QApplication::setPalette(before);
    int grey = 0;
    int shown = 0;
    for (int y = 0; y < shownFace.height(); ++y)
        for (int x = 0; x < shownFace.width(); ++x) {
            const QRgb pixel = shownFace.pixel(x, y);
            grey += pixel == qRgb(191, 191, 191);
            shown += pixel == arrow;
        }
    QCOMPARE(grey, 0);
    // The triangle, whole: rows of 7, 5, 3 and 1.
    QCOMPARE(shown, 16);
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

void TestAppearance::windowCarriesTheProgramIcon() {
    // Through the application, which the window system is handed at the window's making: every
    // size the program draws, each its own picture.
    const QIcon shown = form1().widget()->windowIcon();
    const QIcon drawn = pictures::programIcon();
    const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QCOMPARE(shown.availableSizes(), sizes);
    for (const QSize& size : sizes)
        QCOMPARE(shown.pixmap(size).toImage(), drawn.pixmap(size).toImage());
    form1().widget()->winId();
    QCOMPARE(form1().widget()->windowHandle()->icon().availableSizes(), sizes);
}

void TestAppearance::designedFontsHoldUnderAThemesFonts_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("beforeTheWindow");
    QTest::newRow("9 pt") << 9.0 << true;
    QTest::newRow("16 pt") << 16.0 << true;
    QTest::newRow("6 pt") << 6.0 << true;
    QTest::newRow("16 pt, given while the window stands") << 16.0 << false;
}

// A platform theme (qt6ct, a desktop's) gives each kind of control a font of its own; the
// program's controls keep the fonts they were laid out for, and their captions stay whole.
void TestAppearance::designedFontsHoldUnderAThemesFonts() {
    QFETCH(qreal, points);
    QFETCH(bool, beforeTheWindow);
    const QFont designed = QApplication::font();
    const auto applyTheme = [points] {
        QFont theme(QStringLiteral("DejaVu Serif"), 1);
        theme.setPointSizeF(points);
        theme.setItalic(true);
        for (const char* kind :
             {"QPushButton", "QGroupBox", "QLabel", "QLineEdit", "QAbstractScrollArea", "QWidget"})
            QApplication::setFont(theme, kind);
    };
    if (beforeTheWindow) {
        applyTheme();
        app::destroyWindows();
    }
    Form1& form = form1();
    if (!beforeTheWindow)
        applyTheme();
    QStringList other;
    for (const QWidget* control : form.widget()->findChildren<QWidget*>()) {
        const QFont font = control->font();
        if (font.family() != designed.family() || font.pointSizeF() != designed.pointSizeF() ||
            font.italic())
            other << control->objectName() + QStringLiteral(": ") + font.toString();
    }
    // The About window's controls without a font of their own.
    for (const char* name : {"lblDisclaimer", "cmdOK"}) {
        const QFont font = frmAbout().widget()->findChild<QWidget*>(QLatin1String(name))->font();
        if (font.family() != designed.family() || font.pointSizeF() != designed.pointSizeF())
            other << QLatin1String(name) + QStringLiteral(": ") + font.toString();
    }
    QCOMPARE(other.join(QStringLiteral("; ")), QString());
    QPushButton* run = buttonNamed(QStringLiteral("Command3"));
    QStyleOptionButton option;
    option.initFrom(run);
    option.text = run->text();
    const QRect room = run->style()->subElementRect(QStyle::SE_PushButtonContents, &option, run);
    QVERIFY(run->fontMetrics().horizontalAdvance(run->text()) <= room.width());
}

QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
