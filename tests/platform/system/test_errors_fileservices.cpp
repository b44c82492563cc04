/*
 * Checks the error numbers, their Russian texts and the file services (length, copy, move, delete)
 * against real files in a temporary folder. Before each test row, init clears the last error and
 * builds the same small tree again, so no row sees what another did. The tests of copy, move and
 * delete take a snapshot of the tree, make the call and compare a second snapshot with the first
 * one edited by hand, which also shows leftovers and unwanted changes. The call's own result comes
 * back as a bool, its reason through lastError, which lives outside the test object. Moves between
 * file systems need /dev/shm on another device than the temporary folder and are skipped
 * otherwise.
 */
#include "platform/system/errors.h"
#include "platform/system/fileservices.h"
#include "platform/system/posix/errors_posix.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// 307200 bytes, built once before the tests run and then only read. Several tests compare sizes
// with it, so its length may change, but it must stay above the 100 KiB limit that
// copyFailingMidwayLeavesNothing sets.
const QByteArray kSongBytes = [] {
    // Larger than one buffer of any copy loop, and not a repeating pattern.
    QByteArray bytes;
    // The values start 0, 138, 25. The modulus 251 is prime, so blocks swapped or shifted by a
    // power of two do not match: 16384 % 251 is 69. The largest product, 307199 * 7919 =
    // 2432708881, still fits into quint32.
    for (quint32 i = 0; i < 300 * 1024; ++i)
        bytes.append(static_cast<char>((i * 7919) % 251));
    return bytes;
}();

constexpr qint64 kOldTime = 1'000'000'000; // 2001, far from "now"

// Creates or overwrites a file with fixed times and an exact mode. The checks here return from
// this helper only: a failure marks the test as failed, but the caller goes on to its next
// statement.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Access time first, then modification time. They are set after close, as a later write would
    // move the modification time to now. The nanoseconds are not zero, so a copy that keeps whole
    // seconds only is noticed.
    const timespec times[2] = {{kOldTime, 123456789}, {kOldTime, 987654321}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    // chmod sets the mode exactly, while the mode given at creation would be cut by the umask.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A file that cannot be opened yields a marker instead of empty bytes, so it is not mistaken for
// an empty file, neither in a comparison nor in the MD5 of a snapshot.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so a link is described as itself and not as what it points to; snapshot relies on
// this to tell links from files and folders.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every entry below root with what it is, so that a test sees any change.
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> entries;
    // Hidden and System are needed to see leftovers with a leading dot and links whose target is
    // missing. Links to folders are not followed, so src/folderlink is one entry and the contents
    // of src/folder are not listed twice.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = statOf(path);
        QString what;
        if (S_ISLNK(st.st_mode)) {
            // symLinkTarget gives an absolute path even where the link's text is relative:
            // src/link.mp3 with the text "a.mp3" is noted as a link to <root>/src/a.mp3.
            what = "link to " + QFile::symLinkTarget(path);
        } else if (S_ISDIR(st.st_mode)) {
            // No time is noted for a folder, since adding or removing an entry changes it and each
            // successful copy would then look like a change to the folder.
            what = "folder";
        } else {
            // The mode is written in octal, so 0640 reads "640". The access time is left out
            // because reading the file for its MD5 may change it.
            what =
                QString("file %1 bytes, mode %2, mtime %3.%4, md5 %5")
                    .arg(st.st_size)
                    .arg(st.st_mode & 0777, 0, 8)
                    .arg(st.st_mtim.tv_sec)
                    .arg(st.st_mtim.tv_nsec)
                    .arg(QString::fromLatin1(
                        QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex()));
        }
        // The key is relative to root, the 1 dropping the slash: with root /tmp/x,
        // /tmp/x/src/a.mp3 becomes src/a.mp3. That lets the tests use the same short names as
        // their data rows.
        entries.insert(path.mid(root.size() + 1), what);
    }
    return entries;
}

