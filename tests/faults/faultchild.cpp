// A child program for the fault tests. Its modes:
//   stall-copy SRC DST, stall-move SRC DST: start the copy or move and, once part of the data
//     has been written, print "transferring" and wait to be killed;
//   end-copy SRC DST, end-move SRC DST: the same, then end the program as its close box does;
//   noproc-copy SRC DST: copy in a mount namespace whose /proc is hidden; prints the outcome;
//   run ACTION PLAYLIST DEST: one run of the main window (warnings answered Yes); prints the
//     log, and its peak resident memory to stderr ("VmHWM: N kB"). SIGUSR1 closes the window,
//     as its close box does, once the window takes its events; "window hidden" is printed when
//     the main window is hidden. With SONGSHIFT_FAULT_AT set, the
//     first time the run reaches that point it prints "reached POINT" and waits there to be
//     ended; with SONGSHIFT_FAULT_END=close it closes the window itself there, with TERM, INT or
//     HUP it sends itself that signal (and goes on where the program holds the signal until a
//     step on names is done). The points: transfer (the second piece of a copy's data), create
//     (an exclusive create of a name), name (a link or rename, after some data), flush (a folder's
//     fsync or a syncfs), remove (an unlink); SONGSHIFT_FAULT_FILE, when set, is the end of the
//     path the point must concern. SONGSHIFT_FAULT_END=power (or "power names") cuts the power
//     there of the trialfs.py --power whose command socket SONGSHIFT_FAULT_POWER names: the file
//     system kills this program and loses all that was not flushed (names kept, for "power names").
//     SONGSHIFT_FAULT_COMMIT names a file whose write and flush then come first (committing the
//     journal of the ext4 it is on).
//     The point "let go" (the second piece of a copy's data on a thread other than the window's)
//     sends the end to the window's thread instead and lets the copy go on once the end has let go
//     of every open file whose path holds SONGSHIFT_FAULT_FILE.
#include "app/application.h"
#include "app/form1.h"
#include "faulthooks.h"
#include "platform/seam.h"
#include "platform/system/desktop.h"
#include "platform/system/errors.h"
#include "platform/system/fileservices.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int usage() {
    (void)std::fprintf(
        stderr,
        "usage: songshift_faultchild stall-copy|stall-move|end-copy|end-move|noproc-copy SRC DST\n"
        "       songshift_faultchild run size|copy|move|delete PLAYLIST DEST\n");
    return 2;
}

void say(const char* line) {
    ::write(STDOUT_FILENO, line, std::strlen(line));
}

// Once part of the data has been written: waits to be killed, or ends the program as the close
// box does.
int stall(bool move, bool end, const QString& source, const QString& target) {
    faults::setTransferLimit(64 * 1024);
    faults::setTransferHook([end](int call) {
        if (call < 2)
            return;
        say("transferring\n");
        if (end)
            platform::program().end();
        for (;;)
            ::pause();
    });
    const bool ok = move ? platform::moveFileNoReplace(source, target)
                         : platform::copyFileNoReplace(source, target);
    std::printf("finished without stalling: %s\n", ok ? "ok" : "failed");
    return 4;
}

int copyWithoutProc(const QString& source, const QString& target) {
    // The tmpfs over /proc reaches no other mount namespace: "/" is made private, or in a chroot,
    // where "/" is no mount point, /proc itself. A chroot without /proc has nothing to hide.
    if (::access("/proc/self/fd", F_OK) == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
             ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ||
            ::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) {
            std::printf("cannot hide /proc\n");
            return 5;
        }
        if (::access("/proc/self/fd", F_OK) == 0) {
            std::printf("/proc still there\n");
            return 5;
        }
    }
    if (platform::copyFileNoReplace(source, target))
        std::printf("ok\n");
    else
        std::printf("error %d\n", platform::lastError().number);
    return 0;
}

int g_closePipe[2] = {-1, -1};

