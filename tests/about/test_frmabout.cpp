#include "about/frmabout.h"
#include "app/form1.h"
#include "platform/toolkit/drawingsurface.h"
#include "platform/toolkit/units.h"
#include "resources/pictures.h"
#include "resources/version.h"
#include "testdoubles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMouseEvent>
#include <QTest>

namespace {

QString look(const platform::Label& label) {
    return QStringLiteral("%1 (%2,%3,%4)")
        .arg(label.bold() ? "bold" : "regular")
        .arg(label.foreColor().red())
        .arg(label.foreColor().green())
        .arg(label.foreColor().blue());
}

QStringList captions(FrmAbout& about) {
    QStringList list{about.caption()};
    for (const platform::Label* label :
         {&about.lblTitle[0], &about.lblTitle[1], &about.lblVersion, &about.lblDescription,
          &about.LCopyRight, &about.LTechSupp, &about.lMail, &about.lblDisclaimer})
        list << label->name() + QStringLiteral(": ") + label->caption();
    return list;
}

// The pointer moves to a point of the window given in twips; whatever the desktop finds there
// gets the move: a control, or the window itself where only the surface or a line lies.
void moveTo(FrmAbout& about, float left, float top) {
    QWidget* window = about.widget();
    const QPoint at(platform::twipsToPixels(left), platform::twipsToPixels(top));
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, at);
    QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

struct Place {
    float left = 0, top = 0;
};

Place middleOf(const platform::Control& c) {
    return {c.left() + c.width() / 2, c.top() + c.height() / 2};
}

int visibleAboutWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->objectName() == QLatin1String("frmAbout") && w->isVisible();
    return count;
}

} // namespace

class TestFrmAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::setLogicalDpiOverride(96); }
    void init() { m_doubles = std::make_unique<testing::DesktopDoubles>(); }
    void cleanup() { m_doubles.reset(); }
    void captionsAfterLoad();
    void layoutColoursAndStacking();
    void fontsHaveCyrillicGlyphs();
    void gradient();
    void pictures();
    void hover_data();
    void hover();
    void highlightedLinkIsWiderAndMovingWithinSetsNothing();
    void mailLinkGoesToTheDesktop();
    void mailLinkByTheKeyboard_data();
    void mailLinkByTheKeyboard();
    void closing_data();
    void closing();
    void aboutButtonShowsOneModelessWindow();
    void aboutWindowIsActiveWhenShown();
    void reopenedWindowLoadsAfresh();

private:
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestFrmAbout::captionsAfterLoad() {
    QCOMPARE(captions(frmAbout()),
             (QStringList{
                 "О программе  Songshift",
                 "lblTitle(0): Songshift",
                 "lblTitle(1): Songshift",
                 "lblVersion: Версия: 1.34.0",
                 "lblDescription: Описание: Playlist Songshift",
                 "LCopyRight: Авторское право: " + QString::fromUtf8(version::kLegalCopyright),
                 "LTechSupp: Техническая поддержка: ",
                 "lMail: support@songshift.app",
                 ("lblDisclaimer: Программа для физического копирования Mp3 файлов  плейлиста  "
                  "WinAmp"),
             }));
    QCOMPARE(frmAbout().tag(), QStringLiteral("About"));
    QCOMPARE(frmAbout().LTechSupp.tag(), QStringLiteral("Technical support: "));
}

