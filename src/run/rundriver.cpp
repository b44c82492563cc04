#include "run/rundriver.h"

#include "app/form1.h"
#include "menu/form2.h"
#include "menu/panelanimation.h"
#include "platform/system/desktop.h"
#include "platform/system/errors.h"
#include "platform/system/fileservices.h"
#include "platform/toolkit/eventpump.h"
#include "run/entryactions.h"
#include "run/general.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <charconv>
#include <cmath>

using General::ActionMode;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isComment(const QString& line) {
    return line.startsWith(QLatin1Char('#'));
}

// Tells the file services which copy or move comes after the entry being worked on, so that they
// can make its unseen part meanwhile. Only lines already read are looked at.
void prepareNextEntry(const platform::TextFile& playlist, const QString& DestFolder,
                      const QString& playlistFolder) {
    const ActionMode action = General::CurrentAction;
    if ((action != ActionMode::Copy && action != ActionMode::Move) ||
        !platform::copiesAheadHelp(action == ActionMode::Move))
        return;
    // Comment lines between two entries: an extended playlist has one.
    constexpr int kLinesAhead = 3;
    QString line;
    for (int skip = 0; skip < kLinesAhead && playlist.peekLine(skip, line); ++skip) {
        if (isComment(line))
            continue;
        const QString name = General::EntryName(line);
        if (!General::IsFileName(name))
            return;
        if (General::EntryHoldsControlCharacter(line))
            return;
        const QString source = General::EntryPath(line, playlistFolder);
        if (action == ActionMode::Copy)
            platform::prepareCopyNoReplace(source, DestFolder + name);
        else
            platform::prepareMoveNoReplace(source, DestFolder + name);
        return;
    }
}

QString timeOfDay() {
    return platform::clock().timeOfDay();
}

// One line per entry of a long run, written into a buffer that stays: the log copies it.
const QString& doneLine(qint32 index, const QString& name) {
    static QString line;
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    line.resize(0);
    line += kCrLf;
    line += QLatin1StringView(digits, end);
    line += QLatin1String(")   ");
    line += name;
    return line;
}

QString failureLine(const QString& prefix, const QString& name) {
    const platform::LastError& error = platform::lastError();
    return kCrLf + prefix + QStringLiteral("Error # ") + QString::number(error.number) +
           QStringLiteral(" - ") + error.description + QStringLiteral(" - ") + name;
}

QString entryFailureLine(qint32 index, const QString& name) {
    return failureLine(QString::number(index) + QStringLiteral(") "), name);
}

} // namespace

void RunDriver::appendLog(const QString& piece) {
    m_form.Text5.append(piece);
}

void RunDriver::appendFailure(const QString& prefix, const QString& name) {
    appendLog(failureLine(prefix, name));
}

void RunDriver::logEntry(qint32 index, const QString& name, bool done) {
    const bool pending = done && EntryActions::EntryPending();
    if (m_held.empty() && !pending) {
        appendLog(done ? doneLine(index, name) : entryFailureLine(index, name));
        return;
    }
    QString text;
    if (!pending)
        text = done ? doneLine(index, name) : entryFailureLine(index, name);
    m_held.push_back({index, name, text});
}

void RunDriver::writeSettled(bool all) {
    if (m_held.empty())
        return;
    EntryActions::SettlePending(all);
    bool done = false;
    for (HeldLine& line : m_held) {
        if (!line.text.isEmpty())
            continue;
        if (!EntryActions::TakeSettled(done))
            break;
        line.text =
            done ? doneLine(line.index, line.name) : entryFailureLine(line.index, line.name);
    }
    while (!m_held.empty() && !m_held.front().text.isEmpty()) {
        appendLog(m_held.front().text);
        m_held.pop_front();
    }
}