// A QString may hold U+0000, but a C string ends there: "src/a.mp3", NUL, ".txt" would reach a
// system call as src/a.mp3, an existing file. The rows made with this expect error 52 and an
// untouched tree.
QString withNul(const QString& before, const QString& after) {
    return before + QChar(u'\0') + after;
}

} // namespace

// Qt Test runs the private slots as tests, feeding each one the rows of the slot with the same
// name and _data. init is the exception, called before each row; helpers such as path must stay
// out of the slots section or they would be taken for tests.
class TestErrorsFileServices : public QObject {
    Q_OBJECT

private slots:
    void init();

    void descriptions_data();
    void descriptions();
    void raiseAndClear();
    void errnoNumbers_data();
    void errnoNumbers();
    void missingFileOrMissingFolder_data();
    void missingFileOrMissingFolder();

    void length_data();
    void length();
    void lengthOfSparseFileBeyond32Bits();

    void copyAndMove_data();
    void copyAndMove();
    void namesAsQtWritesThem_data();
    void namesAsQtWritesThem();
    void copyFailingMidwayLeavesNothing();
    void everyLengthCopiedWhole_data();
    void everyLengthCopiedWhole();

    void moveAcrossFileSystems_data();
    void moveAcrossFileSystems();

    void remove_data();
    void remove();

private:
    // An empty name stays empty. Joined to the folder it would name the folder itself, and the
    // rows for an empty path would test something else.
    QString path(const QString& relative) const {
        return relative.isEmpty() ? QString() : m_dir->filePath(relative);
    }

    // Owns the tree of the current row; replacing it in init deletes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// src/a.mp3 (song bytes), src/empty.mp3, src/folder/, src/link.mp3 -> a.mp3,
// src/folderlink -> folder, dst/taken.mp3
void TestErrorsFileServices::init() {
    // The last error outlasts a test, and several tests expect number 0 after a success, so it has
    // to be cleared before the first call.
    clearError();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("src/folder"));
    QVERIFY(QDir(m_dir->path()).mkpath("dst"));
    writeFile(path("src/a.mp3"), kSongBytes, 0640);
    writeFile(path("src/empty.mp3"), QByteArray(), 0600);
    writeFile(path("dst/taken.mp3"), "already here");
    // The link's text is relative and is resolved from the folder the link is in, so it means
    // src/a.mp3 whatever the current directory is.
    QVERIFY(QFile::link("a.mp3", path("src/link.mp3")));
    QVERIFY(QFile::link("folder", path("src/folderlink")));
}

// The last two rows expect the same general text: 1044 is a number the program raises but has no
// text in the table, 31000 stands for a number it does not know.
void TestErrorsFileServices::descriptions_data() {
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("52") << 52 << "Неверное имя или номер файла";
    QTest::newRow("53") << 53 << "Файл не найден";
    QTest::newRow("57") << 57 << "Ошибка ввода-вывода устройства";
    QTest::newRow("61") << 61 << "Диск заполнен";
    QTest::newRow("62") << 62 << "Ввод за концом файла";
    QTest::newRow("67") << 67 << "Слишком много файлов";
    QTest::newRow("68") << 68 << "Устройство недоступно";
    QTest::newRow("70") << 70 << "Отказано в разрешении";
    QTest::newRow("71") << 71 << "Диск не готов";
    QTest::newRow("75") << 75 << "Ошибка доступа к пути/файлу";
    QTest::newRow("76") << 76 << "Путь не найден";
    QTest::newRow("1044 has no text of its own")
        << kErrCopyMoveFailed << "Ошибка, определяемая приложением или объектом";
    QTest::newRow("unknown") << 31000 << "Ошибка, определяемая приложением или объектом";
}

void TestErrorsFileServices::descriptions() {
    QFETCH(qint32, number);
    QFETCH(QString, text);
    QCOMPARE(errorDescription(number), text);
}

