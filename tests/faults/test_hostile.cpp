// A run among other programs and ends: the song changed by another program while it is copied or
// moved, the destination folder swapped or unmounted under the run, and the program ended at each
// step of a copy or move. Each case is one row: the action, the destination's file system (the
// songs are on the temporary folder's, so that a move copies), what happens and where.
#include "faulthooks.h"
#include "faulttest.h"
#include "platform/system/posix/movecommit_posix.h"
#include "platform/toolkit/eventpump.h"
#include "scratchfs.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>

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

// The destinations whose moves flush in batches: one syncfs for many copies.
const QList<FileSystemKind> kBatchDestinations{FileSystemKind::Ext4, FileSystemKind::Xfs};

// A batch's clock, moved by the test.
class HandClock final : public platform::MoveClock {
public:
    qint64 nanos() override { return now.load(); }
    std::atomic<qint64> now{0};
};

// Songs of these sizes, each its own bytes, and their playlist.
QStringList makeSongs(const QString& folder, const QList<qint64>& sizes) {
    QStringList names;
    for (int i = 1; i <= sizes.size(); ++i) {
        const QString name = QStringLiteral("song%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        writeFile(folder + '/' + name, songBytes(sizes[i - 1], quint32(i)));
        names << name;
    }
    writeFile(folder + QStringLiteral("/list.m3u"), playlistOf(names));
    return names;
}

// Songs of a few KiB.
QStringList makeSongs(const QString& folder, int count) {
    QList<qint64> sizes;
    for (int i = 1; i <= count; ++i)
        sizes << 4096 + i;
    return makeSongs(folder, sizes);
}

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
        faults::setSyncfsError(0);
        faults::setFolderFlushError(0);
    }

    void songChangedWhileWorkedOn_data();
    void songChangedWhileWorkedOn();
    void destinationChangedUnderTheRun_data();
    void destinationChangedUnderTheRun();
    void endedInTheMiddle_data();
    void endedInTheMiddle();
    void closedWhileADeviceStalls_data();
    void closedWhileADeviceStalls();
    void movesFlushedInBatches_data();
    void movesFlushedInBatches();
    void batchFlushFails_data();
    void batchFlushFails();
    void folderFlushFails_data();
    void folderFlushFails();
    void batchAborted_data();
    void batchAborted();
    void batchEnded_data();
    void batchEnded();
    void aLookupAheadStalls_data();
    void aLookupAheadStalls();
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
// named and while it is flushed (its folder's flush, or on ext4 its batch's, which the next
// entry's move joins): the entry fails with 1044, no copy stays, and the song stays as the other
// program left it. The run goes on with the next entry.
void TestHostile::songChangedWhileWorkedOn() {
    QFETCH(ActionMode, action);
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, change);
    QFETCH(QString, when);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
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
            if (QByteArray(call) == "syncfs" ||
                (QByteArray(call) == "fsync" && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)))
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
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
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
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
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
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Trial, 0);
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

void TestHostile::movesFlushedInBatches_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QList<qint64>>("sizes");
    // The song whose own call finds the batch's time gone by; 0: the clock stands still.
    QTest::addColumn<int>("lateAt");
    // How many sources had gone at each flush, of a batch's data (syncfs) or of names alone (the
    // folder's fsync), and how many of those flushes were of data.
    QTest::addColumn<QList<int>>("goneAtFlush");
    QTest::addColumn<int>("dataFlushes");
    const qint64 small = 4096;
    const qint64 large = platform::kFlushedAloneFrom;
    // Just under a batch's bytes at 21 songs, over them at 22.
    const qint64 third = platform::kBatchBytes / 21 - 1;
    for (const FileSystemKind kind : kBatchDestinations) {
        QTest::addRow("%s, full at %d moves", qPrintable(kindName(kind)), platform::kBatchMoves)
            << kind << QList<qint64>(2 * platform::kBatchMoves + 5, small) << 0
            << QList<int>{0, 0, platform::kBatchMoves, 2 * platform::kBatchMoves} << 3;
        QTest::addRow("%s, full at its bytes", qPrintable(kindName(kind)))
            << kind << QList<qint64>(25, third) << 0 << QList<int>{0, 0, 22} << 2;
        QTest::addRow("%s, due once its first move began long enough ago",
                      qPrintable(kindName(kind)))
            << kind << QList<qint64>(5, small) << 3 << QList<int>{0, 0, 3} << 2;
        QTest::addRow("%s, due once the names waited long enough", qPrintable(kindName(kind)))
            << kind << QList<qint64>(5, small) << -3 << QList<int>{0, 0, 3, 4} << 3;
        QTest::addRow("%s, a large file flushed alone", qPrintable(kindName(kind)))
            << kind << QList<qint64>{small, large, small} << 0 << QList<int>{0, 1, 1} << 1;
    }
}

