// A run among other programs and ends: the song changed by another program while it is copied or
// moved, the destination folder swapped or unmounted under the run, and the program ended at each
// step of a copy or move. Each case is one row: the action, the destination's file system (the
// songs are on the temporary folder's, so that a move copies), what happens and where.
#include "faulthooks.h"
#include "faulttest.h"
#include "scratchfs.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using General::ActionMode;
using namespace testing;

Q_DECLARE_METATYPE(General::ActionMode)
Q_DECLARE_METATYPE(testing::FileSystemKind)

namespace {

QString actionName(ActionMode action) {
    return action == ActionMode::Copy ? QStringLiteral("copy") : QStringLiteral("move");
}

// The destinations: a disk image, memory, FAT and a FUSE file system of our own.
const QList<FileSystemKind> kDestinations{FileSystemKind::Ext4, FileSystemKind::Tmpfs,
                                          FileSystemKind::Fat, FileSystemKind::Trial};

// What another program does to the song: the bytes it leaves there (empty: none, it is gone).
QByteArray changeSong(const QString& change, const QString& song) {
    const QByteArray path = QFile::encodeName(song);
    const QByteArray newer = songBytes(kMiB, 7);
    if (change == "replaced") {
        writeFile(song + ".new", newer);
        if (::rename(QFile::encodeName(song + ".new").constData(), path.constData()) != 0)
            qFatal("cannot replace %s", path.constData());
    } else if (change == "overwritten in place") {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        ::pwrite(fd, newer.constData(), size_t(newer.size()), 0);
        ::close(fd);
    } else if (change == "truncated") {
        ::truncate(path.constData(), 100000);
    } else if (change == "grown") {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ::write(fd, "more", 4);
        ::close(fd);
    } else if (change == "removed") {
        ::unlink(path.constData());
        return QByteArray();
    }
    return readFile(song);
}

QString childPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/songshift_faultchild");
}

// What a run in a child process that is ended works on: a song alone in a playlist in music/ of
// a temporary home, and the folder dest/ on the file system, which holds another file already.
struct SongForAnEndedRun {
    bool make(const ScratchFileSystem& fs, qint64 size) {
        song = home.filePath("music/big.mp3");
        list = home.filePath("music/list.m3u");
        if (!QDir(fs.path()).mkpath("dest") ||
            !writeFile(fs.filePath("dest/other.mp3"), "already here") ||
            !QDir(home.path()).mkdir("music") || !writeFile(song, songBytes(size)))
            return false;
        before = md5Of(song);
        return writeFile(list, playlistOf({"big.mp3"}));
    }
    // Starts the child's run of the playlist onto dest/.
    bool start(QProcess& child, ActionMode action, const ScratchFileSystem& fs) const {
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(childPath(), {"run", actionName(action), list, fs.filePath("dest")});
        return child.waitForStarted(30000);
    }

    QTemporaryDir home;
    QString song;
    QString list;
    QByteArray before; // the song's sum
};

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void init() {
        faults::setTransferHook({});
        faults::setTransferLimit(0);
        faults::setCallHook({});
        faults::setLookupHook({});
    }

    void songChangedWhileWorkedOn_data();
    void songChangedWhileWorkedOn();
    void destinationChangedUnderTheRun_data();
    void destinationChangedUnderTheRun();
    void endedInTheMiddle_data();
    void endedInTheMiddle();
    void closedWhileADeviceStalls_data();
    void closedWhileADeviceStalls();
};

void TestHostile::songChangedWhileWorkedOn_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("when");
    for (const FileSystemKind kind : kDestinations)
        for (const char* change :
             {"replaced", "overwritten in place", "truncated", "grown", "removed"}) {
            for (const ActionMode action : {ActionMode::Copy, ActionMode::Move})
                QTest::addRow("%s, %s, %s while its data is copied", qPrintable(kindName(kind)),
                              qPrintable(actionName(action)), change)
                    << action << kind << QString(change) << QString("data");
            QTest::addRow("%s, move, %s while its copy is flushed", qPrintable(kindName(kind)),
                          change)
                << ActionMode::Move << kind << QString(change) << QString("flush");
        }
}

