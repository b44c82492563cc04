// Playlists that are not what they should be: binary data, NUL bytes, endless lines, broken
// text, things that are not files, playlists that change during the run, odd entries.
#include "faulthooks.h"
#include "faulttest.h"
#include "platform/system/textfile.h"
#include "platform/toolkit/eventpump.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/stat.h>

using General::ActionMode;
using namespace testing;

Q_DECLARE_METATYPE(General::ActionMode)

namespace {

const QString kBadName = QStringLiteral("Неверное имя или номер файла");
const QString kNotFound = QStringLiteral("Файл не найден");
const QString kAccess = QStringLiteral("Ошибка доступа к пути/файлу");

// A file that looks like an MP3: an ID3 header, then frames of noise with every byte value,
// line ends and NULs among them.
QByteArray fakeMp3() {
    QByteArray bytes("ID3\x04\x00\x00\x00\x00\x00\x0a", 10);
    bytes += QByteArray("TIT2\x00\x00\x00\x06\x00\x00\x03Song", 15);
    bytes += songBytes(200000, 7);
    return bytes;
}

// The line of a playlist that is no longer the one counted.
QString changedPlaylist(const QString& name) {
    return QStringLiteral("\r\nError # 75 - ") + kAccess + QStringLiteral(" - ") + name;
}

// Acts once between the counting pass and the processing pass.
void betweenThePasses(std::function<void()> action) {
    platform::setPumpObserver([action = std::move(action)] {
        Form1& form = form1();
        if (!form.Text1.visible() && form.Text2.visible()) {
            platform::setPumpObserver({});
            action();
        }
    });
}

} // namespace

class TestBadPlaylists : public QObject {
    Q_OBJECT
private slots:
    void init();

    void mp3ChosenAsPlaylist_data();
    void mp3ChosenAsPlaylist();
    void nulBytesNameNoShorterFile();
    void linesLongerThanAnyPath_data();
    void linesLongerThanAnyPath();
    void longLinesInLittleMemory_data();
    void longLinesInLittleMemory();
    void invalidUtf8();
    void mixedLineEnds();
    void notARegularFile_data();
    void notARegularFile();
    void playlistChangesBetweenThePasses_data();
    void playlistChangesBetweenThePasses();
    void playlistCutUnderADelete();
    void readErrors_data();
    void readErrors();
    void countingServesTheWindowWhileAReadStalls();
    void playlistListsItselfForDeletion();
    void entriesBeyondTheLongestPath_data();
    void entriesBeyondTheLongestPath();
    void dotDotEntries();
    void urlEntries();
    void controlCharactersInNames_data();
    void controlCharactersInNames();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString list(const QByteArray& bytes, const QString& name = "list.m3u") const {
        writeFile(path(name), bytes);
        return path(name);
    }
};

void TestBadPlaylists::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("dest"));
}

void TestBadPlaylists::mp3ChosenAsPlaylist_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("delete") << ActionMode::Delete;
    QTest::newRow("size") << ActionMode::FileSize;
}

void TestBadPlaylists::mp3ChosenAsPlaylist() {
    QFETCH(ActionMode, action);
    const QString song = list(fakeMp3(), "song.mp3");
    writeFile(path("other.mp3"), "other");
    const QStringList before = entriesOf(m_dir->path());

    const QString log = runPlaylist(action, song, path("dest"));

    // Every line of noise is an entry that names no file; nothing is touched.
    QVERIFY2(log.startsWith(QStringLiteral("Подсчет количества MP3 файлов ...   ")),
             qPrintable(log.left(200)));
    QVERIFY(log.endsWith(closing("song.mp3")));
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("^[^\r\n]*   (\\d+),  ОК\r\n")).match(log);
    QVERIFY(counted.hasMatch());
    const int count = counted.captured(1).toInt();
    QVERIFY(count > 10);
    QCOMPARE(log.count(QStringLiteral(") Error # ")), count);
    QCOMPARE(entriesOf(m_dir->path()), before);
    QCOMPARE(entriesOf(path("dest")), QStringList());
    QCOMPARE(readFile(song), fakeMp3());
}

