#pragma once

#include "platform/seam.h"
#include "platform/system/posix/destination_posix.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <sys/stat.h>

// The last steps of a move across file systems, in this order: the copy is complete and flushed
// and, while the song is still the file that was read, takes its name; the folder is flushed so
// that the name is on the disk too; then the source goes, only while its path still names the
// very file that was copied, unchanged. Until the source has gone, an end of the program takes
// the copy away again, so that the song is never in two places; a source that changed keeps its
// place and the copy goes.
//
// Into a run's destination whose file system flushes all it holds at once (flushesInBatches()),
// the moves of files smaller than kFlushedAloneFrom share their flushes: each copy waits in a
// file without a name, unflushed. One syncfs puts a batch's data on the disk; then each of its
// copies is named (only while its song is still the file copied, never over a name that is
// there), and the next flush, which puts the next batch's data there too, puts those names on the
// disk; only then does each of their sources go as above. A power cut thus never leaves a name
// without its data, nor a source gone before its copy's name is on the disk. A batch is flushed
// once it holds kBatchMoves moves or kBatchBytes of data, once its first move began kBatchNanos
// ago, once the names of the last batch have waited that long (so that the sources on a slow
// stick go within about a second), and at the end of a run, aborted or not, when the last names
// get a flush of the folder of their own. Until its source has gone an end of the program takes a
// named copy away (those without a name go with the program), and each song stays at its source.
// A larger file is flushed alone, as its two flushes cost little beside its data and overlap with
// the next entry's copy made ahead: 16 MiB files onto a loop-mounted ext4 took 2.2 times as long
// in one batch (1.0 times in batches of 64 MiB), and 4 MiB files about as long either way.
namespace platform {

constexpr int kBatchMoves = 100;
constexpr qint64 kBatchBytes = 64 * 1024 * 1024;
constexpr qint64 kBatchNanos = 500'000'000;
constexpr qint64 kFlushedAloneFrom = 4 * 1024 * 1024;
// The batch's copies, the entry's own temporary, placeholder and copy, a link's.
static_assert(kBatchMoves + 4 <= kMadeNamesAtOnce);

// Whether a move's copy of length bytes into target is flushed by itself, its folder after it,
// before its source goes, rather than with its batch: everywhere but in a folder that flushes in
// batches, and there for a large file, whose flush overlaps with the next entry's copy.
bool flushesAlone(const QByteArray& target, qint64 length);

struct PendingMove {
    TargetFolder folder;
    // The copy's name, registered until its source has gone.
    MadeName copy;
    QByteArray source;
    // The song as its descriptor showed it before the first byte was read.
    struct stat song {};
    // The copy's data is on the disk and named: its folder's flush and its source follow at once.
    // Else the copy waits for its batch in data, a file without a name.
    bool flushed = true;
    FileDescriptor data;
    // A batch's: data is on the disk (and the copy may be named); 0 once its source has gone, else
    // the error that kept it, -1 until then.
    bool durable = false;
    int outcome = -1;

    // Flushes the folder's entries to its disk, the window served meanwhile. When the disk does
    // not take them, the copy may not be there after a power cut: it goes, and false is returned
    // with errno set, so that the source stays.
    bool flushFolder();
    // Removes the source if it is still the song that was copied, else the copy. Returns false
    // with errno set when the source stays (kSongChanged when it changed).
    bool removeSource();
    // A batch's copy, its data on the disk: names it, registered in copy, if the source is still
    // the song that was copied and the name is free. Returns false with errno set.
    bool nameCopy();
};

// Takes a move whose copy has its name, unflushed, in a folder that flushes in batches; its
// source waits for the batch's flush. started is when its call began, on moveClock().
void deferSourceRemoval(std::unique_ptr<PendingMove> move, qint64 started);
// Whether the last move that succeeded left its source to a batch.
bool lastMoveDeferred();
void noteMoveDeferred(bool deferred);

// Flushes the batch when it is due (all: whenever it holds a move): one syncfs of the
// destination's file system, then each move's source removed as PendingMove::removeSource() says,
// all on the worker while the window is served. A flush that fails leaves every source and
// removes every copy of the batch.
void flushBatch(bool all);
// The outcome of the oldest move left to a batch whose outcome has not been taken, once that
// batch is flushed: 0 when its source has gone, else the error that kept the source (its copy
// removed). False when there is none yet.
bool takeMoveOutcome(int& error);
// Drops the outcomes nobody took (a run that never asked).
void forgetMoveOutcomes();

// The clock a batch's age is read on; a test moves it by hand.
class MoveClock {
public:
    virtual ~MoveClock() = default;
    virtual qint64 nanos() = 0;
};
template <> MoveClock& Seam<MoveClock>::real();
inline MoveClock& moveClock() {
    return Seam<MoveClock>::get();
}

} // namespace platform
