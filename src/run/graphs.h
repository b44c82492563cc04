#pragma once

#include "platform/toolkit/drawingsurface.h"

#include <QtGlobal>

class QColor;
class QString;

namespace platform {
class LogBox;
class PictureBox;
} // namespace platform

// The counting, remaining and done graphs on the two strips under the path fields.
namespace Graphs {

// The picture of a strip's last tick: its caption and counter over its bar. It is drawn when the
// strip is next seen or drawn on; a tick in between replaces it.
struct TickPicture final : platform::OwedPicture {
    void draw(platform::DrawingSurface& graph) override;
    qint32 counter = 0;
    const QString* caption = nullptr;
    const QColor* bar = nullptr;
    qint32 entryCount = 0;
};

// Private to the four graph procedures of the main window.
struct GraphState {
    platform::DrawingSurface* CountGraph = nullptr;
    platform::DrawingSurface* DoneGraph = nullptr;
    qint32 CountTicks = 0;
    qint32 RemainingCount = 0;
    qint32 DoneCount = 0;
    TickPicture CountTick;
    TickPicture DoneTick;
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
