#include "platform/system/callthread.h"

#include "platform/system/errors.h"
#include "platform/system/pathsyntax.h"
#include "platform/system/steadyclock.h"
#include "platform/system/waiting.h"

#include <limits>
#include <utility>

namespace platform {

namespace {

// The last file call on the window's thread: its folders, its start.
struct LastDeviceCall {
    QString folder;
    QString otherFolder;
    qint64 started = std::numeric_limits<qint64>::min() / 2;
};
LastDeviceCall g_lastDeviceCall;

// About a frame at 60 Hz, whatever the handler's interval: what the window may lose to one call.
constexpr qint64 kDeviceQuietNanos = 16'000'000;

// Whether the copy, at the pace of its pieces so far, ends within the window's interval from its
// start: then the rest stays on this thread, as the hand-over to the worker and back costs more
// than it saves, and the window waits no longer than between two quick entries.
bool endsInTime(const PieceCopy& copy, const ServedWait& wait) {
    const qint64 spent = wait.elapsedNanos();
    const qint64 copied = copy.copied();
    const qint64 left = copy.expectedSize() - copied;
    if (copied <= 0 || left <= 0)
        return copied > 0;
    const double rest = double(left) * double(spent) / double(copied);
    return double(spent) + rest < double(serveIntervalNanos());
}

} // namespace

bool mayWaitOnDevice(QStringView folder, QStringView otherFolder) {
    if (onWorkerThread())
        return false;
    LastDeviceCall& last = g_lastDeviceCall;
    const qint64 now = nowNanos();
    bool mayWait = now - last.started >= kDeviceQuietNanos;
    last.started = now;
    if (folder != last.folder || otherFolder != last.otherFolder) {
        mayWait = true;
        last.folder = folder.toString();
        last.otherFolder = otherFolder.toString();
    }
    return mayWait;
}

bool onDevice(const QString& path, const QString& otherPath, const std::function<bool()>& call) {
    if (!mayWaitOnDevice(folderOf(path), folderOf(otherPath))) {
        // Not beside work ahead that takes longer than a moment: that may be waiting on the
        // device, and hold this call with it.
        const WindowCall here(false);
        if (here.began())
            return call();
    }
    return servedRaising(call);
}

bool servedRaising(const std::function<bool()>& call) {
    if (!canServeWindow())
        return call();
    // The worker's own record takes what the call raises, and brings it back here.
    bool ok = false;
    LastError raised;
    runServed([&] {
        clearError();
        ok = call();
        raised = std::exchange(lastError(), LastError{});
    });
    if (raised.number != 0)
        raiseError(raised.number, raised.description);
    return ok;
}

bool onWorker(const std::function<bool()>& call) {
    bool ok = false;
    quint32 number = 0;
    runServed([&] {
        ok = call();
        number = threadErrorNumber();
    });
    setThreadErrorNumber(number);
    return ok;
}

bool copyInPieces(PieceCopy& copy, const PiecePolicy& policy) {
    constexpr qint64 kFirstPiece = 16 * 1024;
    // On the worker, or with no window: pieces would only cost.
    if (!canServeWindow())
        return copy.rest();
    const ServedWait wait;
    bool done = false;
    for (;;) {
        const qint64 copied = copy.copied();
        const qint64 limit = copied == 0 ? kFirstPiece
                             : copied < PieceCopy::kWholeBlock
                                 ? PieceCopy::kWholeBlock - copied
                                 : qMin(copied, policy.largestInlinePiece);
        if (!copy.piece(limit, done))
            return false;
        if (done)
            return true;
        // In one call from here: the kernel's copy in pieces cost a large file a third more.
        if (policy.restInPlaceWhenInTime && endsInTime(copy, wait))
            return copy.rest();
        if (wait.pastInlineBudget())
            break;
    }
    return onWorker([&] { return copy.rest(); });
}

} // namespace platform
