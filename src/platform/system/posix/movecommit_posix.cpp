#include "platform/system/posix/movecommit_posix.h"

#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/naming_posix.h"
#include "platform/system/steadyclock.h"
#include "platform/system/waiting.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

class SteadyMoveClock final : public MoveClock {
public:
    qint64 nanos() override { return nowNanos(); }
};

// Touched by one thread at a time: the window's, or the worker while the window's waits for it.
struct Batch {
    // The moves whose outcome is not known yet, oldest first: those named by the last flush, whose
    // names wait for the next, then those without a name, whose data waits for it.
    std::deque<std::unique_ptr<PendingMove>> moves;
    int unnamed = 0;
    qint64 unnamedBytes = 0;
    qint64 unnamedSince = 0; // the first unnamed move's start
    qint64 namedAt = 0;      // when the last flush named its batch
    // The outcomes of settled moves, oldest first, until taken.
    std::deque<int> outcomes;
};
Batch g_batch;
std::atomic<bool> g_lastMoveDeferred{false};

// The names given in folder, to its disk: on ext4 and XFS the folder's own flush commits their
// journal up to its last change, which holds every name given before; btrfs logs a folder's flush
// apart from the rest, so all of it goes there. Cheaper than a second syncfs, which would also
// wait for the next entry's copy being made ahead.
bool flushNames(int folder) {
    struct statfs fs {};
    if (::fstatfs(folder, &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC)
        return ::syncfs(folder) == 0;
    return ::fsync(folder) == 0;
}

// The sources of the moves named before, whose names the flush that just ended (flushError: how)
// put on the disk; a flush that failed keeps them, and their copies go.
void settleNamed(Batch& batch, int flushError) {
    for (const std::unique_ptr<PendingMove>& move : batch.moves) {
        if (move->outcome >= 0 || move->data.isValid())
            continue;
        if (flushError != 0) {
            const NamingStep step;
            move->copy.removeNow();
            move->outcome = flushError;
        } else {
            move->outcome = move->removeSource() ? 0 : errno;
        }
    }
}

// Names a copy whose data a flush has put on the disk; its name waits for the next flush. One that
// cannot be named has its outcome.
bool nameDurable(PendingMove& move) {
    const bool named = move.nameCopy();
    if (!named) {
        const int err = errno;
        move.outcome = err != 0 ? err : EIO;
    }
    move.data.reset();
    return named;
}

// One flush puts the data of the moves without a name on the disk and, with it, the names given
// by the flush before, whose sources then go; the copies of that data are named, their names
// left for the next flush, or, for all, flushed at once and their sources removed too. A flush
// that fails keeps every source whose copy it concerns.
void flushNow(Batch& batch, bool all) {
    const int folder = batch.moves.front()->folder.fd();
    // What the entries since the last flush have not named yet of its copies: their names go to
    // the disk with this flush.
    for (const std::unique_ptr<PendingMove>& move : batch.moves) {
        if (move->durable && move->data.isValid())
            nameDurable(*move);
    }
    const bool data = batch.unnamed > 0;
    const int flushError = (data ? ::syncfs(folder) == 0 : flushNames(folder)) ? 0 : errno;
    settleNamed(batch, flushError);
    bool named = false;
    for (const std::unique_ptr<PendingMove>& move : batch.moves) {
        if (!move->data.isValid())
            continue;
        if (flushError != 0) {
            move->outcome = flushError;
            move->data.reset();
            continue;
        }
        // On the disk now: the entries to come name these, or the next flush does.
        move->durable = true;
        if (all)
            named = nameDurable(*move) || named;
    }
    batch.unnamed = 0;
    batch.unnamedBytes = 0;
    batch.namedAt = moveClock().nanos();
    if (all && named)
        settleNamed(batch, flushNames(folder) ? 0 : errno);
    while (!batch.moves.empty() && batch.moves.front()->outcome >= 0) {
        batch.outcomes.push_back(batch.moves.front()->outcome);
        batch.moves.pop_front();
    }
}

} // namespace

template <> MoveClock& Seam<MoveClock>::real() {
    static SteadyMoveClock clock;
    return clock;
}

bool flushesAlone(const QByteArray& target, qint64 length) {
    return length >= kFlushedAloneFrom || !flushesInBatches(target);
}

bool PendingMove::flushFolder() {
    if (syncFolder(folder.fd()))
        return true;
    const int err = errno;
    {
        const NamingStep step;
        copy.removeNow();
    }
    errno = err;
    return false;
}

bool PendingMove::removeSource() {
    int err = 0;
    {
        // The check and the removal in one step: an end waits for both.
        const NamingStep step;
        struct stat now {};
        const bool found = ::fstatat(AT_FDCWD, source.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && !isSameVersion(now, song)) {
            err = kSongChanged;
        } else if (found && copy.keep() && ::unlink(source.constData()) == 0) {
            copy.release();
            return true;
        } else {
            err = errno; // the look's, the keeping's or the removal's
        }
        copy.removeNow();
    }
    errno = err;
    return false;
}

bool PendingMove::nameCopy() {
    struct stat now {};
    if (::fstatat(AT_FDCWD, source.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!isSameVersion(now, song)) {
        errno = kSongChanged;
        return false;
    }
    return nameNameless(data.get(), folder, &copy);
}

void deferSourceRemoval(std::unique_ptr<PendingMove> move, qint64 started) {
    if (g_batch.unnamed++ == 0)
        g_batch.unnamedSince = started;
    g_batch.unnamedBytes += move->song.st_size;
    g_batch.moves.push_back(std::move(move));
    // A name or two of the copies the last flush put on the disk, each beside an entry of its own,
    // rather than all of them while the next flush waits.
    int named = 0;
    for (const std::unique_ptr<PendingMove>& waiting : g_batch.moves) {
        if (named == 2)
            break;
        if (waiting->durable && waiting->data.isValid()) {
            nameDurable(*waiting);
            ++named;
        }
    }
    g_lastMoveDeferred.store(true, std::memory_order_relaxed);
}

bool lastMoveDeferred() {
    return g_lastMoveDeferred.load(std::memory_order_relaxed);
}

void noteMoveDeferred(bool deferred) {
    g_lastMoveDeferred.store(deferred, std::memory_order_relaxed);
}

void flushBatch(bool all) {
    Batch& batch = g_batch;
    if (batch.moves.empty())
        return;
    if (!all) {
        const qint64 now = moveClock().nanos();
        const bool full = batch.unnamed >= kBatchMoves || batch.unnamedBytes >= kBatchBytes;
        const bool namesWait = qsizetype(batch.moves.size()) > batch.unnamed;
        const bool late = (batch.unnamed > 0 && now - batch.unnamedSince >= kBatchNanos) ||
                          (namesWait && now - batch.namedAt >= kBatchNanos);
        if (!full && !late)
            return;
    }
    // A flush waits on the disk as long as the disk takes, the removals on the sources' device.
    runServed([all] { flushNow(g_batch, all); });
}

bool takeMoveOutcome(int& error) {
    if (g_batch.outcomes.empty())
        return false;
    error = g_batch.outcomes.front();
    g_batch.outcomes.pop_front();
    return true;
}

void forgetMoveOutcomes() {
    g_batch.outcomes.clear();
}

} // namespace platform
