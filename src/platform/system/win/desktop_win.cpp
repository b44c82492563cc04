#include "platform/system/desktop.h"
#include "platform/system/desktop_system.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

void endProcessNow() {
    std::fflush(nullptr);
    // ExitProcess would still let every DLL, Qt's among them, run its detach code and static
    // destructors; this stops the process where it stands.
    TerminateProcess(GetCurrentProcess(), 0);
    std::_Exit(0);
}

// Windows ends a program through its window (WM_CLOSE, WM_ENDSESSION), which the close box
// takes; it sends no signal.
void endSignalsThroughWindow() {}

} // namespace platform
