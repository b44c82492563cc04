#include "platform/system/posix/datacopy_posix.h"

#include "platform/system/callthread.h"
#include "platform/system/posix/filedescriptor_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Returns false with errno set.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Moves a file's data in pieces, each going on where the previous one stopped: the kernel's
// copy, else sendfile, else read and write. Both descriptors' file offsets advance. With stop
// given, the rest goes in pieces that stop soon after *stop is set.
class DataCopy final : public PieceCopy {
public:
    DataCopy(int from, int to, qint64 expectedSize, const std::atomic<bool>* stop)
        : m_from(from), m_to(to), m_expectedSize(expectedSize), m_stop(stop) {}

    bool piece(qint64 limit, bool& done) override {
        done = false;
        const auto size = size_t(limit);
        const DataCall call;
        switch (m_way) {
        case Way::CopyRange: {
            const ssize_t n = ::copy_file_range(m_from, nullptr, m_to, nullptr, size, 0);
            if (n > 0) {
                m_copied += n;
                return true;
            }
            if (n == 0) {
                // Some pseudo file systems answer 0 at once; read what they really hold.
                if (m_copied < m_expectedSize)
                    m_way = Way::SendFile;
                else
                    done = true;
                return true;
            }
            if (errno == EINTR)
                return true;
            if (errno == EXDEV || isUnsupported(errno)) {
                m_way = Way::SendFile;
                return true;
            }
            return false;
        }
        case Way::SendFile: {
            const ssize_t n = ::sendfile(m_to, m_from, nullptr, size);
            if (n >= 0) {
                m_copied += n;
                done = n == 0;
                return true;
            }
            if (errno == EINTR)
                return true;
            if (isUnsupported(errno)) {
                m_way = Way::ReadWrite;
                return true;
            }
            return false;
        }
        case Way::ReadWrite:
            return readAndWrite(size, done);
        }
        return false;
    }

    qint64 copied() const override { return m_copied; }
    qint64 expectedSize() const override { return m_expectedSize; }

    bool rest() override {
        const qint64 step = m_stop ? qint64(1) << 20 : qint64(1) << 30;
        bool done = false;
        if (m_copied < kWholeBlock && !piece(kWholeBlock - m_copied, done))
            return false;
        while (!done) {
            if (m_stop && m_stop->load(std::memory_order_relaxed)) {
                errno = ECANCELED;
                return false;
            }
            if (!piece(step, done))
                return false;
        }
        return true;
    }

private:
    enum class Way { CopyRange, SendFile, ReadWrite };

    bool readAndWrite(size_t limit, bool& done) {
        constexpr size_t kBufferSize = 1024 * 1024;
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(kBufferSize);
        const ssize_t got = ::read(m_from, m_buffer.get(), qMin(limit, kBufferSize));
        if (got < 0)
            return errno == EINTR;
        done = got == 0;
        m_copied += got;
        return writeAll(m_to, m_buffer.get(), got);
    }

    int m_from;
    int m_to;
    qint64 m_expectedSize;
    const std::atomic<bool>* m_stop;
    qint64 m_copied = 0;
    Way m_way = Way::CopyRange;
    std::unique_ptr<char[]> m_buffer;
};

// The kernel's copy of a whole file in one call; its pieces in place grow to 8 MiB.
constexpr PiecePolicy kPiecePolicy{8 * 1024 * 1024, true};

// A flush waits on the disk as long as the disk takes; the window is served meanwhile. A file
// system in memory has no disk to wait on and is flushed in place, without the hand-over.
bool syncServed(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC))
        return ::fsync(fd) == 0;
    return onWorker([fd] { return ::fsync(fd) == 0; });
}

// Times and mode are kept where the file system can store them (not on FAT),
// so their failures do not count.
void copyAttributes(int fd, const struct stat& source) {
    ::fchmod(fd, source.st_mode & 0777);
    const std::array<timespec, 2> times = {source.st_atim, source.st_mtim};
    ::futimens(fd, times.data());
}

// ext4 reserves a file's blocks page by page as the data comes in; reserving the whole length
// at once took a quarter less system time for a large copy, and more for a small file than it
// saved. Other file systems clone, lack the call, or were not measured to gain.
bool reservesRoomAhead(int target, off_t length) {
    constexpr off_t kReserveFrom = 256 * 1024;
    struct statfs fs {};
    return length >= kReserveFrom && ::fstatfs(target, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

// Claims the room for length bytes beyond the file's end without changing its length. Returns
// false with errno set only when the room is not there; any other refusal leaves the file as it
// was, and the copy goes on without.
bool reserveRoom(int target, off_t length) {
    if (::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    const int err = errno;
    if (err == ENOSPC || err == EDQUOT)
        return false;
    // A refusal part of the way may have claimed some of it.
    ::ftruncate(target, 0);
    return true;
}

// The source devices whose files would not clone into this run's destination. A run copies into
// one folder, so each is asked once a run.
std::mutex g_unclonedMutex;
std::vector<dev_t> g_unclonedFrom;

// On a file system that shares blocks between files (XFS, btrfs), the whole file in one call, as
// cp makes it: its pieces were cloned one by one, 17 calls for 16 MiB. False, with nothing
// written, where it cannot.
bool cloneWhole(int source, int target, const struct stat& sourceStat) {
    if (sourceStat.st_size == 0)
        return false;
    {
        const std::lock_guard lock(g_unclonedMutex);
        if (std::find(g_unclonedFrom.begin(), g_unclonedFrom.end(), sourceStat.st_dev) !=
            g_unclonedFrom.end())
            return false;
    }
    if (::ioctl(target, FICLONE, source) == 0)
        return true;
    const int err = errno;
    // Another file system, or one that does not clone: the copy of the data is the way here.
    if (err == EXDEV || err == ENOTTY || err == EPERM || err == EBADF || isUnsupported(err)) {
        const std::lock_guard lock(g_unclonedMutex);
        g_unclonedFrom.push_back(sourceStat.st_dev);
        return false;
    }
    // Anything else (no room, a failing disk) the copy meets again and reports; a refusal part of
    // the way may have left some of it.
    ::ftruncate(target, 0);
    return false;
}

} // namespace

void forgetUnclonedDevices() {
    const std::lock_guard lock(g_unclonedMutex);
    g_unclonedFrom.clear();
}

bool syncFolder(int folder) {
    // A file system that went read-only since its folder was written to (ext4 once its journal has
    // aborted) may never hold the names just made there.
    return syncServed(folder) ||
           (errno != EIO && errno != ENOSPC && errno != EDQUOT && errno != EROFS);
}

bool fillFile(int source, int target, const struct stat& sourceStat, bool flush,
              const std::atomic<bool>* stop) {
    if (cloneWhole(source, target, sourceStat)) {
        copyAttributes(target, sourceStat);
        return !flush || syncServed(target);
    }
    const bool reserve = reservesRoomAhead(target, sourceStat.st_size);
    if (reserve && !reserveRoom(target, sourceStat.st_size))
        return false;
    DataCopy copy(source, target, sourceStat.st_size, stop);
    if (!copyInPieces(copy, kPiecePolicy))
        return false;
    if (reserve) {
        // A source that shrank meanwhile leaves reserved blocks past the end; give them back.
        const off_t end = ::lseek(target, 0, SEEK_CUR);
        if (end < 0 || (end < sourceStat.st_size && ::ftruncate(target, end) != 0))
            return false;
    }
    copyAttributes(target, sourceStat);
    if (flush && !syncServed(target))
        return false;
    return true;
}

} // namespace platform
