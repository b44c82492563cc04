#pragma once

#include <QString>
#include <QtGlobal>

// The playlist's file at the system's level, under TextFile. Every failure raises its error.
namespace platform::systemfile {

using Handle = qintptr;
inline constexpr Handle kNoFile = -1;

// A regular file opened for reading; kNoFile when it cannot be opened or is no regular file.
// Never waits on a FIFO or device.
Handle openForReading(const QString& path);
// Bytes read into data: 0 at the end of the file, -1 on an error.
qint64 read(Handle file, char* data, qint64 size);
bool rewind(Handle file);
void close(Handle file);

} // namespace platform::systemfile
