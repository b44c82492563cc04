#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Each returns true on success; on failure it sets lastError() and returns false.

bool fileLength(const QString& path, qint64& length);

// Removes exactly the named entry; a symlink itself, never a directory. A file that the user
// may not write stays, and the delete fails with 75, as a read-only file does.
bool deleteFile(const QString& path);

// Neither ever replaces an existing file, nor leaves a partial file behind.
bool copyFileNoReplace(const QString& existing, const QString& newPath);
bool moveFileNoReplace(const QString& existing, const QString& newPath);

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

// The one character that separates a path's folders: "\" on Windows, "/" on Linux.
QChar pathSeparator();

// True for every character the system reads as the end of a folder's name: "/" on Linux; "\"
// and "/" on Windows.
bool isPathSeparator(QChar c);
// Where the last of them stands in a path; -1 for none.
qsizetype lastPathSeparator(QStringView path);

// True when a file can be stored under this name in a folder, as it stands: on Windows no
// < > : " / \ | ? * or control character (":" would name a stream or a drive), and not a name of
// only dots and blanks, which the system trims to nothing, "." or "..". The empty name, "." and
// ".." the caller rules out for every system.
bool isStorableName(const QString& name);

// The local path that a file URL names, given its host ("localhost" given as empty) and its
// decoded path ("/..."); empty when it names no file here. Linux takes no other host. Windows
// reads "/D:/music/a.mp3" as D:\music\a.mp3 and host "server" as \\server\....
QString localPathOfFileUrl(QStringView host, const QString& path);

// True for a path that does not start from the current folder: "/..." on Linux; "C:\...",
// "\\server\..." and "\..." on Windows.
bool isAbsolutePath(const QString& path);

// An empty path fails with 53, a path holding U+0000 with 52: the system reads a path only up to
// that character and would name another file.
bool isUsablePath(const QString& path);

} // namespace platform
