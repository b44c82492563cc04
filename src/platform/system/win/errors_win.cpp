#include "platform/system/win/errors_win.h"

#include "platform/system/callthread.h"

#include <windows.h>

namespace platform {

namespace {

struct Win32Error {
    DWORD code;
    qint32 number;
};

// The Win32 codes a file operation meets, on the numbers the Linux build gives for the same
// failure; any other code is a path/file access error.
constexpr Win32Error kWin32Table[] = {
    {ERROR_FILE_NOT_FOUND, kErrFileNotFound},
    {ERROR_PATH_NOT_FOUND, kErrPathNotFound},
    {ERROR_BAD_NETPATH, kErrPathNotFound},
    {ERROR_BAD_NET_NAME, kErrPathNotFound},
    {ERROR_DIRECTORY, kErrPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, kErrTooManyFiles},
    {ERROR_ACCESS_DENIED, kErrPermissionDenied},
    {ERROR_WRITE_PROTECT, kErrPermissionDenied},
    {ERROR_SHARING_VIOLATION, kErrPermissionDenied},
    {ERROR_LOCK_VIOLATION, kErrPermissionDenied},
    {ERROR_INVALID_HANDLE, kErrBadFileName},
    {ERROR_INVALID_NAME, kErrBadFileName},
    {ERROR_BAD_PATHNAME, kErrBadFileName},
    {ERROR_FILENAME_EXCED_RANGE, kErrBadFileName},
    {ERROR_INVALID_PARAMETER, kErrBadFileName},
    {ERROR_HANDLE_DISK_FULL, kErrDiskFull},
    {ERROR_DISK_FULL, kErrDiskFull},
    {ERROR_HANDLE_EOF, kErrInputPastEnd},
    {ERROR_CRC, kErrDeviceIO},
    {ERROR_SEEK, kErrDeviceIO},
    {ERROR_SECTOR_NOT_FOUND, kErrDeviceIO},
    {ERROR_WRITE_FAULT, kErrDeviceIO},
    {ERROR_READ_FAULT, kErrDeviceIO},
    {ERROR_GEN_FAILURE, kErrDeviceIO},
    {ERROR_IO_DEVICE, kErrDeviceIO},
    {ERROR_INVALID_DRIVE, kErrDeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, kErrDeviceUnavailable},
    {ERROR_NOT_READY, kErrDiskNotReady},
};

} // namespace

qint32 errorNumberForWin32(quint32 code) {
    for (const Win32Error& entry : kWin32Table) {
        if (entry.code == code)
            return entry.number;
    }
    return kErrPathFileAccess;
}

void raiseWin32Error(quint32 code) {
    raiseError(errorNumberForWin32(code));
}

quint32 threadErrorNumber() {
    return quint32(GetLastError());
}

void setThreadErrorNumber(quint32 number) {
    SetLastError(DWORD(number));
}

} // namespace platform
