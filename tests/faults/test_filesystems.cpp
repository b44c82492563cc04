// Copy, move and full disks on real file systems that the test makes: the temporary folder's,
// a small tmpfs, ext4 and XFS images on loop devices and a FAT image served by fusefat.
#include "faulthooks.h"
#include "faulttest.h"
#include "scratchfs.h"

#include "platform/system/waiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using General::ActionMode;
using namespace testing;

Q_DECLARE_METATYPE(General::ActionMode)
Q_DECLARE_METATYPE(testing::FileSystemKind)

namespace {

// The abort button pressed from a thread other than the window's, through the window: made on
// the window's thread, it looks each time the window takes its events, so the click comes only
// while the window is served, and the threads share nothing but two flags.
class AbortThroughTheWindow {
public:
    // Returns once the window has taken the click.
    void press() {
        m_asked = true;
        while (!m_pressed)
            QThread::yieldCurrentThread();
    }
    bool pressed() const { return m_pressed; }

private:
    std::atomic<bool> m_asked{false};
    std::atomic<bool> m_pressed{false};
    const WindowLook m_look{[this] {
        if (!m_asked)
            return false;
        form1().Command5_Click();
        m_pressed = true;
        return true;
    }};
};

// The rows of a test of the copies made ahead: a copy, and a move to another file system (the
// scratch file system is one).
void actionsThatCopyAhead() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move across") << ActionMode::Move;
}

// A run onto a tmpfs of its own from a temporary music folder, so that a copy or a move crosses
// file systems and the program copies ahead: the folder dest/ there, and songs a.mp3, b.mp3, ...
// of the sizes given, listed in that order in list.m3u beside them.
struct AheadRun {
    explicit AheadRun(qint64 deviceBytes = 16 * kMiB) : fs(FileSystemKind::Tmpfs, deviceBytes) {}

    bool makeSongs(const QList<qint64>& sizes) {
        QStringList names;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            names << QStringLiteral("%1.mp3").arg(QChar(char16_t(u'a' + i)));
            if (!writeFile(song(names.last()), songBytes(sizes[i], quint32(i + 1))))
                return false;
        }
        list = music.filePath("list.m3u");
        return QDir(fs.path()).mkpath("dest") && writeFile(list, playlistOf(names));
    }
    QString song(const QString& name) const { return music.filePath(name); }
    QString dest(const QString& name = QString()) const { return fs.filePath("dest/" + name); }
    QString logOf(ActionMode action) const { return runPlaylist(action, list, dest()); }

    ScratchFileSystem fs;
    QTemporaryDir music;
    QString list;
};

// Holds a copy made ahead in its first piece, once holdFrom() says so, until the window, taking
// its events once releaseWhen() says so, lets it go; the window notes then whether an entry's own
// copy had begun since watchFrom() said so.
class AheadHeldForTheWindow {
public:
    AheadHeldForTheWindow(std::function<bool()> holdFrom, std::function<bool()> watchFrom,
                          std::function<bool()> releaseWhen)
        : m_look([this, releaseWhen = std::move(releaseWhen)] {
              if (!m_held || !releaseWhen())
                  return false;
              m_servedBeforeOwnCopy = !m_ownCopyBegun;
              m_released = true;
              return true;
          }) {
        faults::setTransferLimit(64 * 1024);
        faults::setTransferHook(
            [this, holdFrom = std::move(holdFrom), watchFrom = std::move(watchFrom)](int) {
                if (!onThreadAhead()) {
                    if (watchFrom())
                        m_ownCopyBegun = true;
                    return;
                }
                ++m_aheadTransfers;
                if (!holdFrom() || m_held.exchange(true))
                    return;
                while (!m_released)
                    QThread::yieldCurrentThread();
            });
    }
    ~AheadHeldForTheWindow() { faults::setTransferHook({}); }
    AheadHeldForTheWindow(const AheadHeldForTheWindow&) = delete;
    AheadHeldForTheWindow& operator=(const AheadHeldForTheWindow&) = delete;

    void release() { m_released = true; }
    bool held() const { return m_held; }
    bool released() const { return m_released; }
    bool ownCopyBegun() const { return m_ownCopyBegun; }
    bool servedBeforeOwnCopy() const { return m_servedBeforeOwnCopy; }
    int aheadTransfers() const { return m_aheadTransfers; }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_ownCopyBegun{false};
    std::atomic<bool> m_servedBeforeOwnCopy{false};
    std::atomic<int> m_aheadTransfers{0};
    const WindowLook m_look;
};

// What this process holds open under path.
QStringList openUnder(const QString& path) {
    const QDir descriptors("/proc/self/fd");
    QStringList open;
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString target = QFileInfo(descriptors.filePath(fd)).symLinkTarget();
        if (target.startsWith(path))
            open << target;
    }
    return open;
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QList<FileSystemKind> kinds(bool withTempFolder) {
    QList<FileSystemKind> all{FileSystemKind::Tmpfs, FileSystemKind::Ext4, FileSystemKind::Xfs,
                              FileSystemKind::Fat};
    if (withTempFolder)
        all.prepend(FileSystemKind::TempFolder);
    return all;
}

void addKinds(bool withTempFolder) {
    QTest::addColumn<FileSystemKind>("kind");
    for (FileSystemKind kind : kinds(withTempFolder))
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

// The file system of the row, with the folders music/ and dest/. The macro declares fs, which
// cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MAKE_FILE_SYSTEM(fs, size)                                                                 \
    QFETCH(FileSystemKind, kind);                                                                  \
    SCRATCH_FILE_SYSTEM(fs, kind, size);                                                           \
    QVERIFY(QDir(fs.path()).mkpath("music"));                                                      \
    QVERIFY(QDir(fs.path()).mkpath("dest"))
// NOLINTEND(bugprone-macro-parentheses)

} // namespace

class TestFileSystems : public QObject {
    Q_OBJECT
private slots:
    void init() {
        faults::setTransferHook({});
        faults::setTransferLimit(0);
        faults::setReserveError(0);
    }

