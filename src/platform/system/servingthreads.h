#pragma once

// What the threads of waiting.h (the worker, the thread ahead) share with the window's thread;
// not for the callers of waiting.h.
namespace platform {

// Calls the wait handler once, marked as running, so that nothing inside it serves again.
void serveWindow();

// Marks the calling thread as one that never serves the window.
void markWorkerThread();

} // namespace platform
