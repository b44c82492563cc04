#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>

// Which thread a file call runs on, decided here for every file service of both systems: a call
// that may wait on a device goes whole to the worker; a copy makes its first pieces in place and
// hands the rest over; a flush goes to the worker. The worker itself is waiting.h's runServed().
namespace platform {

// A device that has gone to sleep or stalls (a disk spinning up, a share that lost its server)
// keeps the first call that reaches it waiting, for seconds. That is a call in folders other than
// the last call's, or one that starts a frame or more after the last call started (the last call
// waited, or nothing was asked of a device meanwhile): such a call may wait, and is made through
// runServed(). A run's quick calls come microseconds apart in one folder and stay where they are,
// at the cost of a clock read. Asked before each file call on the window's thread; on the worker
// the answer is no.
bool mayWaitOnDevice(QStringView folder, QStringView otherFolder);

// Makes call where a device that sleeps or stalls does not hold the window with it: on the worker
// when mayWaitOnDevice() says so for the folders of path and otherPath, else here. The error the
// call raises lands in this thread's record either way.
bool onDevice(const QString& path, const QString& otherPath, const std::function<bool()>& call);

// Makes call on the worker while the window is served (here, where no window can be served); the
// error the call raises lands in this thread's record.
bool servedRaising(const std::function<bool()>& call);

// Makes call on the worker while the window is served (here, where no window can be served), and
// carries the system's error number of the thread it ran on back to this one.
bool onWorker(const std::function<bool()>& call);

// The system's error number of this thread (errno, GetLastError()), as onWorker() carries it.
quint32 threadErrorNumber();
void setThreadErrorNumber(quint32 number);

// A copy of a file's data, made in pieces, each going on where the one before stopped. Each call
// returns false with the system's error number set on the thread it ran on.
class PieceCopy {
public:
    virtual ~PieceCopy() = default;
    // Moves up to about limit bytes; done once everything is there.
    virtual bool piece(qint64 limit, bool& done) = 0;
    // Everything that is left, in the largest pieces.
    virtual bool rest() = 0;
    virtual qint64 copied() const = 0;
    virtual qint64 expectedSize() const = 0;

    // The kernel's copy moves data 64 KiB at a time; once the first 64 KiB are there, every piece
    // starts on a multiple of that, so that the page cache is filled in whole blocks. The rest of
    // a large file started 16 KiB off cost ext4 a third more system time.
    static constexpr qint64 kWholeBlock = 64 * 1024;
};

// How a system's copy cuts its pieces.
struct PiecePolicy {
    // The largest piece made in place.
    qint64 largestInlinePiece = 0;
    // Whether the rest stays in place when the pace so far ends the copy within the interval.
    bool restInPlaceWhenInTime = false;
};

// The first pieces on this thread, growing, for as long as the window can wait; a small file is
// one piece, and the first piece is small enough that a slow disk (1 MB/s) holds the window for
// about a frame. The second piece fills the first 64 KiB, each after it is as large as all before
// it. What a slow disk or a large file leaves after that is copied by the worker while the window
// is served. Returns false with the system's error number set.
bool copyInPieces(PieceCopy& copy, const PiecePolicy& policy);

} // namespace platform
