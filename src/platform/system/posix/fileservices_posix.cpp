#include "platform/system/posix/fileservices_posix.h"
#include "platform/system/fileservices.h"
#include "platform/system/fileservices_system.h"

#include "platform/system/posix/errors_posix.h"
#include "platform/system/posix/temporaries_posix.h"
#include "platform/system/waiting.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

#ifndef RENAME_NOREPLACE
constexpr unsigned RENAME_NOREPLACE = 1;
#endif

// Closes on every way out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool failWithErrno(const QString& path) {
    raiseErrnoError(errno, path);
    return false;
}

bool fail(int err, const QString& path) {
    raiseErrnoError(err, path);
    return false;
}

QByteArray folderOf(const QByteArray& native) {
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return native.left(slash);
}

int renameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    // Called through syscall so that an old C library is no obstacle.
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool isUnsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// Returns false with errno set.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Moves a file's data in pieces, each going on where the previous one stopped: the kernel's
// copy, else sendfile, else read and write. Both descriptors' file offsets advance.
class DataCopy {
public:
    DataCopy(int from, int to, qint64 expectedSize)
        : m_from(from), m_to(to), m_expectedSize(expectedSize) {}

    // Moves up to about `limit` bytes. Returns false with errno set; done once all is there.
    bool piece(size_t limit, bool& done) {
        done = false;
        switch (m_way) {
        case Way::CopyRange: {
            const ssize_t n = ::copy_file_range(m_from, nullptr, m_to, nullptr, limit, 0);
            if (n > 0) {
                m_copied += n;
                return true;
            }
            if (n == 0) {
                // Some pseudo file systems answer 0 at once; read what they really hold.
                if (m_copied < m_expectedSize)
                    m_way = Way::SendFile;
                else
                    done = true;
                return true;
            }
            if (errno == EINTR)
                return true;
            if (errno == EXDEV || isUnsupported(errno)) {
                m_way = Way::SendFile;
                return true;
            }
            return false;
        }
        case Way::SendFile: {
            const ssize_t n = ::sendfile(m_to, m_from, nullptr, limit);
            if (n >= 0) {
                m_copied += n;
                done = n == 0;
                return true;
            }
            if (errno == EINTR)
                return true;
            if (isUnsupported(errno)) {
                m_way = Way::ReadWrite;
                return true;
            }
            return false;
        }
        case Way::ReadWrite:
            return readAndWrite(limit, done);
        }
        return false;
    }

    qint64 copied() const { return m_copied; }
    qint64 expectedSize() const { return m_expectedSize; }

    // Everything that is left, in the largest pieces; in pieces that stop soon after *stop is
    // set, when given.
    bool rest(const std::atomic<bool>* stop = nullptr) {
        const size_t step = stop ? size_t(1) << 20 : size_t(1) << 30;
        bool done = false;
        if (m_copied < kWholeBlock && !piece(size_t(kWholeBlock - m_copied), done))
            return false;
        while (!done) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                errno = ECANCELED;
                return false;
            }
            if (!piece(step, done))
                return false;
        }
        return true;
    }

    // The kernel's copy moves data 64 KiB at a time; once the first 64 KiB are there, every piece
    // starts on a multiple of that, so that the page cache is filled in whole blocks. The rest of a
    // large file started 16 KiB off cost ext4 a third more system time.
    static constexpr qint64 kWholeBlock = 64 * 1024;

private:
    enum class Way { CopyRange, SendFile, ReadWrite };

    bool readAndWrite(size_t limit, bool& done) {
        constexpr size_t kBufferSize = 1024 * 1024;
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(kBufferSize);
        const ssize_t got = ::read(m_from, m_buffer.get(), qMin(limit, kBufferSize));
        if (got < 0)
            return errno == EINTR;
        done = got == 0;
        m_copied += got;
        return writeAll(m_to, m_buffer.get(), got);
    }

    int m_from;
    int m_to;
    qint64 m_expectedSize;
    qint64 m_copied = 0;
    Way m_way = Way::CopyRange;
    std::unique_ptr<char[]> m_buffer;
};

