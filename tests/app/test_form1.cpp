#include "about/frmabout.h"
#include "app/form1.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/units.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QTemporaryDir>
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
    void focusGoesOnlyToWhatIsSeen_data();
    void focusGoesOnlyToWhatIsSeen();
    void focusLeavesWhatSlidesAway();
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
                      .arg(double(c->left()))
                      .arg(double(c->top()))
                      .arg(double(c->width()))
                      .arg(double(c->height()));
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

void TestForm1::focusGoesOnlyToWhatIsSeen_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("forward");
    // At rest the log box lies under the button bar; in the size and delete layouts the
    // destination panel lies under the source panel, or above the window's top.
    QTest::newRow("rest") << "mnuCopy"
                          << QStringList{"Command1", "Command2", "Text2",    "Text1",
                                         "Command6", "Command3", "Command4", "Command7"};
    QTest::newRow("destination panel slid away")
        << "mnuFileSize"
        << QStringList{"Command1", "Text1", "Command6", "Command3", "Command4", "Command7"};
    QTest::newRow("grown by a copy run")
        << "mnuCopy run" << QStringList{"Command1", "Command2", "Text5",    "Text2",   "Text1",
                                        "Command6", "Command3", "Command4", "Command7"};
    QTest::newRow("grown by a size run")
        << "mnuFileSize run" << QStringList{"Command1", "Text5",    "Text1",   "Command6",
                                            "Command3", "Command4", "Command7"};
    QTest::newRow("delete slide after a No: the panel above the window's top")
        << "mnuDelete run"
        << QStringList{"Command1", "Text1", "Command6", "Command3", "Command4", "Command7"};
}

// Tab goes round the layout's order over the controls the user can see; Shift+Tab goes back.
void TestForm1::focusGoesOnlyToWhatIsSeen() {
    QFETCH(QString, steps);
    QFETCH(QStringList, forward);
    QTemporaryDir dir;
    const QString playlist = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(testing::writeFile(playlist, "song.mp3\r\n"));
    m_doubles->messageBox.answerNext(platform::kIdNo);
    Form1& form = form1();
    form.Text1.setText(QDir::toNativeSeparators(playlist));
    form.Text2.setText(QDir::toNativeSeparators(dir.path()));
    form.show();
    form.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.widget()));
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("run")) {
            form.Command3.click();
        } else {
            m_doubles->popupMenu.chooseNext(step);
            form.Command7.click();
        }
    }
    const auto round = [&](Qt::Key key) {
        form.Command1.setFocus();
        QStringList order;
        for (int i = 0; i <= forward.size(); ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        return order;
    };
    QCOMPARE(round(Qt::Key_Tab), forward + QStringList{"Command1"});
    QStringList backward{"Command1"};
    for (auto it = forward.crbegin(); it != forward.crend(); ++it)
        backward << *it;
    QCOMPARE(round(Qt::Key_Backtab), backward);
    form.hide();
}

// A focused control that a slide takes out of sight hands the focus on: Space then presses
// nothing nobody can see.
void TestForm1::focusLeavesWhatSlidesAway() {
    Form1& form = form1();
    form.show();
    form.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.widget()));
    form.Command2.setFocus();
    m_doubles->popupMenu.chooseNext(QStringLiteral("mnuFileSize"));
    form.Command7.click();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QVERIFY2(focused != form.Command2.widget() && focused != form.Text2.widget(),
             qPrintable(focused->objectName()));
    QTest::keyClick(focused, Qt::Key_Space);
    QVERIFY(m_doubles->fileDialogs.folderCalls.isEmpty());
    form.hide();
}

void TestForm1::buttonsPressFromTheKeyboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("effect");
    const std::pair<const char*, const char*> buttons[] = {
        {"Command1", "file dialog"}, {"Command2", "folder browser"}, {"Command7", "menu"},
        {"Command4", "end"},         {"Command3", "warning"},        {"Command6", "about"}};
    const std::tuple<const char*, int, Qt::KeyboardModifiers> keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [button, effect] : buttons)
        for (const auto& [keyName, key, modifiers] : keys)
            QTest::addRow("%s, %s", button, keyName)
                << QString::fromLatin1(button) << key << modifiers << QString::fromLatin1(effect);
}

void TestForm1::buttonsPressFromTheKeyboard() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, effect);
    Form1& form = form1();
    form.Command3.setEnabled(true);
    form.show();
    QWidget* widget = form.widget()->findChild<QWidget*>(button);
    QVERIFY(widget);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key(key), modifiers);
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
    if (frmAboutExists() && frmAbout().widget()->isVisible())
        effects << "about";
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
