#pragma once

#include <csignal>
#include <sys/stat.h>

// What a copy or move has made under a name that the end of the program must take away again: a
// hidden temporary, a placeholder under the song's name, and a move's complete copy while its
// source is still there. The ends the program sees (its own end: the close box, the end of a
// session; SIGTERM, SIGINT, SIGHUP) remove exactly these, each only while its name still holds
// the very file this program made, so that no song is left in two places or half-written under
// its name. Names are relative to an open folder, which stays open while they are registered.
namespace platform {

// How many names can be registered at once: a copy has at most a temporary, a placeholder and its
// copy at a time, and a move's copies wait for their sources' removal in batches of fewer than
// this (movecommit_posix.h).
constexpr int kMadeNamesAtOnce = 128;

// Around the calls that make or change such a name: while a step runs, the ending signals wait on
// its thread, and an end seen on another thread waits for the step to finish, so every name is
// registered before anything can end the program and the end finds each as it is. A step holds
// only quick calls on names, never a wait that serves the window. Once the program is ending, a
// new step never begins: its thread waits for the end.
class NamingStep {
public:
    NamingStep();
    ~NamingStep();
    NamingStep(const NamingStep&) = delete;
    NamingStep& operator=(const NamingStep&) = delete;

private:
    sigset_t m_saved;
};

// Around each call that moves a copy's data: an end lets every registered file go first and then
// waits (up to two seconds) for such calls on other threads to return before it removes the
// names, as a FUSE file system keeps a removed file that a call still writes under a hidden name
// of its own (which fusefat's rename then mangles into names that stay).
class DataCall {
public:
    DataCall();
    ~DataCall();
    DataCall(const DataCall&) = delete;
    DataCall& operator=(const DataCall&) = delete;
};

// One name this program makes in folder, from before the call that makes it until release().
class MadeName {
public:
    MadeName() = default;
    ~MadeName() { release(); }
    MadeName(const MadeName&) = delete;
    MadeName& operator=(const MadeName&) = delete;

    // Registers name before the call that may make it, inside a NamingStep. False when it cannot
    // be registered (a name too long, all places taken): then it must not be made.
    bool expect(int folder, const char* name);
    // The call made it: the file it holds (the end removes the name only while it holds that
    // file) and its open descriptor (-1 for none). The end never closes that descriptor, as a
    // worker may still be writing through it: it puts an empty file in its place, so that the
    // file is let go and the number stays taken until its owner closes it.
    void made(const struct stat& file, int fd);
    // Takes the descriptor back before its owner closes it; false when the end has already let
    // the file go, and the owner then leaves the number alone.
    bool takeDescriptorBack();
    // The name now holds another file of ours (a rename over a placeholder), still to be
    // removed at an end.
    void nowHolds(const struct stat& file);
    // A move's copy: from here on the end leaves it, as its source is about to go. False when the
    // program is already ending and has taken the copy away: then the source must stay.
    bool keep();
    // Removes the name now, if it still holds the file made; the registration ends.
    void removeNow();
    // The name is no longer ours to remove (it holds a complete copy, or is gone).
    void release();
    bool isRegistered() const { return m_slot >= 0; }

private:
    int m_slot = -1;
};

// Removes every registered name that still holds the file made, closing its descriptor first;
// waits for the naming steps of other threads, and for an end already under way on another thread.
// Safe in a signal handler; the program ends after it, and no step begins again.
void removeMadeNames();

// From here on the window's thread takes an ending signal: the handler writes a byte into notify,
// a pipe that thread watches, which then hides the windows, calls noteWindowsHidden() and
// endBySignal(). A thread of its own ends the program as the handler would should the window's
// thread not come to it within a second (held in a call); a second signal ends it at once, but
// for the removal of the names, which it waits for should an end be under way.
void handEndingSignalsTo(int notify);
void noteWindowsHidden();
// The end of an ending signal taken: the names removed, then the signal's own end (its status).
[[noreturn]] void endBySignal();

} // namespace platform
