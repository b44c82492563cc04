#include "platform/system/textfile_system.h"

#include "platform/system/posix/errors_posix.h"
#include "platform/system/posix/fileservices_posix.h"

#include <cerrno>
#include <climits>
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

bool stampOf(Handle file, Stamp& stamp) {
    struct stat st {};
    if (::fstat(int(file), &st) != 0) {
        raiseErrnoError(errno);
        return false;
    }
    stamp.length = st.st_size;
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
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

qsizetype longestUsableLine() {
    // PATH_MAX bytes, each as "%XY", after "file://localhost".
    return 3 * PATH_MAX + 64;
}

} // namespace platform::systemfile