// Each raise replaces number and text together, with no clearError in between. Without a text of
// its own the description comes from the table; a given text wins over it.
void TestErrorsFileServices::raiseAndClear() {
    raiseError(kErrFileNotFound);
    QCOMPARE(lastError().number, 53);
    QCOMPARE(lastError().description, QString("Файл не найден"));

    raiseError(kErrCopyMoveFailed);
    QCOMPARE(lastError().number, 1044);
    QCOMPARE(lastError().description, errorDescription(1044));

    raiseError(9, "own text");
    QCOMPARE(lastError().number, 9);
    QCOMPARE(lastError().description, QString("own text"));

    clearError();
    QCOMPARE(lastError().number, 0);
    QVERIFY(lastError().description.isEmpty());
}

// Several errno values share a number, for example EACCES, EPERM and EROFS all give 70. The two
// rows marked unlisted pin the fallback, 75, so a new entry for EEXIST or EBUSY must change them
// too.
void TestErrorsFileServices::errnoNumbers_data() {
    QTest::addColumn<int>("err");
    QTest::addColumn<qint32>("number");
    QTest::newRow("ENOENT") << ENOENT << 53;
    QTest::newRow("ENOTDIR") << ENOTDIR << 76;
    QTest::newRow("EACCES") << EACCES << 70;
    QTest::newRow("EPERM") << EPERM << 70;
    QTest::newRow("EROFS") << EROFS << 70;
    QTest::newRow("EISDIR") << EISDIR << 75;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 52;
    QTest::newRow("EINVAL") << EINVAL << 52;
    QTest::newRow("ENOSPC") << ENOSPC << 61;
    QTest::newRow("EDQUOT") << EDQUOT << 61;
    QTest::newRow("EIO") << EIO << 57;
    QTest::newRow("EMFILE") << EMFILE << 67;
    QTest::newRow("ENFILE") << ENFILE << 67;
    QTest::newRow("ENXIO") << ENXIO << 68;
    QTest::newRow("ENODEV") << ENODEV << 68;
    QTest::newRow("EEXIST, unlisted") << EEXIST << 75;
    QTest::newRow("EBUSY, unlisted") << EBUSY << 75;
}

void TestErrorsFileServices::errnoNumbers() {
    QFETCH(int, err);
    QFETCH(qint32, number);
    QCOMPARE(errorNumberForErrno(err), number);
}

// ENOENT alone does not tell what is missing, so the form with a path is expected to tell a
// missing file (53) from a missing folder (76). In the last row the parent exists but is a file,
// which counts as a missing folder.
void TestErrorsFileServices::missingFileOrMissingFolder_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<qint32>("number");
    QTest::newRow("missing file in existing folder") << "src/none.mp3" << 53;
    QTest::newRow("missing folder") << "nofolder/none.mp3" << 76;
    QTest::newRow("folder is a file") << "src/a.mp3/none.mp3" << 76;
}

void TestErrorsFileServices::missingFileOrMissingFolder() {
    QFETCH(QString, relative);
    QFETCH(qint32, number);
    QCOMPARE(errorNumberForErrno(ENOENT, path(relative)), number);
}

void TestErrorsFileServices::length_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint32>("error");
    QTest::newRow("file") << "src/a.mp3" << true << kSongBytes.size() << 0;
    QTest::newRow("empty file") << "src/empty.mp3" << true << qint64(0) << 0;
    // The length is that of the target, 307200, and not of the link, whose text is 5 bytes long.
    QTest::newRow("link to file") << "src/link.mp3" << true << kSongBytes.size() << 0;
    QTest::newRow("missing file") << "src/none.mp3" << false << qint64(-1) << 53;
    QTest::newRow("missing folder") << "none/a.mp3" << false << qint64(-1) << 76;
    QTest::newRow("directory") << "src/folder" << false << qint64(-1) << 75;
    QTest::newRow("empty path") << QString() << false << qint64(-1) << 53;
    QTest::newRow("NUL in path") << withNul("src/a.mp3", ".txt") << false << qint64(-1) << 52;
}