    void oneFileAndOneOntoAnExistingName_data();
    void oneFileAndOneOntoAnExistingName();
    void copyNamesTheFileByDescriptorOrThroughProc_data();
    void copyNamesTheFileByDescriptorOrThroughProc();
    void nameAppearsWhileCopying_data() { addKinds(true); }
    void nameAppearsWhileCopying();
    void sourceShrinksWhileCopying_data() { addKinds(true); }
    void sourceShrinksWhileCopying();
    void ext4ReservesTheRoomFirst_data();
    void ext4ReservesTheRoomFirst();
    void diskFullDuringCopy_data() { addKinds(false); }
    void diskFullDuringCopy();
    void moveAcrossFileSystemsOntoFullDisk_data() { addKinds(false); }
    void moveAcrossFileSystemsOntoFullDisk();
    void slowCopyTakesEventsMeanwhile_data();
    void slowCopyTakesEventsMeanwhile();
    void largeCopyGoesOnInWholeBlocks_data();
    void largeCopyGoesOnInWholeBlocks();
    void lookupOnASleepingDiskTakesEventsMeanwhile_data();
    void lookupOnASleepingDiskTakesEventsMeanwhile();
    void copyAheadTakenOnlyForTheSameFile_data();
    void copyAheadTakenOnlyForTheSameFile();
    void waitForACopyAheadTakesEventsMeanwhile_data();
    void waitForACopyAheadTakesEventsMeanwhile();
    void copyAheadNotTakenEndsBeforeTheNextCopy_data();
    void copyAheadNotTakenEndsBeforeTheNextCopy();
    void copyAheadNamedInVainWaitsForTheNext_data();
    void copyAheadNamedInVainWaitsForTheNext();
    void eachCopyTakenStartsTheNextAhead_data() { actionsThatCopyAhead(); }
    void eachCopyTakenStartsTheNextAhead();
    void runEndsWithNothingAheadOpen_data();
    void runEndsWithNothingAheadOpen();
    void xfsCopiesByCloning();
    void fatRefusesNames();
    void fatKeepsTimesInTwoSecondSteps();
    void fatCopiesHoldTheirSourcesBytes_data();
    void fatCopiesHoldTheirSourcesBytes();
    void fatRunsLeaveTheFolderWhole();
};

void TestFileSystems::oneFileAndOneOntoAnExistingName_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<qint64>("size");            // of a.mp3
    QTest::addColumn<bool>("fullPath");          // a.mp3 listed by its full path, not its name
    QTest::addColumn<QStringList>("musicAfter"); // what stays in the music folder
    for (FileSystemKind kind : kinds(true)) {
        QTest::addRow("copy, %s", qPrintable(kindName(kind)))
            << ActionMode::Copy << kind << 3 * kMiB + 17 << true
            << QStringList{"a.mp3", "b.mp3", "list.m3u"};
        QTest::addRow("move, %s", qPrintable(kindName(kind)))
            << ActionMode::Move << kind << 2 * kMiB << false << QStringList{"b.mp3", "list.m3u"};
    }
}

// b.mp3 is in the destination already: it stays there as it is, and where it came from.
void TestFileSystems::oneFileAndOneOntoAnExistingName() {
    QFETCH(ActionMode, action);
    QFETCH(qint64, size);
    QFETCH(bool, fullPath);
    QFETCH(QStringList, musicAfter);
    MAKE_FILE_SYSTEM(fs, 16 * kMiB);
    QVERIFY(writeFile(fs.filePath("music/a.mp3"), songBytes(size)));
    QVERIFY(writeFile(fs.filePath("music/b.mp3"), songBytes(1000, 2)));
    QVERIFY(writeFile(fs.filePath("dest/b.mp3"), "already here"));
    const QByteArray a = md5Of(fs.filePath("music/a.mp3"));
    const QByteArray b = md5Of(fs.filePath("music/b.mp3"));
    const QString list = fs.filePath("music/list.m3u");
    QVERIFY(
        writeFile(list, playlistOf({fullPath ? fs.filePath("music/a.mp3") : "a.mp3", "b.mp3"})));

    QCOMPARE(runPlaylist(action, list, fs.filePath("dest")),
             header(2) + entryOk(1, "a.mp3") + copyFailed(2, "b.mp3") + summary(action) +
                 closing("list.m3u"));
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), a);
    QCOMPARE(readFile(fs.filePath("dest/b.mp3")), QByteArray("already here"));
    QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"a.mp3", "b.mp3"}));
    QCOMPARE(entriesOf(fs.filePath("music")), musicAfter);
    if (musicAfter.contains("a.mp3"))
        QCOMPARE(md5Of(fs.filePath("music/a.mp3")), a);
    QCOMPARE(md5Of(fs.filePath("music/b.mp3")), b);
}

void TestFileSystems::copyNamesTheFileByDescriptorOrThroughProc_data() {
    QTest::addColumn<bool>("refused");
    // In this order: once refused, the program no longer asks.
    QTest::newRow("by its descriptor") << false;
    QTest::newRow("through /proc, where the descriptor is refused") << true;
}

void TestFileSystems::copyNamesTheFileByDescriptorOrThroughProc() {
    QFETCH(bool, refused);
    ScratchFileSystem fs(FileSystemKind::TempFolder, 0);
    QVERIFY(fs.isReady());
    QVERIFY(QDir(fs.path()).mkpath("music"));
    QVERIFY(QDir(fs.path()).mkpath("dest"));
    QVERIFY(writeFile(fs.filePath("music/a.mp3"), songBytes(200000)));
    QVERIFY(writeFile(fs.filePath("music/b.mp3"), songBytes(1000, 2)));
    QVERIFY(writeFile(fs.filePath("dest/b.mp3"), "already here"));
    const QString list = fs.filePath("music/list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));

    faults::setRefuseDescriptorLinks(refused);
    const QString log = runPlaylist(ActionMode::Copy, list, fs.filePath("dest"));
    const int throughProc = faults::procLinks();
    const int byDescriptor = faults::descriptorLinks();
    faults::setRefuseDescriptorLinks(false);
    if (!refused && throughProc > 0)
        QSKIP("this kernel names a file by its descriptor only for privileged callers");

    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + copyFailed(2, "b.mp3") +
                      summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), md5Of(fs.filePath("music/a.mp3")));
    QCOMPARE(readFile(fs.filePath("dest/b.mp3")), QByteArray("already here"));
    QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"a.mp3", "b.mp3"}));
    // Both files were copied namelessly and then named, one way or the other.
    QCOMPARE(refused ? throughProc : byDescriptor, 2);
    QCOMPARE(refused ? byDescriptor : throughProc, 0);
}

