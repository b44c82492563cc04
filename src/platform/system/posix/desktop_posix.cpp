#include "platform/system/desktop_system.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void endProcessNow() {
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace platform
