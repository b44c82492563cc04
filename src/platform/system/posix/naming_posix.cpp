#include "platform/system/posix/naming_posix.h"

#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

#ifndef RENAME_NOREPLACE
constexpr unsigned RENAME_NOREPLACE = 1;
#endif

// O_TMPFILE files get their name through /proc/self/fd; without /proc
// (a chroot or container that lacks it) they could never be named.
bool procFdUsable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Once seen, /proc is not asked for again on every file: a /proc that goes away later shows in
// linkat, which then takes the other way.
std::atomic<bool> g_procSeen = false;

// Once the kernel refused to name a file by its descriptor alone, the path under /proc is taken
// at once.
std::atomic<bool> g_descriptorLinksRefused{false};

bool refusesLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
}

// What the destination's file system refused in this run, so that no later file asks again (on
// FAT over FUSE each refusal is a round trip to its daemon): a run copies into one folder.
struct Refusals {
    QByteArray folder;
    bool nameless = false;  // O_TMPFILE
    bool probed = false;    // the two below tried on an empty temporary
    bool noReplace = false; // renameat2 with RENAME_NOREPLACE
    bool links = false;
};
std::mutex g_refusalsMutex;
Refusals g_refusals;

Refusals refusalsIn(const QByteArray& folder) {
    const std::lock_guard lock(g_refusalsMutex);
    return g_refusals.folder == folder ? g_refusals : Refusals{folder};
}

void noteRefusals(const Refusals& refusals) {
    const std::lock_guard lock(g_refusalsMutex);
    g_refusals = refusals;
}

// Tries, once a run in its folder, the two ways that name a complete file without replacing one,
// on an empty, closed file of its own (fusefat damaged its folder when an open file was linked): a
// rename that refuses to replace (FUSE refuses that one before its daemon sees it), and, where
// that is refused, a hard link.
Refusals probeNaming(const QByteArray& folder) {
    Refusals refusals = refusalsIn(folder);
    if (refusals.probed)
        return refusals;
    QByteArray probe = folder + ".songshift-XXXXXX.tmp";
    FileDescriptor made(::mkostemps(probe.data(), 4, O_CLOEXEC));
    // Nothing learnt: the calls are tried on each file.
    if (!made.isValid())
        return refusals;
    PendingFile pending(probe, made.get());
    if (pending.takeDescriptorBack())
        made.reset();
    else
        made.release();
    const QByteArray other = probe + ".probe";
    if (renameNoReplace(probe.constData(), other.constData()) == 0) {
        ::unlink(other.constData());
    } else {
        refusals.noReplace = isUnsupported(errno);
        if (refusals.noReplace) {
            if (::link(probe.constData(), other.constData()) == 0)
                ::unlink(other.constData());
            else
                refusals.links = refusesLinks(errno);
        }
        ::unlink(probe.constData());
    }
    pending.release();
    refusals.probed = true;
    noteRefusals(refusals);
    return refusals;
}

// Where the file system has neither hard links nor a rename that refuses to replace (FAT over
// FUSE), the copy is written under its own name, made with O_EXCL so that it never replaces a
// name that is there. A placeholder renamed over cost a call to make it and one to replace it, on
// fusefat 7.7 ms a file against 3.4 ms for this, and fusefat's rename wrote the entries of its
// folder into the data of files renamed into it. Until complete, the file is registered as
// pending: an end of the program removes it. Returns false with errno set.
bool copyUnderItsName(int in, const QByteArray& target, const struct stat& sourceStat, bool flush) {
    FileDescriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.isValid())
        return false;
    PendingFile pending(target, out.get());
    bool ok = fillFile(in, out.get(), sourceStat, flush);
    int err = errno;
    // The end of the program may have let the file go: its number is then left alone. A file
    // system over FUSE may report a failed write only when the file is closed.
    if (!pending.takeDescriptorBack()) {
        out.release();
    } else if (::close(out.release()) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        ::unlink(target.constData());
    pending.release();
    errno = err;
    return ok;
}

// Gives the temporary file tmp the name final without replacing anything, by the calls that the
// file system did not refuse. Returns false with errno set; tmp is gone either way.
bool publishTemporary(const QByteArray& tmp, const QByteArray& final, const Refusals& refusals) {
    int err = EINVAL;
    if (!refusals.noReplace) {
        if (renameNoReplace(tmp.constData(), final.constData()) == 0)
            return true;
        err = errno;
    }
    if (isUnsupported(err)) {
        if (!refusals.links) {
            if (::link(tmp.constData(), final.constData()) == 0) {
                ::unlink(tmp.constData());
                return true;
            }
            err = errno;
        } else {
            err = EPERM;
        }
        if (refusesLinks(err)) {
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

} // namespace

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

bool isSameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool procSeen() {
    if (g_procSeen.load(std::memory_order_relaxed))
        return true;
    if (!procFdUsable())
        return false;
    g_procSeen.store(true, std::memory_order_relaxed);
    return true;
}

int openNameless(const QByteArray& folder, bool& unsupported) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unsupported = fd < 0 && (errno == EISDIR || isUnsupported(errno));
    return fd;
}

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

bool namelessRefused(const QByteArray& folder) {
    return refusalsIn(folder).nameless;
}

void noteNamelessRefused(const QByteArray& folder) {
    Refusals refusals = refusalsIn(folder);
    refusals.nameless = true;
    noteRefusals(refusals);
}

void forgetRefusals() {
    noteRefusals(Refusals{});
}

bool copyThroughNameless(int in, const QByteArray& folder, const QByteArray& target,
                         const struct stat& sourceStat, bool flush, bool& notTried) {
    notTried = !procSeen() || namelessRefused(folder);
    if (notTried)
        return false;
    FileDescriptor out(openNameless(folder, notTried));
    if (notTried)
        noteNamelessRefused(folder);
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

bool copyThroughTemporary(int in, const QByteArray& folder, const QByteArray& target,
                          const struct stat& sourceStat, bool flush) {
    const Refusals refusals = probeNaming(folder);
    if (refusals.noReplace && refusals.links)
        return copyUnderItsName(in, target, sourceStat, flush);
    QByteArray tmp = folder + ".songshift-XXXXXX.tmp";
    FileDescriptor out(::mkostemps(tmp.data(), 4, O_CLOEXEC));
    if (!out.isValid())
        return false;
    PendingFile pending(tmp, out.get());
    // The end of the program may have let the file go: its number is then left alone.
    const auto closeOut = [&] {
        if (pending.takeDescriptorBack())
            out.reset();
        else
            out.release();
    };
    if (!fillFile(in, out.get(), sourceStat, flush)) {
        const int err = errno;
        closeOut();
        ::unlink(tmp.constData());
        errno = err;
        return false;
    }
    closeOut();
    const bool published = publishTemporary(tmp, target, refusals);
    pending.release();
    if (!published)
        return false;
    // A rename over the placeholder (FAT over FUSE) stamps the present time on the file.
    const std::array<timespec, 2> times = {sourceStat.st_atim, sourceStat.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times.data(), AT_SYMLINK_NOFOLLOW);
    return true;
}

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

} // namespace platform
