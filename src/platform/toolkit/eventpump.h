#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// Handles every pending window event, clicks and paints included, then returns.
void doEvents();

// Paints the window at once, also within a frame of its last paint: an animation step shows.
void repaintNow(QWidget* window);

// Brings the screen up to date at once: every paint and paced call that waits for the next frame
// is made now. Nothing waits again until the program's work between two pumps is short again.
void showNow();

// True while a change to the screen may wait for the next frame: the program's last few pieces of
// work between two pumps each took less than a frame, so the next pump comes before the screen
// could show more.
bool pacingFrames();

// The time between two pictures of the screen; painting more often shows nothing more.
int frameIntervalMs();

class PacedCallTimer;

// A change to what a window shows that may wait for the next frame: while frames are paced it is
// made once, a frame after the first request since it was last made or before a window paints,
// whichever comes first; otherwise at once.
class PacedCall {
public:
    explicit PacedCall(std::function<void()> call);
    ~PacedCall();
    PacedCall(const PacedCall&) = delete;
    PacedCall& operator=(const PacedCall&) = delete;
    void request();
    void cancel();

private:
    std::unique_ptr<PacedCallTimer> m_timer;
};

// Called at the start of every doEvents(); tests use it to act or look between two steps.
using PumpObserver = std::function<void()>;
void setPumpObserver(PumpObserver observer);

} // namespace platform
