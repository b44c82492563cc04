#include "platform/system/posix/temporaries_posix.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A copy has at most a temporary and a placeholder at once. A slot is claimed by the one thread
// that turns inUse from false to true; pending and fd are exchanged by whoever acts first, the
// owner or the removal, so that each is handled once.
struct Slot {
    std::atomic<bool> inUse{false};
    std::atomic<bool> pending{false};
    std::atomic<int> fd{-1};
    char path[PATH_MAX]{};
};
std::array<Slot, 2> g_slots;

// Opened once, before any file is pending: what the removal puts in place of a descriptor.
std::atomic<int> g_emptyFile{-1};

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    removePendingFiles();
    errno = savedErrno;
    // The handler was reset to the default as it was called: the signal ends the process as it
    // would have, once this returns.
    (void)::raise(signal);
}

// Only where the signal would end the program anyway: one that is ignored (nohup) stays so.
// Once, whichever thread makes the first pending file.
void catchEndingSignals() {
    static const bool caught = [] {
        g_emptyFile.store(::open("/dev/null", O_RDWR | O_CLOEXEC), std::memory_order_release);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction action {};
            action.sa_handler = &onEndingSignal;
            // The flag is the field's top bit, spelt as an unsigned constant.
            action.sa_flags = static_cast<int>(SA_RESETHAND);
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    Q_UNUSED(caught);
}

} // namespace

PendingFile::PendingFile(const QByteArray& path, int fd) {
    if (path.size() >= PATH_MAX)
        return;
    catchEndingSignals();
    for (int i = 0; i < int(g_slots.size()); ++i) {
        Slot& slot = g_slots[size_t(i)];
        bool free = false;
        if (!slot.inUse.compare_exchange_strong(free, true, std::memory_order_acquire))
            continue;
        std::memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
        slot.fd.store(fd, std::memory_order_relaxed);
        slot.pending.store(true, std::memory_order_release);
        m_slot = i;
        return;
    }
}

bool PendingFile::takeDescriptorBack() {
    if (m_slot < 0)
        return true;
    return g_slots[size_t(m_slot)].fd.exchange(-1, std::memory_order_acq_rel) >= 0;
}

void PendingFile::release() {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    slot.pending.store(false, std::memory_order_release);
    slot.fd.store(-1, std::memory_order_relaxed);
    slot.inUse.store(false, std::memory_order_release);
    m_slot = -1;
}

void removePendingFiles() {
    for (Slot& slot : g_slots) {
        if (!slot.pending.exchange(false, std::memory_order_acquire))
            continue;
        // Let go first: a FUSE file system keeps a removed file that is still open under a hidden
        // name of its own until it is closed. Never closed here, as a worker may be writing
        // through it: a number closed could be given to the next file opened and written to.
        const int fd = slot.fd.exchange(-1, std::memory_order_acq_rel);
        const int empty = g_emptyFile.load(std::memory_order_acquire);
        if (fd >= 0 && empty >= 0)
            ::dup2(empty, fd);
        ::unlink(slot.path);
    }
}

} // namespace platform
