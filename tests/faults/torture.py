#!/usr/bin/python3
# Randomized ends of copies and moves: each try runs the program (songshift_faultchild's run of
# the main window) on a playlist of a few songs of random sizes into an empty folder on one of the
# file systems below, has another program change one of the songs at a random moment in some
# tries, and ends the program at a random moment by SIGTERM, SIGINT, SIGHUP, its window's close
# box or SIGKILL. Then every song is looked at where it was and where it was going, and the
# outcomes are counted per file system and end:
#   lost         the song's last version is whole in neither place
#   both         a move left the same song whole in both places
#   half         a file under the song's name holds bytes of no version of it
#   incomplete   a file under the song's name holds only the start of a version
#   temporaries  anything else left in the destination folder
# Only SIGKILL may leave songs in both places and temporaries; nothing may be lost, half-written
# or incomplete. Onto trialfs (trialfs.py --power, a disk that keeps only what was flushed) the
# end is a power cut instead: the program is killed and all that was not flushed is lost, and the
# songs are then looked at as that disk holds them ("power"); or the folders' names reached the
# disk first, as a journal commit may write them, and only the data that was not flushed is lost
# ("power, names kept"). Its rows are per action: a copy flushes nothing, so after a cut that
# names reached first its files may be empty or short under their names (incomplete; on ext4 a
# journal commit within the copy does that). "ext4 on trialfs" is an ext4 image on another such
# disk, through a loop device: its flushes reach that disk as the kernel's, and after a cut the
# image is mounted again as the disk kept it (its journal replayed). A cut may leave songs in both
# places and temporaries as a kill may. "fusefat within" moves and copies songs from one folder
# of a FAT image into another of the same image. Needs root (it mounts); runs in a mount
# namespace of its own.
#   torture.py FAULTCHILD RUNS [SEED]
import ctypes
import hashlib
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ENDS = ["TERM", "INT", "HUP", "close", "KILL"]
SIGNALS = {"TERM": signal.SIGTERM, "INT": signal.SIGINT, "HUP": signal.SIGHUP,
           "close": signal.SIGUSR1, "KILL": signal.SIGKILL}
SIZES = [4096, 65536, 300_000, 1_200_000, 3_000_000, 8_000_000]
# fusefat writes a large file slowly, and removes one more slowly still.
FAT_SIZES = [4096, 65536, 300_000, 1_200_000]
CHANGES = ["replaced", "overwritten in place", "truncated"]
# The ends of a try onto a disk of trialfs.py: its power cut, all unflushed lost or the names
# kept (not for the ext4 image: its own journal says what reaches its disk when).
POWER_ENDS = ["power", "power, names kept"]
POWER_PLACES = {"trialfs": POWER_ENDS, "ext4 on trialfs": ["power"]}
TRIALFS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trialfs.py")
LIBC = ctypes.CDLL(None, use_errno=True)


