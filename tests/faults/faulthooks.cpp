#include "faulthooks.h"

#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace faults {

namespace {

TransferHook& hook() {
    static TransferHook instance;
    return instance;
}
std::size_t g_limit = 0;
int g_calls = 0;

std::size_t beforeTransfer(std::size_t length) {
    ++g_calls;
    if (hook())
        hook()(g_calls);
    return g_limit != 0 && length > g_limit ? g_limit : length;
}

} // namespace

void setTransferHook(TransferHook newHook) {
    hook() = std::move(newHook);
    g_calls = 0;
}

void setTransferLimit(std::size_t bytes) {
    g_limit = bytes;
}

int transferCalls() {
    return g_calls;
}

} // namespace faults

extern "C" ssize_t copy_file_range(int inFd, off64_t* inOffset, int outFd, off64_t* outOffset,
                                   size_t length, unsigned int flags) {
    length = faults::beforeTransfer(length);
    return ::syscall(SYS_copy_file_range, inFd, inOffset, outFd, outOffset, length, flags);
}

extern "C" ssize_t sendfile(int outFd, int inFd, off_t* offset, size_t count) noexcept {
    count = faults::beforeTransfer(count);
    return ::syscall(SYS_sendfile, outFd, inFd, offset, count);
}
