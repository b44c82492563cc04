#include "platform/system/win/fileservices_win.h"
#include "platform/system/fileservices.h"
#include "platform/system/fileservices_system.h"

#include "platform/system/callthread.h"
#include "platform/system/pathsyntax.h"
#include "platform/system/win/errors_win.h"
#include "platform/system/win/naming_win.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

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

bool startsWith(const std::wstring& text, const wchar_t* front) {
    return text.rfind(front, 0) == 0;
}

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool isFullyQualified(const std::wstring& path) {
    return (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) ||
           (path.size() >= 3 && path[1] == L':' && isSeparator(path[2]));
}

std::size_t separatorFrom(const std::wstring& path, std::size_t from) {
    const std::size_t at = path.find_first_of(L"\\/", from);
    return at == std::wstring::npos ? path.size() : at;
}

} // namespace

std::wstring fullPathOf(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    full.resize(length);
    return full;
}

// The \\?\ form of a path, which the system takes as it is written: a name ending in a dot or a
// blank is that name, where the other form trims it and names another file; and no MAX_PATH
// holds. So the form is made here of the whole path as the system reads it (both separators,
// "." and ".."), every name kept as it stands; only a path that starts from a current folder (a
// relative one, "\\x", "D:x") has the system resolve that folder. A path of the device
// namespace (\\.\) stays as it is (and is refused further on).
std::wstring systemForm(const std::wstring& path) {
    if (startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
        return path;
    std::wstring form;
    std::size_t names = 0;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const std::size_t server = separatorFrom(path, 2);
        const std::size_t share = separatorFrom(path, server + 1);
        if (server == 2 || server >= path.size() || share == server + 1)
            return path; // no share named: the system's error
        form = L"\\\\?\\UNC\\" + path.substr(2, server - 2) + L'\\' +
               path.substr(server + 1, share - server - 1);
        names = share;
    } else if (isFullyQualified(path)) {
        form = L"\\\\?\\" + path.substr(0, 2);
        names = 2;
    } else {
        // The current folder of its drive, the current drive's root or the current folder.
        std::wstring start = L".";
        std::size_t rest = 0;
        if (path.size() >= 2 && path[1] == L':') {
            start = path.substr(0, 2);
            rest = 2;
        } else if (!path.empty() && isSeparator(path[0])) {
            start = L"\\";
        }
        const std::wstring folder = fullPathOf(start);
        if (!isFullyQualified(folder))
            return path;
        return systemForm(folder + L'\\' + path.substr(rest));
    }
    // The names, each as written; "" and "." go, ".." takes the one before it.
    std::vector<std::wstring> kept;
    for (std::size_t at = names; at < path.size();) {
        const std::size_t end = separatorFrom(path, at + 1);
        const std::wstring name = path.substr(at + 1, end - at - 1);
        if (name == L"..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (!name.empty() && name != L".") {
            kept.push_back(name);
        }
        at = end;
    }
    for (const std::wstring& name : kept)
        form += L'\\' + name;
    if (kept.empty())
        form += L'\\';
    return form;
}

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }
    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (isValid())
            CloseHandle(m_handle);
        m_handle = handle;
    }
    HANDLE release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle;
};

// Times are kept as a copy keeps them; 0 leaves an attribute set or a time as it is.
bool setBasicInfo(HANDLE file, DWORD attributes, const FILETIME* lastAccess,
                  const FILETIME* lastWrite) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (lastAccess)
        basic.LastAccessTime.QuadPart =
            LONGLONG((quint64(lastAccess->dwHighDateTime) << 32) | lastAccess->dwLowDateTime);
    if (lastWrite)
        basic.LastWriteTime.QuadPart =
            LONGLONG((quint64(lastWrite->dwHighDateTime) << 32) | lastWrite->dwLowDateTime);
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic));
}

