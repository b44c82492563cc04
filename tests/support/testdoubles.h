#pragma once

#include "platform/desktop.h"

#include <QByteArray>
#include <QList>
#include <QString>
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

// Installs the doubles for the lifetime of a test and gives it a freshly loaded main window.
class DesktopDoubles {
public:
    DesktopDoubles();
    ~DesktopDoubles();
    FakeMessageBox messageBox;
    FixedClock clock;
    RecordingProgram program;

private:
    platform::ScopedSeam<platform::MessageBox> m_messageBoxSeam{messageBox};
    platform::ScopedSeam<platform::Clock> m_clockSeam{clock};
    platform::ScopedSeam<platform::Program> m_programSeam{program};
};

// Destroys every window, so that the next use loads them afresh.
void resetWindows();

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace testing
