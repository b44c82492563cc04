#pragma once

#include "platform/system/desktop.h"
#include "platform/system/filedialogs.h"
#include "platform/system/shell.h"
#include "platform/toolkit/popupmenu.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace testing {

struct ShownMessage {
    QString prompt;
    int style = 0;
    QString title;
};

// Records every message box and answers from a script (Yes when the script is empty).
class FakeMessageBox final : public platform::MessageBox {
public:
    int show(const QString& prompt, int style, const QString& title) override;
    void answerNext(int answer) { m_answers.push_back(answer); }
    QList<ShownMessage> shown;

private:
    std::deque<int> m_answers;
};

class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(QString shown = QStringLiteral("14:03:05")) : time(std::move(shown)) {}
    QString timeOfDay() override { return time; }
    QString time;
};

class RecordingProgram final : public platform::Program {
public:
    void end() override { ++endCalls; }
    int endCalls = 0;
};

// Records what would have been handed to the desktop, and takes nothing.
class RecordingShell final : public platform::Shell {
public:
    bool open(const QString& url) override {
        opened << url;
        return false;
    }
    QStringList opened;
};

// Receives the dialog records as the wrappers filled them and answers from a script; an empty
// script cancels.
class FakeFileDialogs final : public platform::FileDialogs {
public:
    struct FileCall {
        platform::OpenFileName record; // as handed over, before the answer
        bool open = true;
    };
    bool getOpenFileName(platform::OpenFileName& record) override;
    bool getSaveFileName(platform::OpenFileName& record) override;
    std::optional<platform::ItemIdList> browseForFolder(const platform::BrowseInfo& info) override;

    // A path to choose, or no value to cancel.
    void answerFile(std::optional<QString> path) { m_fileAnswers.push_back(std::move(path)); }
    void answerFolder(std::optional<platform::ItemIdList> item) {
        m_folderAnswers.push_back(std::move(item));
    }
    void answerFolder(const QString& path) { answerFolder(platform::ItemIdList{path, true}); }

    QList<FileCall> fileCalls;
    QList<platform::BrowseInfo> folderCalls;
    // Flags the "dialog" leaves in the record when it confirms a file.
    std::optional<quint32> flagsOut;

private:
    bool answer(platform::OpenFileName& record, bool open);
    std::deque<std::optional<QString>> m_fileAnswers;
    std::deque<std::optional<platform::ItemIdList>> m_folderAnswers;
};

// Records where menus pop up and chooses the scripted item (by objectName) or none.
class FakePopupMenu final : public platform::PopupMenu {
public:
    struct Shown {
        QString menu;
        QPoint globalPos;
        QStringList captions;
        QStringList disabled;
        QString chosen;
    };
    void popup(QMenu& menu, QPoint globalPos) override;
    void chooseNext(const QString& itemName) { m_choices.push_back(itemName); }
    QList<Shown> shown;

private:
    std::deque<QString> m_choices;
};

// Installs the doubles for the lifetime of a test and gives it a freshly loaded main window.
class DesktopDoubles {
public:
    DesktopDoubles();
    ~DesktopDoubles();
    FakeMessageBox messageBox;
    FixedClock clock;
    RecordingProgram program;
    RecordingShell shell;
    FakeFileDialogs fileDialogs;
    FakePopupMenu popupMenu;

private:
    platform::ScopedSeam<platform::MessageBox> m_messageBoxSeam{messageBox};
    platform::ScopedSeam<platform::Clock> m_clockSeam{clock};
    platform::ScopedSeam<platform::Program> m_programSeam{program};
    platform::ScopedSeam<platform::Shell> m_shellSeam{shell};
    platform::ScopedSeam<platform::FileDialogs> m_fileDialogsSeam{fileDialogs};
    platform::ScopedSeam<platform::PopupMenu> m_popupMenuSeam{popupMenu};
};

// Destroys every window, so that the next use loads them afresh.
void resetWindows();

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace testing
