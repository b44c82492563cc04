#pragma once

#include <QtGlobal>

#include <functional>

namespace platform {

// While a file call waits on a slow disk the window must go on painting and answering the window
// system, but this library cannot reach the toolkit. The toolkit's event pump installs a handler
// here, and a file call that would run longer than about a frame has it called on the window's
// thread while the work goes on elsewhere.
//
// How a file call uses it (callthread.h decides which): make a ServedWait when the call starts
// (one clock read) and make the first pieces of the work on this thread while pastInlineBudget()
// is false. What may block after that (the rest of a large copy, a flush to disk) goes through
// runServed(), which makes it on a worker thread while this thread serves the window about once
// an interval. The handler paints and takes events with the effects they have between two playlist
// lines; it may end the program (the close box), so every temporary a call makes must be one that
// the end of the program removes. Inside the handler nothing is served again.
using WaitHandler = void (*)();
void setWaitHandler(WaitHandler handler, qint64 intervalNanos);

// The interval after which a waiting call serves the window.
qint64 serveIntervalNanos();

// True when a handler is installed and not running: serving the window is possible now.
bool canServeWindow();
// True on the worker and on the thread of postAhead(), which never serve the window.
bool onWorkerThread();

// The clock of one file call.
class ServedWait {
public:
    ServedWait();
    // True once the call has run long enough that the rest of its work should leave this thread
    // (a quarter of the interval), so that the window is served in time.
    bool pastInlineBudget() const;
    qint64 elapsedNanos() const;

private:
    qint64 m_started;
};

// Makes work on a worker thread and serves the window about once an interval until it returns;
// makes it on this thread when no window can be served, and on the worker itself. work must not
// touch the window; errno and the last-error record are its own thread's, which callthread.h's
// calls carry back.
void runServed(const std::function<void()>& work);

// Work made ahead of the call that will need it, on a thread of its own, one piece after another
// in the order posted, while this thread goes on. It runs where no window is served; it must
// neither raise errors nor change anything a user can see before that call. postAhead() returns
// a ticket; waitAhead() returns once that work and all before it are done, serving the window
// about once an interval while it waits.
quint64 postAhead(std::function<void()> work);
void waitAhead(quint64 ticket);

// Around a file call made on the window's thread. Work ahead that takes longer than a moment may
// be waiting on a device that stalls, and a call beside it would wait with it (a lookup that stalls
// holds its name and its folder; a FUSE daemon of one thread holds every call): such a call begins
// only while no work ahead is under way. Given true, it waits for that, the window served; given
// false, it waits no longer than a short spin, and began() says whether it could begin (else the
// call is to be made elsewhere). After a served wait inside the call (runServed()), during which
// work ahead may have begun, it waits for that work again, served, before it goes on.
class WindowCall {
public:
    explicit WindowCall(bool waitForAhead);
    ~WindowCall();
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;
    bool began() const { return m_began; }

private:
    bool m_began;
};

} // namespace platform
