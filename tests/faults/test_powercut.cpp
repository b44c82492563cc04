// Power cuts on the destination's disk: trialfs.py --power keeps all that is written volatile
// until it is flushed, and a cut loses the rest. Each row cuts the power at one step of a run of
// three songs from the temporary folder's disk and then looks at what that disk and the
// destination's hold: every song is whole at its source or whole at the destination, nothing
// under a song's name is less than the song, and nothing else is left but hidden temporaries.
#include "faulttest.h"
#include "scratchfs.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using General::ActionMode;
using namespace testing;

Q_DECLARE_METATYPE(General::ActionMode)
Q_DECLARE_METATYPE(testing::FileSystemKind)

namespace {

const QStringList kSongs{"a.mp3", "b.mp3", "c.mp3"};

QString actionName(ActionMode action) {
    return action == ActionMode::Copy ? QStringLiteral("copy") : QStringLiteral("move");
}

QString childPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/songshift_faultchild");
}

} // namespace

class TestPowerCut : public QObject {
    Q_OBJECT
private slots:
    void cutInTheMiddle_data();
    void cutInTheMiddle();
    void flushFails_data();
    void flushFails();
};

void TestPowerCut::cutInTheMiddle_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("point");  // a point of songshift_faultchild, or "end": after the run
    QTest::addColumn<QString>("file");   // the end of the path the point concerns
    QTest::addColumn<bool>("namesKept"); // the folders' names reached the disk, unflushed data not
    QTest::addColumn<QStringList>("atSource");      // whole at the source after the cut
    QTest::addColumn<QStringList>("atDestination"); // whole on the destination's disk
    struct Cut {
        const char* name;
        ActionMode action;
        const char* point;
        const char* file;
        QStringList atSource;
        QStringList atDestination; // the names kept as well as all unflushed lost
    };
    const Cut cuts[] = {
        // The first copy named, its folder not flushed yet (with batched flushes: the first
        // copies named, none flushed): no source has gone.
        {"move, cut before the first folder flush", ActionMode::Move, "flush", "", kSongs, {}},
        // Flushed, its source not removed yet.
        {"move, cut as the first source goes",
         ActionMode::Move,
         "remove",
         "music/a.mp3",
         kSongs,
         {"a.mp3"}},
        // The first source gone: its copy is on the disk (with batched flushes, in the middle of
        // a batch's removals).
        {"move, cut as the second source goes",
         ActionMode::Move,
         "remove",
         "music/b.mp3",
         {"b.mp3", "c.mp3"},
         {"a.mp3", "b.mp3"}},
        {"move, cut after the run", ActionMode::Move, "end", "", {}, kSongs},
        // A copy flushes nothing: its songs stay whole where they are. Nor does it flush a
        // copy's data before naming it: names that reach the disk first (a journal commit on
        // ext4 may write them before data it has not placed yet) stand for empty files.
        {"copy, cut after the run", ActionMode::Copy, "end", "", kSongs, {}},
    };
    for (const Cut& cut : cuts) {
        for (const bool namesKept : {false, true})
            QTest::addRow("%s, %s", cut.name, namesKept ? "names kept" : "all unflushed lost")
                << FileSystemKind::PowerTrial << cut.action << QString(cut.point)
                << QString(cut.file) << namesKept << cut.atSource << cut.atDestination;
        // Its own journal says when names and data reach the disk, and may be committed at any
        // time with the names made so far: moves into it may share one flush of all it holds,
        // but never name a copy whose data is not on the disk.
        for (const bool committed : {false, true})
            QTest::addRow("ext4, %s, %s", cut.name,
                          committed ? "journal committed" : "all unflushed lost")
                << FileSystemKind::PowerExt4 << cut.action << QString(cut.point)
                << QString(cut.file) << committed << cut.atSource << cut.atDestination;
    }
}