// Whether the copy, at the pace of its pieces so far, ends within the window's interval from its
// start: then the rest stays on this thread, as the hand-over to the worker and back costs more
// than it saves, and the window waits no longer than between two quick entries.
bool endsInTime(const DataCopy& copy, const ServedWait& wait) {
    const qint64 spent = wait.elapsedNanos();
    const qint64 copied = copy.copied();
    const qint64 left = copy.expectedSize() - copied;
    if (copied <= 0 || left <= 0)
        return copied > 0;
    const double rest = double(left) * double(spent) / double(copied);
    return double(spent) + rest < double(serveIntervalNanos());
}

// The first pieces on this thread, growing, for as long as the window can wait; a small file is
// one piece, as it always was, and the first piece is small enough that a slow disk (1 MB/s) holds
// the window for about a frame. The second piece fills the first 64 KiB, each after it is as large
// as all before it (see DataCopy::kWholeBlock). What a slow disk or a large file leaves after that
// is copied by the worker while the window is served. Returns false with errno set.
bool copyData(int from, int to, qint64 expectedSize, const std::atomic<bool>* stop) {
    constexpr qint64 kFirstPiece = 16 * 1024;
    constexpr qint64 kLargestInlinePiece = 8 * 1024 * 1024;
    DataCopy copy(from, to, expectedSize);
    // On the worker, or with no window: pieces would only cost.
    if (!canServeWindow())
        return copy.rest(stop);
    const ServedWait wait;
    bool done = false;
    for (;;) {
        const qint64 copied = copy.copied();
        const qint64 limit = copied == 0                      ? kFirstPiece
                             : copied < DataCopy::kWholeBlock ? DataCopy::kWholeBlock - copied
                                                              : qMin(copied, kLargestInlinePiece);
        if (!copy.piece(size_t(limit), done))
            return false;
        if (done)
            return true;
        // In one call from here: the kernel's copy in pieces cost a large file a third more.
        if (endsInTime(copy, wait))
            return copy.rest();
        if (wait.pastInlineBudget())
            break;
    }
    bool ok = false;
    int err = 0;
    runServed([&] {
        ok = copy.rest();
        err = errno;
    });
    errno = err;
    return ok;
}

// A flush waits on the disk as long as the disk takes; the window is served meanwhile. A file
// system in memory has no disk to wait on and is flushed in place, without the hand-over.
bool syncServed(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC))
        return ::fsync(fd) == 0;
    int result = 0;
    int err = 0;
    runServed([&] {
        result = ::fsync(fd);
        err = errno;
    });
    errno = err;
    return result == 0;
}

// Times and mode are kept where the file system can store them (not on FAT),
// so their failures do not count.
void copyAttributes(int fd, const struct stat& source) {
    ::fchmod(fd, source.st_mode & 0777);
    const std::array<timespec, 2> times = {source.st_atim, source.st_mtim};
    ::futimens(fd, times.data());
}

void syncFolder(const QByteArray& folder) {
    FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid())
        syncServed(fd.get());
}