// Moves onto a disk that flushes whole share their flushes: a batch is flushed when it is full,
// when its first move began a batch's time ago, when the names of the batch before have waited
// that long, and at the run's end; no source goes before a flush after its copy's name, a large
// file flushes alone, and the log is the log of moves made one by one.
void TestHostile::movesFlushedInBatches() {
    QFETCH(FileSystemKind, kind);
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, lateAt);
    QFETCH(QList<int>, goneAtFlush);
    QFETCH(int, dataFlushes);
    SCRATCH_FILE_SYSTEM(fs, kind, 160 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QTemporaryDir music;
    const QStringList names = makeSongs(music.path(), sizes);
    const int songs = int(sizes.size());
    const QList<QByteArray> sums = md5sOf(music.path(), names);

    HandClock clock;
    const platform::ScopedSeam<platform::MoveClock> useClock(clock);
    // Past a batch's time at that song's own call; below 0, at the song after it as well.
    const int at = std::abs(lateAt);
    const QByteArray late = at ? QFile::encodeName(music.filePath(names[at - 1])) : "";
    const QByteArray later = lateAt < 0 ? QFile::encodeName(music.filePath(names[at])) : "";
    faults::setLookupHook([&](const char* path) {
        if (onThreadAhead())
            return;
        if (late == path)
            clock.now = platform::kBatchNanos;
        if (later == path)
            clock.now = 2 * platform::kBatchNanos;
    });
    // At each flush of the data (syncfs) and of the names (the folder's fsync): the sources gone
    // and the names at the destination.
    QList<bool> data;
    QList<int> gone;
    QList<int> named;
    faults::setSyncfsError(0);
    faults::setCallHook([&](const char* call, int fd, const char*) {
        struct stat st {};
        const bool ofData = QByteArray(call) == "syncfs";
        if (ofData ||
            (QByteArray(call) == "fsync" && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
            data << ofData;
            gone << songs - int(QDir(music.path()).entryList({"*.mp3"}).size());
            named << int(entriesOf(fs.filePath("dest")).size());
        }
    });
    const QString log =
        runPlaylist(ActionMode::Move, music.filePath("list.m3u"), fs.filePath("dest"));
    faults::setCallHook({});
    faults::setLookupHook({});

    QString expected = header(songs);
    for (int i = 0; i < songs; ++i)
        expected += entryOk(i + 1, names[i]);
    QCOMPARE(log, expected + summary(ActionMode::Move) + closing("list.m3u"));
    QCOMPARE(gone, goneAtFlush);
    QCOMPARE(faults::syncfsCalls(), dataFlushes);
    QCOMPARE(int(data.count(true)), dataFlushes);
    // A source goes only once a flush has put its copy's name on the disk.
    for (int i = 1; i < gone.size(); ++i)
        QVERIFY2(gone[i] <= named[i - 1], qPrintable(QString::number(i)));
    QVERIFY(gone.isEmpty() || gone[0] == 0);
    QCOMPARE(entriesOf(fs.filePath("dest")), names);
    for (int i = 0; i < songs; ++i)
        QCOMPARE(md5Of(fs.filePath("dest/" + names[i])), sums[i]);
    QCOMPARE(entriesOf(music.path()), QStringList{"list.m3u"});
}

void TestHostile::batchFlushFails_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QString>("flush"); // the one of the data (syncfs) or of the names (fsync)
    for (const FileSystemKind kind : kBatchDestinations) {
        QTest::addRow("%s, its data's flush fails", qPrintable(kindName(kind)))
            << kind << QString("data");
        QTest::addRow("%s, its names' flush fails", qPrintable(kindName(kind)))
            << kind << QString("names");
    }
}

// The batch's flush of its data or of its copies' names fails (a disk that loses writes): no
// source goes, every entry fails with 1044 and its copy is taken away again, so that each song
// stays whole where it was.
void TestHostile::batchFlushFails() {
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, flush);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(writeFile(fs.filePath("dest/other.mp3"), "already here"));
    QTemporaryDir music;
    const QStringList names = makeSongs(music.path(), 3);
    const QList<QByteArray> sums = md5sOf(music.path(), names);
    faults::setSyncfsError(flush == "data" ? EIO : 0);
    if (flush == "names")
        faults::setFolderFlushError(EIO);
    const QString log =
        runPlaylist(ActionMode::Move, music.filePath("list.m3u"), fs.filePath("dest"));
    QCOMPARE(faults::syncfsCalls(), 1);
    faults::setSyncfsError(0);
    faults::setFolderFlushError(0);
    QCOMPARE(log, header(3) + copyFailed(1, names[0]) + copyFailed(2, names[1]) +
                      copyFailed(3, names[2]) + summary(ActionMode::Move) + closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"other.mp3"});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(md5Of(music.filePath(names[i])), sums[i]);
}

