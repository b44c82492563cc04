#include "faulthooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace faults {

namespace {

TransferHook& hook() {
    static TransferHook instance;
    return instance;
}
LookupHook& lookupHook() {
    static LookupHook instance;
    return instance;
}
CallHook& callHook() {
    static CallHook instance;
    return instance;
}
std::size_t g_limit = 0;
int g_calls = 0;
std::vector<long long> g_starts;
bool g_refuseDescriptorLinks = false;
int g_procLinks = 0;
int g_descriptorLinks = 0;
std::atomic<int> g_linkFailures{0};
std::atomic<int> g_linkError{0};
int g_reserveError = 0;
std::atomic<int> g_syncfsError{0};
std::atomic<int> g_syncfsCalls{0};
std::atomic<int> g_folderFlushError{0};
std::string g_readErrorPath;
long long g_readErrorOffset = 0;
int g_readError = 0;
int g_reserveCalls = 0;
bool g_refuseClones = true;
int g_cloneCalls = 0;

std::size_t beforeTransfer(int outFd, std::size_t length) {
    ++g_calls;
    g_starts.push_back(::lseek(outFd, 0, SEEK_CUR));
    if (hook())
        hook()(g_calls);
    return g_limit != 0 && length > g_limit ? g_limit : length;
}

void beforeLookup(const char* path) {
    if (lookupHook())
        lookupHook()(path);
}

std::string g_readHookPath;
std::function<void()> g_readHook;

bool names(int fd, const std::string& path) {
    char link[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(self.c_str(), link, sizeof link);
    return size >= 0 && std::string(link, size_t(size)) == path;
}

// The room a read of this descriptor has before the failing offset; -1 when it fails there.
long long roomBeforeReadError(int fd, std::size_t count) {
    if (!g_readHookPath.empty() && names(fd, g_readHookPath))
        g_readHook();
    if (g_readErrorPath.empty() || !names(fd, g_readErrorPath))
        return static_cast<long long>(count);
    const long long at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= g_readErrorOffset)
        return -1;
    return std::min(static_cast<long long>(count), g_readErrorOffset - at);
}

} // namespace

void setReadHook(const std::string& path, std::function<void()> hook) {
    g_readHookPath = path;
    g_readHook = std::move(hook);
}

void setReadError(const std::string& path, long long offset, int err) {
    g_readErrorPath = path;
    g_readErrorOffset = offset;
    g_readError = err;
}

void beforeCall(const char* call, int fd, const char* path) {
    if (callHook())
        callHook()(call, fd, path);
}

void setTransferHook(TransferHook newHook) {
    hook() = std::move(newHook);
    g_calls = 0;
    g_starts.clear();
}

void setLookupHook(LookupHook newHook) {
    lookupHook() = std::move(newHook);
}

void setCallHook(CallHook newHook) {
    callHook() = std::move(newHook);
}

void setTransferLimit(std::size_t bytes) {
    g_limit = bytes;
}

int transferCalls() {
    return g_calls;
}

std::vector<long long> transferStarts() {
    return g_starts;
}

void setRefuseDescriptorLinks(bool refuse) {
    g_refuseDescriptorLinks = refuse;
    g_procLinks = 0;
    g_descriptorLinks = 0;
}

int procLinks() {
    return g_procLinks;
}

int descriptorLinks() {
    return g_descriptorLinks;
}

void setLinkFailures(int err, int count) {
    g_linkError = err;
    g_linkFailures = count;
}

int linkFailuresLeft() {
    return faults::g_linkFailures;
}

void setSyncfsError(int err) {
    g_syncfsError = err;
    g_syncfsCalls = 0;
}

int syncfsCalls() {
    return g_syncfsCalls;
}

void setFolderFlushError(int err) {
    g_folderFlushError = err;
}

void setReserveError(int err) {
    g_reserveError = err;
    g_reserveCalls = 0;
}

int reserveCalls() {
    return g_reserveCalls;
}

void setRefuseClones(bool refuse) {
    g_refuseClones = refuse;
    g_cloneCalls = 0;
}

int cloneCalls() {
    return g_cloneCalls;
}

} // namespace faults

extern "C" int stat(const char* path, struct stat* buf) noexcept {
    faults::beforeLookup(path);
    return ::fstatat(AT_FDCWD, path, buf, 0);
}

