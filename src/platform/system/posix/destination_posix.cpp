#include "platform/system/posix/destination_posix.h"

#include "platform/system/fileservices_system.h"
#include "platform/system/posix/fileservices_posix.h"
#include "platform/system/posix/movecommit_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform {

namespace {

// Set on the window's thread when a run starts and ends; the threads that copy read it only in
// between.
struct HeldFolder {
    QByteArray path; // empty: none held
    FileDescriptor fd;
    int openError = 0;
    struct stat identity {};
    bool flushesInBatches = false;
};
HeldFolder g_held;

bool inHeldFolder(const QByteArray& target) {
    const QByteArray& folder = g_held.path;
    return !folder.isEmpty() && target.size() > folder.size() && target.startsWith(folder) &&
           target.indexOf('/', folder.size()) < 0;
}

QByteArray nameAfterFolder(const QByteArray& target) {
    return target.mid(target.lastIndexOf('/') + 1);
}

} // namespace

int heldFolderOf(const QByteArray& target, bool& ok) {
    ok = true;
    if (!inHeldFolder(target))
        return -1;
    if (!g_held.fd.isValid()) {
        ok = false;
        errno = g_held.openError;
    }
    return g_held.fd.get();
}

bool flushesInBatches(const QByteArray& target) {
    return g_held.flushesInBatches && inHeldFolder(target);
}

bool TargetFolder::open(const QByteArray& target, bool checkPath) {
    m_name = nameAfterFolder(target);
    const qsizetype slash = target.lastIndexOf('/');
    m_path = slash < 0 ? QByteArrayLiteral("./") : target.left(slash + 1);
    bool ok = true;
    m_fd = heldFolderOf(target, ok);
    if (!ok)
        return false;
    if (m_fd >= 0) {
        if (!checkPath)
            return true;
        // The path still leads to the folder the run opened: a folder put in its place (a link,
        // an empty mount point after an unmount) is another folder.
        struct stat now {};
        if (::stat(g_held.path.constData(), &now) != 0)
            return false;
        if (now.st_dev != g_held.identity.st_dev || now.st_ino != g_held.identity.st_ino) {
            errno = ENOENT;
            return false;
        }
        return true;
    }
    m_owned.reset(::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_fd = m_owned.get();
    return m_owned.isValid();
}

namespace systemfiles {

void holdDestination(const QString& folder) {
    releaseDestination();
    forgetMoveOutcomes();
    if (folder.isEmpty() || folder.contains(QChar(u'\0')))
        return;
    QByteArray native = nativeName(folder);
    if (!native.endsWith('/'))
        native += '/';
    g_held.path = native;
    g_held.fd.reset(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    g_held.openError = errno;
    if (g_held.fd.isValid() && ::fstat(g_held.fd.get(), &g_held.identity) != 0) {
        g_held.openError = errno;
        g_held.fd.reset();
    }
    // A FUSE file system is never asked for a syncfs, and a share's reaches no disk of its own;
    // FAT's leaves the device's cache unflushed. Those flush each copy and its folder.
    struct statfs fs {};
    g_held.flushesInBatches = g_held.fd.isValid() && ::fstatfs(g_held.fd.get(), &fs) == 0 &&
                              (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC ||
                               fs.f_type == BTRFS_SUPER_MAGIC);
}

void releaseDestination() {
    // The batch's copies are named in this folder: their sources go before it is let go.
    flushBatch(true);
    g_held.flushesInBatches = false;
    g_held.path.clear();
    g_held.fd.reset();
    g_held.openError = 0;
}

} // namespace systemfiles

} // namespace platform