void TestFileSystems::nameAppearsWhileCopying() {
    MAKE_FILE_SYSTEM(fs, 16 * kMiB);
    QVERIFY(writeFile(fs.filePath("music/a.mp3"), songBytes(kMiB)));
    QVERIFY(writeFile(fs.filePath("music/b.mp3"), songBytes(1000, 2)));
    const QString list = fs.filePath("music/list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));
    // Someone else takes the name after the copy has begun.
    const QString theirs = fs.filePath("dest/a.mp3");
    faults::setTransferLimit(64 * 1024);
    int theirError = 0;
    faults::setTransferHook([theirs, &theirError](int call) {
        if (call != 1)
            return;
        const int fd = ::open(QFile::encodeName(theirs).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        theirError = fd < 0 ? errno : 0;
        if (fd >= 0) {
            QCOMPARE(::write(fd, "theirs", 6), ssize_t(6));
            ::close(fd);
        }
    });

    const QString log = runPlaylist(ActionMode::Copy, list, fs.filePath("dest"));
    QVERIFY(faults::transferCalls() > 0);
    if (kind == FileSystemKind::Fat) {
        // Without links or a rename that refuses to replace, the copy is made under its own name
        // from its start: the other program finds the name taken.
        QCOMPARE(theirError, EEXIST);
        QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") +
                          summary(ActionMode::Copy) + closing("list.m3u"));
        QCOMPARE(md5Of(theirs), md5Of(fs.filePath("music/a.mp3")));
        QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"a.mp3", "b.mp3"}));
        return;
    }
    QCOMPARE(theirError, 0);
    QCOMPARE(log, header(2) + copyFailed(1, "a.mp3") + entryOk(2, "b.mp3") +
                      summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(readFile(theirs), QByteArray("theirs"));
    QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"a.mp3", "b.mp3"}));
}

// A song cut short while it is copied is never named: the entry fails, and neither its prefix
// nor the room taken for its length stays behind.
void TestFileSystems::sourceShrinksWhileCopying() {
    MAKE_FILE_SYSTEM(fs, 16 * kMiB);
    const QString source = fs.filePath("music/a.mp3");
    QVERIFY(writeFile(source, songBytes(4 * kMiB)));
    const QString list = fs.filePath("music/list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3"})));
    const qint64 freeBefore = fs.freeBytes();
    // Cut after the copy has looked at its length, before any data moved.
    constexpr qint64 kLeft = 100000;
    faults::setTransferHook([source](int call) {
        if (call == 1)
            QFile::resize(source, kLeft);
    });

    QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
             header(1) + copyFailed(1, "a.mp3") + summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList());
    QCOMPARE(QFileInfo(source).size(), kLeft);
    // The room taken for the length the source had is given back: the source gave back more.
    // (The temporary folder's file system is shared with everything else on the machine.)
    ::sync();
    if (kind != FileSystemKind::TempFolder)
        QVERIFY2(fs.freeBytes() >= freeBefore,
                 qPrintable(QString("%1 bytes taken").arg(freeBefore - fs.freeBytes())));
}

void TestFileSystems::ext4ReservesTheRoomFirst_data() {
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("copied");
    QTest::newRow("reserved") << 0 << true;
    QTest::newRow("refused, copied without") << EOPNOTSUPP << true;
    QTest::newRow("refused for want of room") << ENOSPC << false;
    QTest::newRow("refused by the quota") << EDQUOT << false;
}

void TestFileSystems::ext4ReservesTheRoomFirst() {
    QFETCH(int, refusal);
    QFETCH(bool, copied);
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Ext4, 16 * kMiB);
    QTemporaryDir music;
    QVERIFY(writeFile(music.filePath("a.mp3"), songBytes(4 * kMiB + 5)));
    QVERIFY(writeFile(music.filePath("b.mp3"), songBytes(1000, 2)));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));
    QVERIFY(QDir(fs.path()).mkdir("dest"));
    faults::setReserveError(refusal);
    faults::setTransferLimit(64 * 1024);

    QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
             header(2) + (copied ? entryOk(1, "a.mp3") : copyFailed(1, "a.mp3")) +
                 entryOk(2, "b.mp3") + summary(ActionMode::Copy) + closing("list.m3u"));
    // Only the large file asks for its room ahead.
    QCOMPARE(faults::reserveCalls(), 1);
    if (copied) {
        QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), md5Of(music.filePath("a.mp3")));
        QCOMPARE(entriesOf(fs.filePath("dest")), (QStringList{"a.mp3", "b.mp3"}));
    } else {
        // A file that cannot fit fails before any of its data is written: a's data would take
        // 65 transfers, b's takes at most three.
        QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"b.mp3"});
        QVERIFY2(faults::transferCalls() <= 3,
                 qPrintable(QString::number(faults::transferCalls())));
    }
}

