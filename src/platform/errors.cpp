/*
 * Keeps one process-wide record of the last error and maps errno values to the numbers stored in
 * it. Code whose system call failed passes errno and the path to raiseErrnoError, which picks a
 * number, looks up its text and stores both for lastError() to return. The record stays as it is
 * until clearError or the next raise, so a success does not reset it by itself.
 */
#include "errors.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

struct ErrorText {
    qint32 number;
    const char* text;
};

// A number without a row here can still be raised, but it gets the text of kGenericText.
constexpr ErrorText kErrorTable[] = {
    {kErrBadFileName, "Неверное имя или номер файла"},
    {kErrFileNotFound, "Файл не найден"},
    {kErrDeviceIO, "Ошибка ввода-вывода устройства"},
    {kErrDiskFull, "Диск заполнен"},
    {kErrInputPastEnd, "Ввод за концом файла"},
    {kErrTooManyFiles, "Слишком много файлов"},
    {kErrDeviceUnavailable, "Устройство недоступно"},
    {kErrPermissionDenied, "Отказано в разрешении"},
    {71, "Диск не готов"},
    {kErrPathFileAccess, "Ошибка доступа к пути/файлу"},
    {kErrPathNotFound, "Путь не найден"},
};

constexpr char kGenericText[] = "Ошибка, определяемая приложением или объектом";

bool parentFolderExists(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return true; // relative to the current folder, which exists
    // "/music/a.txt" gives "/music". For "/a.txt" the slash is at 0, and cutting there would leave
    // an empty name, which stat rejects, so the root is named outright.
    const QByteArray parent = slash == 0 ? QByteArray("/") : native.left(slash);
    struct stat st {};
    // stat follows links, so a symlink to a folder counts as a folder. A parent that stat cannot
    // reach counts as missing.
    return ::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

LastError& lastError() {
    static LastError error;
    return error;
}

void clearError() {
    lastError() = LastError{};
}

void raiseError(qint32 number) {
    raiseError(number, errorDescription(number));
}

void raiseError(qint32 number, const QString& description) {
    LastError& error = lastError();
    error.number = number;
    error.description = description;
}

QString errorDescription(qint32 number) {
    for (const ErrorText& entry : kErrorTable) {
        if (entry.number == number)
            return QString::fromUtf8(entry.text);
    }
    return QString::fromUtf8(kGenericText);
}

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

// ENOENT alone does not tell a missing file from a missing folder, so the parent is looked up: if
// "/music" exists, "/music/a.txt" is a missing file, otherwise a missing path.
qint32 errorNumberForErrno(int err, const QString& path) {
    if (err == ENOENT && !path.isEmpty() && !parentFolderExists(path))
        return kErrPathNotFound;
    return errorNumberForErrno(err);
}

void raiseErrnoError(int err, const QString& path) {
    raiseError(errorNumberForErrno(err, path));
}

} // namespace platform
