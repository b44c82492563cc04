#include "app/form1.h"

#include "about/frmabout.h"
#include "dialogs/pickers.h"
#include "menu/form2.h"
#include "menu/panelanimation.h"
#include "platform/system/desktop.h"
#include "platform/toolkit/eventpump.h"
#include "resources/pictures.h"
#include "run/entryactions.h"
#include "run/general.h"

#include <QWidget>

namespace {

const QString kRunCaptionAtStart = QStringLiteral("Определите действие   >>>");

} // namespace

Form1::Form1()
    : platform::Window(QStringLiteral("Form1")), Frame4(*this, QStringLiteral("Frame4"), true),
      Picture2(Frame4, QStringLiteral("Picture2")), Text2(Picture2, QStringLiteral("Text2")),
      Command2(Frame4, QStringLiteral("Command2")), Text5(*this, QStringLiteral("Text5")),
      Frame1(*this, QStringLiteral("Frame1"), true), Picture1(Frame1, QStringLiteral("Picture1")),
      Text1(Picture1, QStringLiteral("Text1")), Command1(Frame1, QStringLiteral("Command1")),
      Frame2(*this, QStringLiteral("Frame2"), false), Command6(Frame2, QStringLiteral("Command6")),
      Command3(Frame2, QStringLiteral("Command3")), Command5(Frame2, QStringLiteral("Command5")),
      Command7(Frame2, QStringLiteral("Command7")), Command4(Frame2, QStringLiteral("Command4")) {
    createLayout();
    setTabOrder();
    nameForAssistiveTechnology();
    connectHandlers();
    onUnload = [this] { Form_Unload(); };
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createLayout() {
    setCaption(QStringLiteral("Songshift"));
    // The window shows the program's icon, which start-up gives the application: an icon of the
    // window's own would be decoded, converted and handed to the window system a second time
    // before its first paint.
    setClientSize(8175, 2430);
    centreOnScreen();

    // The two path panels: a field over a graph strip, and a picker button beside it.
    const auto layOutPathPanel = [](platform::Frame& frame, float top, const QString& caption,
                                    platform::PictureBox& strip, platform::TextBox& field,
                                    platform::CommandButton& picker) {
        frame.setBounds(120, top, 7935, 735);
        frame.setCaption(caption);
        strip.setBounds(120, 240, 7215, 300);
        Graphs::setUpGraphStrip(strip);
        field.setBounds(0, 0, 7215, 240);
        picker.setBounds(7440, 260, 375, 320);
    };
    layOutPathPanel(Frame1, 120, QStringLiteral("Источник файлов Mp3  -  WinAmp Playlist"),
                    Picture1, Text1, Command1);
    Command1.setPicture(pictures::openFolder());
    layOutPathPanel(Frame4, 960, QStringLiteral("Путь для  Mp3 файлов"), Picture2, Text2, Command2);

    Text5.setBounds(120, 1800, 7935, 285);

    Frame2.setBounds(0, 1750, 8175, 680);
    Command6.setBounds(120, 120, 1215, 375);
    Command6.setCaption(QStringLiteral("О программе"));
    Command3.setBounds(2880, 120, 2300, 375);
    Command3.setCaption(kRunCaptionAtStart);
    Command3.setEnabled(false);
    Command5.setBounds(2880, 120, 2300, 375);
    Command5.setCaption(QStringLiteral("Прервать копирование"));
    Command5.setVisible(false);
    Command7.setBounds(5160, 120, 255, 375);
    Command7.setPicture(pictures::downArrow(), true);
    Command4.setBounds(6840, 120, 1215, 375);
    Command4.setCaption(QStringLiteral("Выход"));
    keepLogAboveBar();
}

void Form1::keepLogAboveBar() {
    Text5.limitShownHeight(Frame2.top() - Text5.top());
}

void Form1::setTabOrder() {
    // The keyboard order of the layout; panels and picture boxes take no focus themselves.
    Picture1.widget()->setFocusPolicy(Qt::NoFocus);
    Picture2.widget()->setFocusPolicy(Qt::NoFocus);
    const QWidget* order[] = {Command1.widget(), Command2.widget(), Text5.widget(),
                              Text2.widget(),    Text1.widget(),    Command6.widget(),
                              Command3.widget(), Command4.widget(), Command5.widget(),
                              Command7.widget()};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void Form1::nameForAssistiveTechnology() {
    // The picture buttons carry no caption: a screen reader says the name, a tooltip shows it.
    for (auto [button, name] : {std::pair{&Command1, u"Выбрать плейлист"},
                                {&Command2, u"Выбрать папку"},
                                {&Command7, u"Выбрать действие"}}) {
        button->widget()->setAccessibleName(QString::fromUtf16(name));
        button->widget()->setToolTip(QString::fromUtf16(name));
    }
    Text1.widget()->setAccessibleName(QStringLiteral("Плейлист"));
    Text2.widget()->setAccessibleName(QStringLiteral("Папка назначения"));
    Text5.widget()->setAccessibleName(QStringLiteral("Журнал"));
}

void Form1::connectHandlers() {
    Command1.onClick = [this] { Command1_Click(); };
    Command2.onClick = [this] { Command2_Click(); };
    Command3.standIn(m_runPlace);
    Command5.standIn(m_runPlace);
    Command3.onClick = [this] { clickInSharedPlace(Command3, &Form1::Command3_Click); };
    Command4.onClick = [this] { Command4_Click(); };
    Command5.onClick = [this] { clickInSharedPlace(Command5, &Form1::Command5_Click); };
    Command6.onClick = [this] { Command6_Click(); };
    Command7.onClick = [this] { Command7_Click(); };
    onFileDropped = [this](const QString& path) { TakePlaylist(path); };
}

void Form1::clickInSharedPlace(const platform::CommandButton& button, void (Form1::*handler)()) {
    // A press that repeats the last one here (the second, third, ... of a double or triple click)
    // is never a click of its own, whichever button is in the place by then: the first may have
    // swapped them, or run a whole short run. Keys press one button at a time.
    if (button.pressRepeated())
        return;
    (this->*handler)();
}

void Form1::Form_Load() {
    AbortRequested = 0;
    Command2.setPicture(Command1.picture());
    General::CurrentAction = General::ActionMode::Copy;
}

void Form1::Form_Unload() {
    Command5_Click();
    platform::program().end();
}

void Form1::Command4_Click() {
    unload();
}

void Form1::Command5_Click() {
    AbortRequested = -1;
    platform::doEvents();
}

void Form1::ResetPosX() {
    PanelAnimation::ResetPosX(*this);
}

void Form1::Command1_Click() {
    Text1.setText(Pickers::ChoosePlaylist());
}

void Form1::TakePlaylist(const QString& path) {
    // During a run too, as a playlist chosen in the picker then: the run keeps the one it opened.
    if (const std::optional<QString> text = Pickers::HandedPlaylist(path))
        Text1.setText(*text);
}

void Form1::Command2_Click() {
    Text2.setText(Pickers::ChooseFolder(widget()));
}

void Form1::Command3_Click() {
    m_run.run();
}

bool Form1::ProcessEntry(const QString& source, const QString& destination) {
    return EntryActions::ProcessEntry(source, destination);
}

void Form1::InitGraphs(const qint32& entryCount, const qint16& penWidth) {
    Graphs::InitGraphs(m_graphs, Picture1, Picture2, entryCount, penWidth);
}

void Form1::DrawCountTick() {
    Graphs::DrawCountTick(m_graphs, EntryCount);
}

void Form1::DrawRemainingTick() {
    Graphs::DrawRemainingTick(m_graphs, EntryCount);
}

void Form1::DrawDoneTick() {
    Graphs::DrawDoneTick(m_graphs, EntryCount, Text5);
}

// Modeless and without an owner, so the main window stays usable; an open window comes forward.
// It opens centred on the screen the main window stands on.
void Form1::Command6_Click() {
    FrmAbout& about = frmAbout();
    if (!about.visible())
        about.centreOnScreen(this);
    about.show();
}

void Form1::Command7_Click() {
    ActionMenu::PopUp(*this);
}