void TestFileSystems::diskFullDuringCopy() {
    MAKE_FILE_SYSTEM(fs, 8 * kMiB);
    QVERIFY(fs.leaveFree(kMiB));
    // The sources are on another file system, so that every byte must really be written.
    QTemporaryDir music;
    const qint64 bigSize = fs.freeBytes() + kMiB;
    QVERIFY(writeFile(music.filePath("big.mp3"), songBytes(bigSize)));
    QVERIFY(writeFile(music.filePath("small.mp3"), songBytes(4096, 2)));
    const QByteArray big = md5Of(music.filePath("big.mp3"));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"big.mp3", "small.mp3"})));

    QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
             header(2) + copyFailed(1, "big.mp3") + entryOk(2, "small.mp3") +
                 summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"small.mp3"});
    QCOMPARE(md5Of(fs.filePath("dest/small.mp3")), md5Of(music.filePath("small.mp3")));
    QCOMPARE(md5Of(music.filePath("big.mp3")), big);
}

void TestFileSystems::moveAcrossFileSystemsOntoFullDisk() {
    MAKE_FILE_SYSTEM(fs, 8 * kMiB);
    QVERIFY(fs.leaveFree(kMiB));
    QTemporaryDir music;
    QVERIFY(writeFile(music.filePath("big.mp3"), songBytes(fs.freeBytes() + kMiB)));
    QVERIFY(writeFile(music.filePath("small.mp3"), songBytes(4096, 2)));
    const QByteArray big = md5Of(music.filePath("big.mp3"));
    const QByteArray small = md5Of(music.filePath("small.mp3"));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"big.mp3", "small.mp3"})));

    QCOMPARE(runPlaylist(ActionMode::Move, list, fs.filePath("dest")),
             header(2) + copyFailed(1, "big.mp3") + entryOk(2, "small.mp3") +
                 summary(ActionMode::Move) + closing("list.m3u"));
    QCOMPARE(md5Of(music.filePath("big.mp3")), big);
    QCOMPARE(entriesOf(music.path()), (QStringList{"big.mp3", "list.m3u"}));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"small.mp3"});
    QCOMPARE(md5Of(fs.filePath("dest/small.mp3")), small);
}

void TestFileSystems::slowCopyTakesEventsMeanwhile_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy, temporary folder") << FileSystemKind::TempFolder << ActionMode::Copy;
    QTest::newRow("copy, FAT") << FileSystemKind::Fat << ActionMode::Copy;
    QTest::newRow("move across, tmpfs") << FileSystemKind::Tmpfs << ActionMode::Move;
    QTest::newRow("move across, FAT") << FileSystemKind::Fat << ActionMode::Move;
}

// A copy whose data comes slowly lets the window take its events while it waits: the abort
// pressed then is seen at the next line, the entry itself is finished as ever.
void TestFileSystems::slowCopyTakesEventsMeanwhile() {
    QFETCH(ActionMode, action);
    MAKE_FILE_SYSTEM(fs, 16 * kMiB);
    QTemporaryDir music;
    const QString from = action == ActionMode::Move ? music.path() : fs.filePath("music");
    QVERIFY(writeFile(from + "/a.mp3", songBytes(2 * kMiB)));
    QVERIFY(writeFile(from + "/b.mp3", songBytes(1000, 2)));
    const QByteArray song = md5Of(from + "/a.mp3");
    const QString list = from + "/list.m3u";
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));

    // A slow source: on the window's thread each piece takes its time; a piece the program makes
    // elsewhere ends only once the window has taken an event meanwhile, the abort button's click.
    const Qt::HANDLE windowThread = QThread::currentThreadId();
    AbortThroughTheWindow abort;
    std::atomic<bool> elsewhere{false};
    faults::setTransferLimit(64 * 1024);
    faults::setTransferHook([&](int) {
        if (QThread::currentThreadId() == windowThread) {
            QElapsedTimer slow;
            slow.start();
            while (!slow.hasExpired(2))
                QThread::yieldCurrentThread();
            return;
        }
        if (elsewhere.exchange(true))
            return;
        abort.press();
    });

    const QString log = runPlaylist(action, list, fs.filePath("dest"));
    faults::setTransferHook({});
    QVERIFY(elsewhere);
    QVERIFY(abort.pressed());
    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + summary(action) +
                      QStringLiteral("\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"a.mp3"});
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), song);
    QCOMPARE(QFile::exists(from + "/a.mp3"), action == ActionMode::Copy);
    QVERIFY(QFile::exists(from + "/b.mp3"));
}

void TestFileSystems::largeCopyGoesOnInWholeBlocks_data() {
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy, temporary folder") << FileSystemKind::TempFolder << ActionMode::Copy;
    QTest::newRow("copy, ext4") << FileSystemKind::Ext4 << ActionMode::Copy;
    QTest::newRow("move across, tmpfs") << FileSystemKind::Tmpfs << ActionMode::Move;
}

// Once its first 64 KiB are there, a copy's data goes on from multiples of 64 KiB, so that the page
// cache takes it in whole blocks; only the first small piece ends elsewhere, and an odd length.
void TestFileSystems::largeCopyGoesOnInWholeBlocks() {
    QFETCH(ActionMode, action);
    MAKE_FILE_SYSTEM(fs, 64 * kMiB);
    QTemporaryDir music;
    const QString from = action == ActionMode::Move ? music.path() : fs.filePath("music");
    constexpr qint64 kSize = 16 * kMiB + 5;
    QVERIFY(writeFile(from + "/a.mp3", songBytes(kSize)));
    const QByteArray song = md5Of(from + "/a.mp3");
    const QString list = from + "/list.m3u";
    QVERIFY(writeFile(list, playlistOf({"a.mp3"})));
    faults::setTransferHook([](int) {});

    QCOMPARE(runPlaylist(action, list, fs.filePath("dest")),
             header(1) + entryOk(1, "a.mp3") + summary(action) + closing("list.m3u"));
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), song);
    const std::vector<long long> starts = faults::transferStarts();
    QVERIFY(starts.size() >= 3);
    for (size_t i = 0; i < starts.size(); ++i)
        QVERIFY2(starts[i] % (64 * 1024) == 0 || starts[i] == 16 * 1024 || starts[i] == kSize,
                 qPrintable(QString("transfer %1 starts at %2").arg(i + 1).arg(starts[i])));
}

