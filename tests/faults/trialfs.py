#!/usr/bin/python3
# A writable file system for the fault tests: serves the folder BELOW under MOUNTPOINT through
# FUSE and misbehaves as the switches in CONTROL/switches (JSON, read again whenever it changes)
# say, as a slow stick, a failing card or a share that lost its server does:
#   "write_delay": seconds       every write takes this long
#   "fsyncdir_delay": seconds    every flush of a folder takes this long
#   "eio_write_at": offset       a write that covers this offset fails with EIO
#   "eio_read_at": offset        a read that covers this offset fails with EIO
#   "nolink": true               hard links are refused (EPERM), as on FAT
#   "stall": {"op": OP, "path": SUFFIX, "after": N}
#       the N-th call (from 1) of OP on a path ending in SUFFIX stalls: the file system writes
#       a line saying what it stalls in into the FIFO CONTROL/stalled and waits until a byte is
#       written into the FIFO CONTROL/release; the call then goes on
#   "cut": {"op": OP, "path": SUFFIX, "after": N}
#       at that call the file system ends at once, as a device pulled out: every call after it
#       fails (ENOTCONN)
# OP is a FUSE operation's name: getattr, create, open, read, write, fsync, fsyncdir, rename,
# link, unlink, ... Runs until it is unmounted.
#   trialfs.py BELOW MOUNTPOINT CONTROL
import errno
import json
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Switches:
    def __init__(self, control):
        self.control = control
        self.path = os.path.join(control, "switches")
        self.lock = threading.Lock()
        self.stamp = None
        self.values = {}
        self.calls = {}

    def current(self):
        try:
            st = os.stat(self.path)
            stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        except OSError:
            stamp = None
        with self.lock:
            if stamp != self.stamp:
                self.stamp = stamp
                self.calls = {}
                try:
                    with open(self.path) as f:
                        self.values = json.load(f)
                except (OSError, ValueError):
                    self.values = {}
            return self.values

    # True when this call is the one a stall or cut switch names.
    def hits(self, name, op, path):
        rule = self.current().get(name)
        if not rule or rule.get("op") != op or not path.endswith(rule.get("path", "")):
            return False
        with self.lock:
            key = (name, op)
            self.calls[key] = self.calls.get(key, 0) + 1
            return self.calls[key] == rule.get("after", 1)


class TrialFs(Operations):
    use_ns = True

    def __init__(self, below, control):
        self.below = below
        self.control = control
        self.switches = Switches(control)

    def _path(self, path):
        return os.path.join(self.below, path.lstrip("/"))

    def __call__(self, op, path, *args):
        if self.switches.hits("cut", op, path or ""):
            os._exit(0)
        if self.switches.hits("stall", op, path or ""):
            with open(os.path.join(self.control, "stalled"), "w") as fifo:
                fifo.write("%s %s\n" % (op, path))
            with open(os.path.join(self.control, "release"), "rb") as fifo:
                fifo.read(1)
        try:
            return super().__call__(op, path, *args)
        except OSError as error:
            if isinstance(error, FuseOSError):
                raise
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = os.fstat(fh) if fh is not None else os.lstat(self._path(path))
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_blocks")
        attrs = {key: getattr(st, key) for key in keys}
        attrs["st_atime"] = st.st_atime_ns
        attrs["st_mtime"] = st.st_mtime_ns
        attrs["st_ctime"] = st.st_ctime_ns
        attrs["st_ino"] = st.st_ino
        return attrs

    def access(self, path, amode):
        if not os.access(self._path(path), amode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
                "f_favail", "f_flag", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def symlink(self, target, source):
        os.symlink(source, self._path(target))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def link(self, target, source):
        if self.switches.current().get("nolink"):
            raise FuseOSError(errno.EPERM)
        os.link(self._path(source), self._path(target))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self._path(path), length)

    def utimens(self, path, times=None):
        if times is None:
            os.utime(self._path(path))
        else:
            os.utime(self._path(path), ns=times)

    def open(self, path, flags):
        return os.open(self._path(path), flags & ~os.O_CREAT)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        at = self.switches.current().get("eio_read_at")
        if at is not None and offset <= at < offset + size:
            raise FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        switches = self.switches.current()
        at = switches.get("eio_write_at")
        if at is not None and offset <= at < offset + len(data):
            raise FuseOSError(errno.EIO)
        delay = switches.get("write_delay")
        if delay:
            time.sleep(delay)
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        delay = self.switches.current().get("fsyncdir_delay")
        if delay:
            time.sleep(delay)
        fd = os.open(self._path(path), os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


if __name__ == "__main__":
    below, mountpoint, control = sys.argv[1], sys.argv[2], sys.argv[3]
    FUSE(TrialFs(below, control), mountpoint, foreground=True, nothreads=False,
         allow_other=True, default_permissions=True)