// ext4 reserves a file's blocks page by page as the data comes in; reserving the whole length
// at once took a quarter less system time for a large copy, and more for a small file than it
// saved. Other file systems clone, lack the call, or were not measured to gain.
bool reservesRoomAhead(int target, off_t length) {
    constexpr off_t kReserveFrom = 256 * 1024;
    struct statfs fs {};
    return length >= kReserveFrom && ::fstatfs(target, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

// Claims the room for length bytes beyond the file's end without changing its length. Returns
// false with errno set only when the room is not there; any other refusal leaves the file as it
// was, and the copy goes on without.
bool reserveRoom(int target, off_t length) {
    if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    const int err = errno;
    if (err == ENOSPC || err == EDQUOT)
        return false;
    // A refusal part of the way may have claimed some of it.
    ::ftruncate(target, 0);
    return true;
}

// Fills a new, still nameless or hidden file from source; gives up soon after *stop is set.
bool fillFile(int source, int target, const struct stat& sourceStat, bool flush,
              const std::atomic<bool>* stop = nullptr) {
    const bool reserve = reservesRoomAhead(target, sourceStat.st_size);
    if (reserve && !reserveRoom(target, sourceStat.st_size))
        return false;
    if (!copyData(source, target, sourceStat.st_size, stop))
        return false;
    if (reserve) {
        // A source that shrank meanwhile leaves reserved blocks past the end; give them back.
        const off_t end = ::lseek(target, 0, SEEK_CUR);
        if (end < 0 || (end < sourceStat.st_size && ::ftruncate(target, end) != 0))
            return false;
    }
    copyAttributes(target, sourceStat);
    if (flush && !syncServed(target))
        return false;
    return true;
}

// Gives the temporary file tmp the name final without replacing anything.
// Returns false with errno set; tmp is gone either way.
bool publishTemporary(const QByteArray& tmp, const QByteArray& final) {
    if (renameNoReplace(tmp.constData(), final.constData()) == 0)
        return true;
    int err = errno;
    if (isUnsupported(err)) {
        if (::link(tmp.constData(), final.constData()) == 0) {
            ::unlink(tmp.constData());
            return true;
        }
        err = errno;
        if (err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS) {
            // No hard links (FAT over FUSE): claim the name with a placeholder
            // of our own, which the plain rename then replaces.
            FileDescriptor placeholder(
                ::open(final.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (placeholder.isValid()) {
                placeholder.reset();
                if (::rename(tmp.constData(), final.constData()) == 0)
                    return true;
                err = errno;
                ::unlink(final.constData());
            } else {
                err = errno;
            }
        }
    }
    ::unlink(tmp.constData());
    errno = err;
    return false;
}

// O_TMPFILE files get their name through /proc/self/fd; without /proc
// (a chroot or container that lacks it) they could never be named.
bool procFdUsable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Once seen, /proc is not asked for again on every file: a /proc that goes away later shows in
// linkat, which then takes the other way.
std::atomic<bool> g_procSeen = false;

// True when nameless files can be named here; /proc is asked only until it has been seen.
bool procSeen() {
    if (g_procSeen.load(std::memory_order_relaxed))
        return true;
    if (!procFdUsable())
        return false;
    g_procSeen.store(true, std::memory_order_relaxed);
    return true;
}

// A file without a name in folder, open for writing; -1 with errno set, and unsupported set when
// the folder's file system cannot make one at all.
int openNameless(const QByteArray& folder, bool& unsupported) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unsupported = fd < 0 && (errno == EISDIR || isUnsupported(errno));
    return fd;
}

// Once the kernel refused to name a file by its descriptor alone, the path under /proc is taken
// at once.
std::atomic<bool> g_descriptorLinksRefused{false};

// Gives the nameless file fd the name target, never over a name that is there. Returns false
// with errno set.
bool nameNameless(int fd, const QByteArray& target) {
    // Since Linux 6.10 the descriptor alone can name the file for anyone; before, that took a
    // privilege, and only the path of the descriptor under /proc would do.
    if (!g_descriptorLinksRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return false;
    }
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) ==
        0) {
        g_descriptorLinksRefused.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Copies into a file without a name and names it target. Returns false with
// errno set; notTried is set when this file system or system cannot do it at
// all, so nothing has happened yet and the caller may take another way.
bool copyThroughNameless(int in, const QByteArray& folder, const QByteArray& target,
                         const struct stat& sourceStat, bool flush, bool& notTried) {
    notTried = !procSeen();
    if (notTried)
        return false;
    FileDescriptor out(openNameless(folder, notTried));
    if (!out.isValid())
        return false;
    if (!fillFile(in, out.get(), sourceStat, flush))
        return false;
    if (nameNameless(out.get(), target))
        return true;
    const int err = errno;
    // /proc went away while the data was copied: start again the other way.
    if (err == ENOENT && !procFdUsable() && ::lseek(in, 0, SEEK_SET) == 0) {
        g_procSeen.store(false, std::memory_order_relaxed);
        notTried = true;
        return false;
    }
    errno = err;
    return false;
}

// Copies into a hidden temporary beside target and renames it. The temporary
// never carries the destination's name, and a leftover one (after a kill) is
// recognisable as ours. Returns false with errno set.
bool copyThroughTemporary(int in, const QByteArray& folder, const QByteArray& target,
                          const struct stat& sourceStat, bool flush) {
    QByteArray tmp = folder + "/.songshift-XXXXXX.tmp";
    FileDescriptor out(::mkostemps(tmp.data(), 4, O_CLOEXEC));
    if (!out.isValid())
        return false;
    PendingFile pending(tmp, out.get());
    if (!fillFile(in, out.get(), sourceStat, flush)) {
        const int err = errno;
        out.reset();
        pending.descriptorClosed();
        ::unlink(tmp.constData());
        errno = err;
        return false;
    }
    out.reset();
    pending.descriptorClosed();
    const bool published = publishTemporary(tmp, target);
    pending.release();
    if (!published)
        return false;
    // A rename over the placeholder (FAT over FUSE) stamps the present time on the file.
    const std::array<timespec, 2> times = {sourceStat.st_atim, sourceStat.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times.data(), AT_SYMLINK_NOFOLLOW);
    return true;
}

// Spares copying a large file only to find the name taken; the final step checks again, which
// for a small file is all it takes.
constexpr off_t kCheckFirstFrom = 1 << 20;

bool isSameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A copy made ahead, while the entry before it is worked on: the data in a file without a name in
// the destination folder, which nobody sees until the entry's own call names it. That call takes
// it only if the source is still the very file that was copied; anything else (a failure, a
// changed source, another call) makes the copy again in the usual way, so that every error comes
// from the entry's own call, in its order.
struct PreparedCopy {
    QByteArray source;
    QByteArray target;
    bool flush = false; // for a move: the data on disk before the source goes
    quint64 ticket = 0;
    std::atomic<bool> dropped = false;
    // Set by the work ahead, read once waitAhead() has returned.
    bool ready = false;
    FileDescriptor out;
    struct stat sourceStat {};
};

std::mutex g_preparedMutex; // guards what follows, down to the last ticket
// The copies made or being made ahead, oldest first.
std::vector<std::shared_ptr<PreparedCopy>> g_prepared;
// The copy asked for next, started only once this entry's own call is past its data.
std::shared_ptr<PreparedCopy> g_next;
// A folder where nameless files cannot be made is not asked again for each entry.
QByteArray g_folderWithoutNameless;
quint64 g_lastTicket = 0;

// A move that was a rename copies nothing: the moves after it, most likely between the same
// folders, are not made ahead.
std::atomic<bool> g_lastMoveRenamed = false;

void prepare(PreparedCopy& copy) {
    if (copy.dropped.load(std::memory_order_relaxed))
        return;
    if (!procSeen())
        return;
    struct stat sourceStat {};
    if (::stat(copy.source.constData(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return;
    const QByteArray folder = folderOf(copy.target);
    if (copy.flush) {
        struct stat folderStat {};
        if (::stat(folder.constData(), &folderStat) != 0)
            return;
        // A move within one file system is a rename: nothing to copy.
        if (folderStat.st_dev == sourceStat.st_dev)
            return;
    }
    FileDescriptor in(::open(copy.source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid() || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return;
    struct stat targetStat {};
    if (sourceStat.st_size >= kCheckFirstFrom && ::lstat(copy.target.constData(), &targetStat) == 0)
        return;
    bool unsupported = false;
    FileDescriptor out(openNameless(folder, unsupported));
    if (!out.isValid()) {
        if (unsupported) {
            const std::lock_guard lock(g_preparedMutex);
            g_folderWithoutNameless = folder;
        }
        return;
    }
    if (!fillFile(in.get(), out.get(), sourceStat, copy.flush, &copy.dropped))
        return;
    // Written to while it was copied: the entry's own call copies what is there then.
    struct stat after {};
    if (::fstat(in.get(), &after) != 0 || !isSameVersion(after, sourceStat))
        return;
    copy.out.reset(out.release());
    copy.sourceStat = after;
    copy.ready = true;
}

// Starts the copy asked for next. One copy at a time touches the data, so that two files are
// never read from or written to one slow device at once: the entry's own call starts it once it
// no longer copies itself.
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

void startNext() {
    const std::lock_guard lock(g_preparedMutex);
    startNextLocked();
}

class StartNextOnExit {
public:
    StartNextOnExit() = default;
    ~StartNextOnExit() { startNext(); }
    StartNextOnExit(const StartNextOnExit&) = delete;
    StartNextOnExit& operator=(const StartNextOnExit&) = delete;
};

void waitForAllAhead() {
    quint64 last = 0;
    {
        const std::lock_guard lock(g_preparedMutex);
        last = g_lastTicket;
    }
    waitAhead(last);
}

// The prepared copy of source to target, waited for, if one was made; the ones before it are
// dropped, as their entries are past.
std::shared_ptr<PreparedCopy> takePrepared(const QByteArray& source, const QByteArray& target,
                                           bool flush) {
    std::shared_ptr<PreparedCopy> taken;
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
        if (it == g_prepared.end())
            return {};
        taken = *it;
        for (auto past = g_prepared.begin(); past != it; ++past)
            (*past)->dropped.store(true, std::memory_order_relaxed);
        g_prepared.erase(g_prepared.begin(), it + 1);
    }
    waitAhead(taken->ticket);
    return taken;
}

bool copyNoReplace(const QString& existing, const QString& newPath, bool flush) {
    QByteArray source;
    QByteArray target;
    if (!toNativePath(existing, source) || !toNativePath(newPath, target))
        return false;
    // Devices and FIFOs are never opened; fstat checks again what open() got.
    struct stat sourceStat {};
    if (::stat(source.constData(), &sourceStat) != 0)
        return failWithErrno(existing);
    if (!S_ISREG(sourceStat.st_mode))
        return fail(EISDIR, existing);
    const QByteArray folder = folderOf(target);
    if (const std::shared_ptr<PreparedCopy> prepared = takePrepared(source, target, flush)) {
        // Taken only when made from the file that is there now, as it is now.
        if (prepared->ready && isSameVersion(sourceStat, prepared->sourceStat)) {
            startNext();
            if (nameNameless(prepared->out.get(), target)) {
                if (flush)
                    syncFolder(folder);
                return true;
            }
            if (errno == EEXIST)
                return failWithErrno(newPath);
            waitForAllAhead();
        }
    }

    const StartNextOnExit startNextAfter;
    FileDescriptor in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid())
        return failWithErrno(existing);
    if (::fstat(in.get(), &sourceStat) != 0)
        return failWithErrno(existing);
    if (!S_ISREG(sourceStat.st_mode))
        return fail(EISDIR, existing);

    struct stat targetStat {};
    if (sourceStat.st_size >= kCheckFirstFrom && ::lstat(target.constData(), &targetStat) == 0)
        return fail(EEXIST, newPath);

    bool notTried = false;
    if (!copyThroughNameless(in.get(), folder, target, sourceStat, flush, notTried)) {
        if (!notTried)
            return failWithErrno(newPath);
        if (!copyThroughTemporary(in.get(), folder, target, sourceStat, flush))
            return failWithErrno(newPath);
    }
    if (flush)
        syncFolder(folder);
    return true;
}

// unlink looks only at the folder, so a file that the user may not write would go unasked. A
// file without any write bit is kept from root too, as the read-only mark keeps it elsewhere.
bool isReadOnlyForUs(const QByteArray& native, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // Our own file that its owner may write, the usual case: the system would say yes (an access
    // list keeps the owner's entry in those bits), so no call is made for it.
    static const uid_t us = ::geteuid();
    if (st.st_uid == us && (st.st_mode & S_IWUSR))
        return false;
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Returns false with errno set.
bool moveByPlaceholder(const QByteArray& source, const QByteArray& target) {
    FileDescriptor placeholder(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!placeholder.isValid())
        return false;
    placeholder.reset();
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    const int err = errno;
    ::unlink(target.constData());
    errno = err;
    return false;
}

// A link moved to another file system is made again there with the same target text, never
// over a name that is there, and goes at the source only once it stands at the destination.
bool moveLinkAcross(const QString& existing, const QString& newPath, const QByteArray& source,
                    const QByteArray& target) {
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(source.constData(), text.data(), size_t(text.size()));
        if (length < 0)
            return failWithErrno(existing);
        if (length < text.size()) {
            text.truncate(length);
            break;
        }
        text.resize(text.size() * 2);
    }
    if (::symlink(text.constData(), target.constData()) != 0)
        return failWithErrno(newPath);
    syncFolder(folderOf(target));
    if (::unlink(source.constData()) != 0) {
        const int err = errno;
        ::unlink(target.constData());
        return fail(err, existing);
    }
    return true;
}

} // namespace

QChar pathSeparator() {
    return u'/';
}

bool isPathSeparator(QChar c) {
    return c == u'/';
}

qsizetype lastPathSeparator(QStringView path) {
    return path.lastIndexOf(u'/');
}

bool isStorableName(const QString&) {
    // Cut at the last "/", a name holds none; U+0000 no path gets past isUsablePath.
    return true;
}

QString localPathOfFileUrl(QStringView host, const QString& path) {
    return host.isEmpty() ? path : QString();
}

bool isAbsolutePath(const QString& path) {
    // Asked for every entry: the first character tells, without making a file info.
    return path.startsWith(u'/');
}

QByteArray nativeName(const QString& path) {
    // The bytes of Qt's own file calls (QFile::encodeName), which a run asks for twice an entry:
    // a path all in ASCII is its characters, made here without the system's converter.
    const qsizetype size = path.size();
    QByteArray native(size, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const char16_t*>(path.constData());
    char* out = native.data();
    char16_t seen = 0;
    for (qsizetype i = 0; i < size; ++i) {
        seen |= in[i];
        out[i] = char(in[i]);
    }
    return seen < 0x80 ? native : QFile::encodeName(path);
}

bool toNativePath(const QString& path, QByteArray& native) {
    if (!isUsablePath(path))
        return false;
    native = nativeName(path);
    return true;
}

namespace systemfiles {

bool fileLength(const QString& path, qint64& length) {
    QByteArray native;
    if (!toNativePath(path, native))
        return false;
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return failWithErrno(path);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR, path);
    length = st.st_size;
    return true;
}

bool deleteFile(const QString& path) {
    QByteArray native;
    if (!toNativePath(path, native))
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return failWithErrno(path);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR, path);
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is refused too, so that no folder seems deletable.
        struct stat target {};
        if (::stat(native.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            return fail(EISDIR, path);
    } else if (isReadOnlyForUs(native, st)) {
        // A folder that forbids the removal says so first, as unlink would.
        if (::faccessat(AT_FDCWD, folderOf(native).constData(), W_OK | X_OK, AT_EACCESS) != 0 &&
            errno == EACCES)
            return fail(EACCES, path);
        raiseError(kErrPathFileAccess);
        return false;
    }
    if (::unlink(native.constData()) != 0)
        return failWithErrno(path);
    return true;
}

bool copyFile(const QString& existing, const QString& newPath) {
    return copyNoReplace(existing, newPath, false);
}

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
    copy->flush = forMove;
    const std::lock_guard lock(g_preparedMutex);
    if (!g_folderWithoutNameless.isEmpty() && folderOf(copy->target) == g_folderWithoutNameless)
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
        g_folderWithoutNameless.clear();
        g_lastMoveRenamed.store(false, std::memory_order_relaxed);
        last = g_lastTicket;
    }
    // Nothing of a run stays open on its devices once it has ended (a stick can be taken out).
    waitAhead(last);
}

bool moveFile(const QString& existing, const QString& newPath) {
    QByteArray source;
    QByteArray target;
    if (!toNativePath(existing, source) || !toNativePath(newPath, target))
        return false;
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return failWithErrno(existing);
    const bool isLink = S_ISLNK(st.st_mode);
    // A link to a folder is refused as the folder itself would be.
    if (S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && ::stat(source.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
        return fail(EISDIR, existing);

    if (renameNoReplace(source.constData(), target.constData()) == 0) {
        g_lastMoveRenamed.store(true, std::memory_order_relaxed);
        return true;
    }
    int err = errno;
    if (isUnsupported(err)) {
        // No RENAME_NOREPLACE here (FAT, FUSE).
        if (moveByPlaceholder(source, target)) {
            g_lastMoveRenamed.store(true, std::memory_order_relaxed);
            return true;
        }
        err = errno;
    }
    if (err != EXDEV)
        return fail(err, newPath);
    g_lastMoveRenamed.store(false, std::memory_order_relaxed);
    if (isLink)
        return moveLinkAcross(existing, newPath, source, target);

    // Across file systems: the source goes only once the copy is complete
    // and on disk.
    if (!copyNoReplace(existing, newPath, true))
        return false;
    if (::unlink(source.constData()) != 0) {
        err = errno;
        ::unlink(target.constData());
        return fail(err, existing);
    }
    return true;
}

} // namespace systemfiles

} // namespace platform
