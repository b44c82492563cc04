#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

// How a complete file gets its name on Linux, never over a name that is there: a nameless file
// (O_TMPFILE) linked in, else a hidden temporary renamed or linked, else, where the file system
// has neither hard links nor a rename that refuses to replace, the file made under its own name
// with O_EXCL. What the file system refused is tried once a run. Folders are given with their
// last "/".
namespace platform {

// Spares copying a large file only to find the name taken; the final step checks again, which
// for a small file is all it takes.
constexpr off_t kCheckFirstFrom = 1 << 20;

// True when both describe one version of one file: device, inode, length and times.
bool isSameVersion(const struct stat& a, const struct stat& b);

// rename() that fails with EEXIST rather than replace; ENOSYS or EINVAL where the system or the
// file system lacks it.
int renameNoReplace(const char* from, const char* to);

// True when nameless files can be named here; /proc is asked only until it has been seen.
bool procSeen();

// A file without a name in folder, open for writing; -1 with errno set, and unsupported set when
// the folder's file system cannot make one at all.
int openNameless(const QByteArray& folder, bool& unsupported);

// Gives the nameless file fd the name target, never over a name that is there. Returns false
// with errno set.
bool nameNameless(int fd, const QByteArray& target);

// Whether this run found that folder's file system unable to make nameless files; noted once
// found, forgotten with the rest of what the file system refused at the end of a run.
bool namelessRefused(const QByteArray& folder);
void noteNamelessRefused(const QByteArray& folder);
void forgetRefusals();

// Copies from in into a file without a name and names it target. Returns false with errno set;
// notTried is set when this file system or system cannot do it at all, so nothing has happened
// yet and the caller may take another way.
bool copyThroughNameless(int in, const QByteArray& folder, const QByteArray& target,
                         const struct stat& sourceStat, bool flush, bool& notTried);

// Copies from in into a hidden temporary beside target and renames it. The temporary never
// carries the destination's name, and a leftover one (after a kill) is recognisable as ours.
// Where the file system has neither hard links nor a rename that refuses to replace, the copy is
// made under its own name instead, with O_EXCL. Returns false with errno set.
bool copyThroughTemporary(int in, const QByteArray& folder, const QByteArray& target,
                          const struct stat& sourceStat, bool flush);

// Moves source to target within one file system that has no rename refusing to replace (FAT,
// FUSE), over a placeholder of our own. Returns false with errno set.
bool moveByPlaceholder(const QByteArray& source, const QByteArray& target);

} // namespace platform
