#include "app/form1.h"
#include "platform/system/errors.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using General::ActionMode;
using testing::readFile;
using testing::writeFile;

Q_DECLARE_METATYPE(General::ActionMode)

namespace {
// What a path holds before or after an entry action.
enum class Holds { Nothing, File, Folder };
} // namespace
Q_DECLARE_METATYPE(Holds)

class TestEntryActions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryAction_data();
    void entryAction();
    void sizesAddUp();
    void sizeAboveFourGigabytesCountsInFull();
    void successAfterFailureClearsTheError();
    void actionIsReadAtEveryCall();

private:
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestEntryActions::init() {
    m_doubles = std::make_unique<testing::DesktopDoubles>();
}
void TestEntryActions::cleanup() {
    m_doubles.reset();
}

void TestEntryActions::entryAction_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<Holds>("sourceBefore");
    QTest::addColumn<Holds>("destinationBefore");
    QTest::addColumn<bool>("emptySourcePath");
    QTest::addColumn<int>("error");
    QTest::addColumn<Holds>("sourceAfter");
    QTest::addColumn<Holds>("destinationAfter");

    const auto N = Holds::Nothing, F = Holds::File, D = Holds::Folder;
    const auto C = ActionMode::Copy, M = ActionMode::Move, X = ActionMode::Delete,
               S = ActionMode::FileSize;
    QTest::newRow("copy") << C << F << N << false << 0 << F << F;
    QTest::newRow("copy onto existing file") << C << F << F << false << 1044 << F << F;
    QTest::newRow("copy missing source") << C << N << N << false << 1044 << N << N;
    QTest::newRow("copy empty path") << C << N << N << true << 1044 << N << N;
    QTest::newRow("copy a folder") << C << D << N << false << 1044 << D << N;
    QTest::newRow("move") << M << F << N << false << 0 << N << F;
    QTest::newRow("move onto existing file") << M << F << F << false << 1044 << F << F;
    QTest::newRow("move missing source") << M << N << N << false << 1044 << N << N;
    QTest::newRow("move empty path") << M << N << N << true << 1044 << N << N;
    QTest::newRow("move a folder") << M << D << N << false << 1044 << D << N;
    QTest::newRow("delete") << X << F << N << false << 0 << N << N;
    QTest::newRow("delete missing file") << X << N << N << false << 53 << N << N;
    QTest::newRow("delete a folder") << X << D << N << false << 75 << D << N;
    QTest::newRow("delete ignores destination") << X << F << F << false << 0 << N << F;
    QTest::newRow("size missing file") << S << N << N << false << 53 << N << N;
    QTest::newRow("size of a folder") << S << D << N << false << 75 << D << N;
    QTest::newRow("size empty path") << S << N << N << true << 53 << N << N;
}

void TestEntryActions::entryAction() {
    QFETCH(ActionMode, action);
    QFETCH(Holds, sourceBefore);
    QFETCH(Holds, destinationBefore);
    QFETCH(bool, emptySourcePath);
    QFETCH(int, error);
    QFETCH(Holds, sourceAfter);
    QFETCH(Holds, destinationAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dest")));
    const QString source = emptySourcePath ? QString() : dir.filePath(QStringLiteral("song.mp3"));
    const QString destination = dir.filePath(QStringLiteral("dest/song.mp3"));
    const QByteArray sourceBytes("source bytes");
    const QByteArray destinationBytes("the file already there");
    const auto make = [](const QString& path, Holds holds, const QByteArray& bytes) {
        if (holds == Holds::File)
            return writeFile(path, bytes);
        if (holds == Holds::Folder)
            return QDir().mkdir(path);
        return true;
    };
    if (!emptySourcePath)
        QVERIFY(make(source, sourceBefore, sourceBytes));
    QVERIFY(make(destination, destinationBefore, destinationBytes));

    Form1& form = form1(); // loading the window presets Copy
    General::CurrentAction = action;
    const bool ok = form.ProcessEntry(source, destination);

    QCOMPARE(ok, error == 0);
    QCOMPARE(platform::lastError().number, error);
    if (error != 0)
        QVERIFY(!platform::lastError().description.isEmpty());

    const QString sourcePath = dir.filePath(QStringLiteral("song.mp3"));
    const auto holds = [](const QString& path) {
        const QFileInfo info(path);
        return !info.exists() ? Holds::Nothing : info.isDir() ? Holds::Folder : Holds::File;
    };
    QCOMPARE(holds(sourcePath), sourceAfter);
    QCOMPARE(holds(destination), destinationAfter);
    if (sourceAfter == Holds::File)
        QCOMPARE(readFile(sourcePath), sourceBytes);
    if (destinationAfter == Holds::File) {
        // A file that was there stays as it was; a new one holds the source's bytes.
        QCOMPARE(readFile(destination),
                 destinationBefore == Holds::File ? destinationBytes : sourceBytes);
    }
    // A failed copy or move leaves nothing else in the destination folder.
    const QStringList inDest =
        QDir(dir.filePath(QStringLiteral("dest")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(inDest.size(), destinationAfter == Holds::Nothing ? 0 : 1);
}

void TestEntryActions::sizesAddUp() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a"), QByteArray(1000000, 'a')));
    QVERIFY(writeFile(dir.filePath("b"), QByteArray(500000, 'b')));
    Form1& form = form1();
    General::CurrentAction = ActionMode::FileSize;
    General::TotalBytes = 7;
    QVERIFY(form.ProcessEntry(dir.filePath("a"), QString()));
    QVERIFY(!form.ProcessEntry(dir.filePath("missing"), QString()));
    QVERIFY(form.ProcessEntry(dir.filePath("b"), QString()));
    QCOMPARE(General::TotalBytes, 1500007.0);
}

void TestEntryActions::sizeAboveFourGigabytesCountsInFull() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.wav"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    const qint64 length = 5LL * 1024 * 1024 * 1024 + 3;
    const bool truncated = ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!truncated)
        QSKIP("the temporary folder's file system cannot hold a sparse 5 GiB file");
    Form1& form = form1();
    General::CurrentAction = ActionMode::FileSize;
    QVERIFY(form.ProcessEntry(path, QString()));
    QCOMPARE(General::TotalBytes, double(length));
}

void TestEntryActions::successAfterFailureClearsTheError() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.mp3"), "a"));
    QVERIFY(QDir(dir.path()).mkdir("dest"));
    Form1& form = form1();
    General::CurrentAction = ActionMode::Copy;
    QVERIFY(!form.ProcessEntry(dir.filePath("missing.mp3"), dir.filePath("dest/missing.mp3")));
    QCOMPARE(platform::lastError().number, 1044);
    QVERIFY(form.ProcessEntry(dir.filePath("a.mp3"), dir.filePath("dest/a.mp3")));
    QCOMPARE(platform::lastError().number, 0);
    QVERIFY(platform::lastError().description.isEmpty());
}

void TestEntryActions::actionIsReadAtEveryCall() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.mp3"), "abc"));
    Form1& form = form1();
    General::CurrentAction = ActionMode::FileSize;
    QVERIFY(form.ProcessEntry(dir.filePath("a.mp3"), QString()));
    General::CurrentAction = ActionMode::Delete;
    QVERIFY(form.ProcessEntry(dir.filePath("a.mp3"), QString()));
    QVERIFY(!QFileInfo::exists(dir.filePath("a.mp3")));
    QCOMPARE(General::TotalBytes, 3.0);
}

QTEST_MAIN(TestEntryActions)
#include "test_entryactions.moc"
