#include "platform/system/textfile_system.h"

#include "platform/system/win/errors_win.h"
#include "platform/system/win/fileservices_win.h"

#include <windows.h>

namespace platform::systemfile {

namespace {
HANDLE handleOf(Handle file) {
    return reinterpret_cast<HANDLE>(file);
}
} // namespace

Handle openForReading(const QString& path) {
    std::wstring wide;
    if (!toWidePath(path, wide))
        return kNoFile;
    // A folder is no text file, as on Linux; CreateFileW would call it access denied.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        raiseWin32Error(GetLastError());
        return kNoFile;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        raiseError(kErrPathFileAccess);
        return kNoFile;
    }
    // Others may go on writing, renaming or deleting it while it is read, as on Linux.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        raiseWin32Error(GetLastError());
        return kNoFile;
    }
    // Devices (CON, NUL, COM1) and pipes are refused.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        raiseError(kErrPathFileAccess);
        return kNoFile;
    }
    return reinterpret_cast<Handle>(file);
}

qint64 read(Handle file, char* data, qint64 size) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), data, DWORD(size), &got, nullptr)) {
        raiseWin32Error(GetLastError());
        return -1;
    }
    return got;
}

bool stampOf(Handle file, Stamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file), &info)) {
        raiseWin32Error(GetLastError());
        return false;
    }
    stamp.length = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.modified = qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool rewind(Handle file) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN)) {
        raiseWin32Error(GetLastError());
        return false;
    }
    return true;
}

void close(Handle file) {
    CloseHandle(handleOf(file));
}

qsizetype longestUsableLine() {
    // 32,767 UTF-16 units, each up to three UTF-8 bytes written as "%XY", after "file://localhost".
    return 9 * 32767 + 64;
}

} // namespace platform::systemfile
