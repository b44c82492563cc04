#pragma once

#include "platform/desktop.h"
#include "platform/shell.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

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
    explicit FixedClock(QString time = QStringLiteral("14:03:05")) : time(std::move(time)) {}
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

// Installs the doubles for the lifetime of a test and gives it a freshly loaded main window.
class DesktopDoubles {
public:
    DesktopDoubles();
    ~DesktopDoubles();
    FakeMessageBox messageBox;
    FixedClock clock;
    RecordingProgram program;
    RecordingShell shell;

private:
    platform::ScopedSeam<platform::MessageBox> m_messageBoxSeam{messageBox};
    platform::ScopedSeam<platform::Clock> m_clockSeam{clock};
    platform::ScopedSeam<platform::Program> m_programSeam{program};
    platform::ScopedSeam<platform::Shell> m_shellSeam{shell};
};

// Destroys every window, so that the next use loads them afresh.
void resetWindows();

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace testing
