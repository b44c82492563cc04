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

// The one character that separates a path's folders: "\" on Windows, "/" on Linux.
QChar pathSeparator();

// True for a path that does not start from the current folder: "/..." on Linux; "C:\...",
// "\\server\..." and "\..." on Windows.
bool isAbsolutePath(const QString& path);

// An empty path fails with 53, a path holding U+0000 with 52: the system reads a path only up to
// that character and would name another file.
bool isUsablePath(const QString& path);

} // namespace platform
