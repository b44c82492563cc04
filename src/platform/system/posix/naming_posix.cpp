#include "platform/system/posix/naming_posix.h"

#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/destination_posix.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <stdio.h>
#include <string>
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
// FAT over FUSE each refusal is a round trip to its daemon): a run copies into one folder. The
// folder is a copy of its own, not a shared QByteArray, as the copies ahead read it too.
struct Refusals {
    std::string folder;
    bool nameless = false;  // O_TMPFILE
    bool probed = false;    // the two below tried on an empty temporary
    bool noReplace = false; // renameat2 with RENAME_NOREPLACE
    bool links = false;
};
std::mutex g_refusalsMutex;
Refusals g_refusals;

Refusals refusalsIn(const QByteArray& folder) {
    const std::lock_guard lock(g_refusalsMutex);
    const std::string name = folder.toStdString();
    return g_refusals.folder == name ? g_refusals : Refusals{name};
}

void noteRefusals(const Refusals& refusals) {
    const std::lock_guard lock(g_refusalsMutex);
    g_refusals = refusals;
}

// How a temporary of ours is named.
enum class TemporaryName {
    Hidden,   // .songshift-XXXXXX.tmp, hidden, no song's name
    OneEntry, // ~SSXXXXX.TMP, a FAT short name, which takes a single entry of its folder
};

QByteArray temporaryName(TemporaryName kind) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    if (kind == TemporaryName::OneEntry) {
        // Capitals and digits only: small letters would take a long name's entries too.
        static constexpr char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QByteArray name = QByteArrayLiteral("~SSXXXXX.TMP");
        for (int i = 3; i < 8; ++i)
            name[i] = kCapitals[random() % (sizeof kCapitals - 1)];
        return name;
    }
    QByteArray name = QByteArrayLiteral(".songshift-XXXXXX.tmp");
    for (int i = 11; i < 17; ++i)
        name[i] = kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// A new temporary in folder, registered before it exists. -1 with errno set.
int createTemporary(int folder, QByteArray& name, MadeName& temporary,
                    TemporaryName kind = TemporaryName::Hidden) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(kind);
        const NamingStep step;
        if (!temporary.expect(folder, name.constData())) {
            errno = EMFILE;
            return -1;
        }
        const int fd =
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        struct stat made {};
        if (fd >= 0 && ::fstat(fd, &made) == 0) {
            temporary.made(made, fd);
            return fd;
        }
        const int err = errno;
        temporary.release();
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(folder, name.constData(), 0);
        }
        errno = err;
        if (err != EEXIST)
            return -1;
    }
    return -1;
}

// Tries, once a run in its folder, the two ways that name a complete file without replacing one,
// on an empty, closed file of its own (fusefat damaged its folder when an open file was linked): a
// rename that refuses to replace (FUSE refuses that one before its daemon sees it), and, where
// that is refused, a hard link. The file has a name of a single folder entry: fusefat, when it
// removes a name whose entries run from one of the folder's clusters into the next, damages the
// names and data of other files, and a long name such as .songshift-XXXXXX.tmp takes three.
Refusals probeNaming(const TargetFolder& folder) {
    Refusals refusals = refusalsIn(folder.path());
    if (refusals.probed)
        return refusals;
    QByteArray probe;
    MadeName made;
    FileDescriptor file(createTemporary(folder.fd(), probe, made, TemporaryName::OneEntry));
    // Nothing learnt: the calls are tried on each file.
    if (!file.isValid())
        return refusals;
    if (made.takeDescriptorBack())
        file.reset();
    else
        file.release();
    QByteArray other = probe;
    other.replace(".TMP", ".PRB");
    const int dir = folder.fd();
    if (::renameat2(dir, probe.constData(), dir, other.constData(), RENAME_NOREPLACE) == 0) {
        ::unlinkat(dir, other.constData(), 0);
    } else {
        refusals.noReplace = isUnsupported(errno);
        if (refusals.noReplace) {
            if (::linkat(dir, probe.constData(), dir, other.constData(), 0) == 0)
                ::unlinkat(dir, other.constData(), 0);
            else
                refusals.links = refusesLinks(errno);
        }
    }
    made.removeNow();
    refusals.probed = true;
    noteRefusals(refusals);
    return refusals;
}

