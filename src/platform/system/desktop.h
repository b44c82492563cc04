#pragma once

#include "platform/seam.h"

#include <QString>

// Everything modal or outside the program goes through these interfaces, so tests can answer them.
namespace platform {

inline constexpr int kMbOkExclamation = 48;    // OK button, warning icon
inline constexpr int kMbYesNoExclamation = 52; // Yes and No, Yes the default, warning icon
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr const char* kAppTitle = "Songshift";

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Modal; returns kIdYes or kIdNo for the Yes/No style, kIdOk otherwise. An empty title means
    // the application title.
    virtual int show(const QString& prompt, int style, const QString& title) = 0;
    static constexpr int kIdOk = 1;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QString timeOfDay() = 0; // hh:mm:ss, 24-hour clock
};

// The system's double-click interval: two clicks closer than this are one double click.
int doubleClickIntervalMs();

class Program {
public:
    virtual ~Program() = default;
    // Ends the program at once: no further statement of any procedure runs.
    virtual void end() = 0;
};

// On the window's thread, once the application exists: from here on a signal that ends a program
// (on Linux SIGTERM, SIGINT and SIGHUP) ends this one through the window's thread, as its close
// box does: the windows go at once, then what a copy made, then the process with the signal's
// status. Each call after the first only watches again with the application of the moment.
void endSignalsThroughWindow();

template <> MessageBox& Seam<MessageBox>::real();
template <> Clock& Seam<Clock>::real();
template <> Program& Seam<Program>::real();

inline MessageBox& messageBox() {
    return Seam<MessageBox>::get();
}
inline Clock& clock() {
    return Seam<Clock>::get();
}
inline Program& program() {
    return Seam<Program>::get();
}

} // namespace platform