void TestBadPlaylists::nulBytesNameNoShorterFile() {
    writeFile(path("a.mp3"), "a");
    const QString name = QStringLiteral("a.mp3") + QChar(0) + QStringLiteral(".txt");
    QCOMPARE(runPlaylist(ActionMode::Delete, list(QByteArray("a.mp3\0.txt\r\n", 12))),
             header(1) + entryFailed(1, 52, kBadName, name) + summary(ActionMode::Delete) +
                 closing("list.m3u"));
    QCOMPARE(readFile(path("a.mp3")), QByteArray("a"));
}

void TestBadPlaylists::linesLongerThanAnyPath_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    const QByteArray big(10 * 1024 * 1024, 'x');
    const QByteArray named = "/music/" + big + "/song.mp3";
    const QString end = QStringLiteral("…") + QString(platform::TextFile::kCutLineEnd, 'x');
    QTest::newRow("size, a name at its end") << ActionMode::FileSize << named << "song.mp3";
    QTest::newRow("copy, a name at its end") << ActionMode::Copy << named << "song.mp3";
    QTest::newRow("move, a name at its end") << ActionMode::Move << named << "song.mp3";
    QTest::newRow("delete, a name at its end") << ActionMode::Delete << named << "song.mp3";
    QTest::newRow("size, no separator") << ActionMode::FileSize << big << end;
    QTest::newRow("copy, no separator") << ActionMode::Copy << big << end;
}

// Such a line fails as a name too long does, and the next lines are read on.
void TestBadPlaylists::linesLongerThanAnyPath() {
    QFETCH(ActionMode, action);
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    writeFile(path("b.mp3"), "b");
    const bool copies = General::NeedsDestination(action);
    const QString failed = copies ? copyFailed(1, name) : entryFailed(1, 52, kBadName, name);
    const QString done = action == ActionMode::FileSize ? sizeSummary(0) : summary(action);
    QCOMPARE(runPlaylist(action, list("#EXTM3U\r\n" + line + "\r\n#" + line + "\r\nb.mp3"),
                         path("dest")),
             header(2) + failed + entryOk(2, "b.mp3") + done + closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), copies ? QStringList{"b.mp3"} : QStringList{});
}

// A 200 MB line and a gigabyte of NULs without a line end run to their end in little memory.
void TestBadPlaylists::longLinesInLittleMemory_data() {
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<QString>("name");
    QTest::newRow("200 MB line") << qint64(200) * 1024 * 1024 << QByteArray("/music/")
                                 << QByteArray("/song.mp3\r\n") << "song.mp3";
    QTest::newRow("1 GB of NULs") << qint64(1024) * 1024 * 1024 << QByteArray() << QByteArray()
                                  << QStringLiteral("…") +
                                         QString(platform::TextFile::kCutLineEnd, QChar(0));
}

void TestBadPlaylists::longLinesInLittleMemory() {
    QFETCH(qint64, length);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(QString, name);
    // Without data on the disk: NULs in a hole between the start and the end.
    const QString playlist = path("long.m3u");
    {
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(start), start.size());
        QVERIFY(file.resize(length - end.size()));
        QVERIFY(file.seek(length - end.size()));
        QCOMPARE(file.write(end), end.size());
    }
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/songshift_faultchild"),
                {"run", "size", playlist, path("dest")});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitCode(), 0);
    const QString log = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(log,
             header(1) + entryFailed(1, 52, kBadName, name) + sizeSummary(0) + closing("long.m3u"));
    const QRegularExpressionMatch peak =
        QRegularExpression("VmHWM:\\s+(\\d+) kB").match(child.readAllStandardError());
    QVERIFY(peak.hasMatch());
    // Under a sanitizer its shadow memory and quarantine count in the peak: there only the run
    // itself is checked.
    const bool sanitized =
        qEnvironmentVariableIsSet("ASAN_OPTIONS") || qEnvironmentVariableIsSet("TSAN_OPTIONS");
    if (!sanitized)
        QVERIFY2(peak.captured(1).toLongLong() < 200 * 1024, qPrintable(peak.captured(0)));
}