void TestErrorsFileServices::length() {
    QFETCH(QString, relative);
    QFETCH(bool, ok);
    QFETCH(qint64, expected);
    QFETCH(qint32, error);
    // Rows that fail expect -1, the value set here, so a failing call may not leave 0 or a partial
    // result behind.
    qint64 length = -1;
    QCOMPARE(fileLength(path(relative), length), ok);
    QCOMPARE(length, expected);
    QCOMPARE(lastError().number, error);
    if (!ok)
        QCOMPARE(lastError().description, errorDescription(error));
}

// 3 GiB lies above 2147483647, the most a signed 32-bit number holds; cut to 32 bits it would read
// as -1073741824. ftruncate sets the size without writing the data, so the file needs hardly any
// disk space.
void TestErrorsFileServices::lengthOfSparseFileBeyond32Bits() {
    constexpr qint64 kThreeGiB = 3LL * 1024 * 1024 * 1024;
    const QString big = path("big.mp3");
    const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const int truncated = ::ftruncate(fd, kThreeGiB);
    ::close(fd);
    // Checked only after close, as QSKIP leaves the function and the descriptor would stay open.
    if (truncated != 0)
        QSKIP("the temporary folder's file system cannot hold a 3 GiB sparse file");
    qint64 length = 0;
    QVERIFY(fileLength(big, length));
    QCOMPARE(length, qint64(3221225472));
}

// Source and target are names relative to the temporary folder. A row with error 0 must change the
// tree in the one way copyAndMove works out, any other row must leave it as it was.
void TestErrorsFileServices::copyAndMove_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint32>("error"); // 0: done
    const QString copy = QStringLiteral("copy"), move = QStringLiteral("move");

    QTest::newRow("copy: file") << copy << "src/a.mp3"
                                << "dst/a.mp3" << 0;
    QTest::newRow("copy: empty file") << copy << "src/empty.mp3"
                                      << "dst/empty.mp3" << 0;
    QTest::newRow("copy: into the same folder") << copy << "src/a.mp3"
                                                << "src/b.mp3" << 0;
    QTest::newRow("copy: link copies its target") << copy << "src/link.mp3"
                                                  << "dst/a.mp3" << 0;
    // The target must keep its "already here" bytes: both operations refuse an existing name
    // instead of replacing it.
    QTest::newRow("copy: destination exists") << copy << "src/a.mp3"
                                              << "dst/taken.mp3" << 75;
    QTest::newRow("copy: missing source") << copy << "src/none.mp3"
                                          << "dst/none.mp3" << 53;
    QTest::newRow("copy: directory source") << copy << "src/folder"
                                            << "dst/folder" << 75;
    QTest::newRow("copy: destination folder missing") << copy << "src/a.mp3"
                                                      << "dst/none/a.mp3" << 76;
    QTest::newRow("copy: destination is a folder") << copy << "src/a.mp3"
                                                   << "src/folder" << 75;
    QTest::newRow("copy: empty source") << copy << QString() << "dst/x.mp3" << 53;
    QTest::newRow("copy: NUL in source")
        << copy << withNul("src/a.mp3", ".txt") << "dst/a.mp3" << 52;
    QTest::newRow("copy: NUL in destination")
        << copy << "src/a.mp3" << withNul("dst/a.mp3", ".txt") << 52;

    QTest::newRow("move: same folder") << move << "src/a.mp3"
                                       << "src/b.mp3" << 0;
    QTest::newRow("move: other folder") << move << "src/a.mp3"
                                        << "dst/a.mp3" << 0;
    QTest::newRow("move: empty file") << move << "src/empty.mp3"
                                      << "dst/empty.mp3" << 0;
    QTest::newRow("move: destination exists") << move << "src/a.mp3"
                                              << "dst/taken.mp3" << 75;
    QTest::newRow("move: missing source") << move << "src/none.mp3"
                                          << "dst/none.mp3" << 53;
    QTest::newRow("move: directory") << move << "src/folder"
                                     << "dst/folder" << 75;
    // src/folderlink is refused like the folder it points to, although the link itself could be
    // renamed.
    QTest::newRow("move: link to directory") << move << "src/folderlink"
                                             << "dst/folder" << 75;
    QTest::newRow("move: destination folder missing") << move << "src/a.mp3"
                                                      << "dst/none/a.mp3" << 76;
    QTest::newRow("move: NUL in source")
        << move << withNul("src/a.mp3", ".txt") << "dst/a.mp3" << 52;
    // Cut at the NUL, the target would be dst/a.mp3, a free name, so a call that missed the NUL
    // would succeed and the new entry would show in the snapshot.
    QTest::newRow("move: NUL in destination")
        << move << "src/a.mp3" << withNul("dst/a.mp3", ".txt") << 52;
}

