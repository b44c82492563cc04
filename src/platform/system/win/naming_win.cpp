#include "platform/system/win/naming_win.h"

#include "platform/system/pathsyntax.h"
#include "platform/system/win/errors_win.h"
#include "platform/system/win/fileservices_win.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace platform {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* front) {
    return text.rfind(front, 0) == 0;
}

// The NT form of a path that the rename by handle takes whatever kernel32 does with it:
// \??\D:\... or \??\UNC\server\share\....
std::wstring ntPathOf(const std::wstring& path) {
    std::wstring full = startsWith(path, L"\\\\?\\") ? path.substr(4) : fullPathOf(path);
    if (full.empty())
        return {};
    if (startsWith(full, L"\\\\"))
        full = L"UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

std::atomic<unsigned> g_temporaryCount{0};

} // namespace

bool isSameVersion(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
           a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

bool setDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

HANDLE createTemporary(const std::wstring& target) {
    const std::wstring folder = folderOf(QString::fromStdWString(target)).toString().toStdWString();
    for (int attempt = 0;; ++attempt) {
        const std::wstring temporary =
            systemForm(folder + L".songshift-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(g_temporaryCount++) + L".tmp");
        // Not FILE_FLAG_DELETE_ON_CLOSE: that one cannot be taken back.
        const HANDLE file = CreateFileW(
            temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS && attempt < 100)
                continue; // a leftover of another program's, not ours to remove
            return INVALID_HANDLE_VALUE;
        }
        if (!setDeleteOnClose(file, true)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            DeleteFileW(temporary.c_str());
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        return file;
    }
}

bool renameByHandle(HANDLE file, const std::wstring& target) {
    const std::wstring name = ntPathOf(target);
    if (name.empty())
        return false;
    const std::size_t bytes = name.size() * sizeof(wchar_t);
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t);
    const auto buffer = std::make_unique<std::byte[]>(size);
    auto* info = new (buffer.get()) FILE_RENAME_INFO{};
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(bytes);
    std::copy(name.begin(), name.end(), info->FileName);
    info->FileName[name.size()] = L'\0';
    return SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(size));
}

bool nameTemporary(HANDLE temporary, const std::wstring& target) {
    if (!setDeleteOnClose(temporary, false)) {
        raiseWin32Error(GetLastError());
        return false;
    }
    if (!renameByHandle(temporary, target)) {
        const DWORD error = GetLastError();
        setDeleteOnClose(temporary, true);
        raiseWin32Error(error);
        return false;
    }
    return true;
}

} // namespace platform
