#pragma once

#include "platform/system/textfile.h"

#include <QString>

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
    void returnToIdle();

    Form1& m_form;
    platform::TextFile m_playlist;
    bool m_inProgress = false;
};
