// Errors of permissions, in runs of a child program as the unprivileged user nobody, and as root
// where root is refused too.
#include "faulttest.h"
#include "scratchfs.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using General::ActionMode;
using namespace testing;

Q_DECLARE_METATYPE(General::ActionMode)

namespace {

const QString kDenied = QStringLiteral("Отказано в разрешении");
const QString kAccess = QStringLiteral("Ошибка доступа к пути/файлу");

void setMode(const QString& path, mode_t mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void asNobody_data();
    void asNobody();
    void unreadablePlaylist();
    void deleteKeepsWhatTheUserMayNotWrite_data();
    void deleteKeepsWhatTheUserMayNotWrite();

private:
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // The log of one run of the child as user, root or nobody.
    QString runAs(const QString& user, const QString& action, const QString& playlist,
                  const QString& dest);
    QString runAsNobody(const QString& action, const QString& playlist, const QString& dest) {
        return runAs("nobody", action, playlist, dest);
    }

    QString m_setpriv;
    QString m_skip;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScratchFileSystem> m_other;
};

void TestPermissions::initTestCase() {
    m_setpriv = QStandardPaths::findExecutable("setpriv", {"/usr/bin", "/bin", "/usr/sbin"});
    if (::geteuid() != 0)
        m_skip = "running as another user needs root";
    else if (m_setpriv.isEmpty())
        m_skip = "setpriv is missing (Debian package util-linux)";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): looked up before any thread of the test runs
    else if (!::getpwnam("nobody") || !::getgrnam("nogroup"))
        m_skip = "there is no user nobody or group nogroup";
}