void onCloseSignal(int) {
    const int saved = errno;
    ::write(g_closePipe[1], "c", 1);
    errno = saved;
}

std::atomic<bool> g_reached{false};

// Asks the file system to kill this program and cut its power, and waits for the kill.
[[noreturn]] void cutPower(bool namesKept) {
    const QByteArray commit = qgetenv("SONGSHIFT_FAULT_COMMIT");
    if (!commit.isEmpty()) {
        const int file = ::open(commit.constData(), O_WRONLY | O_CLOEXEC);
        if (file < 0 || ::pwrite(file, "1", 1, 0) != 1 || ::fsync(file) != 0) {
            say("cannot commit the journal\n");
            ::_exit(6);
        }
        ::close(file);
    }
    const QByteArray socketPath = qgetenv("SONGSHIFT_FAULT_POWER");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(),
                qMin(size_t(socketPath.size()), sizeof address.sun_path - 1));
    const QByteArray line =
        QByteArray(namesKept ? "cut names " : "cut ") + QByteArray::number(::getpid()) + '\n';
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, line.constData(), size_t(line.size())) != line.size()) {
        say("cannot cut the power\n");
        ::_exit(6);
    }
    for (;;)
        ::pause();
}

// Says when the window it watches is hidden.
class HideWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            say("window hidden\n");
        return QObject::eventFilter(watched, event);
    }
};

// At the chosen point: says so, then waits to be ended or closes the window as its close box
// does. On another thread than the window's the close waits for the window to take it.
void reach(const QByteArray& point) {
    if (g_reached.exchange(true))
        return;
    const QByteArray line = "reached " + point + "\n";
    say(line.constData());
    const QByteArray end = qgetenv("SONGSHIFT_FAULT_END");
    if (end.startsWith("power"))
        cutPower(end == "power names");
    const int signal = end == "TERM" ? SIGTERM : end == "INT" ? SIGINT : end == "HUP" ? SIGHUP : 0;
    if (signal != 0) {
        ::kill(::getpid(), signal);
        // Within a step on names the end waits for the step, which goes on; elsewhere the end
        // comes here, before anything after this point.
        if (point != "transfer" && point != "flush")
            return;
        for (;;)
            ::pause();
    }
    if (end == "close") {
        if (QThread::currentThread() == qApp->thread()) {
            form1().widget()->close();
        } else {
            QMetaObject::invokeMethod(
                qApp, [] { form1().widget()->close(); }, Qt::QueuedConnection);
            // A batch's source removed on the worker, in a step on names that the end waits for.
            if (point == "remove")
                return;
        }
    }
    for (;;)
        ::pause();
}

pthread_t g_windowThread;

// Whether this process has a file open whose path holds name.
bool holdsFileNamed(const QByteArray& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && QByteArray::fromStdString(target.native()).contains(name))
            return true;
    }
    return false;
}

// The end comes on the window's thread while a worker writes the copy's data, and the worker goes
// on, past the point where the end let its file go.
void endBesideTheData(const QByteArray& file) {
    if (::pthread_equal(::pthread_self(), g_windowThread) || g_reached.exchange(true))
        return;
    say("reached let go\n");
    const QByteArray end = qgetenv("SONGSHIFT_FAULT_END");
    const int signal = end == "TERM" ? SIGTERM : end == "INT" ? SIGINT : end == "HUP" ? SIGHUP : 0;
    if (signal != 0)
        ::pthread_kill(g_windowThread, signal);
    else
        QMetaObject::invokeMethod(
            qApp, [] { form1().widget()->close(); }, Qt::QueuedConnection);
    while (holdsFileNamed(file))
        ::sched_yield();
}