// The marks a copy carries over from its source; never none, which would change nothing.
DWORD carriedAttributes(DWORD source, bool readOnly) {
    DWORD carried = source & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (readOnly)
        carried |= source & FILE_ATTRIBUTE_READONLY;
    return carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
}

// One piece: reads up to size bytes and writes all it got; none got once the source has no more.
// Returns false with the system's error set, on the thread it ran on.
bool copyPiece(HANDLE from, HANDLE to, char* buffer, DWORD size, DWORD& got) {
    got = 0;
    if (!ReadFile(from, buffer, size, &got, nullptr))
        return false;
    for (DWORD done = 0; done < got;) {
        DWORD written = 0;
        if (!WriteFile(to, buffer + done, got - done, &written, nullptr))
            return false;
        done += written;
    }
    return true;
}

// A file's data read and written through one buffer; a small file is one piece and the read that
// finds the end. A read that blocks for a second on a slow stick or share, made on the worker,
// holds nothing on screen.
class HandleCopy final : public PieceCopy {
public:
    static constexpr DWORD kPiece = 1024 * 1024;

    HandleCopy(HANDLE from, HANDLE to, qint64 expectedSize)
        : m_from(from), m_to(to), m_expectedSize(expectedSize),
          m_buffer(std::make_unique<char[]>(kPiece)) {}

    bool piece(qint64 limit, bool& done) override {
        DWORD got = 0;
        if (!copyPiece(m_from, m_to, m_buffer.get(), DWORD(std::min<qint64>(limit, kPiece)), got))
            return false;
        done = got == 0;
        m_copied += got;
        return true;
    }

    bool rest() override {
        bool done = false;
        while (!done) {
            if (!piece(kPiece, done))
                return false;
        }
        return true;
    }

    qint64 copied() const override { return m_copied; }
    qint64 expectedSize() const override { return m_expectedSize; }

private:
    HANDLE m_from;
    HANDLE m_to;
    qint64 m_expectedSize;
    qint64 m_copied = 0;
    std::unique_ptr<char[]> m_buffer;
};

// Copies what is left of from into to, the first pieces in place, the rest on the worker.
// Returns false with the system's error set.
bool copyData(HANDLE from, HANDLE to, qint64 expectedSize) {
    HandleCopy copy(from, to, expectedSize);
    return copyInPieces(copy, PiecePolicy{HandleCopy::kPiece, false});
}

// A flush may take long; the window is served meanwhile.
bool flushServed(HANDLE file) {
    return onWorker([file] { return FlushFileBuffers(file) != 0; });
}

