#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testing {

enum class FileSystemKind { TempFolder, Tmpfs, Ext4, Xfs, Fat, Fuse, Trial, PowerTrial, PowerExt4 };

QString kindName(FileSystemKind kind);

// A file system made for one test and always unmounted again, also when the test fails: a
// tmpfs, an ext4 or XFS image on a loop device, a FAT image served by fusefat, or a folder served
// through FUSE by bindfs (no nameless files, hard links kept), or one served by trialfs.py, whose
// switches make it slow, fail or stall (Trial), or by trialfs.py --power, a disk whose power
// can be cut (PowerTrial: all that was not flushed is then lost), or an ext4 image on such a disk
// through a loop device (PowerExt4: its flushes reach the disk as the kernel's). TempFolder is a
// plain folder on the file system of the temporary folder. When the machine cannot make
// one (not root, a tool missing), isReady() is false and skipReason() says why.
class ScratchFileSystem {
public:
    ScratchFileSystem(FileSystemKind kind, qint64 sizeBytes);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool isReady() const { return m_ready; }
    QString skipReason() const { return m_skipReason; }
    FileSystemKind kind() const { return m_kind; }
    // The root of the file system; files and folders may be made below it.
    QString path() const;
    QString filePath(const QString& relative) const;
    qint64 freeBytes() const;
    // Takes space until about `bytes` are left, so that a larger copy runs out of room.
    bool leaveFree(qint64 bytes);

    // Trial only: a path in the folder that trialfs.py serves, for files made there that the
    // kernel has not looked up through the mount yet.
    QString belowPath(const QString& relative) const;
    // Trial only: the switches of trialfs.py, as JSON ({} for none).
    bool setSwitches(const QByteArray& json);
    // Trial only: waits until a call stalls as the switches say; what it stalled in ("write
    // /dest/a.mp3"), empty when none did within the time.
    QByteArray waitUntilStalled(int timeoutMs = 60000);
    // Trial only: lets the stalled call go on.
    void releaseStall();
    // Takes the file system away from under its users at once (a lazy unmount).
    void detach();

    // PowerTrial and PowerExt4: a command of trialfs.py --power ("sync", "cut", "cut names",
    // ... PID), true once it is done. For PowerExt4, "sync" is the ext4's own flush of all it
    // holds, and a cut mounts the image again as the disk kept it (its journal replayed).
    bool power(const QByteArray& command);
    // Where those commands go (a Unix socket), for another program.
    QString powerSocket() const;
    // After a cut that another program asked for: PowerExt4 mounts its image again.
    bool afterPowerCut();
    // PowerExt4 only: a file on the ext4 whose write and flush commit the ext4's journal, with
    // the names made so far and no data it has not placed yet ("cut names" does that first).
    QString commitFile() const;

private:
    bool mountTmpfs(qint64 sizeBytes);
    bool mountImage(const QString& type, const QString& mkfsName, const QString& package,
                    const QStringList& mkfsOptions, qint64 sizeBytes);
    bool mountFat(qint64 sizeBytes);
    bool mountBindfs();
    bool mountTrial(bool power);
    bool mountExt4OnTrial();
    bool diskCommand(const QByteArray& command);
    bool commitJournal();
    QString fusePoint() const;
    bool startFuseDaemon(const QString& program, const QStringList& arguments);
    bool run(const QString& program, const QStringList& arguments);
    bool fail(const QString& reason);
    void unmount();

    FileSystemKind m_kind;
    QTemporaryDir m_dir;
    QString m_mountPoint;
    // Where the FUSE file system is, when another one is mounted from it (PowerExt4).
    QString m_fusePoint;
    QString m_image;
    bool m_mounted = false;
    bool m_ready = false;
    QString m_skipReason;
    std::unique_ptr<QProcess> m_daemon;
};

// Moves this process into a mount namespace of its own, so that a mount a crashed test
// leaves behind is gone with the process. Must run before any thread starts; does nothing
// when not root.
void enterPrivateMountNamespace();

// A program built beside the test program, such as songshift_faultchild.
QString helperProgram(const QString& name);

} // namespace testing

// Declares fs, a ScratchFileSystem of the kind and size, and skips the test where the machine
// cannot make one. The macro declares fs, which cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
// clang-format off
#define SCRATCH_FILE_SYSTEM(fs, kind, size)                                                        \
    testing::ScratchFileSystem fs(kind, size);                                                     \
    if (!fs.isReady())                                                                             \
        QSKIP(qPrintable(fs.skipReason()))
// clang-format on
// NOLINTEND(bugprone-macro-parentheses)

// QTEST_MAIN, behind a private mount namespace.
#define SONGSHIFT_MOUNT_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[]) {                                                             \
        testing::enterPrivateMountNamespace();                                                     \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
