#pragma once

namespace platform {

// Ends the process at once with status 0, output flushed: no destructor, handler or pending
// event runs after this.
[[noreturn]] void endProcessNow();

} // namespace platform
