#pragma once

#include "platform/system/posix/filedescriptor_posix.h"

#include <QByteArray>

// The folder a copy makes its names in, open as a descriptor: every name is made relative to it,
// so that a folder swapped for a link or a file system unmounted under a run is never followed.
// A run opens its destination once, when it starts (systemfiles::holdDestination()); each call
// into it checks that the folder's path still leads to that very folder, else fails with ENOENT.
// Folders are given with their last "/".
namespace platform {

class TargetFolder {
public:
    TargetFolder() = default;
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // The folder of target and the name after its last "/": the run's destination when target
    // is in it (with checkPath, only while its path still leads there), else the folder opened
    // for this call. Returns false with errno set.
    bool open(const QByteArray& target, bool checkPath = true);
    int fd() const { return m_fd; }
    const char* name() const { return m_name.constData(); }
    // The folder's path, with its last "/".
    const QByteArray& path() const { return m_path; }

private:
    FileDescriptor m_owned;
    int m_fd = -1;
    QByteArray m_name;
    QByteArray m_path;
};

// The run's destination, opened when the run starts, or -1 when target is not in it (or it could
// not be opened: then ok is false and errno says why). No check of its path.
int heldFolderOf(const QByteArray& target, bool& ok);

// Whether target is in the run's destination and that folder's file system is one whose syncfs
// puts all it holds on its disk, data and names, in one flush (ext4, XFS, btrfs): there the
// moves into it flush in batches (movecommit_posix.h) instead of each copy and its folder.
bool flushesInBatches(const QByteArray& target);

} // namespace platform
