#pragma once

#include <QByteArray>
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

// The path as the system gets it. An empty path fails with 53, a path holding
// U+0000 with 52: as a C string it would name another file.
bool toNativePath(const QString& path, QByteArray& native);

} // namespace platform
