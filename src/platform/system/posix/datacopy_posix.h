#pragma once

#include <QByteArray>

#include <atomic>
#include <sys/stat.h>

// The data of a copy on Linux: moved in pieces by the kernel, the rest and the flush on the worker
// as callthread.h says, room reserved ahead on ext4, a whole file cloned where the file system
// shares blocks, times and mode kept.
namespace platform {

// Fills a new, still nameless or hidden file from source; gives up soon after *stop is set.
// Returns false with errno set.
bool fillFile(int source, int target, const struct stat& sourceStat, bool flush,
              const std::atomic<bool>* stop = nullptr);

// Forgets which source devices would not clone into the destination (at the end of a run).
void forgetUnclonedDevices();

// Flushes the entries of an open folder to its disk, the window served meanwhile. A folder that
// cannot be flushed (a file system without the call) does not count; a disk that fails the flush,
// or a file system gone read-only meanwhile, does: false, with errno set.
bool syncFolder(int folder);

} // namespace platform
