#include "app/form1.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/units.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QGroupBox>
#include <QTest>

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void init() { m_doubles = std::make_unique<testing::DesktopDoubles>(); }
    void cleanup() { m_doubles.reset(); }
    void restLayout();
    void startState();
    void closingRaisesAbortAndEndsTheProgram_data();
    void closingRaisesAbortAndEndsTheProgram();
    void abortButtonSetsTheFlag();
    void tabOrder();
    void buttonsPressFromTheKeyboard_data();
    void buttonsPressFromTheKeyboard();
    void pictureButtonsHaveNames();
    void layoutAtTwiceTheResolution();

private:
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestForm1::restLayout() {
    Form1& form = form1();
    QCOMPARE(form.caption(), QStringLiteral("Songshift"));
    QCOMPARE(form.height(), 2805.f);
    QCOMPARE(form.clientWidth(), 8175.f);
    QCOMPARE(form.clientHeight(), 2430.f);
    // The client area in pixels is what the twips say, at the screen's resolution.
    QCOMPARE(form.widget()->size(),
             QSize(platform::twipsToPixels(8175), platform::twipsToPixels(2430)));

    QStringList layout;
    for (const platform::Control* c : std::initializer_list<const platform::Control*>{
             &form.Frame1, &form.Picture1, &form.Text1, &form.Command1, &form.Frame4,
             &form.Picture2, &form.Text2, &form.Command2, &form.Text5, &form.Frame2, &form.Command6,
             &form.Command3, &form.Command5, &form.Command7, &form.Command4})
        layout << QStringLiteral("%1 %2,%3 %4x%5")
                      .arg(c->name())
                      .arg(c->left())
                      .arg(c->top())
                      .arg(c->width())
                      .arg(c->height());
    QCOMPARE(layout, (QStringList{"Frame1 120,120 7935x735", "Picture1 120,240 7215x300",
                                  "Text1 0,0 7215x240", "Command1 7440,260 375x320",
                                  "Frame4 120,960 7935x735", "Picture2 120,240 7215x300",
                                  "Text2 0,0 7215x240", "Command2 7440,260 375x320",
                                  "Text5 120,1800 7935x285", "Frame2 0,1750 8175x680",
                                  "Command6 120,120 1215x375", "Command3 2880,120 2300x375",
                                  "Command5 2880,120 2300x375", "Command7 5160,120 255x375",
                                  "Command4 6840,120 1215x375"}));
    QCOMPARE(form.Frame1.caption(), QStringLiteral("Источник файлов Mp3  -  WinAmp Playlist"));
    QCOMPARE(form.Frame4.caption(), QStringLiteral("Путь для  Mp3 файлов"));
    QCOMPARE(form.Command6.caption(), QStringLiteral("О программе"));
    QCOMPARE(form.Command5.caption(), QStringLiteral("Прервать копирование"));
    QCOMPARE(form.Command4.caption(), QStringLiteral("Выход"));

    // Front to back: the button bar, the source panel, the log box, the destination panel.
    QStringList stacking;
    for (QObject* child : form.widget()->children())
        if (child->isWidgetType())
            stacking.prepend(child->objectName());
    QCOMPARE(stacking, (QStringList{"Frame2", "Frame1", "Text5", "Frame4"}));
}

void TestForm1::startState() {
    Form1& form = form1();
    QCOMPARE(General::CurrentAction, General::ActionMode::Copy);
    QVERIFY(!form.Command3.enabled());
    QCOMPARE(form.Command3.caption(), QStringLiteral("Определите действие   >>>"));
    QVERIFY(form.Command3.visible());
    QVERIFY(!form.Command5.visible());
    QCOMPARE(form.AbortRequested, qint16(0));
    QCOMPARE(form.Text1.text(), QString());
    QCOMPARE(form.Text2.text(), QString());
    QCOMPARE(form.Text5.text(), QString());
    QCOMPARE(form.Command2.picture().cacheKey(), form.Command1.picture().cacheKey());
}

void TestForm1::closingRaisesAbortAndEndsTheProgram_data() {
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("close box") << false;
    QTest::newRow("exit button") << true;
}

void TestForm1::closingRaisesAbortAndEndsTheProgram() {
    QFETCH(bool, byExitButton);
    Form1& form = form1();
    form.show();
    if (byExitButton)
        form.Command4.click();
    else
        form.widget()->close();
    QCOMPARE(m_doubles->program.endCalls, 1);
    QCOMPARE(form.AbortRequested, qint16(-1));
}

void TestForm1::abortButtonSetsTheFlag() {
    Form1& form = form1();
    form.Command5_Click();
    QCOMPARE(form.AbortRequested, qint16(-1));
    QCOMPARE(m_doubles->program.endCalls, 0);
}

void TestForm1::tabOrder() {
    Form1& form = form1();
    QStringList order;
    QWidget* widget = form.Command1.widget();
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.Command1.widget() && order.size() < 20);
    QCOMPARE(order, (QStringList{"Command1", "Command2", "Text5", "Text2", "Text1", "Command6",
                                 "Command3", "Command4", "Command5", "Command7"}));
}

void TestForm1::buttonsPressFromTheKeyboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("effect");
    QTest::newRow("playlist picker") << "Command1"
                                     << "file dialog";
    QTest::newRow("folder picker") << "Command2"
                                   << "folder browser";
    QTest::newRow("action menu") << "Command7"
                                 << "menu";
    QTest::newRow("exit") << "Command4"
                          << "end";
    QTest::newRow("run") << "Command3"
                         << "warning";
}

void TestForm1::buttonsPressFromTheKeyboard() {
    QFETCH(QString, button);
    QFETCH(QString, effect);
    Form1& form = form1();
    form.Command3.setEnabled(true);
    form.show();
    QWidget* widget = form.widget()->findChild<QWidget*>(button);
    QVERIFY(widget);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Space);
    QStringList effects;
    if (!m_doubles->fileDialogs.fileCalls.isEmpty())
        effects << "file dialog";
    if (!m_doubles->fileDialogs.folderCalls.isEmpty())
        effects << "folder browser";
    if (!m_doubles->popupMenu.shown.isEmpty())
        effects << "menu";
    if (m_doubles->program.endCalls > 0)
        effects << "end";
    if (!m_doubles->messageBox.shown.isEmpty())
        effects << "warning";
    // The run with empty fields first opens the playlist picker, which the double cancels.
    if (button == QLatin1String("Command3"))
        effects.removeAll("file dialog");
    QCOMPARE(effects, QStringList{effect});
}

void TestForm1::pictureButtonsHaveNames() {
    Form1& form = form1();
    QStringList names;
    for (const platform::CommandButton* b : {&form.Command1, &form.Command2, &form.Command7})
        names << b->widget()->accessibleName();
    QCOMPARE(names, (QStringList{"Выбрать плейлист", "Выбрать папку", "Выбрать действие"}));
}

void TestForm1::layoutAtTwiceTheResolution() {
    platform::setLogicalDpiOverride(192);
    m_doubles.reset();
    m_doubles = std::make_unique<testing::DesktopDoubles>();
    Form1& form = form1();
    platform::setLogicalDpiOverride(0);
    QCOMPARE(form.height(), 2805.f);
    QCOMPARE(form.Command3.left(), 2880.f);
    // The twips stay; the pixels double.
    QCOMPARE(form.widget()->size(), QSize(1090, 324));
    QCOMPARE(form.Command3.widget()->geometry(), QRect(384, 16, 307, 50));
    QCOMPARE(form.Frame2.widget()->geometry(), QRect(0, 233, 1090, 91));
}

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