// Another program changes the song while its data is copied, or, in a move, after the copy was
// named and while it is flushed: the entry fails with 1044, no copy stays, and the song stays as
// the other program left it. The run goes on with the next entry.
void TestHostile::songChangedWhileWorkedOn() {
    QFETCH(ActionMode, action);
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, change);
    QFETCH(QString, when);
    ScratchFileSystem fs(kind, 16 * kMiB);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QTemporaryDir music;
    const QString song = music.filePath("big.mp3");
    QVERIFY(writeFile(song, songBytes(kMiB)));
    QVERIFY(writeFile(music.filePath("small.mp3"), songBytes(3000, 2)));
    const QByteArray small = md5Of(music.filePath("small.mp3"));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"big.mp3", "small.mp3"})));

    std::atomic<bool> changed{false};
    QByteArray left;
    const auto changeOnce = [&] {
        if (!changed.exchange(true))
            left = changeSong(change, song);
    };
    if (when == "data") {
        faults::setTransferLimit(64 * 1024);
        faults::setTransferHook([&](int) {
            if (!onThreadAhead() && faults::transferCalls() >= 2)
                changeOnce();
        });
    } else {
        faults::setCallHook([&](const char* call, int fd, const char*) {
            struct stat st {};
            if (QByteArray(call) == "fsync" && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
                changeOnce();
        });
    }

    const QString log = runPlaylist(action, list, fs.filePath("dest"));
    faults::setTransferHook({});
    faults::setCallHook({});
    QVERIFY(changed);
    QCOMPARE(log, header(2) + copyFailed(1, "big.mp3") + entryOk(2, "small.mp3") + summary(action) +
                      closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"small.mp3"});
    QCOMPARE(md5Of(fs.filePath("dest/small.mp3")), small);
    if (left.isEmpty())
        QVERIFY(!QFile::exists(song));
    else
        QVERIFY2(readFile(song) == left, "the song is not as the other program left it");
    QCOMPARE(QFile::exists(music.filePath("small.mp3")), action == ActionMode::Copy);
}

void TestHostile::destinationChangedUnderTheRun_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QString>("change");
    for (const FileSystemKind kind : kDestinations)
        for (const char* change : {"swapped for a link", "renamed away", "unmounted"})
            for (const ActionMode action : {ActionMode::Copy, ActionMode::Move}) {
                // FAT has no links, and fusefat renames no folder that holds files.
                if (kind == FileSystemKind::Fat && QByteArray(change) != "unmounted")
                    continue;
                QTest::addRow("%s, %s, %s", qPrintable(kindName(kind)),
                              qPrintable(actionName(action)), change)
                    << action << kind << QString(change);
            }
}

// The destination folder is swapped for a link to another folder, renamed away or unmounted
// after the first entry: the entries after it fail with 1044, nothing lands in the link's target
// or in the bare mount point, and their songs stay where they are.
void TestHostile::destinationChangedUnderTheRun() {
    QFETCH(ActionMode, action);
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, change);
    ScratchFileSystem fs(kind, 16 * kMiB);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    const bool unmount = change == "unmounted";
    // Unmounted, the file system's root leaves the bare folder it was mounted on.
    const QString dest = unmount ? fs.path() : fs.filePath("dest");
    QVERIFY(QDir().mkpath(dest));
    QTemporaryDir elsewhere;
    QTemporaryDir music;
    const QStringList songs{"a.mp3", "b.mp3", "c.mp3"};
    for (int i = 0; i < songs.size(); ++i)
        QVERIFY(writeFile(music.filePath(songs[i]), songBytes(200000, quint32(i + 1))));
    const QByteArray b = md5Of(music.filePath("b.mp3"));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf(songs)));

    const QByteArray songB = QFile::encodeName(music.filePath("b.mp3"));
    std::atomic<bool> changed{false};
    // At the second entry's own call, on whichever thread it runs.
    faults::setLookupHook([&](const char* path) {
        if (onThreadAhead() || songB != path || changed.exchange(true))
            return;
        if (unmount) {
            fs.detach();
            return;
        }
        QDir().rename(dest, dest + ".old");
        if (change == "swapped for a link")
            QFile::link(elsewhere.path(), dest);
    });

    const QString log = runPlaylist(action, list, dest);
    faults::setLookupHook({});
    QVERIFY(changed);
    const QString expected = header(3) + entryOk(1, "a.mp3") + copyFailed(2, "b.mp3") +
                             copyFailed(3, "c.mp3") + summary(action) + closing("list.m3u");
    QVERIFY2(log == expected, qPrintable(log));
    QCOMPARE(entriesOf(elsewhere.path()), QStringList());
    if (unmount)
        QCOMPARE(entriesOf(dest), QStringList());
    else
        QCOMPARE(entriesOf(dest + ".old"), QStringList{"a.mp3"});
    QCOMPARE(md5Of(music.filePath("b.mp3")), b);
    QVERIFY(QFile::exists(music.filePath("c.mp3")));
    QCOMPARE(QFile::exists(music.filePath("a.mp3")), action == ActionMode::Copy);
}

