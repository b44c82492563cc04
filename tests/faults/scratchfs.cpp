#include "scratchfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;
// The smallest XFS that mkfs.xfs makes.
constexpr qint64 kXfsMinimum = 300LL * 1024 * 1024;

QString findTool(const QString& name) {
    return QStandardPaths::findExecutable(
        name, {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

QString kindName(FileSystemKind kind) {
    switch (kind) {
    case FileSystemKind::TempFolder:
        return QStringLiteral("temporary folder");
    case FileSystemKind::Tmpfs:
        return QStringLiteral("tmpfs");
    case FileSystemKind::Ext4:
        return QStringLiteral("ext4");
    case FileSystemKind::Xfs:
        return QStringLiteral("XFS");
    case FileSystemKind::Fat:
        return QStringLiteral("FAT (fusefat)");
    case FileSystemKind::Fuse:
        return QStringLiteral("FUSE (bindfs)");
    case FileSystemKind::Trial:
        return QStringLiteral("FUSE (trialfs)");
    case FileSystemKind::PowerTrial:
        return QStringLiteral("FUSE (trialfs, power cuts)");
    case FileSystemKind::PowerExt4:
        return QStringLiteral("ext4 on trialfs (power cuts)");
    }
    return QString();
}

// The test program's folder as seen before the namespace was entered: in a chroot,
// /proc/self/exe names the program in the mount namespace it was started from, and in a new
// one that is the path outside the chroot.
namespace {
std::string& programFolder() {
    static std::string folder;
    return folder;
}
} // namespace

void enterPrivateMountNamespace() {
    if (::geteuid() != 0)
        return;
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string path(exe, size_t(length));
        programFolder() = path.substr(0, path.rfind('/'));
    }
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

QString helperProgram(const QString& name) {
    const QString folder = programFolder().empty() ? QCoreApplication::applicationDirPath()
                                                   : QFile::decodeName(programFolder().c_str());
    return folder + QLatin1Char('/') + name;
}

ScratchFileSystem::ScratchFileSystem(FileSystemKind kind, qint64 sizeBytes) : m_kind(kind) {
    if (!m_dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    ::chmod(native(m_dir.path()).constData(), 0755);
    m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QDir(m_dir.path()).mkdir(QStringLiteral("mnt"));
    ::chmod(native(m_mountPoint).constData(), 0755);
    if (kind == FileSystemKind::TempFolder) {
        m_ready = true;
        return;
    }
    if (::geteuid() != 0) {
        fail(QStringLiteral("mounting a file system (%1) needs root").arg(kindName(kind)));
        return;
    }
    switch (kind) {
    case FileSystemKind::Tmpfs:
        m_ready = mountTmpfs(sizeBytes);
        break;
    case FileSystemKind::Ext4:
        m_ready = mountImage("ext4", "mkfs.ext4", "e2fsprogs", {"-q", "-F"}, sizeBytes);
        break;
    case FileSystemKind::Xfs:
        m_ready = mountImage("xfs", "mkfs.xfs", "xfsprogs", {"-q", "-f", "-m", "reflink=1"},
                             qMax(sizeBytes, kXfsMinimum));
        break;
    case FileSystemKind::Fat:
        m_ready = mountFat(sizeBytes);
        break;
    case FileSystemKind::Fuse:
        m_ready = mountBindfs();
        break;
    case FileSystemKind::Trial:
    case FileSystemKind::PowerTrial:
        m_ready = mountTrial(kind == FileSystemKind::PowerTrial);
        break;
    case FileSystemKind::PowerExt4:
        m_ready = mountExt4OnTrial();
        break;
    case FileSystemKind::TempFolder:
        break;
    }
    if (m_ready)
        ::chmod(native(m_mountPoint).constData(), 0755);
}

ScratchFileSystem::~ScratchFileSystem() {
    unmount();
}

QString ScratchFileSystem::path() const {
    return m_mountPoint;
}

QString ScratchFileSystem::filePath(const QString& relative) const {
    return m_mountPoint + QLatin1Char('/') + relative;
}

QString ScratchFileSystem::belowPath(const QString& relative) const {
    return m_dir.filePath(QStringLiteral("below/") + relative);
}

qint64 ScratchFileSystem::freeBytes() const {
    struct statvfs st {};
    if (::statvfs(native(m_mountPoint).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool ScratchFileSystem::leaveFree(qint64 bytes) {
    const qint64 take = freeBytes() - bytes;
    if (take <= 0)
        return true;
    const QByteArray filler = native(filePath(QStringLiteral("filler.bin")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::posix_fallocate(fd, 0, take) == 0;
    if (!ok) {
        // FAT over FUSE cannot allocate ahead; write the space full instead.
        const QByteArray block(64 * 1024, '\0');
        qint64 written = 0;
        while (written < take) {
            const ssize_t n =
                ::write(fd, block.constData(), size_t(qMin<qint64>(block.size(), take - written)));
            if (n <= 0)
                break;
            written += n;
        }
        ok = written >= take;
    }
    ::close(fd);
    return ok;
}

bool ScratchFileSystem::fail(const QString& reason) {
    m_skipReason = reason;
    return false;
}

bool ScratchFileSystem::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("%1 did not finish").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("%1 failed: %2")
                        .arg(program, QString::fromLocal8Bit(process.readAll()).trimmed()));
    return true;
}

bool ScratchFileSystem::mountTmpfs(qint64 sizeBytes) {
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("songshift-test", native(m_mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return fail(QStringLiteral("cannot mount a tmpfs: %1").arg(qt_error_string(errno)));
    m_mounted = true;
    return true;
}

bool ScratchFileSystem::mountImage(const QString& type, const QString& mkfsName,
                                   const QString& package, const QStringList& mkfsOptions,
                                   qint64 sizeBytes) {
    const QString mkfs = findTool(mkfsName);
    const QString mount = findTool(QStringLiteral("mount"));
    if (mkfs.isEmpty())
        return fail(QStringLiteral("%1 is missing (Debian package %2)").arg(mkfsName, package));
    if (mount.isEmpty())
        return fail(QStringLiteral("mount is missing (Debian package mount)"));
    const QString image = m_dir.filePath(type + QStringLiteral(".img"));
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeBytes))
            return fail(QStringLiteral("cannot make the image file"));
    }
    if (!run(mkfs, mkfsOptions + QStringList{image}))
        return false;
    // The loop device is set up by mount and released again when unmounted.
    if (!run(mount, {"-t", type, "-o", "loop", image, m_mountPoint}))
        return false;
    m_mounted = true;
    return true;
}

bool ScratchFileSystem::mountFat(qint64 sizeBytes) {
    const QString mkfs = findTool(QStringLiteral("mkfs.vfat"));
    const QString fusefat = findTool(QStringLiteral("fusefat"));
    if (mkfs.isEmpty())
        return fail(QStringLiteral("mkfs.vfat is missing (Debian package dosfstools)"));
    if (fusefat.isEmpty())
        return fail(QStringLiteral("fusefat is missing (Debian package fusefat)"));
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return fail(QStringLiteral("/dev/fuse is not usable"));
    const QString image = m_dir.filePath(QStringLiteral("fat.img"));
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeBytes))
            return fail(QStringLiteral("cannot make the image file"));
    }
    if (!run(mkfs, {image}))
        return false;

    return startFuseDaemon(fusefat, {"-f", "-s", "-o", "rw+", image, m_mountPoint});
}

bool ScratchFileSystem::mountBindfs() {
    const QString bindfs = findTool(QStringLiteral("bindfs"));
    if (bindfs.isEmpty())
        return fail(QStringLiteral("bindfs is missing (Debian package bindfs)"));
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return fail(QStringLiteral("/dev/fuse is not usable"));
    const QString below = m_dir.filePath(QStringLiteral("below"));
    if (!QDir(m_dir.path()).mkdir(QStringLiteral("below")))
        return fail(QStringLiteral("cannot make the folder below the mount"));
    return startFuseDaemon(bindfs, {"-f", below, m_mountPoint});
}

bool ScratchFileSystem::mountTrial(bool power) {
    // Debian's own, which has fusepy beside it.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (::access(native(python).constData(), X_OK) != 0)
        return fail(QStringLiteral("python3 is missing (Debian package python3)"));
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return fail(QStringLiteral("/dev/fuse is not usable"));
    QProcess probe;
    probe.start(python, {"-c", "import fusepy"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return fail(QStringLiteral("fusepy is missing (Debian package python3-fusepy)"));
    const QString below = m_dir.filePath(QStringLiteral("below"));
    const QString control = m_dir.filePath(QStringLiteral("control"));
    if (!QDir(m_dir.path()).mkdir(QStringLiteral("below")) ||
        !QDir(m_dir.path()).mkdir(QStringLiteral("control")))
        return fail(QStringLiteral("cannot make the folders of trialfs"));
    for (const char* fifo : {"stalled", "release"})
        if (::mkfifo(native(control + QLatin1Char('/') + QLatin1String(fifo)).constData(), 0600) !=
            0)
            return fail(QStringLiteral("cannot make the FIFOs of trialfs"));
    QStringList arguments{QStringLiteral(SONGSHIFT_TRIALFS), below, fusePoint(), control};
    if (power)
        arguments << QStringLiteral("--power");
    return startFuseDaemon(python, arguments);
}

QString ScratchFileSystem::fusePoint() const {
    return m_fusePoint.isEmpty() ? m_mountPoint : m_fusePoint;
}

bool ScratchFileSystem::mountExt4OnTrial() {
    const QString mkfs = findTool(QStringLiteral("mkfs.ext4"));
    if (mkfs.isEmpty())
        return fail(QStringLiteral("mkfs.ext4 is missing (Debian package e2fsprogs)"));
    m_fusePoint = m_dir.filePath(QStringLiteral("disk"));
    if (!QDir(m_dir.path()).mkdir(QStringLiteral("disk")))
        return fail(QStringLiteral("cannot make the folder of the disk"));
    if (!mountTrial(true))
        return false;
    m_image = m_fusePoint + QStringLiteral("/ext4.img");
    {
        QFile file(m_image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * 1024 * 1024))
            return fail(QStringLiteral("cannot make the image file"));
    }
    if (!run(mkfs, {"-q", "-F", m_image}))
        return false;
    if (!diskCommand("sync") || !afterPowerCut())
        return fail(QStringLiteral("trialfs did not flush the image or it did not mount"));
    QFile commit(commitFile());
    if (!commit.open(QIODevice::WriteOnly) || commit.write("0") != 1)
        return fail(QStringLiteral("cannot make the file that commits the journal"));
    commit.close();
    return power("sync");
}

QString ScratchFileSystem::commitFile() const {
    return filePath(QStringLiteral("commit"));
}

bool ScratchFileSystem::commitJournal() {
    const int fd = ::open(native(commitFile()).constData(), O_WRONLY | O_CLOEXEC);
    const bool committed = fd >= 0 && ::pwrite(fd, "1", 1, 0) == 1 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return committed;
}

bool ScratchFileSystem::afterPowerCut() {
    if (m_kind != FileSystemKind::PowerExt4)
        return true;
    // The ext4 mounted before the cut writes on into the file the disk lost.
    if (m_mounted)
        ::umount2(native(m_mountPoint).constData(), MNT_DETACH);
    m_mounted = false;
    // No journal commit of its own within a test: what reaches the disk is what was flushed.
    if (!run(findTool(QStringLiteral("mount")),
             {"-t", "ext4", "-o", "loop,commit=300", m_image, m_mountPoint}))
        return false;
    m_mounted = true;
    return true;
}

bool ScratchFileSystem::setSwitches(const QByteArray& json) {
    const QString path = m_dir.filePath(QStringLiteral("control/switches"));
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return false;
    file.close();
    // Whole at once: the file system reads it on every call.
    return ::rename(native(file.fileName()).constData(), native(path).constData()) == 0;
}

QByteArray ScratchFileSystem::waitUntilStalled(int timeoutMs) {
    const QByteArray fifo = native(m_dir.filePath(QStringLiteral("control/stalled")));
    const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    while (!said.endsWith('\n')) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, int(left)) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    ::close(fd);
    return said.trimmed();
}

void ScratchFileSystem::releaseStall() {
    const QByteArray fifo = native(m_dir.filePath(QStringLiteral("control/release")));
    // Blocks until the stalled call listens, which it does right after it said so.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::write(fd, "x", 1);
    ::close(fd);
}

void ScratchFileSystem::detach() {
    if (m_mounted && ::umount2(native(m_mountPoint).constData(), MNT_DETACH) == 0)
        m_mounted = false;
}

QString ScratchFileSystem::powerSocket() const {
    return m_dir.filePath(QStringLiteral("control/power"));
}

bool ScratchFileSystem::power(const QByteArray& command) {
    if (m_kind == FileSystemKind::PowerExt4 && command == "sync") {
        const int fd = ::open(native(m_mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
    if (m_kind == FileSystemKind::PowerExt4 && command.startsWith("cut names") && !commitJournal())
        return false;
    return diskCommand(command) && (!command.startsWith("cut") || afterPowerCut());
}

bool ScratchFileSystem::diskCommand(const QByteArray& command) {
    const QByteArray path = native(powerSocket());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QByteArray line = command + '\n';
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, line.constData(), size_t(line.size())) == line.size()) {
        // The answer comes once the command is done; a cut of a large disk takes a while.
        char buffer[256];
        ssize_t n = 0;
        while (!answer.endsWith('\n') && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, n);
    }
    ::close(fd);
    return answer == "done\n";
}

bool ScratchFileSystem::startFuseDaemon(const QString& program, const QStringList& arguments) {
    const QString name = QFileInfo(program).fileName();
    // In the foreground, so that the daemon is ours to end; it dies with this process.
    m_daemon = std::make_unique<QProcess>();
    // Into a file: the daemon may talk on every operation, and a full pipe would stop it.
    const QString log = m_dir.filePath(name + QStringLiteral(".log"));
    m_daemon->setStandardOutputFile(log);
    m_daemon->setStandardErrorFile(log, QIODevice::Append);
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon->start(program, arguments);
    if (!m_daemon->waitForStarted(10000))
        return fail(QStringLiteral("%1 did not start").arg(name));
    m_mounted = m_fusePoint.isEmpty();
    // The daemon mounts shortly after it starts; wait for that, boundedly.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct statfs st {};
        if (::statfs(native(fusePoint()).constData(), &st) == 0 && st.f_type == kFuseSuperMagic)
            return true;
        if (m_daemon->waitForFinished(10)) {
            QFile said(log);
            said.open(QIODevice::ReadOnly);
            return fail(QStringLiteral("%1 ended: %2")
                            .arg(name, QString::fromLocal8Bit(said.readAll()).trimmed()));
        }
    }
    return fail(QStringLiteral("%1 did not mount within 10 s").arg(name));
}

void ScratchFileSystem::unmount() {
    if (m_mounted) {
        const QByteArray point = native(m_mountPoint);
        if (::umount2(point.constData(), 0) != 0)
            ::umount2(point.constData(), MNT_DETACH);
        m_mounted = false;
    }
    if (m_daemon && !m_fusePoint.isEmpty()) {
        const QByteArray point = native(m_fusePoint);
        if (::umount2(point.constData(), 0) != 0)
            ::umount2(point.constData(), MNT_DETACH);
    }
    if (m_daemon) {
        if (!m_daemon->waitForFinished(10000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(10000);
        }
        m_daemon.reset();
    }
}

} // namespace testing
