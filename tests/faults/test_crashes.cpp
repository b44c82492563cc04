// The program killed in the middle of a copy or move, and a system without /proc.
#include "faulttest.h"
#include "scratchfs.h"

#include "platform/system/posix/temporaries_posix.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

Q_DECLARE_METATYPE(testing::FileSystemKind)

namespace {

QString childPath() {
    return helperProgram(QStringLiteral("songshift_faultchild"));
}

// Starts the child, waits until it is in the middle of the data, sends it the signal (none: the
// child ends by itself there), and waits for its end.
void endMidTransfer(const QString& mode, const QString& source, const QString& target, int signal,
                    QProcess& child) {
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(childPath(), {mode, source, target});
    QVERIFY(child.waitForStarted(30000));
    QByteArray said;
    while (!said.contains("transferring\n")) {
        if (!child.waitForReadyRead(60000)) {
            child.kill();
            child.waitForFinished();
            QFAIL(qPrintable("the child never reached the data: " + said + child.readAll()));
        }
        said += child.readAll();
    }
    if (signal != 0)
        ::kill(pid_t(child.processId()), signal);
    QVERIFY(child.waitForFinished(30000));
}

void killMidTransfer(const QString& mode, const QString& source, const QString& target) {
    QProcess child;
    endMidTransfer(mode, source, target, SIGKILL, child);
    if (!QTest::currentTestFailed())
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// After a kill: no file under the destination's name; at most a temporary of ours, and that
// only where the file system has no nameless files. FAT over FUSE has neither links nor a rename
// that refuses to replace, and the copy is made under its own name: a part of the source's bytes
// may stay there.
void checkDestinationAfterKill(FileSystemKind kind, const QString& folder, const QString& source) {
    const QStringList left = entriesOf(folder);
    if (kind == FileSystemKind::Fat) {
        QVERIFY2(left.isEmpty() || left == QStringList{"big.mp3"}, qPrintable(left.join(", ")));
        if (!left.isEmpty()) {
            const QByteArray part = readFile(folder + "/big.mp3");
            QVERIFY(part.size() < QFileInfo(source).size());
            QVERIFY(readFile(source).startsWith(part));
        }
        return;
    }
    QVERIFY2(!left.contains(QStringLiteral("big.mp3")), qPrintable(left.join(", ")));
    if (kind == FileSystemKind::Fuse) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(isOurTemporary(left.first()), qPrintable(left.first()));
    } else {
        QCOMPARE(left, QStringList());
    }
}

void addKinds() {
    QTest::addColumn<FileSystemKind>("kind");
    for (FileSystemKind kind :
         {FileSystemKind::TempFolder, FileSystemKind::Tmpfs, FileSystemKind::Ext4,
          FileSystemKind::Xfs, FileSystemKind::Fat, FileSystemKind::Fuse})
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

} // namespace

class TestCrashes : public QObject {
    Q_OBJECT
private slots:
    void killedWhileCopying_data() { addKinds(); }
    void killedWhileCopying();
    void killedWhileMovingAcrossFileSystems_data();
    void killedWhileMovingAcrossFileSystems();
    void endedWhileCopying_data();
    void endedWhileCopying();
    void copyWithoutProc();
    void endLetsPendingFilesGo_data();
    void endLetsPendingFilesGo();
};

void TestCrashes::killedWhileCopying() {
    QFETCH(FileSystemKind, kind);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("music"));
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    const QString source = fs.filePath("music/big.mp3");
    QVERIFY(writeFile(source, songBytes(4 * kMiB)));
    const QByteArray before = md5Of(source);

    killMidTransfer("stall-copy", source, fs.filePath("dest/big.mp3"));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(md5Of(source), before);
    checkDestinationAfterKill(kind, fs.filePath("dest"), source);
}

