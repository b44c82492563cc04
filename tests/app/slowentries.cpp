// Makes the entries' actions slow, for the real-window test of what the window does meanwhile.
// Linked only into a test build of the program: its stat, lstat and copy_file_range take the place
// of the C library's. A copy and a size query start with a stat of the source, a delete and a
// move with an lstat; such a call on a path inside $SONGSHIFT_SLOW_FOLDER is the start of the next
// slow entry's action N. It writes into $SONGSHIFT_SLOW_SIGNALS the main window as the program
// holds it at that moment, drawn afresh (expected-N.png), and the run's state (state-N.txt,
// written last). Then the action waits for the test's file go-N, and for 300 ms at least:
// - a delete or a move there and then, on the window's thread: one short call, made in place;
// - a copy in its data, as from a slow source: on the window's thread each piece of data takes a
//   few milliseconds, and a piece that the program makes on another thread waits for go-N, so
//   that the window is served meanwhile.
// The program's copies made ahead of their entries do not reach the slow songs.
#include "app/form1.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kLeastMs = 300;
constexpr int kLongestWaitMs = 120000;

bool g_inside = false; // what the hook itself does is not slowed down
int g_actions = 0;
std::atomic<int> g_heldCopy{0}; // the action whose data waits for its go
QElapsedTimer g_heldSince;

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

QString shown(bool visible) {
    return visible ? QStringLiteral("shown") : QStringLiteral("hidden");
}

bool isEmpty(const QImage& image) {
    QImage blank(image.size(), image.format());
    blank.fill(image.pixel(0, 0));
    return image == blank;
}

// The test moves the pointer off the window right after the click that starts a run; under load
// that move may come after the run has reached its slow entry. The picture waits until the window
// has seen the pointer leave, or it would keep the hover of a button the screen no longer shows.
void awaitPointerOutside(QWidget* window) {
    const auto hovered = [window] {
        if (window->testAttribute(Qt::WA_UnderMouse))
            return true;
        const auto children = window->findChildren<QWidget*>();
        return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
            return child->testAttribute(Qt::WA_UnderMouse);
        });
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        if (!window->frameGeometry().contains(QCursor::pos()) && !hovered())
            return;
        QCoreApplication::processEvents();
        ::usleep(2000);
    }
}

void record(int action) {
    Form1& form = form1();
    awaitPointerOutside(form.widget());
    // What the log box holds, laid out in the picture as it will be once shown.
    form.Text5.showPending();
    form.widget()->grab().save(signalPath("expected", action) + QStringLiteral(".png"));
    QString state = QStringLiteral("entry %1 of %2\nText1 %3\nText2 %4\nPicture2 %5\n")
                        .arg(form.EntryIndex)
                        .arg(form.EntryCount)
                        .arg(shown(form.Text1.visible()), shown(form.Text2.visible()),
                             isEmpty(form.Picture2.image()) ? QStringLiteral("empty")
                                                            : QStringLiteral("drawn"));
    state += form.Text5.text();
    state.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString path = signalPath("state", action) + QStringLiteral(".txt");
    QFile file(path + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly) && file.write(state.toUtf8() + '\n') > 0) {
        file.close();
        QFile::rename(path + QStringLiteral(".part"), path);
    }
}

bool mayGoOn(int action, const QElapsedTimer& since) {
    return (QFile::exists(signalPath("go", action)) && since.elapsed() >= kLeastMs) ||
           since.elapsed() >= kLongestWaitMs;
}

// The start of a slow action: recorded; a delete or a move waits here, a copy in its data.
void startAction(const char* path, bool waitHere) {
    if (g_inside || !path || !slowed(path))
        return;
    g_inside = true;
    const int action = ++g_actions;
    record(action);
    QElapsedTimer started;
    started.start();
    if (waitHere) {
        while (!mayGoOn(action, started))
            ::usleep(5000);
    } else {
        g_heldSince = started;
        g_heldCopy = action;
    }
    g_inside = false;
}

bool onWindowThread() {
    return ::syscall(SYS_gettid) == ::getpid();
}

// The program's thread that copies ahead of the entries.
bool onThreadAhead() {
    char name[16] = {};
    return ::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 &&
           std::strcmp(name, "work ahead") == 0;
}

} // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    // The slow songs are copied in the entries' own calls, whose start this test watches: the
    // copy made ahead finds no such song.
    if (onThreadAhead() && slowed(path)) {
        errno = EACCES;
        return -1;
    }
    startAction(path, false);
    return ::fstatat(AT_FDCWD, path, buffer, 0);
}

extern "C" int lstat(const char* __restrict path, struct stat* __restrict buffer) noexcept {
    startAction(path, true);
    return ::fstatat(AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW);
}

extern "C" ssize_t copy_file_range(int inFd, off64_t* inOffset, int outFd, off64_t* outOffset,
                                   size_t length, unsigned int flags) {
    const int held = g_heldCopy;
    if (held != 0) {
        if (onWindowThread()) {
            // A slow source: a small piece at a time, each taking its time.
            ::usleep(3000);
            length = std::min<size_t>(length, 4096);
        } else {
            while (!mayGoOn(held, g_heldSince))
                ::usleep(5000);
            g_heldCopy = 0;
        }
    }
    return ::syscall(SYS_copy_file_range, inFd, inOffset, outFd, outOffset, length, flags);
}