void TestHostile::folderFlushFails_data() {
    QTest::addColumn<int>("error");
    QTest::newRow("a failing disk (EIO)") << EIO;
    // ext4 answers so once its journal has aborted: what was not committed by then never is.
    QTest::newRow("a file system gone read-only (EROFS)") << EROFS;
}

// A move flushed alone, whose folder's flush fails after its copy was named (the disk may not
// hold that name): the entry fails with 1044, the copy goes and the song stays at its source.
void TestHostile::folderFlushFails() {
    QFETCH(int, error);
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Ext4, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QTemporaryDir music;
    const QStringList names = makeSongs(music.path(), QList<qint64>{platform::kFlushedAloneFrom});
    const QByteArray sum = md5Of(music.filePath(names[0]));
    faults::setFolderFlushError(error);
    const QString log =
        runPlaylist(ActionMode::Move, music.filePath("list.m3u"), fs.filePath("dest"));
    faults::setFolderFlushError(0);
    QCOMPARE(log,
             header(1) + copyFailed(1, names[0]) + summary(ActionMode::Move) + closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList());
    QCOMPARE(md5Of(music.filePath(names[0])), sum);
}

void TestHostile::batchAborted_data() {
    QTest::addColumn<FileSystemKind>("kind");
    for (const FileSystemKind kind : kBatchDestinations)
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

// An abort while a batch waits for its flush: the run's end flushes it, so that the entries
// logged as moved have left their sources and the rest stay where they were.
void TestHostile::batchAborted() {
    QFETCH(FileSystemKind, kind);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QTemporaryDir music;
    const QStringList names = makeSongs(music.path(), 4);
    faults::setSyncfsError(0);
    // At the second entry of the processing, when the destination's field is hidden, in the
    // window the run is given.
    platform::setPumpObserver([] {
        Form1& form = form1();
        if (form.runInProgress() && !form.Text2.visible() && form.EntryIndex == 2 &&
            !form.AbortRequested)
            form.Command5_Click();
    });
    const QString log =
        runPlaylist(ActionMode::Move, music.filePath("list.m3u"), fs.filePath("dest"));
    platform::setPumpObserver({});
    const QString expected = header(4) + entryOk(1, names[0]) + entryOk(2, names[1]) +
                             summary(ActionMode::Move) +
                             QStringLiteral("\r\n14:03:05  Прервано пользователем ...");
    QVERIFY2(log == expected, qPrintable(log));
    QCOMPARE(faults::syncfsCalls(), 1);
    QCOMPARE(entriesOf(fs.filePath("dest")), names.mid(0, 2));
    QCOMPARE(entriesOf(music.path()), QStringList{"list.m3u"} + names.mid(2));
}

void TestHostile::batchEnded_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("end");
    for (const FileSystemKind kind : kBatchDestinations)
        for (const char* point : {"flush", "remove"})
            for (const char* end : {"TERM", "INT", "HUP", "close", "KILL"})
                QTest::addRow("%s, %s at the batch's %s", qPrintable(kindName(kind)), end, point)
                    << kind << QString(point) << QString(end);
}

