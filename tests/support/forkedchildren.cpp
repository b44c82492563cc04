// Qt starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it execs. Under ThreadSanitizer the child's half of that clone resets the
// sanitizer's record of threads and descriptors as after a fork, and with the memory shared it
// resets the parent's: every later hand-over between the parent's threads goes unseen and is
// reported as a race. Here such a clone becomes a plain copy of the process, as the sanitizer
// makes of vfork itself; the child still only sets itself up and execs, so nothing else changes.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) {
    using Clone = int(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);
    static auto* const next = reinterpret_cast<Clone*>(::dlsym(RTLD_NEXT, "clone"));
    va_list rest;
    va_start(rest, argument);
    auto* parentId = va_arg(rest, pid_t*);
    void* threadStorage = va_arg(rest, void*);
    auto* childId = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(function, stack, flags, argument, parentId, threadStorage, childId);
}