extern "C" int lstat(const char* path, struct stat* buf) noexcept {
    faults::beforeLookup(path);
    return ::fstatat(AT_FDCWD, path, buf, AT_SYMLINK_NOFOLLOW);
}

extern "C" ssize_t copy_file_range(int inFd, off64_t* inOffset, int outFd, off64_t* outOffset,
                                   size_t length, unsigned int flags) {
    length = faults::beforeTransfer(outFd, length);
    return ::syscall(SYS_copy_file_range, inFd, inOffset, outFd, outOffset, length, flags);
}

extern "C" int linkat(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                      int flags) noexcept {
    faults::beforeCall("link", newFolder, newPath);
    int left = faults::g_linkFailures.load();
    while (left > 0 && !faults::g_linkFailures.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
        errno = faults::g_linkError;
        return -1;
    }
    if (flags & AT_EMPTY_PATH) {
        if (faults::g_refuseDescriptorLinks) {
            errno = ENOENT;
            return -1;
        }
        ++faults::g_descriptorLinks;
    } else if (std::strncmp(oldPath, "/proc/self/fd/", 14) == 0) {
        ++faults::g_procLinks;
    }
    return int(::syscall(SYS_linkat, oldFolder, oldPath, newFolder, newPath, flags));
}

extern "C" ssize_t sendfile(int outFd, int inFd, off_t* offset, size_t count) noexcept {
    count = faults::beforeTransfer(outFd, count);
    return ::syscall(SYS_sendfile, outFd, inFd, offset, count);
}

extern "C" ssize_t read(int fd, void* data, size_t count) {
    const long long room = faults::roomBeforeReadError(fd, count);
    if (room < 0) {
        errno = faults::g_readError;
        return -1;
    }
    return ::syscall(SYS_read, fd, data, size_t(room));
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    ++faults::g_reserveCalls;
    if (faults::g_reserveError != 0) {
        errno = faults::g_reserveError;
        return -1;
    }
    return int(::syscall(SYS_fallocate, fd, mode, offset, length));
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == FICLONE) {
        ++faults::g_cloneCalls;
        if (faults::g_refuseClones) {
            errno = EOPNOTSUPP;
            return -1;
        }
    }
    return int(::syscall(SYS_ioctl, fd, request, argument));
}

extern "C" int link(const char* oldPath, const char* newPath) noexcept {
    faults::beforeCall("link", AT_FDCWD, newPath);
    return int(::syscall(SYS_linkat, AT_FDCWD, oldPath, AT_FDCWD, newPath, 0));
}

extern "C" int fsync(int fd) {
    faults::beforeCall("fsync", fd, "");
    const int result = int(::syscall(SYS_fsync, fd));
    struct stat st {};
    if (result == 0 && faults::g_folderFlushError != 0 && ::fstat(fd, &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        errno = faults::g_folderFlushError;
        return -1;
    }
    return result;
}

extern "C" int syncfs(int fd) noexcept {
    faults::beforeCall("syncfs", fd, "");
    ++faults::g_syncfsCalls;
    const int result = int(::syscall(SYS_syncfs, fd));
    if (result == 0 && faults::g_syncfsError != 0) {
        errno = faults::g_syncfsError;
        return -1;
    }
    return result;
}

extern "C" int rename(const char* oldPath, const char* newPath) noexcept {
    faults::beforeCall("rename", AT_FDCWD, newPath);
    return int(::syscall(SYS_renameat2, AT_FDCWD, oldPath, AT_FDCWD, newPath, 0));
}

extern "C" int renameat(int oldFolder, const char* oldPath, int newFolder,
                        const char* newPath) noexcept {
    faults::beforeCall("rename", newFolder, newPath);
    return int(::syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, 0));
}

extern "C" int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
                         unsigned int flags) noexcept {
    faults::beforeCall("rename", newFolder, newPath);
    return int(::syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, flags));
}

extern "C" int unlink(const char* path) noexcept {
    faults::beforeCall("unlink", AT_FDCWD, path);
    return int(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

extern "C" int unlinkat(int folder, const char* path, int flags) noexcept {
    faults::beforeCall("unlink", folder, path);
    return int(::syscall(SYS_unlinkat, folder, path, flags));
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        faults::beforeCall("create", folder, path);
    return int(::syscall(SYS_openat, folder, path, flags, mode));
}

// The same call under its large-file name, which the C library's headers may choose instead.
extern "C" int openat64(int folder, const char* path, int flags, ...)
    __attribute__((alias("openat")));
