#pragma once

#include <QtGlobal>

namespace platform {
class PictureBox;
}

// State of the progress graphs, private to the four graph procedures of the main window.
struct GraphState {
    platform::PictureBox* CountGraph = nullptr;
    platform::PictureBox* DoneGraph = nullptr;
    qint32 CountTicks = 0;
    qint32 RemainingCount = 0;
    qint32 DoneCount = 0;
};
