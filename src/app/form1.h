#pragma once

#include "platform/toolkit/controls.h"
#include "platform/toolkit/onewindow.h"
#include "platform/toolkit/picturebox.h"
#include "run/graphs.h"
#include "run/rundriver.h"

#include <QtGlobal>

// The main window: the two path fields, the log box and the button bar, the run's counters and
// the abort flag. Its handlers hand the work to the run, the menu, the pickers and the About
// window.
class Form1 : public platform::Window {
public:
    Form1();
    ~Form1() override;

    // Back to front, as the window stacks them.
    platform::Frame Frame4;
    platform::PictureBox Picture2;
    platform::TextBox Text2;
    platform::CommandButton Command2;
    platform::LogBox Text5;
    platform::Frame Frame1;
    platform::PictureBox Picture1;
    platform::TextBox Text1;
    platform::CommandButton Command1;
    platform::Frame Frame2;
    platform::CommandButton Command6;
    platform::CommandButton Command3;
    platform::CommandButton Command5;
    platform::CommandButton Command7;
    platform::CommandButton Command4;

    qint32 EntryCount = 0;
    qint32 EntryIndex = 0;
    qint16 AbortRequested = 0; // -1 true, 0 false

    // Shrinks a grown window back to its rest height.
    void ResetPosX();
    // The log box is shown no lower than the top of the button bar, so that its end and its
    // scroll bar's lower arrow are always in view; its height as the layout counts it stays.
    void keepLogAboveBar();

    void Command1_Click(); // playlist picker
    void Command2_Click(); // destination folder picker
    void Command3_Click(); // the run
    // Performs the current action on one entry; -1 on success, 0 with the error pending.
    bool ProcessEntry(const QString& source, const QString& destination);
    void InitGraphs(const qint32& entryCount, const qint16& penWidth);
    void DrawCountTick();
    void DrawRemainingTick();
    void DrawDoneTick();
    void Command4_Click(); // exit
    void Command5_Click(); // abort
    void Command6_Click(); // About window
    void Command7_Click(); // action menu
    void Form_Load();
    void Form_Unload();

    // A playlist handed over by the desktop, as the program's argument or a drop on the window,
    // fills the playlist field as the picker does; anything else leaves the field as it was.
    void TakePlaylist(const QString& path);

    // From the start of the growth until the run is idle again.
    bool runInProgress() const { return m_run.inProgress(); }

private:
    void createLayout();
    void connectHandlers();
    void setTabOrder();
    void nameForAssistiveTechnology();
    // Command3 and Command5 share one place and swap when clicked: a later press of a double or
    // triple click would land on the button that has just come and undo what the first click
    // did, or start the run again that the first click ran.
    void clickInSharedPlace(const platform::CommandButton& button, void (Form1::*handler)());

    platform::SharedPlace m_runPlace;
    RunDriver m_run{*this};
    Graphs::GraphState m_graphs;
};

// The one main window, created and loaded on first use.
inline Form1& form1() {
    return platform::OneWindow<Form1>::get();
}
inline bool form1Exists() {
    return platform::OneWindow<Form1>::exists();
}
inline void destroyForm1() {
    platform::OneWindow<Form1>::destroy();
}