// A copy or move that is done adds the target and, for a move, takes the source away; one that
// fails changes nothing at all.
void TestErrorsFileServices::copyAndMove() {
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(qint32, error);
    const bool isCopy = operation == QLatin1String("copy");
    const QMap<QString, QString> before = snapshot(m_dir->path());

    const bool done = isCopy ? copyFileNoReplace(path(source), path(target))
                             : moveFileNoReplace(path(source), path(target));

    QCOMPARE(done, error == 0);
    // Starts from the tree before the call and is edited only for a row that should succeed; for a
    // failure it stays equal to before, so a half-written target fails the test.
    QMap<QString, QString> expected = before;
    if (error != 0) {
        QCOMPARE(lastError().number, error);
    } else if (isCopy) {
        // Copying src/link.mp3 must give a regular file, so the expected entry is that of
        // src/a.mp3 with its size, mode, time and MD5, not the "link to" entry of the source.
        const QString copied = QFileInfo(path(source)).isSymLink() ? "src/a.mp3" : source;
        expected.insert(target, before.value(copied));
    } else {
        // take removes the source's entry and hands it over, so the target must show the same
        // mode, time and content under its new name.
        expected.insert(target, expected.take(source));
    }
    QCOMPARE(snapshot(m_dir->path()), expected);
}

// Each name can go wrong in its own way when turned into bytes: one needs a surrogate pair, one
// would change if the accent were merged with its letter, and one has a surrogate with no partner,
// which has no valid UTF-8 form. For the last, the services must arrive at the same substitute as
// Qt.
void TestErrorsFileServices::namesAsQtWritesThem_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Cyrillic") << QStringLiteral("Кино - Группа крови.mp3");
    QTest::newRow("outside the first plane") << QStringLiteral("\U0001F3B5 ноты.mp3");
    QTest::newRow("accent as a mark of its own") << QStringLiteral("Cafe\u0301.mp3");
    QTest::newRow("half of a pair alone") << QStringLiteral("a") + QChar(0xD800) + "b.mp3";
}

// A song named by the playlist is the file that Qt (a file dialog, another program) names so:
// every call turns the name into the very bytes Qt's own file calls make of it.
void TestErrorsFileServices::namesAsQtWritesThem() {
    QFETCH(QString, name);
    // Qt creates the file, and the services must then find it under the same QString. The copy
    // comes before the move, which takes the source away.
    writeFile(path("src/" + name), kSongBytes);
    const QString copied = path("dst/" + name);
    const QString moved = path("src/moved " + name);

    qint64 length = 0;
    QVERIFY(fileLength(path("src/" + name), length));
    QCOMPARE(length, kSongBytes.size());
    QVERIFY(copyFileNoReplace(path("src/" + name), copied));
    QCOMPARE(QFileInfo(copied).size(), kSongBytes.size());
    QVERIFY(moveFileNoReplace(path("src/" + name), moved));
    QVERIFY(!QFile::exists(path("src/" + name)));
    QCOMPARE(QFileInfo(moved).size(), kSongBytes.size());
    QVERIFY(deleteFile(moved));
    QVERIFY(!QFile::exists(moved));
    QCOMPARE(lastError().number, 0);
}

