// Makes every entry's action slow, for the real-window test of what the screen shows meanwhile.
// Linked only into a test build of the program: its stat and lstat take the place of the C
// library's. A copy and a size query start with a stat of the source, a delete with an lstat;
// such a call on a path inside $SONGSHIFT_SLOW_FOLDER is the start of the next slow entry's
// action N.
// It writes into $SONGSHIFT_SLOW_SIGNALS the main window as the program holds it at that moment,
// drawn afresh (expected-N.png), and the run's state (state-N.txt, written last), then waits for
// the test's file go-N, and for 300 ms at least, before the action goes on.
#include "app/form1.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLeastMs = 300;
constexpr int kLongestWaitMs = 120000;

bool g_inside = false; // what the hook itself does is not slowed down
int g_actions = 0;

// A song whose name begins with "fast" is not slowed down.
bool slowed(const char* path) {
    static const QByteArray folder = qgetenv("SONGSHIFT_SLOW_FOLDER");
    return !folder.isEmpty() &&
           std::strncmp(path, folder.constData(), size_t(folder.size())) == 0 &&
           std::strncmp(path + folder.size(), "fast", 4) != 0;
}

QString signalPath(const char* what, int action) {
    return QString::fromLocal8Bit(qgetenv("SONGSHIFT_SLOW_SIGNALS")) +
           QStringLiteral("/%1-%2").arg(QLatin1String(what)).arg(action);
}

void record(int action) {
    Form1& form = form1();
    // What the log box holds, laid out in the picture as it will be once shown.
    form.Text5.showPending();
    form.widget()->grab().save(signalPath("expected", action) + QStringLiteral(".png"));
    QString state =
        QStringLiteral("entry %1 of %2\nText1 %3\nText2 %4\n")
            .arg(form.EntryIndex)
            .arg(form.EntryCount)
            .arg(form.Text1.visible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
            .arg(form.Text2.visible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    state += form.Text5.text();
    state.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString path = signalPath("state", action) + QStringLiteral(".txt");
    QFile file(path + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly) && file.write(state.toUtf8() + '\n') > 0) {
        file.close();
        QFile::rename(path + QStringLiteral(".part"), path);
    }
}

void slowDown(const char* path) {
    if (g_inside || !path || !slowed(path))
        return;
    g_inside = true;
    QElapsedTimer started;
    started.start();
    const int action = ++g_actions;
    record(action);
    const QString go = signalPath("go", action);
    while ((!QFile::exists(go) || started.elapsed() < kLeastMs) &&
           started.elapsed() < kLongestWaitMs)
        ::usleep(5000);
    g_inside = false;
}

} // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    slowDown(path);
    return ::fstatat(AT_FDCWD, path, buffer, 0);
}

extern "C" int lstat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    slowDown(path);
    return ::fstatat(AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW);
}