void TestBadPlaylists::invalidUtf8() {
    // Not UTF-8, so read as Windows-1251, where 0x98 stands for no letter.
    writeFile(path("яю.mp3"), "song");
    QCOMPARE(runPlaylist(ActionMode::FileSize, list("\xff\xfe.mp3\r\n\xff\x98.mp3\r\n")),
             header(2) + entryOk(1, "яю.mp3") +
                 entryFailed(2, 53, kNotFound, QStringLiteral("я\uFFFD.mp3")) + sizeSummary(0) +
                 closing("list.m3u"));
}

void TestBadPlaylists::mixedLineEnds() {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        writeFile(path(name), name);
    QCOMPARE(runPlaylist(ActionMode::Copy, list("a.mp3\r\nb.mp3\nc.mp3\rd.mp3"), path("dest")),
             header(4) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") + entryOk(3, "c.mp3") +
                 entryOk(4, "d.mp3") + summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
}

void TestBadPlaylists::notARegularFile_data() {
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("name");
    QTest::newRow("a folder") << "folder.m3u"
                              << "folder.m3u";
    QTest::newRow("a FIFO without a writer") << "fifo.m3u"
                                             << "fifo.m3u";
    QTest::newRow("the null device") << "/dev/null"
                                     << "null";
    QTest::newRow("an endless device") << "/dev/zero"
                                       << "zero";
}

void TestBadPlaylists::notARegularFile() {
    QFETCH(QString, playlist);
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir("folder.m3u"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.m3u")).constData(), 0600), 0);
    const QString chosen = playlist.startsWith('/') ? playlist : path(playlist);
    QCOMPARE(runPlaylist(ActionMode::Copy, chosen, path("dest")),
             QStringLiteral("Подсчет количества MP3 файлов ... ") +
                 QStringLiteral("\r\nError # 75 - ") + kAccess + QStringLiteral(" - ") + name);
}

void TestBadPlaylists::playlistChangesBetweenThePasses_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("processed");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("deleted: the open playlist is still read whole")
        << "delete" << QStringList{"a.mp3", "b.mp3", "c.mp3"} << false;
    QTest::newRow("renamed over: the open playlist is still read whole")
        << "replace" << QStringList{"a.mp3", "b.mp3", "c.mp3"} << false;
    QTest::newRow("shrinks to one line") << "shrink" << QStringList{} << true;
    QTest::newRow("grows by one line") << "grow" << QStringList{} << true;
    QTest::newRow("rewritten in place, the same length") << "rewrite" << QStringList{} << true;
}

// The run stops where it meets a playlist other than the one it counted.
void TestBadPlaylists::playlistChangesBetweenThePasses() {
    QFETCH(QString, change);
    QFETCH(QStringList, processed);
    QFETCH(bool, stopped);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        writeFile(path(name), name);
    const QString playlist = list("a.mp3\r\nb.mp3\r\nc.mp3\r\n");
    // An hour ago, so that a rewrite now has another time whatever the clock's steps.
    {
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    betweenThePasses([&] {
        if (change == "delete") {
            QFile::remove(playlist);
        } else if (change == "replace") {
            writeFile(path("other.m3u"), "d.mp3\r\n");
            QCOMPARE(std::rename(qPrintable(path("other.m3u")), qPrintable(playlist)), 0);
        } else if (change == "shrink") {
            QFile::resize(playlist, 7);
        } else if (change == "rewrite") {
            writeFile(playlist, "d.mp3\r\nc.mp3\r\nb.mp3\r\n");
        } else {
            QFile file(playlist);
            file.open(QIODevice::Append);
            file.write("d.mp3\r\n");
        }
    });

    QString expected = header(3);
    for (int i = 0; i < processed.size(); ++i)
        expected += entryOk(i + 1, processed.at(i));
    if (stopped)
        expected += changedPlaylist("list.m3u");
    QCOMPARE(runPlaylist(ActionMode::Copy, playlist, path("dest")),
             expected + summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), processed);
}

// Cut by another program in the middle of a line not read yet: that line is no entry, the one
// before it stands, and the run stops there.
void TestBadPlaylists::playlistCutUnderADelete() {
    for (const char* name : {"first.mp3", "victim.mp3", "victim.mp3.bak", "after.mp3"})
        writeFile(path(name), name);
    QByteArray comments;
    while (comments.size() < 2 * platform::TextFile::kChunkSize)
        comments += "#EXTINF:1,a title long enough to fill the playlist quickly\r\n";
    const QByteArray head = "first.mp3\r\n" + comments + "victim.mp3";
    const QString playlist = list(head + ".bak\r\nafter.mp3\r\n");
    bool cut = false;
    platform::setPumpObserver([&] {
        if (!cut && !form1().Text2.visible() && form1().EntryIndex == 1) {
            cut = true;
            QVERIFY(QFile::resize(playlist, head.size()));
        }
    });
    const QString log = runPlaylist(ActionMode::Delete, playlist);
    platform::setPumpObserver({});
    QVERIFY(cut);
    QCOMPARE(log, header(3) + entryOk(1, "first.mp3") + changedPlaylist("list.m3u") +
                      summary(ActionMode::Delete) + closing("list.m3u"));
    QCOMPARE(entriesOf(m_dir->path()),
             (QStringList{"after.mp3", "dest", "list.m3u", "victim.mp3", "victim.mp3.bak"}));
}

void TestBadPlaylists::readErrors_data() {
    QTest::addColumn<bool>("counted"); // the error comes after the counting pass
    QTest::addColumn<int>("offset");
    QTest::newRow("at the start, counting") << false << 0;
    QTest::newRow("at 100,000, counting") << false << 100000;
    QTest::newRow("at the start, processing") << true << 0;
    QTest::newRow("at 100,000, processing") << true << 100000;
}

// A read that fails ends the run with a failure line, never like the end of the playlist.
void TestBadPlaylists::readErrors() {
    QFETCH(bool, counted);
    QFETCH(int, offset);
    QByteArray bytes;
    QStringList names;
    for (int i = 0; bytes.size() < 150000; ++i) {
        names << QStringLiteral("song%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        bytes += names.back().toLatin1() + "\r\n";
    }
    const QString playlist = list(bytes);
    const std::string native =
        QFile::encodeName(QFileInfo(playlist).canonicalFilePath()).toStdString();
    if (counted)
        betweenThePasses([&] { faults::setReadError(native, offset, EIO); });
    else
        faults::setReadError(native, offset, EIO);
    const QString log = runPlaylist(ActionMode::FileSize, playlist);
    faults::setReadError({}, 0, 0);
    const QString failure =
        QStringLiteral("\r\nError # 57 - Ошибка ввода-вывода устройства - list.m3u");
    if (!counted) {
        QCOMPARE(log, QStringLiteral("Подсчет количества MP3 файлов ... ") + failure);
        return;
    }
    // Only the lines read whole before the failing byte are entries.
    QString expected = header(int(names.size()));
    for (int i = 0; (i + 1) * (names.front().size() + 2) <= offset; ++i)
        expected += entryFailed(i + 1, 53, kNotFound, names.at(i));
    QCOMPARE(log, expected + failure + sizeSummary(0) + closing("list.m3u"));
}

// A read of the playlist that stalls holds the counting pass, not the window: it paints and takes
// its events meanwhile, and an abort pressed then is seen at the first line of the processing.
void TestBadPlaylists::countingServesTheWindowWhileAReadStalls() {
    writeFile(path("a.mp3"), "a");
    const QString playlist = list("a.mp3\r\na.mp3\r\n");
    const std::string native =
        QFile::encodeName(QFileInfo(playlist).canonicalFilePath()).toStdString();
    std::atomic<int> reads{0};
    std::atomic<bool> stalled{false};
    std::atomic<bool> released{false};
    std::atomic<bool> releasedInTheRead{false};
    const WindowLook look([&] {
        if (!stalled || released)
            return false;
        form1().Command5_Click();
        released = true;
        return true;
    });
    faults::setReadHook(native, [&] {
        if (reads++ > 0)
            return;
        stalled = true;
        // Not forever: a read on the window's thread would wait for the window in vain.
        const QDeadlineTimer bound(30000);
        while (!released && !bound.hasExpired())
            QThread::yieldCurrentThread();
        releasedInTheRead = released.load();
    });
    const QString log = runPlaylist(ActionMode::Copy, playlist, path("dest"));
    faults::setReadHook({}, {});
    QVERIFY(releasedInTheRead);
    QCOMPARE(log, header(2) + summary(ActionMode::Copy) +
                      QStringLiteral("\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(entriesOf(path("dest")), QStringList());
}

void TestBadPlaylists::playlistListsItselfForDeletion() {
    writeFile(path("a.mp3"), "a");
    writeFile(path("b.mp3"), "b");
    QCOMPARE(runPlaylist(ActionMode::Delete, list("a.mp3\r\nlist.m3u\r\nb.mp3\r\n")),
             header(3) + entryOk(1, "a.mp3") + entryOk(2, "list.m3u") + entryOk(3, "b.mp3") +
                 summary(ActionMode::Delete) + closing("list.m3u"));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{"dest"});
}

void TestBadPlaylists::entriesBeyondTheLongestPath_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("error");
    const QString longPath = QString("/d").repeated(PATH_MAX);
    const QString longName = QString(NAME_MAX + 1, QLatin1Char('n'));
    QTest::newRow("path, size") << ActionMode::FileSize << longPath << 52;
    QTest::newRow("path, copy") << ActionMode::Copy << longPath << 1044;
    QTest::newRow("path, delete") << ActionMode::Delete << longPath << 52;
    QTest::newRow("name, size") << ActionMode::FileSize << longName << 52;
    QTest::newRow("name, move") << ActionMode::Move << longName << 1044;
}

void TestBadPlaylists::entriesBeyondTheLongestPath() {
    QFETCH(ActionMode, action);
    QFETCH(QString, entry);
    QFETCH(int, error);
    const QString description = error == 1044 ? kGeneric : kBadName;
    const QString log = runPlaylist(action, list(entry.toUtf8()), path("dest"));
    QCOMPARE(log, header(1) + entryFailed(1, error, description, General::FileNameOf(entry)) +
                      (action == ActionMode::FileSize ? sizeSummary(0) : summary(action)) +
                      closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), QStringList());
}

void TestBadPlaylists::dotDotEntries() {
    QVERIFY(QDir(m_dir->path()).mkpath("lists/sub"));
    writeFile(path("a.mp3"), QByteArray(1048576, 'a'));
    writeFile(path("lists/sub/b.mp3"), QByteArray(1048576, 'b'));
    const QString playlist = path("lists/list.m3u");
    writeFile(playlist, "../a.mp3\r\nsub/../sub/b.mp3\r\n..\r\nsub/..\r\n");
    QCOMPARE(runPlaylist(ActionMode::FileSize, playlist),
             header(4) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") +
                 entryFailed(3, 75, kAccess, "..") + entryFailed(4, 75, kAccess, "..") +
                 sizeSummary(2) + closing("list.m3u"));
    // A folder is never deleted, whichever way it is named.
    QCOMPARE(runPlaylist(ActionMode::Delete, playlist),
             header(4) + entryOk(1, "a.mp3") + entryOk(2, "b.mp3") +
                 entryFailed(3, 75, kAccess, "..") + entryFailed(4, 75, kAccess, "..") +
                 summary(ActionMode::Delete) + closing("list.m3u"));
    QCOMPARE(entriesOf(path("lists")), (QStringList{"list.m3u", "sub"}));
    QCOMPARE(entriesOf(path("lists/sub")), QStringList());
}

void TestBadPlaylists::urlEntries() {
    writeFile(path("a b.mp3"), "spaced");
    writeFile(path("Песня.mp3"), "song");
    writeFile(path("c.mp3"), "c");
    const QString folder = QString::fromUtf8(QUrl::toPercentEncoding(m_dir->path(), "/"));
    const QStringList entries{
        "file://" + folder + "/a%20b.mp3",
        "file://localhost" + folder + "/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3",
        "http://example.com/music/c.mp3",
        "file://server" + folder + "/c.mp3",
        "ftp://example.com/c.mp3",
    };
    QCOMPARE(runPlaylist(ActionMode::Copy, list(playlistOf(entries)), path("dest")),
             header(5) + entryOk(1, "a b.mp3") + entryOk(2, "Песня.mp3") + copyFailed(3, "c.mp3") +
                 copyFailed(4, "c.mp3") + copyFailed(5, "c.mp3") + summary(ActionMode::Copy) +
                 closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), (QStringList{"a b.mp3", "Песня.mp3"}));
    QCOMPARE(readFile(path("dest/a b.mp3")), QByteArray("spaced"));
    // Other URLs fail like a missing file, and are never deleted under another name.
    QCOMPARE(runPlaylist(ActionMode::Delete, list(playlistOf(entries.mid(2)))),
             header(3) + entryFailed(1, 53, kNotFound, "c.mp3") +
                 entryFailed(2, 53, kNotFound, "c.mp3") + entryFailed(3, 53, kNotFound, "c.mp3") +
                 summary(ActionMode::Delete) + closing("list.m3u"));
    QCOMPARE(readFile(path("c.mp3")), QByteArray("c"));
}

