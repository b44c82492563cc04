#include "platform/system/posix/temporaries_posix.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

enum State : int {
    Free,     // nobody's
    Claimed,  // being filled in by expect()
    Expected, // registered; the call that makes it has not said it did
    Made,     // ours to remove at an end
    Kept,     // a move's copy whose source is going: the end leaves it
    Taking,   // being removed
};

struct Slot {
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    char name[NAME_MAX + 1]{};
};

constexpr int kSlots = kMadeNamesAtOnce;
std::array<Slot, kSlots> g_slots;
std::atomic<int> g_steps{0};
thread_local int t_steps = 0;
std::atomic<int> g_dataCalls{0};
thread_local int t_dataCalls = 0;
std::atomic<bool> g_ending{false};
std::atomic<bool> g_removed{false};
// Where the handler hands an end to the window's thread (-1: no window takes it), the signal it
// took, and the thread that ends the program should the window's thread not come to it.
std::atomic<int> g_windowEnd{-1};
std::atomic<int> g_endSignal{0};
std::atomic<bool> g_windowsHidden{false};
sem_t g_endTaken;
// Opened once, before any name is registered: what an end puts in place of a descriptor.
std::atomic<int> g_emptyFile{-1};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The signal's own end, now: its default action, which ends the process with that status.
[[noreturn]] void endAsSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    (void)::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::_exit(128 + signal);
}

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    // With a window, its thread takes the end and hides the windows first, which a handler
    // cannot; a second signal, or one without a window, ends here.
    const int window = g_windowEnd.load(std::memory_order_acquire);
    int none = 0;
    if (window >= 0 && g_endSignal.compare_exchange_strong(none, signal)) {
        (void)::write(window, "e", 1);
        ::sem_post(&g_endTaken);
        errno = savedErrno;
        return;
    }
    removeMadeNames();
    endAsSignal(signal);
}

// Only where the signal would end the program anyway: one that is ignored (nohup) stays so.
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
            // One end at a time: the others wait until it has removed what it removes.
            action.sa_mask = endingSignals();
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    Q_UNUSED(caught);
}

bool holds(const Slot& slot) {
    struct stat st {};
    return ::fstatat(slot.folder, slot.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == slot.device && st.st_ino == slot.inode;
}

// The slot's name goes if it still holds the file made; the caller has taken the slot.
void removeTaken(Slot& slot) {
    // Let go first: a FUSE file system keeps a removed file that is still open under a hidden
    // name of its own until it is closed. Never closed here, as a worker may be writing through
    // it: a number closed could be given to the next file opened and written to.
    const int fd = slot.fd.exchange(-1, std::memory_order_acq_rel);
    const int empty = g_emptyFile.load(std::memory_order_acquire);
    if (fd >= 0 && empty >= 0)
        ::dup2(empty, fd);
    if (holds(slot))
        ::unlinkat(slot.folder, slot.name, 0);
}

} // namespace

DataCall::DataCall() {
    ++t_dataCalls;
    g_dataCalls.fetch_add(1);
}

DataCall::~DataCall() {
    g_dataCalls.fetch_sub(1);
    --t_dataCalls;
}

NamingStep::NamingStep() {
    catchEndingSignals();
    const sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, &m_saved);
    g_steps.fetch_add(1);
    ++t_steps;
    if (g_ending.load()) {
        // The end has begun and takes what is registered as it is: nothing more is made.
        g_steps.fetch_sub(1);
        --t_steps;
        for (;;)
            ::pause();
    }
}

NamingStep::~NamingStep() {
    --t_steps;
    g_steps.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

bool MadeName::expect(int folder, const char* name) {
    catchEndingSignals();
    release();
    const size_t length = std::strlen(name);
    if (length > NAME_MAX)
        return false;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[size_t(i)];
        int free = Free;
        if (!slot.state.compare_exchange_strong(free, Claimed))
            continue;
        slot.folder = folder;
        slot.fd.store(-1, std::memory_order_relaxed);
        slot.device = 0;
        slot.inode = 0;
        std::memcpy(slot.name, name, length + 1);
        slot.state.store(Expected, std::memory_order_release);
        m_slot = i;
        return true;
    }
    return false;
}

void MadeName::made(const struct stat& file, int fd) {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    slot.device = file.st_dev;
    slot.inode = file.st_ino;
    slot.fd.store(fd, std::memory_order_release);
    slot.state.store(Made, std::memory_order_release);
}

bool MadeName::takeDescriptorBack() {
    if (m_slot < 0)
        return true;
    return g_slots[size_t(m_slot)].fd.exchange(-1, std::memory_order_acq_rel) >= 0;
}

void MadeName::nowHolds(const struct stat& file) {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    slot.device = file.st_dev;
    slot.inode = file.st_ino;
}

bool MadeName::keep() {
    if (m_slot < 0)
        return false;
    int made = Made;
    return g_slots[size_t(m_slot)].state.compare_exchange_strong(made, Kept);
}

void MadeName::removeNow() {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    int state = slot.state.load();
    while ((state == Made || state == Kept) && !slot.state.compare_exchange_weak(state, Taking)) {
    }
    if (state == Made || state == Kept) {
        removeTaken(slot);
        m_slot = -1;
        slot.state.store(Free);
        return;
    }
    release();
}

void MadeName::release() {
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[size_t(m_slot)];
    m_slot = -1;
    int state = slot.state.load();
    // One the end is taking is the end's until the program is gone.
    while (state != Taking && !slot.state.compare_exchange_weak(state, Free)) {
    }
}

void removeMadeNames() {
    // Nothing interrupts an end on its own thread; an end on another waits for the first.
    const sigset_t ending = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    if (g_ending.exchange(true)) {
        const timespec pause{0, 1'000'000};
        while (!g_removed.load())
            ::nanosleep(&pause, nullptr);
    }
    // A step holds quick calls on names; the thread a signal arrives on is in none of its own. A
    // step that a stalled device holds is waited for without spinning.
    for (int spins = 0; g_steps.load() > t_steps; ++spins) {
        if (spins < 1000) {
            ::sched_yield();
        } else {
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Every file let go first; the data calls that still write one are waited for, up to two
    // seconds (a piece of a large file on a slow FUSE device).
    const int empty = g_emptyFile.load(std::memory_order_acquire);
    for (Slot& slot : g_slots) {
        const int fd = slot.state.load() == Made ? slot.fd.exchange(-1) : -1;
        if (fd >= 0 && empty >= 0)
            ::dup2(empty, fd);
    }
    for (int waited = 0; waited < 2000 && g_dataCalls.load() > t_dataCalls; ++waited) {
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
    for (Slot& slot : g_slots) {
        int made = Made;
        if (slot.state.compare_exchange_strong(made, Taking))
            removeTaken(slot);
    }
    g_removed.store(true);
}

void handEndingSignalsTo(int notify) {
    if (g_windowEnd.load() >= 0)
        return;
    ::sem_init(&g_endTaken, 0, 0);
    // Waits for an ending signal; ends the program itself when the window's thread has not
    // hidden the windows within a second (held in a call): the end is whole either way.
    std::thread([] {
        const sigset_t ending = endingSignals();
        ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        while (::sem_wait(&g_endTaken) != 0) {
        }
        for (int waited = 0; waited < 1000 && !g_windowsHidden.load(); ++waited) {
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
        endBySignal();
    }).detach();
    g_windowEnd.store(notify, std::memory_order_release);
    catchEndingSignals();
}

void noteWindowsHidden() {
    g_windowsHidden.store(true);
}

void endBySignal() {
    removeMadeNames();
    endAsSignal(g_endSignal.load());
}

} // namespace platform
