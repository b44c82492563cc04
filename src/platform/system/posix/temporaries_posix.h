#pragma once

#include <QByteArray>

namespace platform {

// A file that a copy makes before it carries its final name, a hidden temporary. Until it is
// released, the end of the program and the signals that end it (SIGTERM, SIGINT,
// SIGHUP) remove it first. The nameless files of ext4, XFS and tmpfs vanish by themselves.
class PendingFile {
public:
    // fd is the file's open descriptor, -1 for none. The removal never closes it, as a worker may
    // still be writing through it: it puts an empty file in its place, so that the file is let go
    // and the number stays taken until the owner closes it.
    PendingFile(const QByteArray& path, int fd);
    ~PendingFile() { release(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Takes the descriptor back from the removal before the owner closes it; false when the
    // removal has already let the file go (the program is ending), and the owner then leaves the
    // number alone.
    bool takeDescriptorBack();
    // The file has its final name or is gone.
    void release();

private:
    int m_slot = -1;
};

// Removes every pending file; safe in a signal handler.
void removePendingFiles();

} // namespace platform
