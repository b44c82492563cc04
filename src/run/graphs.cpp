#include "run/graphs.h"

#include "platform/toolkit/accessibility.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/picturebox.h"

#include <algorithm>
#include <charconv>
#include <limits>

using platform::DrawingSurface;

namespace Graphs {

namespace {

const QColor kCountBar(44, 16, 201);
const QColor kDoneBar(202, 38, 38);

const QString kCounting = QStringLiteral("подсчет ");
const QString kRemaining = QStringLiteral("осталось ");
const QString kDone = QStringLiteral("скопировано ");

// A tick owes the strip its picture and asks for it to be shown; the picture is drawn when the
// strip is painted or drawn on, so of the ticks between two frames only the last one is drawn.
void tick(DrawingSurface* graph, TickPicture& picture, qint32 counter, const QString& caption,
          const QColor& bar, qint32 entryCount) {
    if (!graph)
        return;
    // An earlier picture still owed to another strip is drawn there first.
    graph->owe(picture);
    picture.counter = counter;
    picture.caption = &caption;
    picture.bar = &bar;
    picture.entryCount = entryCount;
    graph->refresh();
}

} // namespace

// Clears the strip and draws the caption with the counter, centred, over a bar from the left
// edge that is `counter` units long.
void TickPicture::draw(DrawingSurface& graph) {
    graph.cls();
    // Written again on every tick into buffers that stay, each in one call into the string.
    const auto setNumber = [](QString& text, const QString& prefix, qint32 n) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text.resize(prefix.size() + (end - digits));
        QChar* out = std::copy(prefix.begin(), prefix.end(), text.data());
        std::copy(static_cast<const char*>(digits), end, reinterpret_cast<char16_t*>(out));
    };
    static QString measured;
    static QString entries;
    static qint32 entriesOf = 0;
    setNumber(measured, *caption, counter);
    if (entries.isEmpty() || entryCount != entriesOf) {
        setNumber(entries, QString(), entryCount);
        entriesOf = entryCount;
    }
    graph.setCurrentX(graph.scaleWidth() / 2 - graph.textWidth(measured) / 2);
    graph.setCurrentY(graph.scaleHeight() / 2 - graph.textHeight(entries) / 2);
    graph.print({*caption, counter});
    graph.line(0, 0, float(counter), graph.scaleHeight() - 20, *bar,
               platform::LineShape::FilledBox);
    graph.reportProgress(counter, entryCount, measured);
}

void setUpGraphStrip(platform::PictureBox& strip) {
    // Whole pixels only, so that the not-xor bar turns every caption pixel into the complement;
    // without shaping, so that a caption is as wide as its characters' advances, which the strip
    // sums instead of laying the caption out on every tick.
    QFont font = platform::cyrillicFont(QStringLiteral("DejaVu Sans"), 8);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferNoShaping));
    strip.setFont(font);
    strip.setForeColor(QColor(0, 0, 0));
    // A screen reader follows a run on the strips as on progress bars: "осталось 3".
    platform::exposeAs(strip.widget(), QAccessible::ProgressBar);
}

void InitGraphs(GraphState& graphs, DrawingSurface& countStrip, DrawingSurface& doneStrip,
                qint32 entryCount, qint16 penWidth) {
    graphs.CountGraph = &countStrip;
    graphs.DoneGraph = &doneStrip;
    graphs.CountTicks = 0;
    graphs.RemainingCount = entryCount;
    graphs.DoneCount = 0;
    // A run does not start on the previous run's done graph, which would show until the first
    // entry is done.
    graphs.DoneGraph->cls();
    graphs.DoneGraph->refresh();
    for (DrawingSurface* graph : {graphs.CountGraph, graphs.DoneGraph}) {
        // A count of 0 is no scale: the strip keeps the one it had.
        graph->setScaleWidth(float(entryCount));
        graph->setDrawWidth(penWidth);
        graph->setDrawMode(platform::kDrawModeNotXorPen);
    }
}

void DrawCountTick(GraphState& graphs, qint32 entryCount) {
    if (graphs.CountTicks < std::numeric_limits<qint32>::max())
        ++graphs.CountTicks;
    tick(graphs.CountGraph, graphs.CountTick, graphs.CountTicks, kCounting, kCountBar, entryCount);
}

void DrawRemainingTick(GraphState& graphs, qint32 entryCount) {
    if (graphs.RemainingCount > std::numeric_limits<qint32>::min())
        --graphs.RemainingCount;
    tick(graphs.CountGraph, graphs.CountTick, graphs.RemainingCount, kRemaining, kCountBar,
         entryCount);
}

void DrawDoneTick(GraphState& graphs, qint32 entryCount, platform::LogBox& log) {
    if (graphs.DoneCount < std::numeric_limits<qint32>::max())
        ++graphs.DoneCount;
    tick(graphs.DoneGraph, graphs.DoneTick, graphs.DoneCount, kDone, kDoneBar, entryCount);
    log.setSelLength(log.length());
}

} // namespace Graphs
