// Playlists that are not what they should be: binary data, NUL bytes, endless lines, broken
// text, things that are not files, playlists that change during the run, odd entries.
#include "faulttest.h"
#include "platform/toolkit/eventpump.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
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
    void tenMegabyteLineWithoutLineEnd();
    void invalidUtf8();
    void mixedLineEnds();
    void notARegularFile_data();
    void notARegularFile();
    void playlistChangesBetweenThePasses_data();
    void playlistChangesBetweenThePasses();
    void playlistListsItselfForDeletion();
    void entriesBeyondTheLongestPath_data();
    void entriesBeyondTheLongestPath();
    void dotDotEntries();
    void urlEntries();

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

void TestBadPlaylists::tenMegabyteLineWithoutLineEnd() {
    const QString name(10 * 1024 * 1024, QLatin1Char('x'));
    QCOMPARE(runPlaylist(ActionMode::FileSize, list("#EXTM3U\r\n" + name.toLatin1())),
             header(1) + entryFailed(1, 52, kBadName, name) + sizeSummary(0) + closing("list.m3u"));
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
    QTest::addColumn<int>("counted");
    QTest::addColumn<QStringList>("processed");
    QTest::newRow("deleted: the open playlist is still read whole")
        << "delete" << 3 << QStringList{"a.mp3", "b.mp3", "c.mp3"};
    QTest::newRow("shrinks to one line") << "shrink" << 3 << QStringList{"a.mp3"};
    QTest::newRow("grows by one line")
        << "grow" << 3 << QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
}

void TestBadPlaylists::playlistChangesBetweenThePasses() {
    QFETCH(QString, change);
    QFETCH(int, counted);
    QFETCH(QStringList, processed);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        writeFile(path(name), name);
    const QString playlist = list("a.mp3\r\nb.mp3\r\nc.mp3\r\n");
    betweenThePasses([&] {
        if (change == "delete")
            QFile::remove(playlist);
        else if (change == "shrink")
            QFile::resize(playlist, 7);
        else {
            QFile file(playlist);
            file.open(QIODevice::Append);
            file.write("d.mp3\r\n");
        }
    });

    QString expected = header(counted);
    for (int i = 0; i < processed.size(); ++i)
        expected += entryOk(i + 1, processed.at(i));
    QCOMPARE(runPlaylist(ActionMode::Copy, playlist, path("dest")),
             expected + summary(ActionMode::Copy) + closing("list.m3u"));
    QCOMPARE(entriesOf(path("dest")), processed);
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

QTEST_MAIN(TestBadPlaylists)
#include "test_badplaylists.moc"
