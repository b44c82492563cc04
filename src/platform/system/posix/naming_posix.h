#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

// How a complete file gets its name on Linux, never over a name that is there: a nameless file
// (O_TMPFILE) linked in, else a hidden temporary renamed or linked, else, where the file system
// has neither hard links nor a rename that refuses to replace, the file made under its own name
// with O_EXCL. What the file system refused is tried once a run. Every name is made in a
// TargetFolder, relative to its descriptor, and only for a song that is still, unchanged, the
// file that was read.
namespace platform {

class MadeName;
class TargetFolder;

// Spares copying a large file only to find the name taken; the final step checks again, which
// for a small file is all it takes.
constexpr off_t kCheckFirstFrom = 1 << 20;

// The error of a song that another program changed, replaced or removed while it was copied.
constexpr int kSongChanged = ESTALE;

// True when both describe one version of one file: device, inode, length and times.
bool isSameVersion(const struct stat& a, const struct stat& b);

// The song a copy reads: its open descriptor, its path, and what the descriptor showed before
// the first byte was read.
struct SourceFile {
    int fd = -1;
    QByteArray path;
    struct stat before {};
};

// True while the song's descriptor shows it unchanged since its first byte and its path still
// names that very file; else false with errno set (kSongChanged when it changed).
bool isUnchanged(const SourceFile& song);

// True when nameless files can be named here; /proc is asked only until it has been seen.
bool procSeen();

// A file without a name in folder, open for writing; -1 with errno set, and unsupported set when
// the folder's file system cannot make one at all.
int openNameless(int folder, bool& unsupported);

// Gives the nameless file fd its name in folder, never over a name that is there; a move's copy
// registers it in copy, so that an end before its source has gone takes it away again. Returns
// false with errno set.
bool nameNameless(int fd, const TargetFolder& folder, MadeName* copy);

// Whether this run found that folder's file system unable to make nameless files; noted once
// found, forgotten with the rest of what the file system refused at the end of a run. Folders are
// given with their last "/".
bool namelessRefused(const QByteArray& folder);
void noteNamelessRefused(const QByteArray& folder);
void forgetRefusals();

// A nameless file in folder, open for writing; -1 with notTried set where none can be made there
// (so found now, and noted, or found before in this run), so that nothing has happened yet, else
// -1 with errno set when it fails.
int openNamelessIn(const TargetFolder& folder, bool& notTried);

// Copies the song into a file without a name and names it. Returns false with errno set;
// notTried is set when this file system or system cannot do it at all, so nothing has happened
// yet and the caller may take another way.
bool copyThroughNameless(const SourceFile& song, const TargetFolder& folder, bool flush,
                         MadeName* copy, bool& notTried);

// Copies the song into a hidden temporary in folder and renames or links it. The temporary never
// carries the destination's name, and a leftover one (after a kill) is recognisable as ours.
// Where the file system has neither hard links nor a rename that refuses to replace, the copy is
// made under its own name instead, with O_EXCL, and registered until complete. Returns false with
// errno set.
bool copyThroughTemporary(const SourceFile& song, const TargetFolder& folder, bool flush,
                          MadeName* copy);

// True where the folder's file system has neither hard links nor a rename that refuses to
// replace (FAT over FUSE): there a move within it copies and removes its source instead of
// renaming, as fusefat's rename damaged other files and lost songs.
bool renamesRefused(const TargetFolder& folder);

// Moves source into folder within one file system that has no rename refusing to replace (FUSE),
// over a placeholder of our own. Returns false with errno set.
bool moveByPlaceholder(const QByteArray& source, const TargetFolder& folder);

} // namespace platform
