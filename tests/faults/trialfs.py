#!/usr/bin/python3
# A writable file system for the fault tests: serves the folder BELOW under MOUNTPOINT through
# FUSE and misbehaves as the switches in CONTROL/switches (JSON, read again whenever it changes)
# say, as a slow stick, a failing card or a share that lost its server does:
#   "write_delay": seconds       every write takes this long
#   "fsyncdir_delay": seconds    every flush of a folder takes this long
#   "eio_write_at": offset       a write that covers this offset fails with EIO
#   "eio_read_at": offset        a read that covers this offset fails with EIO
#   "nolink": true               hard links are refused (EPERM), as on FAT
#   "eio_flush": [OP, ...]       every fsync or fsyncdir named fails with EIO and keeps nothing
#   "stall": {"op": OP, "path": SUFFIX, "after": N}
#       the N-th call (from 1) of OP on a path ending in SUFFIX stalls: the file system writes
#       a line saying what it stalls in into the FIFO CONTROL/stalled and waits until a byte is
#       written into the FIFO CONTROL/release; the call then goes on
#   "cut": {"op": OP, "path": SUFFIX, "after": N}
#       at that call the file system ends at once, as a device pulled out: every call after it
#       fails (ENOTCONN)
# OP is a FUSE operation's name: getattr, create, open, read, write, fsync, fsyncdir, rename,
# link, unlink, ... Runs until it is unmounted.
#   trialfs.py BELOW MOUNTPOINT CONTROL [--power]
#
# With --power it is a disk that can lose its power. What was written (data, creates, renames,
# links, removals, modes and times) is seen at once but stays volatile until it is flushed: a
# file's fsync or fdatasync puts its data, length, mode and times on the disk, a folder's fsync
# (fsyncdir) its names as they are then. Nothing else does: the kernel sends a FUSE daemon nothing
# for syncfs() or sync() (tried on Linux 7.3; only virtiofs has FUSE_SYNCFS), nor for a close
# (flush and release say nothing of a disk). A program that wants its files on such a disk must
# fsync them and their folders. A name that reached the disk before its file's data did holds what
# was flushed last (nothing, for a file never flushed). Commands, one line each, over the Unix
# socket CONTROL/power, each answered "done" once it is done:
#   sync          everything as it is now is on the disk (for what a test sets up)
#   cut           the power goes: all that is volatile is lost, and what is served from then on is
#                 what was on the disk
#   cut names     the same, after every folder's names reached the disk (as a journal commit may
#                 write them) but no data that was not flushed
#   ... PID       after either cut: the process PID is killed first, and calls it made that were
#                 not done by then are refused (EIO), as a machine that lost its power does
# Calls that began before a cut and had not ended fail with EIO and change nothing.
import errno
import json
import os
import shutil
import signal
import socket
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context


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