void TestFileSystems::lookupOnASleepingDiskTakesEventsMeanwhile_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("size total") << ActionMode::FileSize;
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move") << ActionMode::Move;
    QTest::newRow("delete") << ActionMode::Delete;
}

// The first look at a file in a folder may wait for seconds on a disk that has to wake up: the
// window takes its events meanwhile, and the abort pressed then is seen at the next line.
void TestFileSystems::lookupOnASleepingDiskTakesEventsMeanwhile() {
    QFETCH(ActionMode, action);
    QTemporaryDir music;
    QTemporaryDir dest;
    QVERIFY(writeFile(music.filePath("a.mp3"), songBytes(3000)));
    QVERIFY(writeFile(music.filePath("b.mp3"), songBytes(1000, 2)));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));

    // The first entry's lookup wakes the disk: made on the window's thread it would hold it, so
    // it returns at once; made elsewhere it ends only once the window has taken the abort
    // click.
    const Qt::HANDLE windowThread = QThread::currentThreadId();
    std::atomic<bool> waitedElsewhere{false};
    std::atomic<bool> heldTheWindow{false};
    AbortThroughTheWindow abort;
    faults::setLookupHook([&](const char* path) {
        if (!QByteArray(path).endsWith("/a.mp3") || waitedElsewhere)
            return;
        if (QThread::currentThreadId() == windowThread) {
            heldTheWindow = true;
            return;
        }
        waitedElsewhere = true;
        abort.press();
    });

    const QString log = runPlaylist(action, list, dest.path());
    faults::setLookupHook({});
    QVERIFY(!heldTheWindow);
    QVERIFY(waitedElsewhere);
    QVERIFY(abort.pressed());
    const QString done = action == ActionMode::FileSize ? sizeSummary(0) : summary(action);
    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + done +
                      QStringLiteral("\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(entriesOf(dest.path()), action == ActionMode::Copy || action == ActionMode::Move
                                         ? QStringList{"a.mp3"}
                                         : QStringList());
    QCOMPARE(QFile::exists(music.filePath("a.mp3")),
             action == ActionMode::FileSize || action == ActionMode::Copy);
    QVERIFY(QFile::exists(music.filePath("b.mp3")));
}

void TestFileSystems::copyAheadTakenOnlyForTheSameFile_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("change");
    for (const ActionMode action : {ActionMode::Copy, ActionMode::Move})
        for (const char* change : {"none", "rewritten, its length and times put back", "replaced",
                                   "removed", "name taken", "written to while copied ahead"})
            QTest::addRow("%s, %s", action == ActionMode::Copy ? "copy" : "move across", change)
                << action << QString(change);
}

// The second entry's copy is made ahead, while the first entry is worked on; then, before its own
// entry looks at it, the song changes. The copy made ahead is taken only while the song is the
// very file it was made from, unchanged; else the entry copies what is there then, or fails as it
// would have.
void TestFileSystems::copyAheadTakenOnlyForTheSameFile() {
    QFETCH(ActionMode, action);
    QFETCH(QString, change);
    AheadRun run;
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    QVERIFY(run.makeSongs({3000, 200000}));
    const QString b = run.song("b.mp3");
    const QByteArray older = md5Of(b);
    const QByteArray newer = songBytes(200000, 3);
    // Written over from its start and one byte longer, once the first piece made ahead is there.
    const QByteArray grown = newer + "+";
    const bool whileAhead = change == "written to while copied ahead";
    const QString theirs = run.dest("b.mp3");

    std::atomic<int> aheadTransfers{0};
    std::atomic<bool> changed{false};
    std::atomic<int> ownTransfersAfter{0};
    faults::setTransferHook([&](int) {
        if (onThreadAhead()) {
            if (++aheadTransfers == 2 && whileAhead) {
                QFile file(b);
                if (file.open(QIODevice::ReadWrite))
                    file.write(grown);
            }
        } else if (changed) {
            ++ownTransfersAfter;
        }
    });
    const QByteArray songB = QFile::encodeName(b);
    faults::setLookupHook([&](const char* path) {
        // The entry's own look, here or on the worker.
        if (changed || onThreadAhead() || songB != path)
            return;
        changed = true;
        // The copy made ahead is complete before the song changes.
        platform::waitAhead(platform::postAhead([] {}));
        if (change.startsWith("rewritten")) {
            const struct stat before = statOf(b);
            QFile file(b);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(newer);
            file.close();
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, songB.constData(), times, 0);
        } else if (change == "replaced") {
            writeFile(b + ".new", newer);
            QCOMPARE(::rename(QFile::encodeName(b + ".new").constData(), songB.constData()), 0);
        } else if (change == "removed") {
            QFile::remove(b);
        } else if (change == "name taken") {
            writeFile(theirs, "theirs");
        }
    });

    const QString log = run.logOf(action);
    faults::setLookupHook({});
    faults::setTransferHook({});
    QVERIFY(changed);
    QVERIFY(aheadTransfers > 0);
    const bool fails = change == "removed" || change == "name taken";
    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") +
                      (fails ? copyFailed(2, "b.mp3") : entryOk(2, "b.mp3")) + summary(action) +
                      closing("list.m3u"));
    QCOMPARE(entriesOf(run.dest()),
             (change == "removed" ? QStringList{"a.mp3"} : QStringList{"a.mp3", "b.mp3"}));
    // Taken, or made again in the entry's own call.
    const bool remade = change == "replaced" || change.startsWith("rewritten") || whileAhead;
    QCOMPARE(ownTransfersAfter > 0, remade);
    if (change == "name taken")
        QCOMPARE(readFile(theirs), QByteArray("theirs"));
    else if (change != "removed")
        QCOMPARE(md5Of(theirs), remade ? QCryptographicHash::hash(whileAhead ? grown : newer,
                                                                  QCryptographicHash::Md5)
                                             .toHex()
                                       : older);
    QCOMPARE(QFile::exists(b), change != "removed" && (action == ActionMode::Copy || fails));
}

