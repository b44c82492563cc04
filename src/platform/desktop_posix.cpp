#include "platform/desktop.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
class ProcessProgram final : public Program {
public:
    void end() override {
        std::fflush(nullptr);
        // Immediate end: no destructor, handler or pending event runs after this.
        std::_Exit(0);
    }
};
} // namespace

template <> Program& Seam<Program>::real() {
    static ProcessProgram instance;
    return instance;
}

} // namespace platform