# The disk of --power: what of the files below has been flushed. Every file and folder below has
# an identity of its own (an inode number may come back for a new file); the disk holds, per
# identity, a file's flushed data (in STORE) with its mode and times, and a folder's flushed names.
class Disk:
    def __init__(self, below, store):
        self.below = below
        self.store = store
        self.next_id = 1
        self.ids = {os.lstat(below).st_ino: 0}  # inode below -> identity
        self.folders = {0: {}}  # identity -> {name: ("file", id) | ("folder", id, mode) | ("link", text)}
        self.kept = {}  # identity -> (mode, atime_ns, mtime_ns) of a flushed file
        # identity -> [(offset, length)] written since the file's last flush, for a file whose
        # flushed data is in STORE: a flush copies only those (a disk image is flushed often).
        self.dirty = {}
        os.makedirs(store, exist_ok=True)

    def fresh(self, ino):
        self.ids[ino] = self.next_id
        self.next_id += 1
        return self.ids[ino]

    def identity(self, ino):
        return self.ids.get(ino) if ino in self.ids else self.fresh(ino)

    def written(self, fd, offset, length):
        identity = self.identity(os.fstat(fd).st_ino)
        if identity in self.dirty:
            self.dirty[identity].append((offset, length))

    def flush_file(self, fd):
        st = os.fstat(fd)
        identity = self.identity(st.st_ino)
        kept = os.path.join(self.store, str(identity))
        # The caller's descriptor may be open for writing only.
        with open("/proc/self/fd/%d" % fd, "rb") as data:
            if identity in self.dirty and os.path.exists(kept):
                with open(kept, "r+b") as out:
                    for offset, length in self.dirty[identity]:
                        data.seek(offset)
                        out.seek(offset)
                        out.write(data.read(length))
                    out.truncate(st.st_size)
            else:
                with open(kept + ".new", "wb") as out:
                    shutil.copyfileobj(data, out, 1 << 20)
                os.rename(kept + ".new", kept)
        self.dirty[identity] = []
        self.kept[identity] = (st.st_mode & 0o7777, st.st_atime_ns, st.st_mtime_ns)

    def flush_folder(self, path):
        st = os.lstat(path)
        names = {}
        for name in os.listdir(path):
            child = os.lstat(os.path.join(path, name))
            if stat.S_ISDIR(child.st_mode):
                identity = self.identity(child.st_ino)
                self.folders.setdefault(identity, {})
                names[name] = ("folder", identity, child.st_mode & 0o7777)
            elif stat.S_ISLNK(child.st_mode):
                names[name] = ("link", os.readlink(os.path.join(path, name)))
            else:
                names[name] = ("file", self.identity(child.st_ino))
        self.folders[self.identity(st.st_ino)] = names

    def flush_names(self):
        for folder, _, _ in os.walk(self.below):
            self.flush_folder(folder)

    def flush_all(self):
        for folder, _, files in os.walk(self.below):
            self.flush_folder(folder)
            for name in files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    fd = os.open(path, os.O_RDONLY)
                    try:
                        self.flush_file(fd)
                    finally:
                        os.close(fd)

    # What is below becomes what the disk holds.
    def restore(self):
        for name in os.listdir(self.below):
            path = os.path.join(self.below, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)
        self.ids = {os.lstat(self.below).st_ino: 0}
        self.dirty = {}
        made = {}
        self._restore_folder(0, self.below, made)
        for identity in list(self.kept):
            if identity not in made:
                del self.kept[identity]
                try:
                    os.unlink(os.path.join(self.store, str(identity)))
                except FileNotFoundError:
                    pass

    def _restore_folder(self, identity, path, made):
        for name, entry in self.folders.get(identity, {}).items():
            target = os.path.join(path, name)
            if entry[0] == "folder":
                os.mkdir(target, entry[2])
                os.chmod(target, entry[2])
                self.ids[os.lstat(target).st_ino] = entry[1]
                self._restore_folder(entry[1], target, made)
            elif entry[0] == "link":
                os.symlink(entry[1], target)
            elif entry[1] in made:
                os.link(made[entry[1]], target)
            else:
                kept = os.path.join(self.store, str(entry[1]))
                if os.path.exists(kept):
                    shutil.copyfile(kept, target)
                else:
                    open(target, "wb").close()
                mode, atime, mtime = self.kept.get(entry[1], (0o644, None, None))
                os.chmod(target, mode)
                if mtime is not None:
                    os.utime(target, ns=(atime, mtime))
                made[entry[1]] = target
                self.ids[os.lstat(target).st_ino] = entry[1]
                if os.path.exists(kept):
                    self.dirty[entry[1]] = []


