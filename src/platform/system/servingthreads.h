#pragma once

// What the threads of waiting.h (the worker, the thread ahead) share with the window's thread;
// not for the callers of waiting.h.
namespace platform {

// Calls the wait handler once, marked as running, so that nothing inside it serves again.
void serveWindow();

// Marks the calling thread as one that never serves the window.
void markWorkerThread();

// Around a served wait inside a WindowCall: work ahead may begin meanwhile; the call waits for it,
// served, before it goes on.
class WindowCallPause {
public:
    WindowCallPause();
    ~WindowCallPause();
    WindowCallPause(const WindowCallPause&) = delete;
    WindowCallPause& operator=(const WindowCallPause&) = delete;

private:
    bool m_paused;
};

} // namespace platform