void TestFrmAbout::layoutColoursAndStacking() {
    FrmAbout& about = frmAbout();
    QCOMPARE(about.clientWidth(), 6000.f);
    QCOMPARE(about.clientHeight(), 3345.f);
    QCOMPARE(about.widget()->size(), QSize(400, 223));
    QVERIFY(!(about.widget()->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about.widget()->windowFlags() & Qt::WindowMaximizeButtonHint));

    QStringList places;
    for (const platform::Control* c : std::initializer_list<const platform::Control*>{
             &about.cmdOK, &about.lMail, &about.LTechSupp, &about.LCopyRight, &about.picIcon1,
             &about.picIcon2, &about.lblDescription, &about.lblVersion, &about.lblDisclaimer,
             &about.lblTitle[1], &about.lblTitle[0]})
        places << QStringLiteral("%1 %2,%3")
                      .arg(c->name())
                      .arg(double(c->left()))
                      .arg(double(c->top()));
    QCOMPARE(places,
             (QStringList{"cmdOK 4440,2760", "lMail 2640,2040", "LTechSupp 240,2040",
                          "LCopyRight 240,1680", "picIcon1 1200,240", "picIcon2 480,240",
                          "lblDescription 240,960", "lblVersion 240,1320", "lblDisclaimer 255,2610",
                          "lblTitle(1) 1845,195", "lblTitle(0) 1800,240"}));
    QCOMPARE(about.cmdOK.width(), 1260.f);
    QCOMPARE(about.lblDisclaimer.width(), 3990.f);

    QStringList colours;
    for (const platform::Label* l : {&about.lMail, &about.LTechSupp, &about.lblDisclaimer,
                                     &about.lblTitle[1], &about.lblTitle[0]})
        colours << l->name() + QStringLiteral(" ") + look(*l);
    QCOMPARE(colours, (QStringList{"lMail regular (255,255,0)", "LTechSupp regular (255,255,0)",
                                   "lblDisclaimer regular (255,255,128)",
                                   "lblTitle(1) bold (255,255,0)", "lblTitle(0) bold (64,64,64)"}));
    QCOMPARE(about.Line1[1].borderColor(), QColor(128, 128, 128));
    QCOMPARE(about.Line1[0].borderColor(), QColor(255, 255, 255));
    QCOMPARE(about.Line1[0].borderWidth(), 2);

    QStringList frontToBack;
    for (QObject* child : about.widget()->children())
        if (child->isWidgetType())
            frontToBack.prepend(child->objectName());
    QCOMPARE(frontToBack,
             (QStringList{"cmdOK", "lMail", "LTechSupp", "LCopyRight", "picIcon1", "picIcon2",
                          "Line1(1)", "lblDescription", "Line1(0)", "lblVersion", "lblDisclaimer",
                          "lblTitle(1)", "lblTitle(0)"}));
}

void TestFrmAbout::fontsHaveCyrillicGlyphs() {
    FrmAbout& about = frmAbout();
    for (const platform::Label* l :
         {&about.lMail, &about.LTechSupp, &about.LCopyRight, &about.lblDescription,
          &about.lblVersion, &about.lblTitle[0], &about.lblTitle[1]}) {
        const QString family = QFontInfo(l->font()).family();
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic),
                 qPrintable(l->name() + QStringLiteral(": ") + family));
    }
    QCOMPARE(about.lMail.font().pointSizeF(), 9.75);
    QCOMPARE(about.lblTitle[1].font().pointSizeF(), 18.0);
}

