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
    std::vector<std::unique_ptr<PendingMove>> moves;
    qint64 started = 0;
    qint64 bytes = 0;
    // The outcomes of flushed moves, oldest first, until taken.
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

// The data of the whole batch to the disk, then its names, then each source; a flush that fails
// keeps every source whose copy it concerns.
void flushNow(std::vector<std::unique_ptr<PendingMove>>& moves, std::deque<int>& outcomes) {
    const int folder = moves.front()->folder.fd();
    const int dataError = ::syncfs(folder) == 0 ? 0 : errno;
    std::vector<int> errors(moves.size(), dataError);
    bool named = false;
    for (size_t i = 0; dataError == 0 && i < moves.size(); ++i) {
        errors[i] = moves[i]->nameCopy() ? 0 : errno;
        named = named || errors[i] == 0;
    }
    const int nameError = !named || flushNames(folder) ? 0 : errno;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (errors[i] != 0)
            continue;
        if (nameError != 0) {
            const NamingStep step;
            moves[i]->copy.removeNow();
            errors[i] = nameError;
        } else if (!moves[i]->removeSource()) {
            errors[i] = errno;
        }
    }
    outcomes.insert(outcomes.end(), errors.begin(), errors.end());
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
    if (g_batch.moves.empty())
        g_batch.started = started;
    g_batch.bytes += move->song.st_size;
    g_batch.moves.push_back(std::move(move));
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
    if (!all && qsizetype(batch.moves.size()) < kBatchMoves && batch.bytes < kBatchBytes &&
        moveClock().nanos() - batch.started < kBatchNanos)
        return;
    std::vector<std::unique_ptr<PendingMove>> moves = std::move(batch.moves);
    batch.moves.clear();
    batch.bytes = 0;
    // A flush waits on the disk as long as the disk takes, the removals on the sources' device.
    runServed([&moves] { flushNow(moves, g_batch.outcomes); });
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
