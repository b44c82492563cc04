#include "platform/system/desktop_system.h"

#include "platform/system/posix/temporaries_posix.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void endProcessNow() {
    // The window may close in the middle of a copy or move: what it made under a name goes first.
    removeMadeNames();
    (void)std::fflush(nullptr); // nothing is left to do about a stream that cannot be flushed
    std::_Exit(0);
}

} // namespace platform
