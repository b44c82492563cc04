#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// One pending error at a time, as the run reads it for the log. Each thread has a record of its
// own: a file call that the worker makes raises into the worker's, and the call's way back carries
// it into the record of the thread that handed the call over (callthread.h).
struct LastError {
    qint32 number = 0;
    QString description;
};

LastError& lastError();
void clearError();
void raiseError(qint32 number);
void raiseError(qint32 number, const QString& description);

// The Russian text for a number; numbers without an entry get the generic
// text for a program-defined error.
QString errorDescription(qint32 number);

constexpr qint32 kErrBadFileName = 52, kErrFileNotFound = 53, kErrDeviceIO = 57, kErrDiskFull = 61,
                 kErrInputPastEnd = 62, kErrTooManyFiles = 67, kErrDeviceUnavailable = 68,
                 kErrPermissionDenied = 70, kErrDiskNotReady = 71, kErrPathFileAccess = 75,
                 kErrPathNotFound = 76, kErrCopyMoveFailed = 1044;

} // namespace platform
