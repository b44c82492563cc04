#include "testdoubles.h"

#include "about/frmabout.h"
#include "app/form1.h"
#include "menu/form2.h"
#include "platform/eventpump.h"
#include "run/general.h"

#include <QFile>

namespace testing {

int FakeMessageBox::show(const QString& prompt, int style, const QString& title) {
    shown.append({prompt, style, title});
    if (m_answers.empty())
        return (style & 0x0F) == 4 ? platform::kIdYes : platform::MessageBox::kIdOk;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

DesktopDoubles::DesktopDoubles() {
    resetWindows();
}

DesktopDoubles::~DesktopDoubles() {
    platform::setPumpObserver({});
    resetWindows();
}

void resetWindows() {
    destroyFrmAbout();
    destroyForm1();
    destroyForm2();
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