void RunDriver::run() {
    Form1& form = m_form;
    // A press that the event pump delivers while this run is going starts no second run; one
    // delivered while a menu choice is still sliding would start with the previous action.
    if (m_inProgress || (form2Exists() && form2().choiceInProgress()))
        return;
    const auto destinationMissing = [&form] {
        return form.Text2.text().isEmpty() && General::NeedsDestination(General::CurrentAction);
    };

    if (form.Text1.text().isEmpty())
        form.Command1_Click();
    else if (destinationMissing())
        form.Command2_Click();
    if (form.Text1.text().isEmpty() || destinationMissing()) {
        platform::messageBox().show(QStringLiteral("Проверьте правильность выбора файлов"),
                                    platform::kMbOkExclamation, QStringLiteral("Songshift"));
        return;
    }

    const QScopedValueRollback running(m_inProgress, true);
    m_held.clear();

    PanelAnimation::stepWhile(form, PanelAnimation::kGrowthStep,
                              [&form] { return form.height() < 6600; });

    // The keyboard's focus stays in the place the run button leaves to the abort button, in one
    // move: the abort button takes it before the run button goes, so that it never passes
    // through the buttons beside them (a screen reader would speak each).
    const bool runButtonHadFocus = form.Command3.hasFocus();
    form.Command5.setVisible(true);
    if (runButtonHadFocus)
        form.Command5.setFocus();
    form.Command3.setVisible(false);
    form.Command4.setEnabled(false);
    form.setMousePointer(platform::kPointerHourglass);

    form.EntryCount = 0;
    General::TotalBytes = 0;
    form.AbortRequested = 0;

    // Relative entries name files beside the playlist, whatever the program's working folder.
    const QString playlistPath = form.Text1.text();
    const QString playlistFolder = QFileInfo(playlistPath).absolutePath();
    const bool opened = m_playlist.open(playlistPath);

    form.Text5.setText(QStringLiteral("Подсчет количества MP3 файлов ... "));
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
        if (!isComment(line) && form.EntryCount < std::numeric_limits<qint32>::max())
            ++form.EntryCount;
    }

    form.InitGraphs(form.EntryCount, 1);
    form.Text1.setVisible(false);
    for (form.EntryIndex = 1; form.EntryIndex <= form.EntryCount; ++form.EntryIndex) {
        form.DrawCountTick();
        platform::doEvents();
    }
    platform::showNow(); // the count's last picture before the header

    form.InitGraphs(form.EntryCount, 1);
    form.Text2.setVisible(false);
    appendLog(QStringLiteral("  ") + QString::number(form.EntryCount) + QStringLiteral(",  ОК") +
              kCrLf + timeOfDay() + QStringLiteral("  Начало обработки MP3 файлов ...") + kCrLf);

    m_playlist.rewind();
    form.EntryIndex = 0;
    const QString DestFolder = General::AddBackslash(form.Text2.text());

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

    // Whatever the first entry's action takes, the screen shows the run as it is by then.
    platform::showNow();
    // Every entry goes into the folder that was chosen, as it was when the run started.
    const bool holdsDestination = General::NeedsDestination(General::CurrentAction);
    if (holdsDestination)
        platform::holdDestination(DestFolder);
    QString EntryLine;
    while (!m_playlist.atEnd()) {
        if (!m_playlist.readLine(EntryLine)) {
            // The playlist changed under the run or could not be read on; what was done stands.
            writeSettled(true);
            appendFailure(QString(), General::FileNameOf(playlistPath));
            break;
        }
        if (form.AbortRequested)
            break;
        if (!isComment(EntryLine)) {
            form.DrawRemainingTick();
            ++form.EntryIndex;
            if (m_playlist.lineCut()) {
                EntryActions::RefuseEntry();
                logEntry(form.EntryIndex, General::CutEntryName(m_playlist.cutLineEnd()), false);
            } else {
                const QString EntryName = General::EntryName(EntryLine);
                const QString destination = DestFolder + EntryName;
                const QString source = General::EntryPath(EntryLine, playlistFolder);
                bool done = false;
                if (General::EntryHoldsControlCharacter(EntryLine)) {
                    EntryActions::RefuseEntry();
                } else {
                    prepareNextEntry(m_playlist, DestFolder, playlistFolder);
                    done = form.ProcessEntry(source, destination);
                }
                logEntry(form.EntryIndex, EntryName, done);
            }
            writeSettled(false);
            form.DrawDoneTick();
        }
        platform::doEvents();
    }

    // An abort, the playlist's end or its failure: the sources still waiting go now.
    writeSettled(true);
    m_playlist.close();
    platform::forgetPreparedCopies();
    if (holdsDestination)
        platform::releaseDestination();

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

    if (form.AbortRequested)
        appendLog(kCrLf + timeOfDay() + QStringLiteral("  Прервано пользователем ..."));
    else
        appendLog(kCrLf + timeOfDay() + QStringLiteral("  Обработка плейлиста  ") +
                  General::FileNameOf(form.Text1.text()) + QStringLiteral("  закончена."));

    returnToIdle();
}

void RunDriver::returnToIdle() {
    Form1& form = m_form;
    const bool abortButtonHadFocus = form.Command5.hasFocus();
    form.Command3.setVisible(true);
    form.Command4.setEnabled(true);
    if (abortButtonHadFocus)
        form.Command3.setFocus();
    form.Command5.setVisible(false);
    form.setMousePointer(platform::kPointerDefault);
    form.Text5.setSelLength(form.Text5.length());
    form.Text1.setVisible(true);
    form.Text2.setVisible(true);
    m_playlist.close();
}
