#include "platform/system/posix/fileservices_posix.h"
#include "platform/system/fileservices.h"
#include "platform/system/fileservices_system.h"

#include "platform/system/pathsyntax.h"
#include "platform/system/posix/copiesahead_posix.h"
#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/destination_posix.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/movecommit_posix.h"
#include "platform/system/posix/naming_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A move's copy that waits for its batch: its data in a file without a name, which the batch names
// only once its flush has put that data on the disk. False with notTried set where no nameless
// file can be made here, so that nothing has happened yet.
bool copyForBatch(const SourceFile& song, const TargetFolder& folder, PendingMove& move,
                  bool& notTried) {
    FileDescriptor out(openNamelessIn(folder, notTried));
    if (!out.isValid() || !fillFile(song.fd, out.get(), song.before, false) || !isUnchanged(song))
        return false;
    move.data.reset(out.release());
    return true;
}

// Copies existing to newPath, never over a name that is there, and names the copy only while the
// song is still, unchanged, the file it read. A move's copy (move given) is flushed and stays
// registered in move until its source has gone, unless it waits for its batch without a name
// (move->flushed says which).
bool copyNoReplace(const QString& existing, const QString& newPath, PendingMove* move) {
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
    TargetFolder own;
    TargetFolder& folder = move ? move->folder : own;
    MadeName* named = move ? &move->copy : nullptr;
    if (const std::shared_ptr<PreparedCopy> prepared =
            takePrepared(source, target, move != nullptr)) {
        // Taken only when made from the file that is there now, as it is now.
        if (prepared->ready && isSameVersion(sourceStat, prepared->sourceStat)) {
            startNext();
            if (!folder.open(target))
                return failWithErrno(newPath);
            if (move && !prepared->flushed) {
                move->data.reset(prepared->out.release());
                move->song = prepared->sourceStat;
                move->flushed = false;
                return true;
            }
            if (nameNameless(prepared->out.get(), folder, named)) {
                if (move)
                    move->song = prepared->sourceStat;
                return true;
            }
            if (errno == EEXIST)
                return failWithErrno(newPath);
            waitForAllAhead();
        }
    }

    const StartNextOnExit startNextAfter;
    SourceFile song;
    song.path = source;
    FileDescriptor in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isValid())
        return failWithErrno(existing);
    song.fd = in.get();
    if (::fstat(in.get(), &song.before) != 0)
        return failWithErrno(existing);
    if (!S_ISREG(song.before.st_mode))
        return fail(EISDIR, existing);
    if (!folder.open(target))
        return failWithErrno(newPath);
    const bool flush = move != nullptr;

    struct stat targetStat {};
    if (song.before.st_size >= kCheckFirstFrom &&
        ::fstatat(folder.fd(), folder.name(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(EEXIST, newPath);

    if (move && !flushesAlone(target, song.before.st_size)) {
        bool notTried = false;
        if (copyForBatch(song, folder, *move, notTried)) {
            move->song = song.before;
            move->flushed = false;
            return true;
        }
        if (!notTried)
            return failWithErrno(newPath);
    }

    bool notTried = false;
    if (!copyThroughNameless(song, folder, flush, named, notTried)) {
        if (!notTried)
            return failWithErrno(newPath);
        if (!copyThroughTemporary(song, folder, flush, named))
            return failWithErrno(newPath);
    }
    if (move)
        move->song = song.before;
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
                    const QByteArray& target, const struct stat& link) {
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
    PendingMove move;
    if (!move.folder.open(target))
        return failWithErrno(newPath);
    {
        const NamingStep step;
        if (!move.copy.expect(move.folder.fd(), move.folder.name()))
            return fail(EMFILE, newPath);
        struct stat made {};
        if (::symlinkat(text.constData(), move.folder.fd(), move.folder.name()) != 0 ||
            ::fstatat(move.folder.fd(), move.folder.name(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            move.copy.release();
            return fail(err, newPath);
        }
        move.copy.made(made, -1);
    }
    if (!move.flushFolder())
        return failWithErrno(newPath);
    move.source = source;
    move.song = link;
    if (!move.removeSource())
        return failWithErrno(existing);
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
    return copyNoReplace(existing, newPath, nullptr);
}

bool moveFile(const QString& existing, const QString& newPath) {
    noteMoveDeferred(false);
    QByteArray source;
    QByteArray target;
    if (!toNativePath(existing, source) || !toNativePath(newPath, target))
        return false;
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0)
        return failWithErrno(existing);
    const struct stat link = st;
    const bool isLink = S_ISLNK(st.st_mode);
    // A link to a folder is refused as the folder itself would be.
    if (S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && ::stat(source.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
        return fail(EISDIR, existing);

    // A rename takes the song whole, in one step, into the folder the run opened; its path is not
    // looked up again for each entry, which cost a move of small files on one disk 2 %.
    TargetFolder folder;
    if (!folder.open(target, false))
        return failWithErrno(newPath);
    if (::renameat2(AT_FDCWD, source.constData(), folder.fd(), folder.name(), RENAME_NOREPLACE) ==
        0) {
        noteMoveRenamed(true);
        return true;
    }
    int err = errno;
    if (isUnsupported(err)) {
        // No RENAME_NOREPLACE here (FAT, FUSE). On FAT over FUSE the song is copied under its own
        // name and removed after, as a move across file systems is.
        if (renamesRefused(folder)) {
            err = EXDEV;
        } else if (moveByPlaceholder(source, folder)) {
            noteMoveRenamed(true);
            return true;
        } else {
            err = errno;
        }
    }
    if (err != EXDEV)
        return fail(err, newPath);
    noteMoveRenamed(false);
    if (isLink)
        return moveLinkAcross(existing, newPath, source, target, link);

    // Across file systems: copy, check, name, flush; the source goes last.
    const qint64 started = moveClock().nanos();
    auto move = std::make_unique<PendingMove>();
    move->source = source;
    if (!copyNoReplace(existing, newPath, move.get()))
        return false;
    if (!move->flushed) {
        deferSourceRemoval(std::move(move), started);
        return true;
    }
    if (!move->flushFolder())
        return failWithErrno(newPath);
    if (!move->removeSource())
        return failWithErrno(existing);
    return true;
}

bool moveLeftSource() {
    return lastMoveDeferred();
}

void settleMoves(bool all) {
    flushBatch(all);
}

bool takeSettledMove(bool& moved) {
    int error = 0;
    if (!takeMoveOutcome(error))
        return false;
    moved = error == 0;
    if (!moved)
        raiseErrnoError(error);
    return true;
}

} // namespace systemfiles

} // namespace platform