# All that the file system at path holds goes to its disk.
def syncfs(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        if LIBC.syncfs(fd) != 0:
            raise OSError(ctypes.get_errno(), "syncfs " + path)
    finally:
        os.close(fd)


# A disk whose power can be cut (trialfs.py --power).
class PowerDisk:
    def __init__(self, root, name):
        self.point = os.path.join(root, name)
        below = self.point + ".below"
        self.control = self.point + ".control"
        for folder in (self.point, below, self.control):
            os.mkdir(folder)
        self.daemon = subprocess.Popen(["/usr/bin/python3", TRIALFS, below, self.point,
                                        self.control, "--power"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(1000):
            if os.path.ismount(self.point):
                break
            time.sleep(0.01)

    def power(self, command):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
            connection.connect(os.path.join(self.control, "power"))
            connection.sendall((command + "\n").encode())
            answer = connection.makefile("r").readline()
        if answer != "done\n":
            raise RuntimeError("trialfs: %s: %s" % (command, answer.strip()))


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def md5(data):
    return hashlib.md5(data).hexdigest()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class FileSystems:
    def __init__(self, root):
        self.root = root
        self.daemons = []
        self.mounts = []
        # The songs of a move go from another file system than the destination's, but in
        # "fusefat within".
        self.memory = self.mount_tmpfs("memory")
        disk = os.path.join(root, "disk")
        os.mkdir(disk)
        self.fat_count = 0
        self.places = {
            "ext4": (disk, self.memory),
            "tmpfs": (self.memory, disk),
            "loop ext4": (self.mount_image("loop", "ext4", ["mkfs.ext4", "-q", "-F"]), self.memory),
            # A fresh image for each try (fresh_fat()): fusefat can spin for good removing what an
            # earlier try left.
            "fusefat": (None, self.memory),
            # The songs on the same fresh FAT image, moved from one folder into another.
            "fusefat within": (None, None),
            "trialfs": (self.mount_trial("trial"), self.memory),
            "ext4 on trialfs": (self.mount_image_on_trial("trialdisk", "ext4 on trialfs"),
                                self.memory),
        }

    # The destination of a FAT try, and how to take it away again.
    def fresh_fat(self):
        self.fat_count += 1
        point, daemon = self.mount_fat("fat%d" % self.fat_count)

        def gone():
            subprocess.run(["umount", "-l", point], stderr=subprocess.DEVNULL)
            daemon.kill()
            daemon.wait()
            os.unlink(point + ".img")
        return point, gone

    def mount_tmpfs(self, name):
        point = os.path.join(self.root, name)
        os.mkdir(point)
        run("mount", "-t", "tmpfs", "-o", "size=512m", "torture", point)
        self.mounts.append(point)
        return point

    def mount_image(self, name, kind, mkfs):
        image = os.path.join(self.root, name + ".img")
        with open(image, "wb") as f:
            f.truncate(256 << 20)
        run(*mkfs, image)
        point = os.path.join(self.root, name)
        os.mkdir(point)
        run("mount", "-t", kind, "-o", "loop", image, point)
        self.mounts.append(point)
        return point

    def mount_fat(self, name):
        point = os.path.join(self.root, name)
        image = point + ".img"
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        run("mkfs.vfat", image)
        os.mkdir(point)
        daemon = subprocess.Popen(["fusefat", "-f", "-s", "-o", "rw+", image, point],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(1000):
            if os.path.ismount(point):
                break
            time.sleep(0.01)
        return point, daemon

    # The power-cut disks, per place.
    def mount_trial(self, name):
        disk = PowerDisk(self.root, name)
        self.daemons.append(disk.daemon)
        self.mounts.append(disk.point)
        self.disks = getattr(self, "disks", {})
        self.disks["trialfs"] = disk
        return disk.point

    def mount_image_on_trial(self, name, place):
        disk = PowerDisk(self.root, name)
        self.daemons.append(disk.daemon)
        self.mounts.append(disk.point)
        self.disks = getattr(self, "disks", {})
        self.disks[place] = disk
        disk.image = os.path.join(disk.point, "ext4.img")
        with open(disk.image, "wb") as f:
            f.truncate(256 << 20)
        run("mkfs.ext4", "-q", "-F", disk.image)
        disk.power("sync")
        disk.mounted = os.path.join(self.root, name + ".ext4")
        os.mkdir(disk.mounted)
        run("mount", "-t", "ext4", "-o", "loop", disk.image, disk.mounted)
        self.mounts.append(disk.mounted)
        return disk.mounted

    # What a try has made so far goes to its disk, as it should be when the try starts.
    def settle(self, place):
        disk = self.disks[place]
        if hasattr(disk, "mounted"):
            syncfs(disk.mounted)
        else:
            disk.power("sync")

    # Cuts the power of a place's disk (killing the process there, when it still runs); an
    # image on it is mounted again from what that disk kept.
    def cut(self, place, command, process):
        disk = self.disks[place]
        disk.power(command if process.poll() is not None else "%s %d" % (command, process.pid))
        process.wait()
        if hasattr(disk, "mounted"):
            subprocess.run(["umount", "-l", disk.mounted], stderr=subprocess.DEVNULL)
            run("mount", "-t", "ext4", "-o", "loop", disk.image, disk.mounted)

    def close(self):
        for point in reversed(self.mounts):
            subprocess.run(["umount", "-l", point], stderr=subprocess.DEVNULL)
        for daemon in self.daemons:
            daemon.kill()
            daemon.wait()


class Try:
    def __init__(self, child, environment, dest_root, source_root, action, count, sizes=SIZES):
        self.child = child
        self.environment = environment
        self.action = action
        name = "try-%d-%d" % (os.getpid(), random.getrandbits(32))
        self.music = os.path.join(source_root, name)
        self.dest = os.path.join(dest_root, name)
        os.mkdir(self.music)
        os.mkdir(self.dest)
        self.songs = {}
        for i in range(count):
            song = "song%02d.mp3" % i
            data = os.urandom(random.choice(sizes))
            with open(os.path.join(self.music, song), "wb") as f:
                f.write(data)
            self.songs[song] = [data]
        self.playlist = os.path.join(self.music, "list.m3u")
        with open(self.playlist, "w") as f:
            f.write("".join(song + "\r\n" for song in self.songs))

    def start(self):
        return subprocess.Popen([self.child, "run", self.action, self.playlist, self.dest],
                                env=self.environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    # Another program changes one song; the version it leaves counts as the song's last.
    def change(self, song, how):
        path = os.path.join(self.music, song)
        old = self.songs[song][0]
        try:
            if how == "replaced":
                data = os.urandom(len(old))
                with open(path + ".new", "wb") as f:
                    f.write(data)
                os.rename(path + ".new", path)
            elif how == "overwritten in place":
                data = os.urandom(len(old))
                fd = os.open(path, os.O_WRONLY)
                try:
                    os.pwrite(fd, data, 0)
                finally:
                    os.close(fd)
            else:
                data = old[: len(old) // 3]
                os.truncate(path, len(data))
            self.songs[song].append(data)
        except OSError:
            pass

    def outcomes(self):
        found = {"lost": 0, "both": 0, "half": 0, "incomplete": 0, "temporaries": 0}
        left = set(os.listdir(self.dest))
        for song, versions in self.songs.items():
            last = versions[-1]
            here = read(os.path.join(self.music, song))
            there = read(os.path.join(self.dest, song))
            left.discard(song)
            if here != last and there != last:
                found["lost"] += 1
            if self.action == "move" and here is not None and here == there:
                found["both"] += 1
            if there is not None and all(there != v for v in versions):
                if any(v.startswith(there) for v in versions):
                    found["incomplete"] += 1
                else:
                    found["half"] += 1
        found["temporaries"] = len(left)
        found["names"] = sorted(left)
        return found

    def clean(self, keep_dest=False):
        shutil.rmtree(self.music, ignore_errors=True)
        if not keep_dest:
            shutil.rmtree(self.dest, ignore_errors=True)


# The songs' folder on a FAT image of their own.
def fat_music(point):
    music = os.path.join(point, "music")
    os.mkdir(music)
    return music


def main():
    child, runs = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else int(time.time())
    random.seed(seed)
    if os.geteuid() != 0:
        print("torture: mounting its file systems needs root")
        return 1
    root = tempfile.mkdtemp(prefix="songshift-torture-")
    home = os.path.join(root, "home")
    os.mkdir(home)
    os.chmod(home, 0o700)
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
                       XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    for key in ("SONGSHIFT_FAULT_AT", "SONGSHIFT_FAULT_END", "SONGSHIFT_FAULT_FILE"):
        environment.pop(key, None)
    # TORTURE_ONLY: the names of the file systems to try, comma-separated (all when empty).
    only = [n for n in os.environ.get("TORTURE_ONLY", "").split(",") if n]
    systems = FileSystems(root)
    table = {}
    leftovers = {}
    hung = 0
    try:
        # How long a whole run takes, per file system and action: the ends fall within it.
        lengths = {}
        for fs, (dest_root, source_root) in systems.places.items():
            for action in ("copy", "move"):
                gone = None
                if dest_root is None:
                    dest_root, gone = systems.fresh_fat()
                    source_root = source_root or fat_music(dest_root)
                attempt = Try(child, environment, dest_root, source_root, action, 8,
                              FAT_SIZES if gone else SIZES)
                if fs in POWER_PLACES:
                    systems.settle(fs)
                started = time.monotonic()
                attempt.start().wait()
                lengths[(fs, action)] = time.monotonic() - started
                attempt.clean(keep_dest=gone is not None)
                if gone:
                    gone()
                    dest_root, source_root = systems.places[fs]
        for n in range(runs):
            fs = random.choice(only or list(systems.places))
            action = random.choice(["copy", "move"])
            end = random.choice(POWER_PLACES.get(fs, ENDS))
            dest_root, source_root = systems.places[fs]
            gone = None
            if dest_root is None:
                dest_root, gone = systems.fresh_fat()
                source_root = source_root or fat_music(dest_root)
            attempt = Try(child, environment, dest_root, source_root, action, 8,
                          FAT_SIZES if gone else SIZES)
            length = lengths[(fs, action)]
            if fs in POWER_PLACES:
                systems.settle(fs)
            process = attempt.start()
            changer = None
            if random.random() < 0.4:
                song = random.choice(list(attempt.songs))
                how = random.choice(CHANGES)
                at = random.uniform(0, length)
                changer = threading.Timer(at, attempt.change, (song, how))
                changer.start()
            time.sleep(random.uniform(0, length))
            if end in POWER_ENDS:
                # The disk kills the program as its power goes (and refuses its calls from then).
                systems.cut(fs, "cut names" if end == "power, names kept" else "cut", process)
                end = "%s (%s)" % (end, action)
            else:
                process.send_signal(SIGNALS[end])
            try:
                process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                hung += 1
                process.kill()
                process.wait()
            if changer:
                changer.join()
            found = attempt.outcomes()
            row = table.setdefault((fs, end), {"tries": 0, "lost": 0, "both": 0, "half": 0,
                                               "incomplete": 0, "temporaries": 0})
            row["tries"] += 1
            names = found.pop("names")
            for key, value in found.items():
                row[key] += value
            if names:
                leftovers.setdefault((fs, end), set()).update(names)
            attempt.clean(keep_dest=gone is not None)
            if gone:
                gone()
            if fs in POWER_PLACES:
                systems.settle(fs)
    finally:
        systems.close()
        shutil.rmtree(root, ignore_errors=True)

    columns = ["tries", "lost", "both", "half", "incomplete", "temporaries"]
    print("torture: %d tries, seed %d, 8 songs a try; lost, half and incomplete must be 0 (but "
          "incomplete for a copy after a power cut), both and temporaries too except after KILL "
          "and a power cut" % (runs, seed))
    print("| file system | end | " + " | ".join(columns) + " |")
    print("| --- | --- | " + " | ".join("---:" for _ in columns) + " |")
    failed = False
    power_ends = ["%s (%s)" % (end, action) for end in POWER_ENDS for action in ("move", "copy")]
    for fs in systems.places:
        for end in ENDS + power_ends:
            row = table.get((fs, end))
            if not row:
                continue
            print("| %s | %s | " % (fs, end) + " | ".join(str(row[c]) for c in columns) + " |")
            must = ["lost", "half"]
            if not (end in power_ends and end.endswith("(copy)")):
                must.append("incomplete")
            if end != "KILL" and end not in power_ends:
                must += ["both", "temporaries"]
            failed |= any(row[c] for c in must)
    for (fs, end), names in sorted(leftovers.items()):
        print("torture: left in the destination, %s, %s: %s" % (fs, end, ", ".join(sorted(names)[:6])))
    if hung:
        print("torture: %d tries did not end within two minutes" % hung)
    return 1 if failed or hung else 0


if __name__ == "__main__":
    sys.exit(main())
