#!/usr/bin/python3
# A slow drive: serves the files of SOURCE, read-only, under MOUNTPOINT through FUSE, its reads
# taking as long as a device of BYTES_PER_SECOND takes, as a slow stick or share does. Runs until
# it is unmounted (fusermount -u MOUNTPOINT).
#   slowdrive.py SOURCE MOUNTPOINT BYTES_PER_SECOND
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowDrive(Operations):
    def __init__(self, source, rate):
        self.source = source
        self.rate = rate

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime",
                "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
                "f_favail", "f_flag", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        time.sleep(size / self.rate)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    source, mountpoint, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
    # One read at a time, as from one device.
    FUSE(SlowDrive(source, rate), mountpoint, foreground=True, ro=True, nothreads=True)
