#include "platform/system/win/fileservices_win.h"
#include "platform/system/fileservices.h"

#include "platform/system/win/errors_win.h"

#include <QDir>

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

bool failWithLastError() {
    raiseWin32Error(GetLastError());
    return false;
}

// INVALID_FILE_ATTRIBUTES, with the error raised, when the entry is not there.
DWORD attributesOf(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        raiseWin32Error(GetLastError());
    return attributes;
}

bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder part of a path, separator included; empty for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos)
        return path.substr(0, separator + 1);
    if (path.size() >= 2 && path[1] == L':')
        return path.substr(0, 2);
    return {};
}

std::atomic<unsigned> g_temporaryCount{0};

// Removes a temporary of ours; a copy of a read-only file is read-only too.
void removeTemporary(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

// Both paths for the system, the source an existing file and no folder.
bool fileAndTarget(const QString& existing, const QString& newPath, std::wstring& source,
                   std::wstring& target) {
    if (!toWidePath(existing, source) || !toWidePath(newPath, target))
        return false;
    const DWORD attributes = attributesOf(source);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (isFolder(attributes)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    return true;
}

} // namespace

QChar pathSeparator() {
    return u'\\';
}

bool isAbsolutePath(const QString& path) {
    // Qt counts ":name" as an absolute resource path; for the system it is a relative name.
    return QDir::isAbsolutePath(path) && !path.startsWith(u':');
}

bool toWidePath(const QString& path, std::wstring& wide) {
    if (!isUsablePath(path))
        return false;
    wide = path.toStdWString();
    return true;
}

bool fileLength(const QString& path, qint64& length) {
    std::wstring wide;
    if (!toWidePath(path, wide))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return failWithLastError();
    if (isFolder(data.dwFileAttributes)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    length = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return true;
}

bool deleteFile(const QString& path) {
    std::wstring wide;
    if (!toWidePath(path, wide))
        return false;
    const DWORD attributes = attributesOf(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // A link to a folder carries the folder mark too, so no folder seems deletable.
    if (isFolder(attributes)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    if (DeleteFileW(wide.c_str()))
        return true;
    const DWORD error = GetLastError();
    // The read-only mark keeps the file, as on Linux a file without write permission.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    raiseWin32Error(error);
    return false;
}

bool copyFileNoReplace(const QString& existing, const QString& newPath) {
    std::wstring source;
    std::wstring target;
    if (!fileAndTarget(existing, newPath, source, target))
        return false;
    // Spares copying a file only to find the name taken; the rename below checks again.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        raiseWin32Error(ERROR_FILE_EXISTS);
        return false;
    }

    // A copy that fails part of the way may leave what it wrote; it does so under a name of its
    // own beside the target, which the rename gives the target's name only when complete.
    const std::wstring folder = folderOf(target);
    for (int attempt = 0;; ++attempt) {
        const std::wstring temporary = folder + L".songshift-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(g_temporaryCount++) + L".tmp";
        if (!CopyFileW(source.c_str(), temporary.c_str(), TRUE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue; // a leftover of an earlier run, not ours to remove
            if (error != ERROR_FILE_EXISTS)
                removeTemporary(temporary);
            raiseWin32Error(error);
            return false;
        }
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        removeTemporary(temporary);
        raiseWin32Error(error);
        return false;
    }
}

bool moveFileNoReplace(const QString& existing, const QString& newPath) {
    std::wstring source;
    std::wstring target;
    if (!fileAndTarget(existing, newPath, source, target))
        return false;
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail. Across volumes it
    // copies, and the source goes only once the copy is on disk.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return true;
    return failWithLastError();
}

} // namespace platform