void TestErrorsFileServices::copyFailingMidwayLeavesNothing() {
    // A file size limit makes the writes fail after the first 100 KiB, as a
    // full disk would, without needing a small file system.
    const QMap<QString, QString> before = snapshot(m_dir->path());
    struct rlimit original {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // A write beyond the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
    // write fails with EFBIG instead and the copy can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = original;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise
    // the soft one again afterwards. The source has 307200 bytes, the limit is 102400.
    limited.rlim_cur = 100 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const bool copied = copyFileNoReplace(path("src/a.mp3"), path("dst/a.mp3"));

    // Limit and handler are put back before the result is checked: a failing QVERIFY returns at
    // once, and the limit would stay in force for the rest of the process.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &original), 0);
    QVERIFY(std::signal(SIGXFSZ, oldHandler) != SIG_ERR);
    QVERIFY(!copied);
    QCOMPARE(lastError().number, kErrPathFileAccess);
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestErrorsFileServices::everyLengthCopiedWhole_data() {
    QTest::addColumn<bool>("across");
    QTest::addColumn<qint64>("length");
    // About the edges of a copy's pieces: 16 KiB, then up to 64 KiB, then each as large as all
    // before, at most 8 MiB on the window's thread; 1 MiB and more is checked against the name
    // first.
    const qint64 kKiB = 1024;
    // With these sizes the totals after each piece are 16 KiB, 64 KiB, 128 KiB and so on, doubling
    // up to 16 MiB. The lengths sit at or beside such totals, where a lost or doubled byte is most
    // likely; 17 MiB and 5 bytes ends well inside a piece.
    const QList<qint64> lengths{1,
                                16 * kKiB - 1,
                                16 * kKiB,
                                16 * kKiB + 1,
                                64 * kKiB - 1,
                                64 * kKiB + 1,
                                kKiB * kKiB + 3,
                                16 * kKiB * kKiB + 1,
                                17 * kKiB * kKiB + 5};
    for (const bool across : {false, true})
        for (const qint64 length : lengths)
            QTest::addRow("%s, %lld bytes", across ? "move across" : "copy", length)
                << across << length;
}

// Whatever its length, the file arrives byte for byte with its mode and times.
void TestErrorsFileServices::everyLengthCopiedWhole() {
    QFETCH(bool, across);
    QFETCH(qint64, length);
    std::unique_ptr<QTemporaryDir> other;
    QString target = path("dst/song.mp3");
    if (across) {
        struct stat shm {};
        // On the same device a move could be a mere rename and no bytes would be copied, so the
        // row is skipped rather than passing without testing anything.
        if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == statOf(m_dir->path()).st_dev)
            QSKIP("/dev/shm is missing or on the temporary folder's file system");
        // Kept in a pointer outside this block, since the folder is deleted with its object and
        // the target is still read below.
        other = std::make_unique<QTemporaryDir>("/dev/shm/songshift-test-XXXXXX");
        QVERIFY(other->isValid());
        target = other->filePath("song.mp3");
    }
    QByteArray bytes;
    // Repeats the song until the length is reached, the last part cut to fit: 1048579 bytes are
    // three whole songs, 921600 bytes, and 126979 bytes of a fourth.
    bytes.reserve(length);
    while (bytes.size() < length)
        bytes.append(kSongBytes.left(length - bytes.size()));
    // 0604 is a mode that a new file would hardly get by default, so a copy that does not carry
    // the mode over is noticed.
    writeFile(path("src/song.mp3"), bytes, 0604);
    // Taken before the call, as a move removes the source. The entry holds size, mode,
    // modification time and MD5.
    const QString expected = snapshot(m_dir->path()).value("src/song.mp3");

    QVERIFY(across ? moveFileNoReplace(path("src/song.mp3"), target)
                   : copyFileNoReplace(path("src/song.mp3"), target));

    QCOMPARE(readFile(target).size(), length);
    QVERIFY(readFile(target) == bytes);
    QCOMPARE(snapshot(QFileInfo(target).path()).value("song.mp3"), expected);
    QCOMPARE(QFile::exists(path("src/song.mp3")), !across);
}

// The targets are names in the second folder, which holds only taken.mp3 at the start. Both
// failing rows aim at that name, once with a file and once with a link, as the two are created
// there in different ways.
void TestErrorsFileServices::moveAcrossFileSystems_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ok");
    QTest::newRow("file") << "src/a.mp3"
                          << "a.mp3" << true;
    QTest::newRow("empty file") << "src/empty.mp3"
                                << "empty.mp3" << true;
    QTest::newRow("link: made again there with the same target, the source link goes")
        << "src/link.mp3"
        << "link.mp3" << true;
    QTest::newRow("destination exists") << "src/a.mp3"
                                        << "taken.mp3" << false;
    QTest::newRow("link onto an existing name") << "src/link.mp3"
                                                << "taken.mp3" << false;
}