void TestFrmAbout::gradient() {
    FrmAbout& about = frmAbout();
    const QImage painted = about.surface().image();
    QCOMPARE(painted.size(), QSize(400, 223));
    // Band i is (0, 255 - i, 0); band 200 ends at the bottom edge.
    QCOMPARE(painted.pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(painted.pixelColor(399, 0), QColor(0, 255, 0));
    QCOMPARE(painted.pixelColor(0, 222), QColor(0, 55, 0));
    QCOMPARE(painted.pixelColor(399, 222), QColor(0, 55, 0));
    // Down the window every band from 0 to 200 shows, in order, each one or two rows high.
    QList<int> greens;
    for (int row = 0; row < painted.height(); ++row) {
        const QColor c = painted.pixelColor(200, row);
        QCOMPARE(QColor(0, c.green(), 0), c);
        if (greens.isEmpty() || greens.last() != c.green())
            greens << c.green();
    }
    QList<int> bands;
    for (int green = 255; green >= 55; --green)
        bands << green;
    QCOMPARE(greens, bands);

    // What the window shows, repainted twice: the gradient, also behind the labels' text.
    const QPoint titleMargin(platform::twipsToPixels(1900), platform::twipsToPixels(300));
    for (int repaint = 0; repaint < 2; ++repaint) {
        const QImage shown = about.widget()->grab().toImage();
        QCOMPARE(shown.pixelColor(2, 0), QColor(0, 255, 0));
        QCOMPARE(shown.pixelColor(2, 222), QColor(0, 55, 0));
        QCOMPARE(shown.pixelColor(titleMargin), painted.pixelColor(titleMargin));
    }
}

void TestFrmAbout::pictures() {
    // The program's icon is the application's, as start-up sets it.
    QApplication::setWindowIcon(pictures::programIcon());
    FrmAbout& about = frmAbout();
    QCOMPARE(about.icon().cacheKey(), about.picIcon1.picture().cacheKey());
    QCOMPARE(about.picIcon2.picture().pixmap(32, 32).toImage(),
             form1().icon().pixmap(32, 32).toImage());
    const QImage cylinders = about.picIcon1.picture().pixmap(32, 32).toImage();
    QCOMPARE(cylinders.size(), QSize(32, 32));
    QVERIFY(!form1().icon().isNull());
    const QCursor hand = about.lMail.widget()->cursor();
    QCOMPARE(hand.hotSpot(), QPoint(5, 0));
    QCOMPARE(hand.pixmap().size(), QSize(32, 32));
}

void TestFrmAbout::hover_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("expected");
    QTest::newRow("onto the link") << QStringList{"lMail"} << "bold (0,255,0)";
    QTest::newRow("link, then surface") << QStringList{"lMail", "surface"} << "regular (255,255,0)";
    QTest::newRow("link, then another label")
        << QStringList{"lMail", "LTechSupp"} << "bold (0,255,0)";
    QTest::newRow("link, then the icon") << QStringList{"lMail", "picIcon1"} << "bold (0,255,0)";
    QTest::newRow("link, then the button") << QStringList{"lMail", "cmdOK"} << "bold (0,255,0)";
    QTest::newRow("link, label, surface")
        << QStringList{"lMail", "LCopyRight", "surface"} << "regular (255,255,0)";
    QTest::newRow("link, then the separator line")
        << QStringList{"lMail", "Line1(1)"} << "regular (255,255,0)";
    QTest::newRow("surface only") << QStringList{"surface"} << "regular (255,255,0)";
    QTest::newRow("back onto the link")
        << QStringList{"lMail", "surface", "lMail"} << "bold (0,255,0)";
}

void TestFrmAbout::hover() {
    QFETCH(QStringList, moves);
    QFETCH(QString, expected);
    FrmAbout& about = frmAbout();
    about.show();
    const QHash<QString, Place> places{
        {"surface", {60, 60}}, // above the icons
        {"Line1(1)", {3000, 2445}},
        {"lMail", middleOf(about.lMail)},
        {"LTechSupp", middleOf(about.LTechSupp)},
        {"LCopyRight", middleOf(about.LCopyRight)},
        {"picIcon1", middleOf(about.picIcon1)},
        {"cmdOK", middleOf(about.cmdOK)},
    };
    for (const QString& where : moves)
        moveTo(about, places[where].left, places[where].top);
    QCOMPARE(look(about.lMail), expected);
}

void TestFrmAbout::highlightedLinkIsWiderAndMovingWithinSetsNothing() {
    FrmAbout& about = frmAbout();
    const float regularWidth = about.lMail.width();
    moveTo(about, about.lMail.left() + 30, about.lMail.top() + 100);
    QCOMPARE(look(about.lMail), QStringLiteral("bold (0,255,0)"));
    QVERIFY(about.lMail.width() > regularWidth);

    // The rule looks at the colour only: a green link is left as it is, whatever its weight.
    about.lMail.setBold(false);
    moveTo(about, about.lMail.left() + 60, about.lMail.top() + 100);
    QCOMPARE(look(about.lMail), QStringLiteral("regular (0,255,0)"));
}