// Where the file system has neither hard links nor a rename that refuses to replace (FAT over
// FUSE), the copy is written under its own name, made with O_EXCL so that it never replaces a
// name that is there. A placeholder renamed over cost a call to make it and one to replace it, on
// fusefat 7.7 ms a file against 3.4 ms for this, and fusefat's rename wrote the entries of its
// folder into the data of files renamed into it. Until complete (and, for a move, until its
// source has gone), the name is registered: an end of the program removes it. Returns false with
// errno set.
bool copyUnderItsName(const SourceFile& song, const TargetFolder& folder, bool flush,
                      MadeName* copy) {
    MadeName own;
    MadeName& final = copy ? *copy : own;
    FileDescriptor out;
    {
        const NamingStep step;
        if (!final.expect(folder.fd(), folder.name())) {
            errno = EMFILE;
            return false;
        }
        out.reset(
            ::openat(folder.fd(), folder.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        struct stat made {};
        if (!out.isValid() || ::fstat(out.get(), &made) != 0) {
            const int err = errno;
            out.reset();
            final.release();
            errno = err;
            return false;
        }
        final.made(made, out.get());
    }
    bool ok = fillFile(song.fd, out.get(), song.before, flush) && isUnchanged(song);
    int err = errno;
    // The end of the program may have let the file go: its number is then left alone. A file
    // system over FUSE may report a failed write only when the file is closed.
    if (!final.takeDescriptorBack()) {
        out.release();
    } else if (::close(out.release()) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // In a step, which waits for an end that has begun: the name is then the end's to take away,
    // as the data written after the end let the file go went nowhere.
    const NamingStep step;
    if (!ok)
        final.removeNow();
    else if (!copy)
        final.release();
    errno = err;
    return ok;
}

// What the name holds now, for the end to compare: a FUSE file system may give each name of one
// file an inode number of its own, so the name is asked, not the descriptor.
struct stat heldBy(int folder, const char* name) {
    struct stat file {};
    ::fstatat(folder, name, &file, AT_SYMLINK_NOFOLLOW);
    return file;
}

// Gives the temporary tmp, a complete copy, the name of folder without replacing anything; a
// move's copy is registered in copy. Returns false with errno set; tmp is gone either way.
bool publishTemporary(const TargetFolder& folder, const QByteArray& tmp, MadeName& temporary,
                      MadeName* copy, const Refusals& refusals) {
    const int dir = folder.fd();
    MadeName placeholder;
    MadeName& final = copy ? *copy : placeholder;
    int err = 0;
    {
        const NamingStep step;
        if (!final.expect(dir, folder.name())) {
            temporary.removeNow();
            errno = EMFILE;
            return false;
        }
        err = EINVAL;
        if (!refusals.noReplace) {
            if (::renameat2(dir, tmp.constData(), dir, folder.name(), RENAME_NOREPLACE) == 0) {
                temporary.release();
                final.made(heldBy(dir, folder.name()), -1);
                if (!copy)
                    final.release();
                return true;
            }
            err = errno;
        }
        if (isUnsupported(err)) {
            if (!refusals.links) {
                if (::linkat(dir, tmp.constData(), dir, folder.name(), 0) == 0) {
                    final.made(heldBy(dir, folder.name()), -1);
                    temporary.removeNow();
                    if (!copy)
                        final.release();
                    return true;
                }
                err = errno;
            } else {
                err = EPERM;
            }
            if (refusesLinks(err)) {
                // No hard links (FAT over FUSE): claim the name with a placeholder of our own,
                // which the plain rename then replaces.
                const int fd =
                    ::openat(dir, folder.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                struct stat claimed {};
                if (fd >= 0 && ::fstat(fd, &claimed) == 0) {
                    ::close(fd);
                    final.made(claimed, -1);
                    if (::renameat(dir, tmp.constData(), dir, folder.name()) == 0) {
                        temporary.release();
                        final.nowHolds(heldBy(dir, folder.name()));
                        if (!copy)
                            final.release();
                        return true;
                    }
                    err = errno;
                    final.removeNow();
                } else {
                    err = errno;
                    if (fd >= 0)
                        ::close(fd);
                    final.release();
                }
            } else {
                final.release();
            }
        } else {
            final.release();
        }
    }
    temporary.removeNow();
    errno = err;
    return false;
}

} // namespace

bool isSameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool isUnchanged(const SourceFile& song) {
    struct stat now {};
    if (::fstat(song.fd, &now) != 0)
        return false;
    if (isSameVersion(now, song.before)) {
        if (::fstatat(AT_FDCWD, song.path.constData(), &now, 0) != 0)
            return false;
        if (isSameVersion(now, song.before))
            return true;
    }
    errno = kSongChanged;
    return false;
}

bool procSeen() {
    if (g_procSeen.load(std::memory_order_relaxed))
        return true;
    if (!procFdUsable())
        return false;
    g_procSeen.store(true, std::memory_order_relaxed);
    return true;
}

int openNameless(int folder, bool& unsupported) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unsupported = fd < 0 && (errno == EISDIR || isUnsupported(errno));
    return fd;
}

bool nameNameless(int fd, const TargetFolder& folder, MadeName* copy) {
    // A copy's name, once made, holds a complete copy: only a move's waits for its source.
    const NamingStep step;
    if (copy && !copy->expect(folder.fd(), folder.name())) {
        errno = EMFILE;
        return false;
    }
    // Since Linux 6.10 the descriptor alone can name the file for anyone; before, that took a
    // privilege, and only the path of the descriptor under /proc would do.
    bool named = false;
    if (!g_descriptorLinksRefused.load(std::memory_order_relaxed)) {
        named = ::linkat(fd, "", folder.fd(), folder.name(), AT_EMPTY_PATH) == 0;
        if (!named && errno != ENOENT && errno != EPERM && errno != EINVAL) {
            if (copy)
                copy->release();
            return false;
        }
    }
    if (!named) {
        char procPath[32];
        (void)std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd); // always fits
        named = ::linkat(AT_FDCWD, procPath, folder.fd(), folder.name(), AT_SYMLINK_FOLLOW) == 0;
        if (named)
            g_descriptorLinksRefused.store(true, std::memory_order_relaxed);
    }
    if (copy) {
        if (named)
            copy->made(heldBy(folder.fd(), folder.name()), -1);
        else
            copy->release();
    }
    return named;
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

int openNamelessIn(const TargetFolder& folder, bool& notTried) {
    notTried = !procSeen() || namelessRefused(folder.path());
    if (notTried)
        return -1;
    const int fd = openNameless(folder.fd(), notTried);
    if (notTried)
        noteNamelessRefused(folder.path());
    return fd;
}

bool copyThroughNameless(const SourceFile& song, const TargetFolder& folder, bool flush,
                         MadeName* copy, bool& notTried) {
    FileDescriptor out(openNamelessIn(folder, notTried));
    if (!out.isValid())
        return false;
    if (!fillFile(song.fd, out.get(), song.before, flush))
        return false;
    // A copy names only what it read whole, of the very file that is still there.
    if (!isUnchanged(song))
        return false;
    if (nameNameless(out.get(), folder, copy))
        return true;
    const int err = errno;
    // /proc went away while the data was copied: start again the other way.
    if (err == ENOENT && !procFdUsable() && ::lseek(song.fd, 0, SEEK_SET) == 0) {
        g_procSeen.store(false, std::memory_order_relaxed);
        notTried = true;
        return false;
    }
    errno = err;
    return false;
}

bool copyThroughTemporary(const SourceFile& song, const TargetFolder& folder, bool flush,
                          MadeName* copy) {
    const Refusals refusals = probeNaming(folder);
    if (refusals.noReplace && refusals.links)
        return copyUnderItsName(song, folder, flush, copy);
    QByteArray tmp;
    MadeName temporary;
    FileDescriptor out(createTemporary(folder.fd(), tmp, temporary));
    if (!out.isValid())
        return false;
    // The end of the program may have let the file go: its number is then left alone.
    const auto closeOut = [&] {
        if (temporary.takeDescriptorBack())
            out.reset();
        else
            out.release();
    };
    if (!fillFile(song.fd, out.get(), song.before, flush) || !isUnchanged(song)) {
        const int err = errno;
        closeOut();
        temporary.removeNow();
        errno = err;
        return false;
    }
    closeOut();
    if (!publishTemporary(folder, tmp, temporary, copy, refusals))
        return false;
    // A rename over the placeholder (FAT over FUSE) stamps the present time on the file.
    const std::array<timespec, 2> times = {song.before.st_atim, song.before.st_mtim};
    ::utimensat(folder.fd(), folder.name(), times.data(), AT_SYMLINK_NOFOLLOW);
    return true;
}

bool renamesRefused(const TargetFolder& folder) {
    const Refusals refusals = probeNaming(folder);
    return refusals.noReplace && refusals.links;
}

bool moveByPlaceholder(const QByteArray& source, const TargetFolder& folder) {
    MadeName placeholder;
    const NamingStep step;
    if (!placeholder.expect(folder.fd(), folder.name())) {
        errno = EMFILE;
        return false;
    }
    const int fd =
        ::openat(folder.fd(), folder.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat claimed {};
    if (fd < 0 || ::fstat(fd, &claimed) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        placeholder.release();
        errno = err;
        return false;
    }
    ::close(fd);
    placeholder.made(claimed, -1);
    if (::renameat(AT_FDCWD, source.constData(), folder.fd(), folder.name()) == 0) {
        // The name holds the song now, whole.
        placeholder.release();
        return true;
    }
    const int err = errno;
    placeholder.removeNow();
    errno = err;
    return false;
}

} // namespace platform
