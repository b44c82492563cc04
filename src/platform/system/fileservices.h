#pragma once

#include <QString>
#include <QtGlobal>

// The file services of a run. Which thread each call runs on is callthread.h's to decide; how a
// path is written, pathsyntax.h's.
namespace platform {

// Each returns true on success; on failure it sets lastError() and returns false.

bool fileLength(const QString& path, qint64& length);

// Removes exactly the named entry; a symlink itself, never a directory. A file that the user
// may not write stays, and the delete fails with 75, as a read-only file does.
bool deleteFile(const QString& path);

// Neither ever replaces an existing file, nor leaves a partial file behind.
bool copyFileNoReplace(const QString& existing, const QString& newPath);
bool moveFileNoReplace(const QString& existing, const QString& newPath);

// A move of a small file across file systems into the run's destination, where that folder's disk
// takes one flush for many files (Linux: ext4, XFS, btrfs), succeeds once its copy is made and
// leaves the rest for a while: the copies of several moves are named once a flush has put their
// data on the disk, and their sources go once the next has put the names there too, each only
// while it is still the very file copied. Until then an end of the program takes those copies
// away again, and each song stays at its source.
// Whether the last move that succeeded left its source so: its outcome then comes from
// takeSettledMove().
bool moveLeftSource();
// Flushes the moves whose sources wait and removes those sources, when their batch is due (all:
// now, as at the end of a run), the window served meanwhile.
void settleMoves(bool all);
// The outcome of the oldest move that left its source and has not been told yet, once it is
// settled: false when none is; else moved says whether its source has gone, and when not, the
// copy has gone instead and lastError() says why.
bool takeSettledMove(bool& moved);

// Says which copy or move the next call will be, so that the part of it that nobody can see
// (the data, in a file without a name) may be made ahead while this thread goes on. The call
// itself still decides everything and reports every error; a copy made ahead that it does not take
// is dropped. Where the system cannot do this, nothing happens.
// Whether naming the next copy (or move) can help at all: never where the system makes no copies
// ahead, and not for moves while the last move was a rename, which copies nothing.
bool copiesAheadHelp(bool forMove);
void prepareCopyNoReplace(const QString& existing, const QString& newPath);
void prepareMoveNoReplace(const QString& existing, const QString& newPath);
// Drops every copy made ahead that no call took (at the end of a run).
void forgetPreparedCopies();

// A run's destination folder, opened once when the run starts and held until it ends: every copy
// and move into it makes its names in that very folder, and one whose folder's path no longer
// leads there (swapped for a link, renamed, unmounted) fails. A folder that cannot be opened then
// fails every copy and move into it. On Windows the folder cannot be renamed or removed while it
// is held.
void holdDestination(const QString& folder);
void releaseDestination();

// An empty path fails with 53, a path holding U+0000 with 52: the system reads a path only up to
// that character and would name another file.
bool isUsablePath(const QString& path);

} // namespace platform