void TestPowerCut::cutInTheMiddle() {
    QFETCH(FileSystemKind, kind);
    QFETCH(ActionMode, action);
    QFETCH(QString, point);
    QFETCH(QString, file);
    QFETCH(bool, namesKept);
    QFETCH(QStringList, atSource);
    QFETCH(QStringList, atDestination);
    ScratchFileSystem fs(kind, 0);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(writeFile(fs.filePath("dest/other.mp3"), "already here"));
    QVERIFY(fs.power("sync"));
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir("music"));
    QHash<QString, QByteArray> sums;
    const qint64 sizes[] = {300000, 1024 * 1024, 40000};
    for (int i = 0; i < kSongs.size(); ++i) {
        const QString song = home.filePath("music/" + kSongs[i]);
        QVERIFY(writeFile(song, songBytes(sizes[i], quint32(i + 1))));
        sums[kSongs[i]] = md5Of(song);
    }
    const QString list = home.filePath("music/list.m3u");
    QVERIFY(writeFile(list, playlistOf(kSongs)));
    const QString dest = fs.filePath("dest");

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (point != "end") {
        environment.insert("SONGSHIFT_FAULT_AT", point);
        environment.insert("SONGSHIFT_FAULT_FILE", file);
        environment.insert("SONGSHIFT_FAULT_END", namesKept ? "power names" : "power");
        environment.insert("SONGSHIFT_FAULT_POWER", fs.powerSocket());
        if (kind == FileSystemKind::PowerExt4 && namesKept)
            environment.insert("SONGSHIFT_FAULT_COMMIT", fs.commitFile());
    }
    child.setProcessEnvironment(environment);
    child.start(childPath(), {"run", actionName(action), list, dest});
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(child.waitForFinished(120000));
    const QByteArray said = child.readAll();
    if (point == "end") {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(said.contains(closing("list.m3u").toUtf8()), said.constData());
        QVERIFY(fs.power(namesKept ? "cut names" : "cut"));
    } else {
        // Killed by the file system as its power went.
        QVERIFY2(said.contains("reached " + point.toUtf8()), said.constData());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(fs.afterPowerCut());
    }

    QCOMPARE(readFile(fs.filePath("dest/other.mp3")), QByteArray("already here"));
    QStringList lost;
    QStringList notWhole; // under their names
    QStringList here;
    QStringList missing; // from the destination's disk
    for (const QString& song : kSongs) {
        const bool atItsSource = md5Of(home.filePath("music/" + song)) == sums[song];
        const bool there = md5Of(fs.filePath("dest/" + song)) == sums[song];
        if (!atItsSource && !there)
            lost << song;
        if (!there && QFile::exists(fs.filePath("dest/" + song)))
            notWhole << song;
        if (atItsSource)
            here << song;
        if (!there && atDestination.contains(song))
            missing << song;
    }
    QCOMPARE(lost.join(", "), QString());
    QEXPECT_FAIL("copy, cut after the run, names kept",
                 "a copy is named before its data is on the disk", Continue);
    QEXPECT_FAIL("ext4, copy, cut after the run, journal committed",
                 "a copy is named before its data is on the disk", Continue);
    QCOMPARE(notWhole.join(", "), QString());
    QCOMPARE(here.join(", "), atSource.join(", "));
    QCOMPARE(missing.join(", "), QString());
    for (const QString& name : entriesOf(dest))
        QVERIFY2(kSongs.contains(name) || name == "other.mp3" || isOurTemporary(name),
                 qPrintable(name + " was left in the destination"));
}

void TestPowerCut::flushFails_data() {
    QTest::addColumn<QString>("call");
    QTest::newRow("a file's flush fails") << "fsync";
    QTest::newRow("a folder's flush fails") << "fsyncdir";
}

// A disk that fails to flush a copy or its name may lose it: the move fails and its song stays
// where it was, also once the power has gone.
void TestPowerCut::flushFails() {
    QFETCH(QString, call);
    ScratchFileSystem fs(FileSystemKind::PowerTrial, 0);
    if (!fs.isReady())
        QSKIP(qPrintable(fs.skipReason()));
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(fs.power("sync"));
    QVERIFY(fs.setSwitches("{\"eio_flush\": [\"" + call.toUtf8() + "\"]}"));
    QTemporaryDir music;
    QVERIFY(writeFile(music.filePath("a.mp3"), songBytes(300000)));
    const QByteArray before = md5Of(music.filePath("a.mp3"));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3"})));

    const QString log = runPlaylist(ActionMode::Move, list, fs.filePath("dest"));
    QCOMPARE(log,
             header(1) + copyFailed(1, "a.mp3") + summary(ActionMode::Move) + closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList());
    QVERIFY(fs.power("cut"));
    QCOMPARE(md5Of(music.filePath("a.mp3")), before);
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList());
}

SONGSHIFT_MOUNT_TEST_MAIN(TestPowerCut)
#include "test_powercut.moc"