// music/ open.mp3, secret.mp3 (root's, unreadable), sub/inner.mp3; closed/ (no entry)
// hidden.mp3; readonly/ (not writable); sticky/ (sticky, writable) root.mp3; writable/;
// guarded/ (writable by all, not sticky) bare.mp3 (no write bit), roots.mp3 (root's, only root
// writes), shared.mp3 (all write), own.mp3 (nobody's, no write bit), mine.mp3 (nobody's, only
// nobody writes), othersonly.mp3 (nobody's, all but nobody write), rootsothers.mp3 (root's, all
// but root write), link.mp3 (-> bare.mp3), locked/ (not writable) bare.mp3 (no write bit);
// and a tmpfs, writable, for moves across file systems.
void TestPermissions::init() {
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setMode(m_dir->path(), 0755);
    for (const char* folder : {"music", "closed", "readonly", "sticky", "writable", "lists",
                               "guarded", "guarded/locked"})
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
    QVERIFY(writeFile(path("music/open.mp3"), "open"));
    QVERIFY(writeFile(path("music/secret.mp3"), "secret"));
    QVERIFY(writeFile(path("closed/hidden.mp3"), "hidden"));
    QVERIFY(writeFile(path("sticky/root.mp3"), "root's"));
    QVERIFY(writeFile(path("lists/secret.m3u"), "../music/open.mp3\r\n"));
    setMode(path("music"), 0755);
    setMode(path("music/open.mp3"), 0644);
    setMode(path("music/secret.mp3"), 0600);
    setMode(path("closed"), 0700);
    setMode(path("readonly"), 0755);
    setMode(path("sticky"), 01777);
    setMode(path("sticky/root.mp3"), 0666);
    setMode(path("writable"), 0777);
    setMode(path("lists"), 0777);
    setMode(path("lists/secret.m3u"), 0600);
    const std::pair<const char*, mode_t> guarded[] = {
        {"guarded/bare.mp3", 0444},        {"guarded/roots.mp3", 0644},
        {"guarded/shared.mp3", 0666},      {"guarded/own.mp3", 0444},
        {"guarded/mine.mp3", 0644},        {"guarded/othersonly.mp3", 0466},
        {"guarded/rootsothers.mp3", 0466}, {"guarded/locked/bare.mp3", 0444}};
    for (const auto& [file, mode] : guarded) {
        QVERIFY(writeFile(path(file), file));
        setMode(path(file), mode);
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread of the test looks users up
    const struct passwd* nobody = ::getpwnam("nobody");
    for (const char* file : {"guarded/own.mp3", "guarded/mine.mp3", "guarded/othersonly.mp3"})
        QCOMPARE(::chown(QFile::encodeName(path(file)).constData(), nobody->pw_uid, nobody->pw_gid),
                 0);
    QVERIFY(QFile::link("bare.mp3", path("guarded/link.mp3")));
    setMode(path("guarded"), 0777);
    setMode(path("guarded/locked"), 0755);
    m_other = std::make_unique<ScratchFileSystem>(FileSystemKind::Tmpfs, 1024 * 1024);
    if (m_other->isReady())
        setMode(m_other->path(), 0777);
}

QString TestPermissions::runAs(const QString& user, const QString& action, const QString& playlist,
                               const QString& dest) {
    // A copy of the child where nobody surely may run it.
    const QString child = path("songshift_faultchild");
    if (!QFileInfo::exists(child)) {
        QFile::copy(helperProgram("songshift_faultchild"), child);
        ::chmod(QFile::encodeName(child).constData(), 0755);
    }
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_dir->path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("XDG_RUNTIME_DIR");
    process.setProcessEnvironment(environment);
    const QStringList arguments = {"run", action, playlist, dest};
    if (user == "root")
        process.start(child, arguments);
    else
        process.start(m_setpriv,
                      QStringList{"--reuid=" + user, "--regid=nogroup", "--clear-groups", child} +
                          arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return "<the child did not finish>";
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<the child failed: " + QString::fromLocal8Bit(process.readAllStandardError()) + ">";
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestPermissions::asNobody_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("destAfter");
    const auto copied = summary(ActionMode::Copy), moved = summary(ActionMode::Move),
               deleted = summary(ActionMode::Delete);
    QTest::newRow("unreadable source")
        << "copy" << QStringList{"../music/secret.mp3", "../music/open.mp3"} << "writable"
        << header(2) + copyFailed(1, "secret.mp3") + entryOk(2, "open.mp3") + copied
        << QStringList{"open.mp3"};
    QTest::newRow("read-only destination folder")
        << "copy" << QStringList{"../music/open.mp3"} << "readonly"
        << header(1) + copyFailed(1, "open.mp3") + copied << QStringList{};
    QTest::newRow("move out of a read-only folder")
        << "move" << QStringList{"../music/open.mp3"} << "writable"
        << header(1) + copyFailed(1, "open.mp3") + moved << QStringList{};
    QTest::newRow("move out of a read-only folder, across file systems")
        << "move" << QStringList{"../music/open.mp3"} << "<tmpfs>"
        << header(1) + copyFailed(1, "open.mp3") + moved << QStringList{};
    QTest::newRow("delete in a sticky folder")
        << "delete" << QStringList{"../sticky/root.mp3"} << ""
        << header(1) + entryFailed(1, 70, kDenied, "root.mp3") + deleted << QStringList{};
    QTest::newRow("delete in a read-only folder")
        << "delete" << QStringList{"../music/open.mp3"} << ""
        << header(1) + entryFailed(1, 70, kDenied, "open.mp3") + deleted << QStringList{};
    QTest::newRow("size behind a folder without access")
        << "size" << QStringList{"../closed/hidden.mp3"} << ""
        << header(1) + entryFailed(1, 70, kDenied, "hidden.mp3") + sizeSummary(0) << QStringList{};
}

void TestPermissions::asNobody() {
    QFETCH(QString, action);
    QFETCH(QStringList, entries);
    QFETCH(QString, dest);
    QFETCH(QString, expected);
    QFETCH(QStringList, destAfter);
    if (dest == "<tmpfs>") {
        if (!m_other->isReady())
            QSKIP(qPrintable(m_other->skipReason()));
        dest = m_other->path();
    } else if (!dest.isEmpty()) {
        dest = path(dest);
    }
    const QString playlist = path("lists/list.m3u");
    QVERIFY(writeFile(playlist, playlistOf(entries)));
    setMode(playlist, 0644);
    const QStringList before = {entriesOf(path("music")).join(' '),
                                entriesOf(path("sticky")).join(' ')};

    QCOMPARE(runAsNobody(action, playlist, dest), expected + closing("list.m3u"));

    // Whatever failed stays where it was.
    QCOMPARE((QStringList{entriesOf(path("music")).join(' '), entriesOf(path("sticky")).join(' ')}),
             before);
    QCOMPARE(readFile(path("music/secret.mp3")), QByteArray("secret"));
    QCOMPARE(readFile(path("music/open.mp3")), QByteArray("open"));
    if (!dest.isEmpty())
        QCOMPARE(entriesOf(dest), destAfter);
}

void TestPermissions::unreadablePlaylist() {
    QCOMPARE(runAsNobody("copy", path("lists/secret.m3u"), path("writable")),
             QStringLiteral("Подсчет количества MP3 файлов ... \r\nError # 70 - ") + kDenied +
                 QStringLiteral(" - secret.m3u"));
    QCOMPARE(entriesOf(path("writable")), QStringList());
}

void TestPermissions::deleteKeepsWhatTheUserMayNotWrite_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("error"); // 0: deleted
    const struct {
        const char* entry;
        const char* what;
        int asRoot;
        int asNobody;
    } cases[] = {
        {"guarded/bare.mp3", "file without a write bit", 75, 75},
        {"guarded/roots.mp3", "file only its owner writes", 0, 75},
        {"guarded/shared.mp3", "file all write", 0, 0},
        {"guarded/own.mp3", "own file without a write bit", 75, 75},
        {"guarded/mine.mp3", "own file only its owner writes", 0, 0},
        {"guarded/othersonly.mp3", "own file all but its owner write", 0, 75},
        {"guarded/rootsothers.mp3", "root's file all but root write", 0, 0},
        {"guarded/link.mp3", "link to a file without a write bit", 0, 0},
        {"guarded/locked/bare.mp3", "file without a write bit in a read-only folder", 75, 70},
    };
    for (const auto& c : cases) {
        QTest::addRow("%s, as root", c.what) << "root" << c.entry << c.asRoot;
        QTest::addRow("%s, as nobody", c.what) << "nobody" << c.entry << c.asNobody;
    }
}

void TestPermissions::deleteKeepsWhatTheUserMayNotWrite() {
    QFETCH(QString, user);
    QFETCH(QString, entry);
    QFETCH(int, error);
    const QString playlist = path("lists/list.m3u");
    QVERIFY(writeFile(playlist, playlistOf({"../" + entry})));
    setMode(playlist, 0644);
    const QString folder = QFileInfo(path(entry)).path();
    QStringList after = entriesOf(folder);
    const QString name = QFileInfo(entry).fileName();
    if (error == 0)
        after.removeOne(name);
    const QString line = error == 0 ? entryOk(1, name)
                                    : entryFailed(1, error, error == 70 ? kDenied : kAccess, name);

    QCOMPARE(runAs(user, "delete", playlist, ""),
             header(1) + line + summary(ActionMode::Delete) + closing("list.m3u"));

    QCOMPARE(entriesOf(folder), after);
    QCOMPARE(readFile(path("guarded/bare.mp3")), QByteArray("guarded/bare.mp3"));
}

SONGSHIFT_MOUNT_TEST_MAIN(TestPermissions)
#include "test_permissions.moc"