void TestErrorsFileServices::moveAcrossFileSystems() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, ok);
    struct stat shm {};
    if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == statOf(m_dir->path()).st_dev)
        QSKIP("/dev/shm is missing or on the temporary folder's file system; "
              "no second file system to move across");
    QTemporaryDir other("/dev/shm/songshift-test-XXXXXX");
    QVERIFY(other.isValid());
    writeFile(other.filePath("taken.mp3"), "already here");
    // Taken after taken.mp3 is written, so that file belongs to the state a failed move must
    // leave.
    const QMap<QString, QString> otherBefore = snapshot(other.path());
    QMap<QString, QString> expected = snapshot(m_dir->path());

    QCOMPARE(moveFileNoReplace(path(source), other.filePath(target)), ok);

    QMap<QString, QString> otherExpected = otherBefore;
    if (ok) {
        // The link's text "a.mp3" names the file beside it, there as here.
        otherExpected.insert(target, source == "src/link.mp3" ? "link to " + other.filePath("a.mp3")
                                                              : expected.value(source));
        // Removed only now, because the entry expected in the other folder was read from this map
        // just before.
        expected.remove(source);
    } else {
        QCOMPARE(lastError().number, 75);
    }
    QCOMPARE(snapshot(m_dir->path()), expected);
    // Both sides are compared: a failed move must neither lose the source nor leave a partial file
    // behind. The moved link points to no file in the new folder and is listed all the same,
    // thanks to the System filter in snapshot.
    QCOMPARE(snapshot(other.path()), otherExpected);
}

// removed names the one entry that must disappear and is empty where nothing may. A link to a file
// is deleted as a link, while a link to a folder is refused with 75 like the folder itself.
void TestErrorsFileServices::remove_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<qint32>("error");
    QTest::newRow("file") << "src/a.mp3"
                          << "src/a.mp3" << 0;
    QTest::newRow("link goes, its target stays") << "src/link.mp3"
                                                 << "src/link.mp3" << 0;
    QTest::newRow("missing file") << "src/none.mp3" << QString() << 53;
    QTest::newRow("missing folder") << "none/a.mp3" << QString() << 76;
    QTest::newRow("directory") << "src/folder" << QString() << 75;
    QTest::newRow("link to directory") << "src/folderlink" << QString() << 75;
    QTest::newRow("empty path") << QString() << QString() << 53;
    QTest::newRow("NUL in path names no shorter file")
        << withNul("src/a.mp3", ".txt") << QString() << 52;
}

void TestErrorsFileServices::remove() {
    QFETCH(QString, target);
    QFETCH(QString, removed);
    QFETCH(qint32, error);
    QMap<QString, QString> expected = snapshot(m_dir->path());

    QCOMPARE(deleteFile(path(target)), error == 0);

    QCOMPARE(lastError().number, error);
    // The count of 1 guards the row itself: a name that is not in the tree would otherwise leave
    // expected unchanged and the comparison would prove nothing.
    if (!removed.isEmpty())
        QVERIFY(expected.remove(removed) == 1);
    QCOMPARE(snapshot(m_dir->path()), expected);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestErrorsFileServices)
#include "test_errors_fileservices.moc"
