#pragma once

#include "platform/system/posix/errors_posix.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

// What every file service of Linux holds and how it fails.
namespace platform {

// Closes on every way out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

inline bool failWithErrno(const QString& path) {
    raiseErrnoError(errno, path);
    return false;
}

inline bool fail(int err, const QString& path) {
    raiseErrnoError(err, path);
    return false;
}

// The answers of a file system that does not have the call at all.
inline bool isUnsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

} // namespace platform
