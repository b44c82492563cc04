#pragma once

#include <QtGlobal>

namespace platform {
class DrawingSurface;
class PictureBox;
} // namespace platform

// State of the progress graphs, private to the four graph procedures of the main window.
struct GraphState {
    platform::DrawingSurface* CountGraph = nullptr;
    platform::DrawingSurface* DoneGraph = nullptr;
    qint32 CountTicks = 0;
    qint32 RemainingCount = 0;
    qint32 DoneCount = 0;
};

// Font and text colour of a graph strip, which the window's layout leaves open.
void setUpGraphStrip(platform::PictureBox& strip);
