#include "platform/system/posix/errors_posix.h"

#include "platform/system/callthread.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

bool parentFolderExists(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return true; // relative to the current folder, which exists
    const QByteArray parent = slash == 0 ? QByteArray("/") : native.left(slash);
    struct stat st {};
    return ::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

qint32 errorNumberForErrno(int err) {
    switch (err) {
    case ENOENT:
        return kErrFileNotFound;
    case ENOTDIR:
        return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrPermissionDenied;
    case EISDIR:
        return kErrPathFileAccess;
    case ENAMETOOLONG:
    case EINVAL:
        return kErrBadFileName;
    case ENOSPC:
    case EDQUOT:
        return kErrDiskFull;
    case EIO:
        return kErrDeviceIO;
    case EMFILE:
    case ENFILE:
        return kErrTooManyFiles;
    case ENXIO:
    case ENODEV:
        return kErrDeviceUnavailable;
    default:
        return kErrPathFileAccess;
    }
}

qint32 errorNumberForErrno(int err, const QString& path) {
    if (err == ENOENT && !path.isEmpty() && !parentFolderExists(path))
        return kErrPathNotFound;
    return errorNumberForErrno(err);
}

void raiseErrnoError(int err, const QString& path) {
    raiseError(errorNumberForErrno(err, path));
}

quint32 threadErrorNumber() {
    return quint32(errno);
}

void setThreadErrorNumber(quint32 number) {
    errno = int(number);
}

} // namespace platform