void TestHostile::endedInTheMiddle_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("done"); // else the destination is as it was
    struct Point {
        const char* point;
        ActionMode action;
        bool done;
        bool closeBox; // a close box can come there: the window is served meanwhile
    };
    // The data, the naming, the flush between the naming and the removal of the source, and that
    // removal. An end within a step on names waits for it. FAT, which has neither links nor a
    // rename that refuses to replace, makes the copy under the song's name before its data, so
    // that an end in its data (transfer) is one in its name: there is no naming step after it.
    const Point points[] = {
        {"transfer", ActionMode::Copy, false, true}, {"transfer", ActionMode::Move, false, true},
        {"name", ActionMode::Copy, true, false},     {"name", ActionMode::Move, false, false},
        {"flush", ActionMode::Move, false, true},    {"remove", ActionMode::Move, true, false},
    };
    // And an end on the window's thread while a worker writes the data, which goes on after the
    // end has let the file go: the end still takes the name away. Where the name is made first
    // (FAT) or is a temporary's (FUSE); a file without a name is no end's to let go.
    const Point letGo[] = {{"let go", ActionMode::Copy, false, true},
                           {"let go", ActionMode::Move, false, true}};
    for (const FileSystemKind kind : {FileSystemKind::Fat, FileSystemKind::Trial})
        for (const Point& p : letGo)
            for (const char* end : {"TERM", "INT", "HUP", "close"})
                QTest::addRow("%s, %s, %s beside its data", qPrintable(kindName(kind)),
                              qPrintable(actionName(p.action)), end)
                    << p.action << kind << QString(p.point) << QString(end) << p.done;
    for (const FileSystemKind kind : kDestinations)
        for (const Point& p : points) {
            if (QByteArray(p.point) == "name" && kind == FileSystemKind::Fat)
                continue;
            for (const char* end : {"TERM", "INT", "HUP", "close"}) {
                if (QByteArray(end) == "close" && !p.closeBox)
                    continue;
                QTest::addRow("%s, %s, %s at %s", qPrintable(kindName(kind)),
                              qPrintable(actionName(p.action)), end, p.point)
                    << p.action << kind << QString(p.point) << QString(end) << p.done;
            }
        }
}

// The program ended at a step of a copy or move, by a signal that ends it or by the window's
// close box: the song is whole where it was and the destination as it was, or, for an end that
// came within the naming of a copy or the removal of a move's source, the step is done whole.
void TestHostile::endedInTheMiddle() {
    QFETCH(ActionMode, action);
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, point);
    QFETCH(QString, end);
    QFETCH(bool, done);
    ScratchFileSystem fs(kind, 16 * kMiB);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    SongForAnEndedRun run;
    QVERIFY(run.make(fs, 4 * kMiB));
    const QString& song = run.song;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SONGSHIFT_FAULT_AT", point);
    environment.insert("SONGSHIFT_FAULT_END", end);
    // The song's own name, not the hidden temporary; the source, not a copy.
    if (point == "name")
        environment.insert("SONGSHIFT_FAULT_FILE", "big.mp3");
    else if (point == "remove")
        environment.insert("SONGSHIFT_FAULT_FILE", "music/big.mp3");
    else if (point == "let go")
        environment.insert("SONGSHIFT_FAULT_FILE", "/dest/");
    child.setProcessEnvironment(environment);
    QVERIFY(run.start(child, action, fs));
    QVERIFY(child.waitForFinished(60000));
    const QByteArray said = child.readAll();
    QVERIFY2(said.contains("reached " + point.toUtf8()), said.constData());
    if (end != "close") {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    QCOMPARE(readFile(fs.filePath("dest/other.mp3")), QByteArray("already here"));
    // A signal sent within a move's naming may be taken only once the move is over, when no
    // thread that leaves it unblocked was free before: the move is then whole at the destination.
    const bool movedWhole =
        action == ActionMode::Move && point == "name" && end != "close" && !QFile::exists(song);
    if (!done && !movedWhole) {
        QCOMPARE(md5Of(song), run.before);
        const QStringList left = entriesOf(fs.filePath("dest"));
        QVERIFY2(left == QStringList{"other.mp3"}, qPrintable(left.join(", ")));
        return;
    }
    QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"big.mp3", "other.mp3"}));
    QCOMPARE(md5Of(fs.filePath("dest/big.mp3")), run.before);
    QCOMPARE(QFile::exists(song), action == ActionMode::Copy);
}

