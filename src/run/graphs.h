#pragma once

#include <QtGlobal>

namespace platform {
class DrawingSurface;
class LogBox;
class PictureBox;
} // namespace platform

// The counting, remaining and done graphs on the two strips under the path fields.
namespace Graphs {

// Private to the four graph procedures of the main window.
struct GraphState {
    platform::DrawingSurface* CountGraph = nullptr;
    platform::DrawingSurface* DoneGraph = nullptr;
    qint32 CountTicks = 0;
    qint32 RemainingCount = 0;
    qint32 DoneCount = 0;
};

// Prepares both strips for `entryCount` steps and resets the counters.
void InitGraphs(GraphState& graphs, platform::DrawingSurface& countStrip,
                platform::DrawingSurface& doneStrip, qint32 entryCount, qint16 penWidth);
void DrawCountTick(GraphState& graphs, qint32 entryCount);
void DrawRemainingTick(GraphState& graphs, qint32 entryCount);
// Also brings the log's last line into view.
void DrawDoneTick(GraphState& graphs, qint32 entryCount, platform::LogBox& log);

// Font and text colour of a graph strip, which the window's layout leaves open.
void setUpGraphStrip(platform::PictureBox& strip);

} // namespace Graphs