void TestFileSystems::waitForACopyAheadTakesEventsMeanwhile_data() {
    actionsThatCopyAhead();
}

// An entry whose copy made ahead is not done yet waits for it with the window served: the abort
// pressed meanwhile is seen at the next line, after that entry.
void TestFileSystems::waitForACopyAheadTakesEventsMeanwhile() {
    QFETCH(ActionMode, action);
    AheadRun run;
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    QVERIFY(run.makeSongs({3000, 500000, 1000}));
    const QByteArray song = md5Of(run.song("b.mp3"));

    // The copy of b made ahead goes on only once its entry has begun to wait for it and the
    // window has taken the abort click meanwhile.
    std::atomic<bool> entryBegun{false};
    std::atomic<bool> held{false};
    AbortThroughTheWindow abort;
    // The window takes no events between the count of an entry and its action.
    const WindowLook entryLook([&] {
        if (form1().EntryIndex < 2)
            return false;
        entryBegun = true;
        return true;
    });
    faults::setTransferHook([&](int) {
        if (!onThreadAhead() || held.exchange(true))
            return;
        while (!entryBegun)
            QThread::yieldCurrentThread();
        abort.press();
    });

    const QString log = run.logOf(action);
    faults::setTransferHook({});
    QVERIFY(held);
    QVERIFY(abort.pressed());
    QCOMPARE(log, header(3) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") + summary(action) +
                      QStringLiteral("\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(entriesOf(run.dest()), (QStringList{"a.mp3", "b.mp3"}));
    QCOMPARE(md5Of(run.dest("b.mp3")), song);
    QVERIFY(QFile::exists(run.song("c.mp3")));
}

void TestFileSystems::copyAheadNotTakenEndsBeforeTheNextCopy_data() {
    actionsThatCopyAhead();
}

// The second entry's copy is being made ahead when that entry fails before any copy of its own
// (its song is gone): the third entry's own copy touches the device only once the copy made ahead
// for the second has stopped, so that two copies never run on one device at once.
void TestFileSystems::copyAheadNotTakenEndsBeforeTheNextCopy() {
    QFETCH(ActionMode, action);
    AheadRun run;
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    QVERIFY(run.makeSongs({3000, kMiB, 1000}));
    const QByteArray songC = md5Of(run.song("c.mp3"));

    // b's own call finds its song removed, once b's copy ahead holds in its first piece. That
    // holds until the window, taking its events after c's call has begun, notes whether c's own
    // copy had begun then.
    const QByteArray pathB = QFile::encodeName(run.song("b.mp3"));
    const QByteArray pathC = QFile::encodeName(run.song("c.mp3"));
    std::atomic<bool> removed{false};
    std::atomic<bool> callOfCBegun{false};
    const AheadHeldForTheWindow hold([] { return true; }, [&] { return callOfCBegun.load(); },
                                     [&] { return callOfCBegun.load(); });
    faults::setLookupHook([&](const char* path) {
        if (onThreadAhead())
            return;
        if (pathB == path && !removed.exchange(true)) {
            while (!hold.held())
                QThread::yieldCurrentThread();
            ::unlink(path);
        } else if (pathC == path) {
            callOfCBegun = true;
        }
    });

    const QString log = run.logOf(action);
    faults::setLookupHook({});
    QVERIFY(hold.held());
    QVERIFY(hold.released());
    QVERIFY(hold.servedBeforeOwnCopy());
    // Dropped, b's copy ahead stopped before its end (16 pieces).
    QVERIFY2(hold.aheadTransfers() < 16, qPrintable(QString::number(hold.aheadTransfers())));
    QCOMPARE(log, header(3) + entryOk(1, "a.mp3") + copyFailed(2, "b.mp3") + entryOk(3, "c.mp3") +
                      summary(action) + closing("list.m3u"));
    QCOMPARE(entriesOf(run.dest()), (QStringList{"a.mp3", "c.mp3"}));
    QCOMPARE(md5Of(run.dest("c.mp3")), songC);
}

void TestFileSystems::copyAheadNamedInVainWaitsForTheNext_data() {
    actionsThatCopyAhead();
}

// The second entry's copy made ahead cannot be named (the device fails the link once), so the
// entry copies again on its own; by then the third entry's copy ahead has begun, and the second's
// own copy touches the device only once that one is done.
void TestFileSystems::copyAheadNamedInVainWaitsForTheNext() {
    QFETCH(ActionMode, action);
    AheadRun run;
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    QVERIFY(run.makeSongs({3000, kMiB, kMiB}));
    const QByteArray songB = md5Of(run.song("b.mp3"));
    const QByteArray songC = md5Of(run.song("c.mp3"));

    // As b's call begins, it waits until b's copy ahead is complete and makes the next link fail;
    // the copy ahead after that is c's. It holds in its first piece until the window, taking its
    // events after that failure, notes whether b's own copy had begun by then.
    const QByteArray pathB = QFile::encodeName(run.song("b.mp3"));
    std::atomic<bool> callOfBBegun{false};
    std::atomic<bool> linkArmed{false};
    const AheadHeldForTheWindow hold([&] { return linkArmed.load(); },
                                     [&] { return linkArmed.load(); },
                                     [] { return faults::linkFailuresLeft() == 0; });
    faults::setLookupHook([&](const char* path) {
        if (onThreadAhead() || pathB != path || callOfBBegun.exchange(true))
            return;
        platform::waitAhead(platform::postAhead([] {}));
        faults::setLinkFailures(EIO, 1);
        linkArmed = true;
    });

    const QString log = run.logOf(action);
    faults::setLookupHook({});
    faults::setLinkFailures(0, 0);
    QVERIFY(hold.held());
    QVERIFY(hold.released());
    QVERIFY(hold.servedBeforeOwnCopy());
    QVERIFY(hold.ownCopyBegun());
    QCOMPARE(log, header(3) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") + entryOk(3, "c.mp3") +
                      summary(action) + closing("list.m3u"));
    QCOMPARE(entriesOf(run.dest()), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    QCOMPARE(md5Of(run.dest("b.mp3")), songB);
    QCOMPARE(md5Of(run.dest("c.mp3")), songC);
}

// An entry that takes its copy made ahead starts the next entry's at once, as an entry that copies
// on its own does once its data is there: in a run across file systems only the first entry's own
// call copies data.
void TestFileSystems::eachCopyTakenStartsTheNextAhead() {
    QFETCH(ActionMode, action);
    AheadRun run;
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    const QStringList names{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
    QVERIFY(run.makeSongs({200000, 200000, 200000, 200000}));
    QList<QByteArray> songs;
    for (const QString& name : names)
        songs << md5Of(run.song(name));

    // The entry whose own call looked at its song last, and a bit for each entry whose own call
    // moved data.
    std::atomic<int> entry{-1};
    std::atomic<unsigned> ownCopies{0};
    faults::setLookupHook([&](const char* path) {
        if (onThreadAhead())
            return;
        for (int i = 0; i < names.size(); ++i)
            if (QFile::encodeName(run.song(names[i])) == path)
                entry = i;
    });
    std::atomic<int> aheadTransfers{0};
    faults::setTransferHook([&](int) {
        if (onThreadAhead())
            ++aheadTransfers;
        else if (entry >= 0)
            ownCopies |= 1u << entry;
    });

    const QString log = run.logOf(action);
    faults::setLookupHook({});
    faults::setTransferHook({});
    QCOMPARE(log, header(4) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") + entryOk(3, "c.mp3") +
                      entryOk(4, "d.mp3") + summary(action) + closing("list.m3u"));
    QCOMPARE(ownCopies.load(), 1u);
    QVERIFY(aheadTransfers >= 3);
    QCOMPARE(entriesOf(run.dest()), names);
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(md5Of(run.dest(names[i])) == songs[i], qPrintable(names[i]));
    QCOMPARE(entriesOf(run.music.path()), action == ActionMode::Copy
                                              ? names + QStringList{"list.m3u"}
                                              : QStringList{"list.m3u"});
}

void TestFileSystems::runEndsWithNothingAheadOpen_data() {
    actionsThatCopyAhead();
}

// A run aborted while the next entry's copy is made ahead leaves nothing of it: no file, and once
// the run has ended nothing open on the destination's device, which can then be taken out.
void TestFileSystems::runEndsWithNothingAheadOpen() {
    QFETCH(ActionMode, action);
    AheadRun run(32 * kMiB);
    if (!run.fs.isReady())
        QSKIP(qPrintable(run.fs.skipReason()));
    QVERIFY(run.makeSongs({3000, 8 * kMiB}));
    const QString destPath = QFileInfo(run.dest()).canonicalFilePath();
    // The abort is pressed as the first entry begins, through the window's queue when the entry's
    // call is on the worker. b's copy ahead holds in its data until the run has closed the
    // playlist: from there on, only the run's end can still wait for it.
    const QByteArray songA = QFile::encodeName(run.song("a.mp3"));
    const Qt::HANDLE windowThread = QThread::currentThreadId();
    AbortThroughTheWindow abort;
    std::atomic<bool> clicked{false};
    faults::setLookupHook([&](const char* path) {
        if (songA != path || clicked.exchange(true))
            return;
        if (QThread::currentThreadId() != windowThread)
            abort.press();
        else
            form1().Command5_Click();
    });
    AheadHeldForTheWindow hold([] { return true; }, [] { return false; },
                               [&] { return openUnder(run.list).isEmpty(); });

    const QString log = run.logOf(action);
    const QStringList openAfter = openUnder(destPath);
    hold.release();
    platform::waitAhead(platform::postAhead([] {}));
    faults::setLookupHook({});
    // Whether the copy ahead had begun before the abort dropped it is the threads' race; either
    // way nothing of it may be left.
    QVERIFY2(openAfter.isEmpty(), qPrintable(openAfter.join(", ")));
    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + summary(action) +
                      QStringLiteral("\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(entriesOf(run.dest()), QStringList{"a.mp3"});
    QVERIFY(QFile::exists(run.song("b.mp3")));
}

// The entry's own copy and the one made ahead each clone the whole file in one call, with no data
// moved, and keep its times and mode.
void TestFileSystems::xfsCopiesByCloning() {
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Xfs, 0);
    QVERIFY(writeFile(fs.filePath("a.mp3"), songBytes(64 * kMiB)));
    QVERIFY(writeFile(fs.filePath("b.mp3"), songBytes(32 * kMiB, 2)));
    const timespec times[2] = {{1'000'000'000, 1}, {1'000'000'000, 123'456'789}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(fs.filePath("a.mp3")).constData(), times, 0),
             0);
    QVERIFY(QFile::setPermissions(fs.filePath("a.mp3"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ::sync();
    const qint64 before = fs.freeBytes();
    const QString list = fs.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3", "b.mp3"})));
    QVERIFY(QDir(fs.path()).mkdir("dest"));
    faults::setRefuseClones(false);
    faults::setTransferHook({});

    const QString log = runPlaylist(ActionMode::Copy, list, fs.filePath("dest"));
    faults::setRefuseClones(true);
    QCOMPARE(log, header(2) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") +
                      summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(faults::transferCalls(), 0);
    ::sync();
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), md5Of(fs.filePath("a.mp3")));
    QCOMPARE(md5Of(fs.filePath("dest/b.mp3")), md5Of(fs.filePath("b.mp3")));
    const struct stat copied = statOf(fs.filePath("dest/a.mp3"));
    QCOMPARE(qint64(copied.st_mtim.tv_nsec), qint64(123'456'789));
    QCOMPARE(copied.st_mode & 0777, mode_t(0640));
    // A clone shares the data: the 96 MiB of copies take next to no room.
    QVERIFY2(before - fs.freeBytes() < 4 * kMiB,
             qPrintable(QString("the copies took %1 bytes").arg(before - fs.freeBytes())));
}

void TestFileSystems::fatRefusesNames() {
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Fat, 8 * kMiB);
    QTemporaryDir music;
    const QStringList names{"a?.mp3", "b:.mp3", "c*.mp3", "d\".mp3", "e.mp3"};
    for (const QString& name : names)
        QVERIFY(writeFile(music.filePath(name), name.toUtf8()));
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf(names)));
    QVERIFY(QDir(fs.path()).mkdir("dest"));

    QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
             header(5) + copyFailed(1, "a?.mp3") + copyFailed(2, "b:.mp3") +
                 copyFailed(3, "c*.mp3") + copyFailed(4, "d\".mp3") + entryOk(5, "e.mp3") +
                 summary(ActionMode::Copy) + closing("list.m3u"));
    // The refused names leave no temporary behind.
    QCOMPARE(entriesOf(fs.filePath("dest")), QStringList{"e.mp3"});
    QCOMPARE(entriesOf(music.path()).size(), names.size() + 1);
}

void TestFileSystems::fatKeepsTimesInTwoSecondSteps() {
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Fat, 8 * kMiB);
    QVERIFY(QDir(fs.path()).mkdir("dest"));
    QTemporaryDir music;
    const QString source = music.filePath("a.mp3");
    QVERIFY(writeFile(source, songBytes(100000)));
    const timespec odd[2] = {{1'000'000'001, 0}, {1'000'000'001, 500'000'000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), odd, 0), 0);
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf({"a.mp3"})));

    QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
             header(1) + entryOk(1, "a.mp3") + summary(ActionMode::Copy) + closing("list.m3u"));
    const struct stat copied = statOf(fs.filePath("dest/a.mp3"));
    QCOMPARE(qint64(copied.st_mtim.tv_sec), qint64(1'000'000'000));
    QCOMPARE(qint64(copied.st_mtim.tv_nsec), qint64(0));
    QCOMPARE(md5Of(fs.filePath("dest/a.mp3")), md5Of(source));
}

void TestFileSystems::fatCopiesHoldTheirSourcesBytes_data() {
    actionsThatCopyAhead();
    QTest::newRow("move within") << ActionMode::Move;
}

// Many files into a new folder: fusefat's rename wrote the folder's new entries into the data of
// files renamed into it, and a move within the file system, renamed over a placeholder, lost
// songs. Each copy holds its own source's bytes, and nothing else is left.
void TestFileSystems::fatCopiesHoldTheirSourcesBytes() {
    QFETCH(ActionMode, action);
    const bool within = QTest::currentDataTag() == QByteArray("move within");
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Fat, 8 * kMiB);
    QVERIFY(QDir(fs.path()).mkdir("dest"));
    QVERIFY(QDir(fs.path()).mkdir("music"));
    QTemporaryDir elsewhere;
    const QDir music(within ? fs.filePath("music") : elsewhere.path());
    QStringList names;
    QList<QByteArray> sums;
    QString expected;
    constexpr int kFiles = 40;
    for (int i = 1; i <= kFiles; ++i) {
        // Three folder entries a name, so that names cross the ends of the folder's clusters.
        names << QString("track %1.mp3").arg(i, 6, 10, QChar('0'));
        QVERIFY(writeFile(music.filePath(names.last()), songBytes(4096, static_cast<quint32>(i))));
        sums << md5Of(music.filePath(names.last()));
        expected += entryOk(i, names.last());
    }
    const QString list = music.filePath("list.m3u");
    QVERIFY(writeFile(list, playlistOf(names)));

    QCOMPARE(runPlaylist(action, list, fs.filePath("dest")),
             header(kFiles) + expected + summary(action) + closing("list.m3u"));
    for (int i = 0; i < kFiles; ++i)
        QVERIFY2(md5Of(fs.filePath("dest/" + names[i])) == sums[i], qPrintable(names[i]));
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(entriesOf(fs.filePath("dest")), sorted);
    // The sources' names are gone (fusefat's removal of a name whose entries cross the end of a
    // folder cluster leaves a short name such as "~21" behind, whatever removes it).
    for (const QString& name : names)
        QCOMPARE(QFile::exists(music.filePath(name)), action == ActionMode::Copy);
}

