#include "platform/desktop.h"

#include <windows.h>

#include <cstdio>

namespace platform {

namespace {
class ProcessProgram final : public Program {
public:
    void end() override {
        std::fflush(nullptr);
        // Immediate end. ExitProcess would still let every DLL, Qt's among them, run its
        // detach code and static destructors; this stops the process where it stands.
        TerminateProcess(GetCurrentProcess(), 0);
    }
};
} // namespace

template <> Program& Seam<Program>::real() {
    static ProcessProgram instance;
    return instance;
}

} // namespace platform
