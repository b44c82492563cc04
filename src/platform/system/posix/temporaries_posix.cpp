#include "platform/system/posix/temporaries_posix.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// A copy has at most a temporary and a placeholder at once.
struct Slot {
    std::atomic<bool> inUse{false};
    std::atomic<bool> pending{false};
    std::atomic<int> fd{-1};
    char path[PATH_MAX]{};
};
std::array<Slot, 2> g_slots;

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    removePendingFiles();
    errno = savedErrno;
    // The handler was reset to the default as it was called: the signal ends the process as it
    // would have, once this returns.
    ::raise(signal);
}

// Only where the signal would end the program anyway: one that is ignored (nohup) stays so.
void catchEndingSignals() {
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action {};
        action.sa_handler = &onEndingSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

PendingFile::PendingFile(const QByteArray& path, int fd) {
    if (path.size() >= PATH_MAX)
        return;
    catchEndingSignals();
    for (int i = 0; i < int(g_slots.size()); ++i) {
        Slot& slot = g_slots[size_t(i)];
        if (slot.inUse.load(std::memory_order_relaxed))
            continue;
        slot.inUse.store(true, std::memory_order_relaxed);
        std::memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
        slot.fd.store(fd, std::memory_order_relaxed);
        slot.pending.store(true, std::memory_order_release);
        m_slot = i;
        return;
    }
}

void PendingFile::descriptorClosed() {
    if (m_slot >= 0)
        g_slots[size_t(m_slot)].fd.store(-1, std::memory_order_release);
}

void PendingFile::release() {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    slot.pending.store(false, std::memory_order_release);
    slot.fd.store(-1, std::memory_order_relaxed);
    slot.inUse.store(false, std::memory_order_relaxed);
    m_slot = -1;
}

void removePendingFiles() {
    for (Slot& slot : g_slots) {
        if (!slot.pending.exchange(false, std::memory_order_acquire))
            continue;
        // Closed first: a FUSE file system keeps a removed file that is still open under a hidden
        // name of its own until it is closed.
        const int fd = slot.fd.exchange(-1, std::memory_order_acquire);
        if (fd >= 0)
            ::close(fd);
        ::unlink(slot.path);
    }
}

} // namespace platform
