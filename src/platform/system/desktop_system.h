#pragma once

namespace platform {

// Ends the process at once with status 0, output flushed: no destructor, handler or pending
// event runs after this.
[[noreturn]] void endProcessNow();

// Hides every window at once, before an end: a worker that waits on a stalled device may keep the
// process from ending for as long as the device takes.
void hideWindows();

} // namespace platform
