#include "platform/system/desktop.h"
#include "platform/system/desktop_system.h"

#include "platform/system/posix/temporaries_posix.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void endProcessNow() {
    // The window may close in the middle of a copy or move: what it made under a name goes first.
    removeMadeNames();
    (void)std::fflush(nullptr); // nothing is left to do about a stream that cannot be flushed
    std::_Exit(0);
}

void endSignalsThroughWindow() {
    static int pipe[2] = {-1, -1};
    static QPointer<QSocketNotifier> watching;
    if (watching || !QCoreApplication::instance())
        return;
    if (pipe[0] < 0 && ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    watching = new QSocketNotifier(pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watching, &QSocketNotifier::activated, [] {
        hideWindows();
        noteWindowsHidden();
        (void)std::fflush(nullptr);
        endBySignal();
    });
    handEndingSignalsTo(pipe[1]);
}

} // namespace platform
