// A child program for the fault tests. Its modes:
//   stall-copy SRC DST, stall-move SRC DST: start the copy or move and, once part of the data
//     has been written, print "transferring" and wait to be killed;
//   end-copy SRC DST, end-move SRC DST: the same, then end the program as its close box does;
//   noproc-copy SRC DST: copy in a mount namespace whose /proc is hidden; prints the outcome;
//   run ACTION PLAYLIST DEST: one run of the main window (warnings answered Yes); prints the
//     log, and its peak resident memory to stderr ("VmHWM: N kB").
#include "app/application.h"
#include "app/form1.h"
#include "faulthooks.h"
#include "platform/system/desktop.h"
#include "platform/system/errors.h"
#include "platform/system/fileservices.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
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

int runOnce(int argc, char* argv[]) {
    QApplication application(argc, argv);
    app::setUpApplication(application);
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
    Form1& form = form1();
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
    return std::fprintf(stderr, "%s\n", peak.constData()) < 0 ? 1 : 0;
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