// Each run tries once, on an empty file of its own in the destination folder, what the file
// system refuses, and removes that file again. Run after run into one folder, that file comes at
// every place of the folder, also across the end of one of its clusters, where fusefat's removal
// of a name of several entries damaged the names and data of the files made after it.
void TestFileSystems::fatRunsLeaveTheFolderWhole() {
    SCRATCH_FILE_SYSTEM(fs, FileSystemKind::Fat, 8 * kMiB);
    QVERIFY(QDir(fs.path()).mkdir("dest"));
    QTemporaryDir music;
    const QString list = music.filePath("list.m3u");
    QStringList names;
    // Past the end of a folder's cluster of 1, 2 and 4 KiB.
    constexpr int kRuns = 70;
    for (int i = 0; i < kRuns; ++i) {
        names << QString("song%1.mp3").arg(i, 3, 10, QChar('0'));
        QVERIFY(writeFile(music.filePath(names.last()), songBytes(100, quint32(i + 1))));
        QVERIFY(writeFile(list, playlistOf({names.last()})));
        QCOMPARE(runPlaylist(ActionMode::Copy, list, fs.filePath("dest")),
                 header(1) + entryOk(1, names.last()) + summary(ActionMode::Copy) +
                     closing("list.m3u"));
    }
    QCOMPARE(entriesOf(fs.filePath("dest")), names);
    for (const QString& name : names)
        QVERIFY2(md5Of(fs.filePath("dest/" + name)) == md5Of(music.filePath(name)),
                 qPrintable(name));
}

SONGSHIFT_MOUNT_TEST_MAIN(TestFileSystems)
#include "test_filesystems.moc"
