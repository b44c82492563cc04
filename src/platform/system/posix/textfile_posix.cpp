#include "platform/system/textfile_system.h"

#include "platform/system/posix/errors_posix.h"
#include "platform/system/posix/fileservices_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::systemfile {

Handle openForReading(const QString& path) {
    QByteArray native;
    if (!toNativePath(path, native))
        return kNoFile;
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; the type
    // check below refuses the FIFO then.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        raiseErrnoError(errno, path);
        return kNoFile;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        raiseErrnoError(err, path);
        return kNoFile;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        raiseError(kErrPathFileAccess);
        return kNoFile;
    }
    return fd;
}

qint64 read(Handle file, char* data, qint64 size) {
    for (;;) {
        const ssize_t got = ::read(int(file), data, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raiseErrnoError(errno);
        return got;
    }
}

bool rewind(Handle file) {
    if (::lseek(int(file), 0, SEEK_SET) < 0) {
        raiseErrnoError(errno);
        return false;
    }
    return true;
}

void close(Handle file) {
    ::close(int(file));
}

} // namespace platform::systemfile