void TestFrmAbout::mailLinkGoesToTheDesktop() {
    FrmAbout& about = frmAbout();
    QTest::mouseClick(about.lMail.widget(), Qt::LeftButton);
    QCOMPARE(m_doubles->shell.opened, QStringList{"mailto:support@songshift.app"});
    // The desktop refused (no mail program): nothing further happens.
    QVERIFY(frmAboutExists());
}

void TestFrmAbout::mailLinkByTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Esc still closes the window") << int(Qt::Key_Escape) << false;
}

// The window opens with the focus on OK; Tab takes it to the link, which Enter or Space opens as
// a click does, before the window's default button can take the key.
void TestFrmAbout::mailLinkByTheKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, opens);
    form1().Command6_Click();
    FrmAbout& about = frmAbout();
    about.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(about.widget()));
    QCOMPARE(QApplication::focusWidget(), about.cmdOK.widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about.lMail.widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(m_doubles->shell.opened,
             opens ? QStringList{"mailto:support@songshift.app"} : QStringList());
    QCOMPARE(frmAboutExists(), opens);
    if (opens)
        about.unload();
}

void TestFrmAbout::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "OK";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Enter on the focused button") << "Enter on OK";
    QTest::newRow("close box") << "close box";
}

void TestFrmAbout::closing() {
    QFETCH(QString, how);
    form1().Command6_Click();
    FrmAbout& about = frmAbout();
    QVERIFY(about.widget()->isVisible());
    // Keys go to the active window, as the user's do.
    about.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(about.widget()));
    if (how == QLatin1String("OK"))
        QTest::mouseClick(about.cmdOK.widget(), Qt::LeftButton);
    else if (how == QLatin1String("Enter"))
        QTest::keyClick(about.widget(), Qt::Key_Return);
    else if (how == QLatin1String("Esc"))
        QTest::keyClick(about.widget(), Qt::Key_Escape);
    else if (how == QLatin1String("Enter on OK"))
        QTest::keyClick(about.cmdOK.widget(), Qt::Key_Enter);
    else
        about.widget()->close();
    QVERIFY(!about.widget()->isVisible());
    QVERIFY(!frmAboutExists());
    QCOMPARE(m_doubles->program.endCalls, 0);
}

void TestFrmAbout::aboutButtonShowsOneModelessWindow() {
    Form1& form = form1();
    form.show();
    form.Command6.click();
    form.Command6.click();
    QCOMPARE(visibleAboutWindows(), 1);
    FrmAbout& about = frmAbout();
    QCOMPARE(about.caption(), QStringLiteral("О программе  Songshift"));
    QCOMPARE(about.widget()->parentWidget(), nullptr);
    QVERIFY(!about.widget()->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(form.widget()->isVisible());
    QVERIFY(form.Command6.enabled());
}

// Opened, and opened again from the main window while it is open, the About window takes the
// keyboard: Enter and Esc reach it.
void TestFrmAbout::aboutWindowIsActiveWhenShown() {
    Form1& form = form1();
    form.show();
    form.Command6.click();
    QWidget* about = frmAbout().widget();
    QTRY_COMPARE(QApplication::activeWindow(), about);
    form.widget()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), form.widget());
    form.Command6.setFocus();
    QTest::keyClick(form.Command6.widget(), Qt::Key_Space);
    QTRY_COMPARE(QApplication::activeWindow(), about);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!frmAboutExists());
}

void TestFrmAbout::reopenedWindowLoadsAfresh() {
    form1().Command6_Click();
    FrmAbout& about = frmAbout();
    const QStringList first = captions(about);
    moveTo(about, middleOf(about.lMail).left, middleOf(about.lMail).top);
    about.cmdOK.click();
    form1().Command6_Click();
    QCOMPARE(captions(frmAbout()), first);
    QCOMPARE(look(frmAbout().lMail), QStringLiteral("regular (255,255,0)"));
    QCOMPARE(visibleAboutWindows(), 1);
    QCOMPARE(frmAbout().surface().image().pixelColor(0, 0), QColor(0, 255, 0));
}

QTEST_MAIN(TestFrmAbout)
#include "test_frmabout.moc"
