#pragma once

#include <QString>
#include <QtGlobal>

// The playlist's file at the system's level, under TextFile. Every failure raises its error.
namespace platform::systemfile {

using Handle = qintptr;
inline constexpr Handle kNoFile = -1;

// What another program's change of the file moves: its length and its modification time.
struct Stamp {
    qint64 length = -1;
    qint64 modified = 0;
    bool operator==(const Stamp&) const = default;
};

// A regular file opened for reading; kNoFile when it cannot be opened or is no regular file.
// Never waits on a FIFO or device.
Handle openForReading(const QString& path);
// Bytes read into data: 0 at the end of the file, -1 on an error.
qint64 read(Handle file, char* data, qint64 size);
bool stampOf(Handle file, Stamp& stamp);
bool rewind(Handle file);
void close(Handle file);

// The longest line, in UTF-8 bytes, that can still name a path the system takes: its longest
// path with every character written as percent escapes of its UTF-8 bytes, and a file URL's start.
qsizetype longestUsableLine();

} // namespace platform::systemfile
