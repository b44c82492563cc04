#pragma once

#include "platform/system/posix/filedescriptor_posix.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <sys/stat.h>

// The copies made ahead on Linux, while the entry before is worked on: the data in a file without
// a name in the destination folder, which nobody sees until the entry's own call names it. That
// call takes it only if the source is still the very file that was copied; anything else (a
// failure, a changed source, another call) makes the copy again in the usual way, so that every
// error comes from the entry's own call, in its order. The entry points are systemfiles'
// copiesAheadHelp(), prepareCopy() and forgetPreparedCopies().
namespace platform {

struct PreparedCopy {
    QByteArray source;
    QByteArray target;
    QByteArray folder;  // the target's, with its last "/"
    bool flush = false; // a move's: its data on disk before the source goes (else its batch's)
    quint64 ticket = 0;
    std::atomic<bool> dropped = false;
    // Set by the work ahead, read once waitAhead() has returned.
    bool ready = false;
    bool flushed = false; // a move's copy whose data is on the disk, not left to its batch
    FileDescriptor out;
    struct stat sourceStat {};
};

// The prepared copy of source to target, waited for, if one was made; the ones before it, or all
// when none is for this call, are dropped, as their entries are past, and waited for too.
std::shared_ptr<PreparedCopy> takePrepared(const QByteArray& source, const QByteArray& target,
                                           bool flush);

// Starts the copy asked for next. One copy at a time touches the data, so that two files are
// never read from or written to one slow device at once: the entry's own call starts it once it
// no longer copies itself.
void startNext();

class StartNextOnExit {
public:
    StartNextOnExit() = default;
    ~StartNextOnExit() { startNext(); }
    StartNextOnExit(const StartNextOnExit&) = delete;
    StartNextOnExit& operator=(const StartNextOnExit&) = delete;
};

// Returns once every copy posted ahead so far has ended.
void waitForAllAhead();

// A move that was a rename copies nothing: the moves after it, most likely between the same
// folders, are not made ahead.
void noteMoveRenamed(bool renamed);

} // namespace platform
