// The counting, remaining and done graphs on the two strips under the path fields.
#include "run/graphs.h"

#include "app/form1.h"
#include "platform/fonts.h"

#include <charconv>
#include <limits>

using platform::DrawingSurface;

namespace {

const QColor kCountBar(44, 16, 201);
const QColor kDoneBar(202, 38, 38);

// Clears the strip and draws the caption with the counter, centred, over a bar from the left
// edge that is `counter` units long.
void drawTick(DrawingSurface* graph, qint32 counter, const QString& caption, const QColor& bar,
              qint32 entryCount) {
    if (!graph)
        return;
    graph->cls();
    char digits[16];
    const auto number = [&digits](qint32 n) {
        return QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    };
    // Written again on every tick: the buffers stay.
    static QString measured;
    static QString entries;
    measured.resize(0);
    measured += caption;
    measured += number(counter);
    entries.resize(0);
    entries += number(entryCount);
    graph->setCurrentX(graph->scaleWidth() / 2 - graph->textWidth(measured) / 2);
    graph->setCurrentY(graph->scaleHeight() / 2 - graph->textHeight(entries) / 2);
    graph->print({caption, counter});
    graph->line(0, 0, float(counter), graph->scaleHeight() - 20, bar,
                platform::LineShape::FilledBox);
    graph->refresh();
}

} // namespace

void setUpGraphStrip(platform::PictureBox& strip) {
    // Whole pixels only, so that the not-xor bar turns every caption pixel into the complement.
    QFont font = platform::cyrillicFont(QStringLiteral("DejaVu Sans"), 8);
    font.setStyleStrategy(QFont::NoAntialias);
    strip.setFont(font);
    strip.setForeColor(QColor(0, 0, 0));
}

void Form1::InitGraphs(const qint32& entryCount, const qint16& penWidth) {
    m_graphs.CountGraph = &Picture1;
    m_graphs.DoneGraph = &Picture2;
    m_graphs.CountTicks = 0;
    m_graphs.RemainingCount = entryCount;
    m_graphs.DoneCount = 0;
    for (DrawingSurface* graph : {m_graphs.CountGraph, m_graphs.DoneGraph}) {
        // A count of 0 is no scale: the strip keeps the one it had.
        graph->setScaleWidth(float(entryCount));
        graph->setDrawWidth(penWidth);
        graph->setDrawMode(platform::kDrawModeNotXorPen);
    }
}

void Form1::DrawCountTick() {
    if (m_graphs.CountTicks < std::numeric_limits<qint32>::max())
        ++m_graphs.CountTicks;
    drawTick(m_graphs.CountGraph, m_graphs.CountTicks, QStringLiteral("подсчет "), kCountBar,
             EntryCount);
}

void Form1::DrawRemainingTick() {
    if (m_graphs.RemainingCount > std::numeric_limits<qint32>::min())
        --m_graphs.RemainingCount;
    drawTick(m_graphs.CountGraph, m_graphs.RemainingCount, QStringLiteral("осталось "), kCountBar,
             EntryCount);
}

void Form1::DrawDoneTick() {
    if (m_graphs.DoneCount < std::numeric_limits<qint32>::max())
        ++m_graphs.DoneCount;
    drawTick(m_graphs.DoneGraph, m_graphs.DoneCount, QStringLiteral("скопировано "), kDoneBar,
             EntryCount);
    Text5.setSelLength(int(Text5.text().size()));
}