// The program ended while a batch of three moves is flushed, or while its second source is
// removed: an end the program sees leaves each song whole in exactly one place (at a flush: all
// at their sources); a kill may leave a song in both places, never in none.
void TestHostile::batchEnded() {
    QFETCH(FileSystemKind, kind);
    QFETCH(QString, point);
    QFETCH(QString, end);
    SCRATCH_FILE_SYSTEM(fs, kind, 16 * kMiB);
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(writeFile(fs.filePath("dest/other.mp3"), "already here"));
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir("music"));
    const QString music = home.filePath("music");
    const QStringList names = makeSongs(music, 3);
    const QList<QByteArray> sums = md5sOf(music, names);

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SONGSHIFT_FAULT_AT", point);
    environment.insert("SONGSHIFT_FAULT_END", end == "KILL" ? QString() : end);
    if (point == "remove")
        environment.insert("SONGSHIFT_FAULT_FILE", "music/" + names[1]);
    child.setProcessEnvironment(environment);
    child.start(childPath(), {"run", "move", music + "/list.m3u", fs.filePath("dest")});
    QVERIFY(child.waitForStarted(30000));
    QByteArray said;
    if (end == "KILL") {
        while (!said.contains("reached") && child.waitForReadyRead(30000))
            said += child.readAll();
        ::kill(pid_t(child.processId()), SIGKILL);
    }
    QVERIFY(child.waitForFinished(60000));
    said += child.readAll();
    QVERIFY2(said.contains("reached " + point.toUtf8()), said.constData());
    if (end == "close") {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    QCOMPARE(readFile(fs.filePath("dest/other.mp3")), QByteArray("already here"));
    QStringList left = entriesOf(fs.filePath("dest"));
    left.removeOne("other.mp3");
    for (int i = 0; i < 3; ++i) {
        const QString source = music + '/' + names[i];
        const QString copy = fs.filePath("dest/" + names[i]);
        const bool atSource = QFile::exists(source);
        const bool atDestination = left.removeOne(names[i]);
        QVERIFY2(atSource || atDestination, qPrintable(names[i] + " lost"));
        if (atSource)
            QCOMPARE(md5Of(source), sums[i]);
        if (atDestination)
            QCOMPARE(md5Of(copy), sums[i]);
        if (end == "KILL")
            continue;
        QVERIFY2(atSource != atDestination, qPrintable(names[i] + " in both places"));
        // At the flush no source has gone; the first source goes before the second's removal.
        if (point == "flush" || i == 0)
            QCOMPARE(atSource, point == "flush");
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

void TestHostile::aLookupAheadStalls_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move") << ActionMode::Move;
}

// Songs on a device that stalls in the middle of their folder: the lookup of the next entry's song,
// which the copy made ahead makes first, does not answer. The window's own calls in that folder
// (the lookup of the same name, a move's removal of its source, which needs the folder) would wait
// behind it: the window waits for the work ahead instead, and takes its events meanwhile. Once the
// lookup answers, the run ends as always.
void TestHostile::aLookupAheadStalls() {
    QFETCH(ActionMode, action);
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Trial, 0);
    QVERIFY(QDir(fs.path()).mkpath("music"));
    const QStringList names{"s1.mp3", "s2.mp3", "s3.mp3", "s4.mp3"};
    QList<QByteArray> songs;
    // Made below the mount, so that the first lookup of each name goes to the file system.
    for (int i = 0; i < names.size(); ++i) {
        songs.append(songBytes(20000, quint32(i + 1)));
        QVERIFY(writeFile(fs.belowPath("music/" + names[i]), songs.last()));
    }
    QTemporaryDir dest;
    const QString list = fs.filePath("music/list.m3u");
    QVERIFY(writeFile(list, playlistOf(names)));
    QVERIFY(fs.setSwitches(R"({"stall": {"op": "getattr", "path": "/music/s3.mp3"}})"));

    // The stall is waited for on a thread of its own; the window, once it takes its events after
    // that, lets it go. A window that does not take them is let go after a bound, and fails.
    std::atomic<bool> stalled{false};
    std::atomic<bool> released{false};
    std::atomic<bool> servedDuringTheStall{false};
    QByteArray stalledIn;
    std::thread watch([&] {
        stalledIn = fs.waitUntilStalled();
        stalled = true;
        for (int waited = 0; waited < 3000 && !released; ++waited)
            QThread::msleep(10);
        if (!released.exchange(true))
            fs.releaseStall();
    });
    const WindowLook look([&] {
        if (!stalled)
            return false;
        if (!released.exchange(true)) {
            servedDuringTheStall = true;
            fs.releaseStall();
        }
        return true;
    });
    const QString log = runPlaylist(action, list, dest.path());
    watch.join();
    QVERIFY2(stalledIn.startsWith("getattr /music/s3.mp3"), stalledIn.constData());
    QVERIFY(servedDuringTheStall);
    QString expected = header(int(names.size()));
    for (int i = 0; i < names.size(); ++i)
        expected += entryOk(i + 1, names[i]);
    QCOMPARE(log, expected + summary(action) + closing("list.m3u"));
    QCOMPARE(entriesOf(dest.path()), names);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(readFile(dest.filePath(names[i])), songs[i]);
        QCOMPARE(QFile::exists(fs.filePath("music/" + names[i])), action == ActionMode::Copy);
    }
}

SONGSHIFT_MOUNT_TEST_MAIN(TestHostile)
#include "test_hostile.moc"