// Copies source into a new file named target, never replacing one. A copy that fails or is
// cut off, by a crash or a kill too, leaves nothing: the data goes into a temporary that
// disappears with its handle, and which is named target only when complete. The song is held
// open without sharing its writing or its removal, so that nobody changes, renames or replaces it
// while it is read, and is named only while its handle still shows the file as it was at the
// start. With kept, the copy's handle stays open there, its read-only mark not yet set, so that
// it can still go; and the song's, opened for its removal, stays open in keptSource. Returns
// false with the error raised.
bool copyNoReplace(const std::wstring& source, const std::wstring& target, bool flush,
                   Handle* kept = nullptr, Handle* keptSource = nullptr) {
    Handle in(CreateFileW(source.c_str(), GENERIC_READ | (keptSource ? DELETE : 0), FILE_SHARE_READ,
                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.isValid())
        return failWithLastError();
    // Devices (NUL, COM1) and pipes are no files to copy.
    BY_HANDLE_FILE_INFORMATION sourceInfo{};
    if (GetFileType(in.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(in.get(), &sourceInfo) ||
        isFolder(sourceInfo.dwFileAttributes)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    // Spares copying a file only to find the name taken; the rename checks again.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        raiseWin32Error(ERROR_FILE_EXISTS);
        return false;
    }

    Handle out(createTemporary(target));
    if (!out.isValid())
        return failWithLastError();
    const qint64 size = qint64((quint64(sourceInfo.nFileSizeHigh) << 32) | sourceInfo.nFileSizeLow);
    if (!copyData(in.get(), out.get(), size) || (flush && !flushServed(out.get())))
        return failWithLastError();
    BY_HANDLE_FILE_INFORMATION after{};
    if (!GetFileInformationByHandle(in.get(), &after))
        return failWithLastError();
    if (!isSameVersion(after, sourceInfo)) {
        raiseError(kErrPathFileAccess);
        return false;
    }
    setBasicInfo(out.get(), 0, &sourceInfo.ftLastAccessTime, &sourceInfo.ftLastWriteTime);
    if (!nameTemporary(out.get(), target))
        return false;
    // The marks are kept where the file system can store them, so a failure does not count. A
    // move's source that can go carries no read-only mark, as that keeps a file from DeleteFileW.
    setBasicInfo(out.get(), carriedAttributes(sourceInfo.dwFileAttributes, !kept), nullptr,
                 nullptr);
    if (kept)
        kept->reset(out.release());
    if (keptSource)
        keptSource->reset(in.release());
    return true;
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

// The run's destination, held while the run goes.
Handle g_heldDestination;

} // namespace

bool toWidePath(const QString& path, std::wstring& wide) {
    if (!isUsablePath(path))
        return false;
    wide = systemForm(path.toStdWString());
    return true;
}

namespace systemfiles {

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

bool copyFile(const QString& existing, const QString& newPath) {
    std::wstring source;
    std::wstring target;
    if (!fileAndTarget(existing, newPath, source, target))
        return false;
    return copyNoReplace(source, target, false);
}

bool moveFile(const QString& existing, const QString& newPath) {
    std::wstring source;
    std::wstring target;
    if (!fileAndTarget(existing, newPath, source, target))
        return false;
    // A rename onto the file's own name (in any case) succeeds without doing anything; the
    // rename below checks again for any other file.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        raiseWin32Error(ERROR_FILE_EXISTS);
        return false;
    }
    // Within a volume a rename, which never replaces without MOVEFILE_REPLACE_EXISTING.
    if (MoveFileExW(source.c_str(), target.c_str(), 0))
        return true;
    if (GetLastError() != ERROR_NOT_SAME_DEVICE)
        return failWithLastError();

    // Across volumes our own copy, on disk before the source goes; a source that cannot go
    // takes its copy with it. MOVEFILE_COPY_ALLOWED would leave the copy, or what it wrote of it.
    Handle copy;
    Handle song;
    if (!copyNoReplace(source, target, true, &copy, &song))
        return false;
    // The song goes through its own handle: the very file that was copied, whatever its path
    // names by now.
    if (!setDeleteOnClose(song.get(), true)) {
        const DWORD error = GetLastError();
        setDeleteOnClose(copy.get(), true);
        raiseWin32Error(error);
        return false;
    }
    return true;
}

// Every move flushes its own copy before its source goes: without the volume's flush, which
// Windows grants only to an administrator, a batch would still flush each of its files.
bool moveLeftSource() {
    return false;
}

void settleMoves(bool) {}

bool takeSettledMove(bool&) {
    return false;
}

// Windows copies as it always did, in the entry's own call.
bool copiesAheadHelp(bool) {
    return false;
}

void prepareCopy(const QString&, const QString&, bool) {}

void forgetPreparedCopies() {}

// Held without FILE_SHARE_DELETE: nobody renames or removes the folder while the run goes.
void holdDestination(const QString& folder) {
    releaseDestination();
    std::wstring wide;
    if (folder.isEmpty() || folder.contains(QChar(u'\0')))
        return;
    wide = systemForm(fullPathOf(folder.toStdWString()));
    g_heldDestination.reset(CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

void releaseDestination() {
    g_heldDestination.reset();
}

} // namespace systemfiles

} // namespace platform
