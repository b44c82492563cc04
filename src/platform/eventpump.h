#pragma once

#include <functional>

class QWidget;

namespace platform {

// Handles every pending window event, clicks and paints included, then returns.
void doEvents();

// Paints the window at once, also within a frame of its last paint: an animation step shows.
void repaintNow(QWidget* window);

// The time between two pictures of the screen; painting more often shows nothing more.
int frameIntervalMs();

// Called at the start of every doEvents(); tests use it to act or look between two steps.
using PumpObserver = std::function<void()>;
void setPumpObserver(PumpObserver observer);

} // namespace platform
