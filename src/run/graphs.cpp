#include "app/form1.h"

// TODO(graphs): the strips are drawn once the progress graphs land; until then only the log
// follows its last line.
void Form1::InitGraphs(const qint32& entryCount, const qint16& penWidth) {
    Q_UNUSED(penWidth);
    m_graphs.CountGraph = &Picture1;
    m_graphs.DoneGraph = &Picture2;
    m_graphs.CountTicks = 0;
    m_graphs.RemainingCount = entryCount;
    m_graphs.DoneCount = 0;
}

void Form1::DrawCountTick() {
    ++m_graphs.CountTicks;
}
void Form1::DrawRemainingTick() {
    --m_graphs.RemainingCount;
}

void Form1::DrawDoneTick() {
    ++m_graphs.DoneCount;
    Text5.setSelLength(int(Text5.text().size()));
}