void TestHostile::closedWhileADeviceStalls_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("stall"); // a write of the song's copy, or the playlist's first read
    QTest::addColumn<QString>("end");   // the close box, or a signal
    for (const char* end : {"close", "TERM"}) {
        QTest::addRow("copy, its data stalls, %s", end)
            << ActionMode::Copy << QString("data") << QString(end);
        QTest::addRow("move, its data stalls, %s", end)
            << ActionMode::Move << QString("data") << QString(end);
        QTest::addRow("copy, the playlist's read stalls while it is counted, %s", end)
            << ActionMode::Copy << QString("playlist") << QString(end);
    }
}

// The close box or SIGTERM while a worker waits in a call that a stalled device does not answer (a
// write of the song's copy, the playlist's read in the counting pass): the window goes at once,
// the program ends as far as the system lets it (its window's thread runs no more), and the
// process is gone, with what it made, as soon as the call returns; a signal's end has its status.
void TestHostile::closedWhileADeviceStalls() {
    QFETCH(ActionMode, action);
    QFETCH(QString, stall);
    QFETCH(QString, end);
    ScratchFileSystem fs(FileSystemKind::Trial, 0);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    SongForAnEndedRun run;
    QVERIFY(run.make(fs, 8 * kMiB));
    if (stall == "data") {
        // Far into the data, which the worker writes by then.
        QVERIFY(fs.setSwitches(R"({"stall": {"op": "write", "path": ".tmp", "after": 1500}})"));
    } else {
        run.list = fs.filePath("list.m3u");
        QVERIFY(writeFile(run.list, playlistOf({run.song})));
        QVERIFY(fs.setSwitches(R"({"stall": {"op": "read", "path": "/list.m3u"}})"));
    }

    QProcess child;
    QVERIFY(run.start(child, action, fs));
    const QByteArray stalled = fs.waitUntilStalled();
    QVERIFY2(stalled.startsWith(stall == "data" ? "write " : "read /list.m3u"),
             stalled.constData());
    bool released = false;
    const auto releaseOnFailure = qScopeGuard([&] {
        if (!released)
            fs.releaseStall();
    });
    const QString mainThread = QStringLiteral("/proc/%1/stat").arg(child.processId());
    // The close box, taken while the window is served; or the signal of a logout.
    ::kill(pid_t(child.processId()), end == "close" ? SIGUSR1 : SIGTERM);
    QByteArray said;
    const auto windowHidden = [&] {
        said += child.readAll();
        return said.contains("window hidden\n");
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowHidden(), 30000);
    // The window's thread has left the program for good: it has ended, or waits in the removal of
    // the temporary, which the file system holds until the stalled write returns. A read of the
    // playlist holds no process: the system lets its wait be killed.
    const auto windowThreadGone = [&] {
        const QByteArray stat = readFile(mainThread);
        const qsizetype close = stat.lastIndexOf(')');
        return stat.isEmpty() || (close > 0 && stat.size() > close + 2 &&
                                  (stat[close + 2] == 'Z' || stat[close + 2] == 'D'));
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowThreadGone(), 30000);
    if (stall == "data")
        QCOMPARE(child.state(), QProcess::Running);
    fs.releaseStall();
    released = true;
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
    said += child.readAll();
    if (end == "close") {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    } else {
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, said.constData());
        QCOMPARE(child.exitCode(), SIGTERM);
    }
    // Nothing of the run was logged as done.
    QVERIFY2(!said.contains("big.mp3"), said.constData());
    QCOMPARE(md5Of(run.song), run.before);
    // FUSE keeps a removed file that was still open under a hidden name until it is let go.
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(fs.filePath("dest")), QStringList{"other.mp3"}, 30000);
}

SONGSHIFT_MOUNT_TEST_MAIN(TestHostile)
#include "test_hostile.moc"
