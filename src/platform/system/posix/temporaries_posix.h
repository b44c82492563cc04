#pragma once

#include <QByteArray>

namespace platform {

// A file that a copy makes before it carries its final name, a hidden temporary. Until it is
// released, the end of the program and the signals that end it (SIGTERM, SIGINT,
// SIGHUP) remove it first. The nameless files of ext4, XFS and tmpfs vanish by themselves.
class PendingFile {
public:
    // fd is the file's open descriptor, closed before the removal; -1 for none.
    PendingFile(const QByteArray& path, int fd);
    ~PendingFile() { release(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The descriptor is closed; the file alone is removed.
    void descriptorClosed();
    // The file has its final name or is gone.
    void release();

private:
    int m_slot = -1;
};

// Removes every pending file; safe in a signal handler.
void removePendingFiles();

} // namespace platform
