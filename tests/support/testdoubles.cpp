#include "testdoubles.h"

#include "app/application.h"

#include "about/frmabout.h"
#include "app/form1.h"
#include "menu/form2.h"
#include "platform/toolkit/eventpump.h"
#include "run/general.h"

#include <QAction>
#include <QFile>
#include <QMenu>

namespace testing {

int FakeMessageBox::show(const QString& prompt, int style, const QString& title) {
    shown.append({prompt, style, title});
    if (m_answers.empty())
        return (style & 0x0F) == 4 ? platform::kIdYes : platform::MessageBox::kIdOk;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

bool FakeFileDialogs::getOpenFileName(platform::OpenFileName& record) {
    return answer(record, true);
}

bool FakeFileDialogs::getSaveFileName(platform::OpenFileName& record) {
    return answer(record, false);
}

bool FakeFileDialogs::answer(platform::OpenFileName& record, bool open) {
    fileCalls.append({record, open});
    std::optional<QString> path;
    if (!m_fileAnswers.empty()) {
        path = m_fileAnswers.front();
        m_fileAnswers.pop_front();
    }
    if (!path || !platform::storeChosenFile(record, *path))
        return false;
    if (flagsOut)
        record.Flags = *flagsOut;
    return true;
}

std::optional<platform::ItemIdList>
FakeFileDialogs::browseForFolder(const platform::BrowseInfo& info) {
    folderCalls.append(info);
    if (m_folderAnswers.empty())
        return std::nullopt;
    // Swapped out, not copied: GCC 12 takes a copied optional's QString for maybe uninitialized.
    std::optional<platform::ItemIdList> item;
    item.swap(m_folderAnswers.front());
    m_folderAnswers.pop_front();
    return item;
}

void FakePopupMenu::popup(QMenu& menu, QPoint globalPos) {
    Shown entry{menu.objectName(), globalPos, {}, {}, {}};
    for (const QAction* action : menu.actions()) {
        entry.captions << action->text();
        if (!action->isEnabled())
            entry.disabled << action->text();
    }
    QAction* chosen = nullptr;
    if (!m_choices.empty()) {
        entry.chosen = m_choices.front();
        m_choices.pop_front();
        chosen = menu.findChild<QAction*>(entry.chosen);
    }
    shown.append(entry);
    if (chosen)
        chosen->trigger();
}

DesktopDoubles::DesktopDoubles() {
    resetWindows();
}

DesktopDoubles::~DesktopDoubles() {
    platform::setPumpObserver({});
    resetWindows();
}

void resetWindows() {
    app::destroyWindows();
    General::CurrentAction = General::ActionMode::Copy;
    General::TotalBytes = 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testing