class TrialFs(Operations):
    use_ns = True

    def __init__(self, below, control, power=False):
        self.below = below
        self.control = control
        self.switches = Switches(control)
        self.disk = Disk(below, os.path.join(control, "disk")) if power else None
        # With --power every call runs alone, so that a cut falls between calls.
        self.alone = threading.Lock()
        self.cuts = 0
        self.killed = None
        if power:
            self.disk.flush_all()
            # Listening before the file system is mounted, so that a test may ask at once.
            self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.server.bind(os.path.join(control, "power"))
            self.server.listen(8)
            threading.Thread(target=self._serve_power, daemon=True).start()

    def _path(self, path):
        return os.path.join(self.below, path.lstrip("/"))

    def __call__(self, op, path, *args):
        cuts = self.cuts
        if self.switches.hits("cut", op, path or ""):
            os._exit(0)
        if self.switches.hits("stall", op, path or ""):
            with open(os.path.join(self.control, "stalled"), "w") as fifo:
                fifo.write("%s %s\n" % (op, path))
            with open(os.path.join(self.control, "release"), "rb") as fifo:
                fifo.read(1)
        if self.disk is None:
            return self._call(op, path, *args)
        with self.alone:
            # A call from before the power went, or from the machine that lost it, does nothing.
            if op not in ("release", "releasedir", "flush", "destroy") and (
                    cuts != self.cuts or self._from_killed()):
                raise FuseOSError(errno.EIO)
            return self._call(op, path, *args)

    def _call(self, op, path, *args):
        try:
            return super().__call__(op, path, *args)
        except OSError as error:
            if isinstance(error, FuseOSError):
                raise
            raise FuseOSError(error.errno or errno.EIO)

    def _from_killed(self):
        if self.killed is None:
            return False
        pid = fuse_get_context()[2]
        if pid <= 0:
            return False
        try:
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("Tgid:"):
                        return int(line.split()[1]) == self.killed
        except OSError:
            return True  # gone: nobody waits for the answer
        return False

    def _serve_power(self):
        while True:
            connection, _ = self.server.accept()
            with connection:
                words = connection.makefile("r").readline().split()
                try:
                    self._power(words)
                    answer = b"done\n"
                except (OSError, ValueError) as error:
                    answer = ("failed %s\n" % error).encode()
                try:
                    connection.sendall(answer)
                except OSError:
                    pass  # a killed asker

    def _power(self, words):
        if words == ["sync"]:
            with self.alone:
                self.disk.flush_all()
            return
        if not words or words[0] != "cut":
            raise ValueError("unknown command %s" % " ".join(words))
        words = words[1:]
        names = bool(words) and words[0] == "names"
        if names:
            words = words[1:]
        if words:
            # Killed before the lock is taken: its calls in the file system may be waiting for it.
            self.killed = int(words[0])
            try:
                os.kill(self.killed, signal.SIGKILL)
            except ProcessLookupError:
                pass  # it ended by itself just before
        with self.alone:
            self.cuts += 1
            if names:
                self.disk.flush_names()
            self.disk.restore()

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
        if self.disk:
            self.disk.fresh(os.lstat(self._path(path)).st_ino)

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
        fd = fh if fh is not None else os.open(self._path(path), os.O_WRONLY)
        try:
            size = os.fstat(fd).st_size
            os.ftruncate(fd, length)
            if self.disk:
                self.disk.written(fd, min(size, length), abs(size - length))
        finally:
            if fh is None:
                os.close(fd)

    def utimens(self, path, times=None):
        if times is None:
            os.utime(self._path(path))
        else:
            os.utime(self._path(path), ns=times)

    def open(self, path, flags):
        return os.open(self._path(path), flags & ~os.O_CREAT)

    def create(self, path, mode, fi=None):
        fd = os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
        if self.disk:
            self.disk.fresh(os.fstat(fd).st_ino)
        return fd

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
        done = os.pwrite(fh, data, offset)
        if self.disk:
            self.disk.written(fh, offset, done)
        return done

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def _flush_fails(self, op):
        if op in self.switches.current().get("eio_flush", []):
            raise FuseOSError(errno.EIO)

    def fsync(self, path, datasync, fh):
        self._flush_fails("fsync")
        if self.disk:
            self.disk.flush_file(fh)
            return
        os.fsync(fh)

    def fsyncdir(self, path, datasync, fh):
        self._flush_fails("fsyncdir")
        delay = self.switches.current().get("fsyncdir_delay")
        if delay:
            time.sleep(delay)
        if self.disk:
            self.disk.flush_folder(self._path(path))
            return
        fd = os.open(self._path(path), os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


if __name__ == "__main__":
    below, mountpoint, control = sys.argv[1], sys.argv[2], sys.argv[3]
    power = "--power" in sys.argv[4:]
    # After a cut the files change under the kernel: it keeps no names or attributes then.
    caches = {"entry_timeout": 0, "attr_timeout": 0, "negative_timeout": 0} if power else {}
    FUSE(TrialFs(below, control, power), mountpoint, foreground=True, nothreads=False,
         allow_other=True, default_permissions=True, **caches)
