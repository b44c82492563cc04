#include "platform/system/posix/fileservices_posix.h"
#include "platform/system/fileservices.h"
#include "platform/system/fileservices_system.h"

#include "platform/system/pathsyntax.h"
#include "platform/system/posix/copiesahead_posix.h"
#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/naming_posix.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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
    const QByteArray folder = nativeFolderOf(newPath);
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
    syncFolder(nativeFolderOf(newPath));
    if (::unlink(source.constData()) != 0) {
        const int err = errno;
        ::unlink(target.constData());
        return fail(err, existing);
    }
    return true;
}

} // namespace

QByteArray nativeName(QStringView path) {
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
    return seen < 0x80 ? native : QFile::encodeName(path.toString());
}

bool toNativePath(const QString& path, QByteArray& native) {
    if (!isUsablePath(path))
        return false;
    native = nativeName(path);
    return true;
}

QByteArray nativeFolderOf(QStringView path) {
    const QStringView folder = folderOf(path);
    return folder.isEmpty() ? QByteArrayLiteral("./") : nativeName(folder);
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
        if (::faccessat(AT_FDCWD, nativeFolderOf(path).constData(), W_OK | X_OK, AT_EACCESS) != 0 &&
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
        noteMoveRenamed(true);
        return true;
    }
    int err = errno;
    if (isUnsupported(err)) {
        // No RENAME_NOREPLACE here (FAT, FUSE).
        if (moveByPlaceholder(source, target)) {
            noteMoveRenamed(true);
            return true;
        }
        err = errno;
    }
    if (err != EXDEV)
        return fail(err, newPath);
    noteMoveRenamed(false);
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
