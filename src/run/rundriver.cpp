// The run: validation, growth, the counting pass, the processing pass, the summary, idle again.
#include "app/form1.h"
#include "menu/form2.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "platform/eventpump.h"
#include "run/general.h"

#include <QFileInfo>
#include <cmath>

using General::ActionMode;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isComment(const QString& line) {
    return line.startsWith(QLatin1Char('#'));
}

QString timeOfDay() {
    return platform::clock().timeOfDay();
}

// One line per entry of a long run: built in one piece rather than through temporaries.
QString doneLine(qint32 index, const QString& name) {
    const QString number = QString::number(index);
    QString line;
    line.reserve(kCrLf.size() + number.size() + 4 + name.size());
    line += kCrLf;
    line += number;
    line += QLatin1String(")   ");
    line += name;
    return line;
}

class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

void Form1::appendLog(const QString& piece) {
    Text5.append(piece);
}

void Form1::appendFailure(const QString& prefix, const QString& name) {
    const platform::LastError& error = platform::lastError();
    appendLog(kCrLf + prefix + QStringLiteral("Error # ") + QString::number(error.number) +
              QStringLiteral(" - ") + error.description + QStringLiteral(" - ") + name);
}

void Form1::Command3_Click() {
    // A press that the event pump delivers while this run is going starts no second run; one
    // delivered while a menu choice is still sliding would start with the previous action.
    if (m_runInProgress || (form2Exists() && form2().choiceInProgress()))
        return;
    const auto destinationMissing = [this] {
        return Text2.text().isEmpty() && General::NeedsDestination(General::CurrentAction);
    };

    if (Text1.text().isEmpty())
        Command1_Click();
    else if (destinationMissing())
        Command2_Click();
    if (Text1.text().isEmpty() || destinationMissing()) {
        platform::messageBox().show(QStringLiteral("Проверьте правильность выбора файлов"),
                                    platform::kMbOkExclamation, QStringLiteral("Songshift"));
        return;
    }

    RunningFlag running(m_runInProgress);

    while (height() < 6600) {
        setHeight(height() + 20);
        Text5.setHeight(Text5.height() + 15);
        Frame2.setTop(Frame2.top() + 20);
        setTop(top() - 10);
        platform::doEvents();
    }

    Command3.setVisible(false);
    Command4.setEnabled(false);
    Command5.setVisible(true);
    setMousePointer(11);

    EntryCount = 0;
    General::TotalBytes = 0;
    AbortRequested = 0;

    // Relative entries name files beside the playlist, whatever the program's working folder.
    const QString playlistPath = Text1.text();
    const QString playlistFolder = QFileInfo(playlistPath).absolutePath();
    const bool opened = m_playlist.open(playlistPath);

    Text5.setText(QStringLiteral("Подсчет количества MP3 файлов ... "));
    if (!opened) {
        appendFailure(QString(), General::FileNameOf(playlistPath));
        returnToIdle();
        return;
    }

    QString line;
    while (!m_playlist.atEnd()) {
        if (!m_playlist.readLine(line)) {
            appendFailure(QString(), General::FileNameOf(playlistPath));
            returnToIdle();
            return;
        }
        if (!isComment(line) && EntryCount < std::numeric_limits<qint32>::max())
            ++EntryCount;
    }

    InitGraphs(EntryCount, 1);
    Text1.setVisible(false);
    for (EntryIndex = 1; EntryIndex <= EntryCount; ++EntryIndex) {
        DrawCountTick();
        platform::doEvents();
    }

    InitGraphs(EntryCount, 1);
    Text2.setVisible(false);
    appendLog(QStringLiteral("  ") + QString::number(EntryCount) + QStringLiteral(",  ОК") + kCrLf +
              timeOfDay() + QStringLiteral("  Начало обработки MP3 файлов ...") + kCrLf);

    m_playlist.rewind();
    EntryIndex = 0;
    const QString DestFolder = General::AddBackslash(Text2.text());

    if (General::CurrentAction == ActionMode::Delete) {
        const int answer = platform::messageBox().show(
            QStringLiteral("Данная операция физически удалит указанные файлы с диска !") + kCrLf +
                QStringLiteral("Эта операция необратима! Вы хотите продолжить?"),
            platform::kMbYesNoExclamation, QStringLiteral("Удаление файлов из playlist"));
        if (answer != platform::kIdYes) {
            form2().mnuDelete_Click();
            returnToIdle();
            return;
        }
    }

    QString EntryLine;
    while (!m_playlist.atEnd()) {
        if (!m_playlist.readLine(EntryLine)) {
            // The playlist changed under us; what was read so far stands.
            appendFailure(QString(), General::FileNameOf(playlistPath));
            break;
        }
        if (AbortRequested)
            break;
        if (!isComment(EntryLine)) {
            DrawRemainingTick();
            ++EntryIndex;
            const QString EntryName = General::EntryName(EntryLine);
            const QString destination = DestFolder + EntryName;
            const QString source = General::EntryPath(EntryLine, playlistFolder);
            if (ProcessEntry(source, destination))
                appendLog(doneLine(EntryIndex, EntryName));
            else
                appendFailure(QString::number(EntryIndex) + QStringLiteral(") "), EntryName);
            DrawDoneTick();
        }
        platform::doEvents();
    }

    m_playlist.close();

    switch (General::CurrentAction) {
    case ActionMode::FileSize:
        appendLog(kCrLf + kCrLf + QStringLiteral("Общий размер файлов - ") +
                  QString::number(qint64(std::floor(General::TotalBytes / 1048576.0))) +
                  QStringLiteral(" Мегабайт"));
        break;
    case ActionMode::Copy:
        appendLog(kCrLf + kCrLf + QStringLiteral("Копирование файлов завершено."));
        break;
    case ActionMode::Move:
        appendLog(kCrLf + kCrLf + QStringLiteral("Перемещение файлов завершено."));
        break;
    case ActionMode::Delete:
        appendLog(kCrLf + kCrLf + QStringLiteral("Удаление файлов завершено."));
        break;
    }

    if (AbortRequested)
        appendLog(kCrLf + timeOfDay() + QStringLiteral("  Прервано пользователем ..."));
    else
        appendLog(kCrLf + timeOfDay() + QStringLiteral("  Обработка плейлиста  ") +
                  General::FileNameOf(Text1.text()) + QStringLiteral("  закончена."));

    returnToIdle();
}

void Form1::returnToIdle() {
    Command3.setVisible(true);
    Command4.setEnabled(true);
    Command5.setVisible(false);
    setMousePointer(0);
    Text5.setSelLength(int(Text5.text().size()));
    Text1.setVisible(true);
    Text2.setVisible(true);
    m_playlist.close();
}