void installFaultPoint() {
    const QByteArray point = qgetenv("SONGSHIFT_FAULT_AT");
    const QByteArray file = qgetenv("SONGSHIFT_FAULT_FILE");
    if (point.isEmpty())
        return;
    if (point == "let go") {
        faults::setTransferLimit(64 * 1024);
        faults::setTransferHook([file](int call) {
            if (call >= 2)
                endBesideTheData(file);
        });
        return;
    }
    if (point == "transfer") {
        faults::setTransferLimit(64 * 1024);
        faults::setTransferHook([point](int call) {
            if (call >= 2)
                reach(point);
        });
        return;
    }
    faults::setCallHook([point, file](const char* call, int fd, const char* path) {
        const QByteArray name(call);
        if (!file.isEmpty() && !QByteArray(path).endsWith(file))
            return;
        if (point == "flush") {
            struct stat st {};
            if ((name == "fsync" && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ||
                name == "syncfs")
                reach(point);
            return;
        }
        // The naming of a copy, after its data: not the rename a move tries first.
        if (point == "name" && faults::transferCalls() == 0)
            return;
        if ((point == "name" && (name == "link" || name == "rename") &&
             !QByteArray(path).contains(".songshift-")) ||
            point == name || (point == "remove" && name == "unlink"))
            reach(point);
    });
}

int runOnce(int argc, char* argv[]) {
    g_windowThread = ::pthread_self();
    QApplication application(argc, argv);
    app::setUpApplication(application);
    if (::pipe2(g_closePipe, O_CLOEXEC) != 0)
        return 5;
    QSocketNotifier closer(g_closePipe[0], QSocketNotifier::Read);
    QObject::connect(&closer, &QSocketNotifier::activated, [] { form1().widget()->close(); });
    struct sigaction onClose {};
    onClose.sa_handler = &onCloseSignal;
    sigemptyset(&onClose.sa_mask);
    ::sigaction(SIGUSR1, &onClose, nullptr);
    using General::ActionMode;
    const QString action = QString::fromLocal8Bit(argv[2]);
    ActionMode mode = ActionMode::Copy;
    if (action == "size")
        mode = ActionMode::FileSize;
    else if (action == "move")
        mode = ActionMode::Move;
    else if (action == "delete")
        mode = ActionMode::Delete;
    else if (action != "copy")
        return usage();
    testing::DesktopDoubles doubles;
    // The window's close ends the program as it really does.
    platform::ScopedSeam<platform::Program> realEnd(platform::Seam<platform::Program>::real());
    Form1& form = form1();
    HideWatch hideWatch;
    form.widget()->installEventFilter(&hideWatch);
    // Shown, as the program's window is.
    form.show();
    installFaultPoint();
    form.Text1.setText(QString::fromLocal8Bit(argv[3]));
    form.Text2.setText(QString::fromLocal8Bit(argv[4]));
    General::CurrentAction = mode;
    form.Command3.setEnabled(true);
    form.Command3_Click();
    // The run's own peak, before the log's copy for the output.
    QByteArray peak;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line;
        }
    }
    const QByteArray log = form.Text5.text().toUtf8();
    const auto size = size_t(log.size());
    if (std::fwrite(log.constData(), 1, size, stdout) != size || std::fflush(stdout) != 0)
        return 1;
    if (std::fprintf(stderr, "%s\n", peak.constData()) < 0)
        return 1;
    // A signal sent at the point, within a step that the run then finished, reaches the window's
    // thread in its event loop, as in the program: the child ends as that end says.
    const QByteArray end = qgetenv("SONGSHIFT_FAULT_END");
    if (g_reached && (end == "TERM" || end == "INT" || end == "HUP"))
        return QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2)
        return usage();
    const QByteArray mode = argv[1];
    if (mode == "run")
        return argc == 5 ? runOnce(argc, argv) : usage();
    if (argc != 4)
        return usage();
    const QString source = QString::fromLocal8Bit(argv[2]);
    const QString target = QString::fromLocal8Bit(argv[3]);
    if (mode == "stall-copy" || mode == "stall-move" || mode == "end-copy" || mode == "end-move")
        return stall(mode.endsWith("-move"), mode.startsWith("end-"), source, target);
    if (mode == "noproc-copy")
        return copyWithoutProc(source, target);
    return usage();
}