void TestCrashes::killedWhileMovingAcrossFileSystems_data() {
    QTest::addColumn<FileSystemKind>("kind");
    for (FileSystemKind kind :
         {FileSystemKind::Tmpfs, FileSystemKind::Ext4, FileSystemKind::Xfs, FileSystemKind::Fat})
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

void TestCrashes::killedWhileMovingAcrossFileSystems() {
    QFETCH(FileSystemKind, kind);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QTemporaryDir music;
    const QString source = music.filePath("big.mp3");
    QVERIFY(writeFile(source, songBytes(4 * kMiB)));
    const QByteArray before = md5Of(source);

    killMidTransfer("stall-move", source, fs.filePath("dest/big.mp3"));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(md5Of(source), before);
    checkDestinationAfterKill(kind, fs.filePath("dest"), source);
}

void TestCrashes::endedWhileCopying_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("signal"); // 0: the program ends itself, as its close box makes it
    for (FileSystemKind kind : {FileSystemKind::Fat, FileSystemKind::Fuse})
        for (const bool move : {false, true})
            for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"},
                                               {SIGINT, "SIGINT"},
                                               {SIGHUP, "SIGHUP"},
                                               {0, "end of program"}}) {
                // One of each for a move, across file systems, which copies first.
                if (move && signal != SIGTERM && signal != 0)
                    continue;
                QTest::addRow("%s, %s, %s", qPrintable(kindName(kind)), move ? "move" : "copy",
                              name)
                    << kind << move << signal;
            }
}

// An end that the program sees coming removes the hidden temporary first: the destination is as
// it was, also where the file system has no nameless files.
void TestCrashes::endedWhileCopying() {
    QFETCH(FileSystemKind, kind);
    QFETCH(bool, move);
    QFETCH(int, signal);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(writeFile(fs.filePath("dest/other.mp3"), "already here"));
    QTemporaryDir music;
    const QString source = move ? music.filePath("big.mp3") : fs.filePath("big.mp3");
    QVERIFY(writeFile(source, songBytes(4 * kMiB)));
    const QByteArray before = md5Of(source);

    QProcess child;
    const QString mode = QString(signal ? "stall-" : "end-") + (move ? "move" : "copy");
    endMidTransfer(mode, source, fs.filePath("dest/big.mp3"), signal, child);
    if (QTest::currentTestFailed())
        return;

    if (signal != 0) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.error(), QProcess::Crashed);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    QCOMPARE(md5Of(source), before);
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"other.mp3"});
    QCOMPARE(readFile(fs.filePath("dest/other.mp3")), QByteArray("already here"));
}

void TestCrashes::copyWithoutProc() {
    if (::geteuid() != 0)
        QSKIP("hiding /proc in a mount namespace needs root");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("dest"));
    const QString source = dir.filePath("a.mp3");
    QVERIFY(writeFile(source, songBytes(kMiB)));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Under AddressSanitizer (make asan) the leak check at exit reads /proc, which the child hides.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.start(childPath(), {"noproc-copy", source, dir.filePath("dest/a.mp3")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.readAll(), QByteArray("ok\n"));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(entriesOf(dir.filePath("dest")), QStringList{"a.mp3"});
    QCOMPARE(md5Of(dir.filePath("dest/a.mp3")), md5Of(source));
}

void TestCrashes::endLetsPendingFilesGo_data() {
    QTest::addColumn<QString>("before"); // what the copy did with its temporary before the end
    QTest::newRow("still writing") << "nothing";
    QTest::newRow("closed it") << "closed";
    QTest::newRow("named it") << "released";
}

// The end of the program removes a temporary that has no name yet and never closes its
// descriptor, which a worker may still be writing through: the number stays taken, by an empty
// file, until the copy's own close. The end is for good: no naming step begins in this process
// after it, so this is the last test here.
void TestCrashes::endLetsPendingFilesGo() {
    QFETCH(QString, before);
    QTemporaryDir dir;
    const int folder =
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const char* name = ".songshift-test.tmp";
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    platform::MadeName pending;
    struct stat made {};
    QCOMPARE(::fstat(fd, &made), 0);
    QVERIFY(pending.expect(folder, name));
    pending.made(made, fd);
    bool ownClose = true;
    if (before == "closed") {
        QVERIFY(pending.takeDescriptorBack());
        ::close(fd);
        ownClose = false;
    } else if (before == "released") {
        pending.release();
    }

    platform::removeMadeNames();
    QCOMPARE(QFile::exists(dir.filePath(name)), before == "released");
    if (before == "nothing") {
        struct stat st {};
        QCOMPARE(::fstat(fd, &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
        QVERIFY(!pending.takeDescriptorBack());
    }
    if (ownClose)
        QCOMPARE(::close(fd), 0);
    ::close(folder);
}

SONGSHIFT_MOUNT_TEST_MAIN(TestCrashes)
#include "test_crashes.moc"
