#include "platform/system/posix/copiesahead_posix.h"

#include "platform/system/fileservices_system.h"
#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/destination_posix.h"
#include "platform/system/posix/fileservices_posix.h"
#include "platform/system/posix/movecommit_posix.h"
#include "platform/system/posix/naming_posix.h"
#include "platform/system/waiting.h"

#include <fcntl.h>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex g_preparedMutex; // guards what follows, down to the last ticket
// The copies made or being made ahead, oldest first.
std::vector<std::shared_ptr<PreparedCopy>> g_prepared;
// The copy asked for next, started only once this entry's own call is past its data.
std::shared_ptr<PreparedCopy> g_next;
quint64 g_lastTicket = 0;

std::atomic<bool> g_lastMoveRenamed = false;

void prepare(PreparedCopy& copy) {
    if (copy.dropped.load(std::memory_order_relaxed))
        return;
    if (!procSeen())
        return;
    // Only into the run's own destination, which stays open while the run goes.
    bool held = false;
    const int folder = heldFolderOf(copy.target, held);
    if (folder < 0)
        return;
    struct stat sourceStat {};
    if (::stat(copy.source.constData(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return;
    if (copy.flush) {
        struct stat folderStat {};
        if (::fstat(folder, &folderStat) != 0)
            return;
        // A move within one file system is a rename: nothing to copy.
        if (folderStat.st_dev == sourceStat.st_dev)
            return;
    }
    FileDescriptor in(::open(copy.source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid() || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return;
    const QByteArray name = copy.target.mid(copy.target.lastIndexOf('/') + 1);
    struct stat targetStat {};
    if (sourceStat.st_size >= kCheckFirstFrom &&
        ::fstatat(folder, name.constData(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    bool unsupported = false;
    FileDescriptor out(openNameless(folder, unsupported));
    if (!out.isValid()) {
        // A folder where nameless files cannot be made is not asked again for each entry.
        if (unsupported)
            noteNamelessRefused(copy.folder);
        return;
    }
    // A move's copy flushed by itself, or with its batch.
    const bool flush = copy.flush && flushesAlone(copy.target, sourceStat.st_size);
    if (!fillFile(in.get(), out.get(), sourceStat, flush, &copy.dropped))
        return;
    // Written to while it was copied: the entry's own call copies what is there then.
    struct stat after {};
    if (::fstat(in.get(), &after) != 0 || !isSameVersion(after, sourceStat))
        return;
    copy.out.reset(out.release());
    copy.sourceStat = after;
    copy.flushed = flush;
    copy.ready = true;
}

void startNextLocked() {
    std::shared_ptr<PreparedCopy> next = std::move(g_next);
    if (!next)
        return;
    // Two ahead at most: an entry that was not worked on leaves its copy behind.
    constexpr size_t kMostAhead = 2;
    if (g_prepared.size() >= kMostAhead) {
        g_prepared.front()->dropped.store(true, std::memory_order_relaxed);
        g_prepared.erase(g_prepared.begin());
    }
    g_prepared.push_back(next);
    next->ticket = postAhead([next] { prepare(*next); });
    g_lastTicket = next->ticket;
}

} // namespace

void startNext() {
    const std::lock_guard lock(g_preparedMutex);
    startNextLocked();
}

void waitForAllAhead() {
    quint64 last = 0;
    {
        const std::lock_guard lock(g_preparedMutex);
        last = g_lastTicket;
    }
    waitAhead(last);
}

std::shared_ptr<PreparedCopy> takePrepared(const QByteArray& source, const QByteArray& target,
                                           bool flush) {
    std::shared_ptr<PreparedCopy> taken;
    quint64 ticket = 0;
    {
        const std::lock_guard lock(g_preparedMutex);
        // Asked for, but not started, as the entry before made no copy: made here and now.
        if (g_next && g_next->source == source && g_next->target == target)
            g_next.reset();
        if (g_prepared.empty())
            return {};
        auto it = g_prepared.begin();
        while (it != g_prepared.end() &&
               ((*it)->source != source || (*it)->target != target || (*it)->flush != flush))
            ++it;
        // None for this call: those made are for entries past, and stop at their next piece. This
        // call's own copy touches the device only once they have.
        const auto past = it == g_prepared.end() ? it : it + 1;
        for (auto copy = g_prepared.begin(); copy != past; ++copy) {
            if (copy != it)
                (*copy)->dropped.store(true, std::memory_order_relaxed);
            ticket = (*copy)->ticket;
        }
        if (it != g_prepared.end())
            taken = *it;
        g_prepared.erase(g_prepared.begin(), past);
    }
    waitAhead(ticket);
    return taken;
}

void noteMoveRenamed(bool renamed) {
    g_lastMoveRenamed.store(renamed, std::memory_order_relaxed);
}

namespace systemfiles {

bool copiesAheadHelp(bool forMove) {
    return !forMove || !g_lastMoveRenamed.load(std::memory_order_relaxed);
}

void prepareCopy(const QString& existing, const QString& newPath, bool forMove) {
    if (existing.isEmpty() || newPath.isEmpty() || existing.contains(QChar(u'\0')) ||
        newPath.contains(QChar(u'\0')))
        return;
    auto copy = std::make_shared<PreparedCopy>();
    copy->source = nativeName(existing);
    copy->target = nativeName(newPath);
    copy->folder = nativeFolderOf(newPath);
    copy->flush = forMove;
    const std::lock_guard lock(g_preparedMutex);
    if (namelessRefused(copy->folder))
        return;
    // One asked for before and not started is for the entry about to be worked on, whose own
    // call makes it.
    g_next = std::move(copy);
}

void forgetPreparedCopies() {
    quint64 last = 0;
    {
        const std::lock_guard lock(g_preparedMutex);
        for (const std::shared_ptr<PreparedCopy>& copy : g_prepared)
            copy->dropped.store(true, std::memory_order_relaxed);
        g_prepared.clear();
        g_next.reset();
        g_lastMoveRenamed.store(false, std::memory_order_relaxed);
        forgetRefusals();
        forgetUnclonedDevices();
        last = g_lastTicket;
    }
    // Nothing of a run stays open on its devices once it has ended (a stick can be taken out).
    waitAhead(last);
}

} // namespace systemfiles

} // namespace platform