void TestBadPlaylists::controlCharactersInNames_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("size") << ActionMode::FileSize;
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move") << ActionMode::Move;
    QTest::newRow("delete") << ActionMode::Delete;
}

// A name with a line break or another control character is refused before anything is read or
// written, so that every entry is one line of the log: a URL's name shows as written.
void TestBadPlaylists::controlCharactersInNames() {
    QFETCH(ActionMode, action);
    const QStringList files{"new\nline.mp3",  "cr\rname.mp3",
                            "tab\tname.mp3",  QStringLiteral("sep\u2028name.mp3"),
                            "bell\aname.mp3", "plain.mp3"};
    for (const QString& name : files)
        writeFile(path(name), name.toUtf8());
    const QString url = "file://" + QString::fromUtf8(QUrl::toPercentEncoding(m_dir->path(), "/"));
    const QStringList entries{url + "/new%0Aline.mp3", url + "/cr%0Dname.mp3",
                              url + "/tab%09name.mp3", url + "/sep%E2%80%A8name.mp3",
                              "tab\tname.mp3",         QStringLiteral("sep\u2028name.mp3"),
                              "bell\aname.mp3",        url + "/a%0Ab/plain.mp3"};
    const QStringList logged{"new%0Aline.mp3", "cr%0Dname.mp3",
                             "tab%09name.mp3", "sep%E2%80%A8name.mp3",
                             "tab\tname.mp3",  QStringLiteral("sep\uFFFDname.mp3"),
                             "bell\aname.mp3", "plain.mp3"};
    const bool copies = General::NeedsDestination(action);
    QString expected = header(int(entries.size()));
    for (int i = 0; i < logged.size(); ++i)
        expected += copies ? copyFailed(i + 1, logged.at(i))
                           : entryFailed(i + 1, 52, kBadName, logged.at(i));
    expected += action == ActionMode::FileSize ? sizeSummary(0) : summary(action);
    const QString playlist = list(playlistOf(entries));
    const QStringList before = entriesOf(m_dir->path());
    QCOMPARE(runPlaylist(action, playlist, path("dest")), expected + closing("list.m3u"));
    QCOMPARE(entriesOf(m_dir->path()), before);
    QCOMPARE(entriesOf(path("dest")), QStringList());
}

QTEST_MAIN(TestBadPlaylists)
#include "test_badplaylists.moc"
