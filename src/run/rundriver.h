#pragma once

#include "platform/system/textfile.h"

#include <QString>

#include <deque>

class Form1;

// The run button's work: validation, growth, the counting pass, the processing pass, the summary,
// idle again.
class RunDriver {
public:
    explicit RunDriver(Form1& form) : m_form(form) {}

    void run();
    // From the start of the growth until the run is idle again.
    bool inProgress() const { return m_inProgress; }

private:
    void appendLog(const QString& piece);
    void appendFailure(const QString& prefix, const QString& name);
    // The entry's line, written now or held behind the lines of entries still pending.
    void logEntry(qint32 index, const QString& name, bool done);
    // Writes the held lines whose entries are settled, in order (all: settles every one first).
    void writeSettled(bool all);
    void returnToIdle();

    // A line that waits for the lines before it: a move that left its source to go with the
    // next ones' says that it moved the song only once that source has gone.
    struct HeldLine {
        qint32 index = 0;
        QString name;
        QString text; // empty while the entry is pending
    };

    Form1& m_form;
    platform::TextFile m_playlist;
    std::deque<HeldLine> m_held;
    bool m_inProgress = false;
};
