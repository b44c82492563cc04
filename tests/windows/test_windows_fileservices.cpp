// The Windows build's file services over real files on Wine's drives: D: on the build's file
// system, E: on tmpfs (see wineprefix.sh), and the path rules, playlist, errors, dialogs and
// version resource as the Windows program has them.
#include "app/form1.h"
#include "platform/system/errors.h"
#include "platform/system/filedialogs.h"
#include "platform/system/fileservices.h"
#include "platform/system/textfile.h"
#include "platform/system/waiting.h"
#include "platform/system/win/errors_win.h"
#include "platform/system/win/fileservices_win.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <algorithm>
#include <memory>

using General::ActionMode;
using testing::readFile;
using testing::writeFile;

// Lets the enum travel in a QVariant, which addColumn<ActionMode>() and QFETCH need. The macro
// specialises a Qt template, so it stays at global scope, outside the unnamed namespace and ahead
// of the first data table.
Q_DECLARE_METATYPE(General::ActionMode)

namespace {

// The two contents differ so that the bytes in a destination tell whose file it is: the source's
// after a success, the earlier one's after a refused entry. Were they equal, an overwrite would go
// unseen.
const QByteArray kSourceBytes("source bytes");
const QByteArray kExistingBytes("the file already there");

// Windows has a 16-bit wchar_t, so the result holds the path's UTF-16 unchanged. It is a temporary
// where callers write wide(path).c_str(): the pointer is good until the end of that call's
// expression and must not be kept.
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// This replaces the whole set of attributes and doesn't flip a single bit. Passing false therefore
// clears hidden and system marks too, which the destructor of DriveFolder relies on for files that
// carry all three.
bool setReadOnly(const QString& path, bool readOnly) {
    return SetFileAttributesW(wide(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

// INVALID_FILE_ATTRIBUTES has all bits set, the read-only bit among them, so it is ruled out
// first; otherwise a missing file would count as read-only.
bool isReadOnly(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A file of the given length that holds no data, marked sparse where the file system can.
bool makeSparse(const QString& path, qint64 length) {
    // CREATE_NEW makes the call fail when the name is taken, so an existing file is never resized
    // here.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    // The result is not looked at: where the file system refuses the mark, the length can still be
    // set below.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = length;
    // SetEndOfFile cuts or extends the file at the current file pointer, so the seek comes first,
    // and a failed seek skips it. The 64-bit QuadPart carries lengths above 4 GiB. The handle is
    // closed whether or not this works.
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

DWORD attributesOf(const QString& path) {
    return GetFileAttributesW(wide(path).c_str());
}

// Every entry below root, hidden and system ones too, as relative paths.
QStringList treeOf(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare the whole list with another one, so it
    // is sorted here. The paths keep Qt's forward slashes, as in "out/deep/plain.mp3".
    paths.sort();
    return paths;
}

// Takes a drive as "F:" and adds the backslash, since "F:" alone means the current folder of that
// drive and not its root. It returns the bytes available to the caller, or -1 on failure, which
// callers have to rule out before comparing.
qint64 freeBytesOn(const QString& drive) {
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExW(wide(drive + QStringLiteral("\\")).c_str(), &free, nullptr, nullptr))
        return -1;
    return qint64(free.QuadPart);
}

// GetDriveTypeW answers 0 for an unknown type and 1, DRIVE_NO_ROOT_DIR, for a root that isn't
// there; the values above these are real kinds of drive. Tests ask this first and skip where a
// drive isn't mapped.
bool driveExists(const QString& drive) {
    return GetDriveTypeW(wide(drive + QStringLiteral("\\")).c_str()) > DRIVE_NO_ROOT_DIR;
}

// A fresh folder on a drive, removed afterwards; read-only marks are cleared first.
class DriveFolder {
public:
    // The template begins with the drive, so the folder is made there and not in the system's
    // temporary folder; Qt replaces the six X to get a free name. Creation can fail, which
    // isValid() reports.
    explicit DriveFolder(const QString& drive)
        : m_dir(drive + QStringLiteral("/songshift-test-XXXXXX")) {}
    ~DriveFolder() {
        // This body runs before m_dir is destroyed, and it is m_dir that deletes the folder with
        // its contents. Windows refuses to delete a read-only file, so the marks have to go by
        // then. Only files directly in the folder are handled, so a test that marks a file inside
        // a subfolder must clear the mark itself.
        const QFileInfoList entries =
            QDir(m_dir.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            setReadOnly(entry.filePath(), false);
    }
    bool isValid() const { return m_dir.isValid(); }
    // As the system writes it, with backslashes.
    QString path(const QString& name = QString()) const {
        // An empty name gives the folder itself. A name may hold subfolders, as in "out\\deep";
        // nothing is created for it.
        return QDir::toNativeSeparators(name.isEmpty() ? m_dir.path() : m_dir.filePath(name));
    }
    // Direct children only, sorted by name, with hidden and system entries. A hidden temporary
    // left over by a copy therefore breaks a comparison with the expected list.
    QStringList entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// The \\?\ form of an absolute path, which the system takes as written: a name that ends in a dot
// or a blank is made, read and removed under that very name.
std::wstring exactly(const QString& path) {
    return L"\\\\?\\" + wide(path);
}

bool writeExactly(const QString& path, const QByteArray& bytes) {
    const HANDLE file = CreateFileW(exactly(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
                    written == DWORD(bytes.size());
    CloseHandle(file);
    return ok;
}

// The file's bytes; "<missing>" when it cannot be opened.
QByteArray readExactly(const QString& path) {
    const HANDLE file = CreateFileW(exactly(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArrayLiteral("<missing>");
    QByteArray bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// Removes, when the test ends however it ends, the files it names exactly and the folders it
// made outside the temporary folders, and gives the program its current folders back.
class Leftovers {
public:
    Leftovers() {
        wchar_t folder[MAX_PATH];
        DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
        m_current = length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
        length = GetEnvironmentVariableW(L"=D:", folder, MAX_PATH);
        m_driveD = length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
    }
    ~Leftovers() {
        SetCurrentDirectoryW(m_current.c_str());
        SetEnvironmentVariableW(L"=D:", m_driveD.empty() ? nullptr : m_driveD.c_str());
        for (const QString& file : std::as_const(files))
            DeleteFileW(exactly(file).c_str());
        for (const QString& folder : std::as_const(folders))
            QDir(folder).removeRecursively();
    }
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;
    QStringList files;
    QStringList folders;

private:
    std::wstring m_current;
    std::wstring m_driveD;
};

// The path the system itself makes of a path, from the program's current folders.
QString systemReading(const QString& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide(path).c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? QString::fromWCharArray(full, length) : QString();
}

// Runs the playlist as the run button does, into the folder out; the log.
QString runPlaylist(ActionMode action, const QString& playlist, const QString& out) {
    Form1& window = form1();
    window.Text1.setText(playlist);
    window.Text2.setText(out);
    General::CurrentAction = action;
    window.Command3.setEnabled(true);
    window.Command3_Click();
    return window.Text5.text();
}

// The Linux path of a path on a Wine drive, through Wine's own export; empty elsewhere.
QString unixPathOf(const QString& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return QString();
    char* name = unixName(wide(path).c_str());
    if (!name)
        return QString();
    const QString unixPath = QString::fromLocal8Bit(name);
    HeapFree(GetProcessHeap(), 0, name);
    return unixPath;
}

// Another program that changes the song once, from the wait handler, while the song's data goes
// into the copy's hidden temporary and before the copy is checked and named. A Windows program
// (meddlechild.cpp) meets the song as Songshift holds it; a Linux program, which Wine starts
// outside Windows' rules, changes it whatever the handles say.
struct Meddling {
    QString change;
    bool byLinux = false;
    QString song;
    QString other;
    QString destination; // the folder the copy is made in
    QString marker;      // written by the Linux program once it has made its change
    bool fired = false;
    bool midCopy = false;
    int outcome = -1; // the Windows program's exit code; 0 once the Linux program is done
};
Meddling g_meddling;

void meddleOnce() {
    Meddling& m = g_meddling;
    if (m.fired)
        return;
    m.fired = true;
    const QStringList there = QDir(m.destination).entryList(QDir::Files | QDir::Hidden);
    m.midCopy = there.size() == 1 && there.first().startsWith(QStringLiteral(".songshift-"));
    if (!m.byLinux) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(SONGSHIFT_MEDDLECHILD), {m.change, m.song, m.other});
        if (child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit)
            m.outcome = child.exitCode();
        return;
    }
    // Wine runs a Linux program as itself, not as a Windows process it could wait for: the
    // marker says when the change is made.
    const QHash<QString, QString> commands{
        {QStringLiteral("written"), QStringLiteral("printf changed >>\"$1\"")},
        {QStringLiteral("overwritten"),
         QStringLiteral("printf changed | dd of=\"$1\" bs=1 seek=100 conv=notrunc status=none")},
        {QStringLiteral("truncated"), QStringLiteral("truncate -s 1000 \"$1\"")},
        {QStringLiteral("replaced"), QStringLiteral("mv \"$2\" \"$1\"")},
    };
    if (!QProcess::startDetached(
            QStringLiteral("Z:\\bin\\sh"),
            {QStringLiteral("-c"), commands.value(m.change) + QStringLiteral(" && : >\"$3\""),
             QStringLiteral("sh"), unixPathOf(m.song), unixPathOf(m.other), unixPathOf(m.marker)}))
        return;
    const QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(m.marker) && !deadline.hasExpired())
        Sleep(1);
    if (QFileInfo::exists(m.marker))
        m.outcome = 0;
}

// Declares music, a folder on D:, and dest, one on E:, two Linux file systems; skips the test
// where there is no drive E:. The macro declares them, which cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
// clang-format off
#define ACROSS_DRIVES(music, dest)                                                                 \
    if (!driveExists(QStringLiteral("E:")))                                                        \
        QSKIP("no drive E: (it lives in /dev/shm, which this machine lacks)");                     \
    DriveFolder music(QStringLiteral("D:"));                                                       \
    DriveFolder dest(QStringLiteral("E:"));                                                        \
    QVERIFY(music.isValid() && dest.isValid())
// clang-format on
// NOLINTEND(bugprone-macro-parentheses)

// The entry of song to destination, with meddleOnce as the wait handler. A quick call between the
// same folders first, so that the copy starts on this thread and names its file here, after the
// handler has returned; with the shortest interval the rest of its data goes to the worker and
// this thread calls the handler meanwhile.
void processWhileMeddled(const DriveFolder& music, const DriveFolder& dest, const QString& song,
                         const QString& destination, bool& done) {
    QVERIFY(!form1().ProcessEntry(music.path(QStringLiteral("none.flac")),
                                  dest.path(QStringLiteral("none.flac"))));
    platform::setWaitHandler(meddleOnce, 1'000'000);
    done = form1().ProcessEntry(song, destination);
    platform::setWaitHandler(nullptr, 1'000'000);
}

} // namespace

class TestWindowsFileServices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryActions_data();
    void entryActions();
    void moveAcrossDrives_data();
    void moveAcrossDrives();
    void moveAcrossDrivesKeepsASourceThatCannotGo_data();
    void moveAcrossDrivesKeepsASourceThatCannotGo();
    void ontoADriveThatFillsUp();
    void longCopiesWhileTheWindowIsServed_data();
    void longCopiesWhileTheWindowIsServed();
    void ontoItself_data();
    void ontoItself();
    void entriesStayInTheChosenFolder_data();
    void entriesStayInTheChosenFolder();
    void entriesFoundFromThePlaylistsPlace_data();
    void entriesFoundFromThePlaylistsPlace();
    void namesAsWritten_data();
    void namesAsWritten();
    void longPaths();
    void killedDuringACopy();
    void songChangedWhileCopied_data();
    void songChangedWhileCopied();
    void nameTakenWhileCopied_data();
    void nameTakenWhileCopied();
    void namesOutsideTheCodePage();
    void deleteKeepsReadOnlyFile();
    void lengthsAboveFourGigabytes_data();
    void lengthsAboveFourGigabytes();
    void lengthFailures_data();
    void lengthFailures();
    void windows1251Playlist();
    void playlistRefused_data();
    void playlistRefused();
    void win32Errors_data();
    void win32Errors();
    void pathRules_data();
    void pathRules();
    void entryPaths_data();
    void entryPaths();
    void versionResource();

private:
    // Held by pointer so that init() can build a new set for each row and cleanup() can drop it;
    // no state of the doubles passes from one row to the next.
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestWindowsFileServices::init() {
    // The doubles are in place before form1() is called, so the window meets them from the start.
    m_doubles = std::make_unique<testing::DesktopDoubles>();
    form1(); // loading the window presets Copy, so each test sets its action after this
}

void TestWindowsFileServices::cleanup() {
    // Qt Test calls cleanup() also when a QVERIFY has left the test early, so this is the place
    // that surely takes away the handler set by longCopiesWhileTheWindowIsServed(). Left
    // installed, it would change how later tests copy.
    platform::setWaitHandler(nullptr, 1'000'000);
    m_doubles.reset();
}

// Two rules stand behind the rows: a read-only source can be copied and moved within a drive, and
// a taken name is never overwritten. In the second case the entry fails with 1044 and both files
// stay, for Move as well as for Copy.
void TestWindowsFileServices::entryActions_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<bool>("sourceReadOnly");
    QTest::addColumn<bool>("destinationExists");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("sourceAfter");
    QTest::addColumn<bool>("destinationAfter");

    const auto C = ActionMode::Copy, M = ActionMode::Move;
    QTest::newRow("copy") << C << false << false << 0 << true << true;
    QTest::newRow("copy a read-only file") << C << true << false << 0 << true << true;
    QTest::newRow("copy onto an existing file") << C << false << true << 1044 << true << true;
    QTest::newRow("move") << M << false << false << 0 << false << true;
    QTest::newRow("move a read-only file") << M << true << false << 0 << false << true;
    QTest::newRow("move onto an existing file") << M << false << true << 1044 << true << true;
}

// On D:, the source beside the destination folder.
void TestWindowsFileServices::entryActions() {
    QFETCH(ActionMode, action);
    QFETCH(bool, sourceReadOnly);
    QFETCH(bool, destinationExists);
    QFETCH(int, error);
    QFETCH(bool, sourceAfter);
    QFETCH(bool, destinationAfter);

    DriveFolder music(QStringLiteral("D:"));
    DriveFolder dest(QStringLiteral("D:"));
    QVERIFY(music.isValid() && dest.isValid());
    const QString source = music.path(QStringLiteral("song.mp3"));
    const QString destination = dest.path(QStringLiteral("song.mp3"));
    QVERIFY(source.startsWith(QStringLiteral("D:\\")));
    QVERIFY(writeFile(source, kSourceBytes));
    // The mark is set after the bytes are written, since a read-only file can't be opened for
    // writing.
    if (sourceReadOnly)
        QVERIFY(setReadOnly(source, true));
    if (destinationExists)
        QVERIFY(writeFile(destination, kExistingBytes));

    General::CurrentAction = action;
    // The return value and the recorded error have to agree: true goes with number 0, so a success
    // may not leave an older error standing.
    QCOMPARE(form1().ProcessEntry(source, destination), error == 0);
    QCOMPARE(platform::lastError().number, error);

    QCOMPARE(QFileInfo::exists(source), sourceAfter);
    QCOMPARE(QFileInfo::exists(destination), destinationAfter);
    // For "move onto an existing file" the source must still hold kSourceBytes and the destination
    // kExistingBytes; for a plain "move" the source is gone and the destination holds
    // kSourceBytes.
    if (sourceAfter)
        QCOMPARE(readFile(source), kSourceBytes);
    if (destinationAfter)
        QCOMPARE(readFile(destination), destinationExists ? kExistingBytes : kSourceBytes);
    // Nothing else is left in the destination folder, after a failure neither.
    QCOMPARE(dest.entries(), QStringList{QStringLiteral("song.mp3")});
}

void TestWindowsFileServices::moveAcrossDrives_data() {
    QTest::addColumn<bool>("destinationExists");
    QTest::newRow("move to another drive") << false;
    QTest::newRow("move to another drive onto an existing file") << true;
}

// D: and E: are two Linux file systems, so the system copies the file and removes the source.
void TestWindowsFileServices::moveAcrossDrives() {
    QFETCH(bool, destinationExists);
    ACROSS_DRIVES(music, dest);
    const QString source = music.path(QStringLiteral("song.mp3"));
    const QString destination = dest.path(QStringLiteral("song.mp3"));
    const QByteArray bytes(3 * 1024 * 1024 + 17, 's'); // more than one buffer of a copy
    QVERIFY(writeFile(source, bytes));
    if (destinationExists)
        QVERIFY(writeFile(destination, kExistingBytes));

    General::CurrentAction = ActionMode::Move;
    QCOMPARE(form1().ProcessEntry(source, destination), !destinationExists);
    QCOMPARE(platform::lastError().number, destinationExists ? 1044 : 0);
    QCOMPARE(QFileInfo::exists(source), destinationExists);
    QCOMPARE(readFile(destination), destinationExists ? kExistingBytes : bytes);
    QCOMPARE(dest.entries(), QStringList{QStringLiteral("song.mp3")});
}

void TestWindowsFileServices::moveAcrossDrivesKeepsASourceThatCannotGo_data() {
    QTest::addColumn<DWORD>("marks");
    // Qt Test wants a value of exactly the column's type, and the attribute macros are not of type
    // DWORD by themselves, hence the casts.
    QTest::newRow("read-only") << DWORD(FILE_ATTRIBUTE_READONLY);
    QTest::newRow("read-only, hidden and system")
        << DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// The copy goes again when the source cannot be removed, so a second try meets the same state.
void TestWindowsFileServices::moveAcrossDrivesKeepsASourceThatCannotGo() {
    QFETCH(DWORD, marks);
    ACROSS_DRIVES(music, dest);
    const QString source = music.path(QStringLiteral("song.mp3"));
    const QString destination = dest.path(QStringLiteral("song.mp3"));
    const QByteArray bytes(1024 * 1024 + 5, 'r');
    QVERIFY(writeFile(source, bytes));
    QVERIFY(SetFileAttributesW(wide(source).c_str(), marks));
    const DWORD before = attributesOf(source);

    General::CurrentAction = ActionMode::Move;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVERIFY(!form1().ProcessEntry(source, destination));
        QCOMPARE(platform::lastError().number, 1044);
        QCOMPARE(dest.entries(), QStringList());
        QCOMPARE(attributesOf(source), before);
        QCOMPARE(readFile(source), bytes);
    }
}

// Three files of 1.2 MB onto a drive of 3 MiB (smalldrive.sh): the third fits no more and leaves
// nothing, neither under its name nor as room taken.
void TestWindowsFileServices::ontoADriveThatFillsUp() {
    if (!driveExists(QStringLiteral("F:")))
        QSKIP("no drive F: (a small tmpfs, which takes the right to mount one)");
    DriveFolder music(QStringLiteral("D:"));
    DriveFolder dest(QStringLiteral("F:"));
    QVERIFY(music.isValid() && dest.isValid());
    QStringList names;
    for (const char* name : {"b1.bin", "b2.bin", "b3.bin"}) {
        names << QString::fromLatin1(name);
        // name[1] is the digit in the name, so b1.bin is filled with '1' and b3.bin with '3'. The
        // comparisons below use those digits to tell the files apart.
        QVERIFY(writeFile(music.path(names.last()), QByteArray(1200 * 1000, name[1])));
    }

    General::CurrentAction = ActionMode::Move;
    QVERIFY(form1().ProcessEntry(music.path(names[0]), dest.path(names[0])));
    QVERIFY(form1().ProcessEntry(music.path(names[1]), dest.path(names[1])));
    const qint64 freeBefore = freeBytesOn(QStringLiteral("F:"));
    // Guards the premise of the test. Of 3145728 bytes two files take 2400000, which leaves at
    // most 745728, less than the 1200000 of the third. On a larger drive the third move would
    // succeed and prove nothing. A failed query gives -1 and is caught too.
    QVERIFY(freeBefore >= 0 && freeBefore < 1200 * 1000);
    QVERIFY(!form1().ProcessEntry(music.path(names[2]), dest.path(names[2])));
    QCOMPARE(platform::lastError().number, 1044);
    QCOMPARE(dest.entries(), names.mid(0, 2));
    // An empty name list alone would not do: room can stay taken by a file that has no entry any
    // more but is still open. Equal free bytes rule that out.
    QCOMPARE(freeBytesOn(QStringLiteral("F:")), freeBefore);
    QCOMPARE(readFile(music.path(names[2])), QByteArray(1200 * 1000, '3'));

    // A copy afterwards meets the same free name, and fails the same way.
    General::CurrentAction = ActionMode::Copy;
    QVERIFY(!form1().ProcessEntry(music.path(names[2]), dest.path(names[2])));
    QCOMPARE(platform::lastError().number, 1044);
    QCOMPARE(dest.entries(), names.mid(0, 2));
    QCOMPARE(freeBytesOn(QStringLiteral("F:")), freeBefore);
    QCOMPARE(readFile(dest.path(names[0])), QByteArray(1200 * 1000, '1'));
}

void TestWindowsFileServices::longCopiesWhileTheWindowIsServed_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("foldersJustUsed");
    const auto C = ActionMode::Copy, M = ActionMode::Move;
    // The four cases run twice, which makes eight rows. 24 MB have to arrive whole; 4 MB are more
    // than the 3 MiB of F:, so those rows end in 1044 partway through.
    for (const bool used : {false, true}) {
        const char* const first = used ? "after a call between the same folders" : "first call";
        QTest::addRow("copy on one drive, %s", first) << C << "D:" << 24 << 0 << used;
        QTest::addRow("move to another drive, %s", first) << M << "E:" << 24 << 0 << used;
        QTest::addRow("copy onto a drive too small, %s", first) << C << "F:" << 4 << 1044 << used;
        QTest::addRow("move onto a drive too small, %s", first) << M << "F:" << 4 << 1044 << used;
    }
}

// With a window to serve, a long copy is made by the worker thread: the whole call where it is
// the first between its folders, else what its first pieces leave. The bytes, the error and what
// stays behind are as on the window's thread.
void TestWindowsFileServices::longCopiesWhileTheWindowIsServed() {
    QFETCH(ActionMode, action);
    QFETCH(QString, to);
    QFETCH(int, megabytes);
    QFETCH(int, error);
    QFETCH(bool, foldersJustUsed);
    if (!driveExists(to))
        QSKIP("the destination drive is not mapped here (see wineprefix.sh, smalldrive.sh)");
    DriveFolder music(QStringLiteral("D:"));
    DriveFolder dest(to);
    QVERIFY(music.isValid() && dest.isValid());
    const QString source = music.path(QStringLiteral("long.flac"));
    const QString destination = dest.path(QStringLiteral("long.flac"));
    // The buffer may start uninitialised because the loop below writes each byte. The 3 extra
    // bytes keep the length off a whole number of MiB, so the copy ends in a short piece: 24 MB
    // give 25165827 bytes.
    QByteArray bytes(megabytes * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) ^ (i >> 12)); // a misplaced piece shows
    QVERIFY(writeFile(source, bytes));

    General::CurrentAction = action;
    // The folders are new to this row, so the copy is the first between them unless a quick call
    // that finds no file came first, with no window to serve yet.
    if (foldersJustUsed)
        QVERIFY(!form1().ProcessEntry(music.path(QStringLiteral("none.flac")),
                                      dest.path(QStringLiteral("none.flac"))));
    // The shortest interval: every copy here goes past its first pieces' budget.
    platform::setWaitHandler([] {}, 1'000'000);
    QCOMPARE(form1().ProcessEntry(source, destination), error == 0);
    QCOMPARE(platform::lastError().number, error);
    // The source may be missing only after a successful Move. A Copy keeps it whatever happens,
    // and a Move that ran out of room has to keep it as well.
    QCOMPARE(QFileInfo::exists(source), action == ActionMode::Copy || error != 0);
    if (error == 0) {
        QCOMPARE(readFile(destination), bytes);
        QCOMPARE(dest.entries(), QStringList{QStringLiteral("long.flac")});
    } else {
        QCOMPARE(readFile(source), bytes);
        // Neither a partial long.flac nor a hidden temporary may remain after the failure.
        QCOMPARE(dest.entries(), QStringList());
    }
}

void TestWindowsFileServices::ontoItself_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("spelling");
    // The capitals matter because Windows treats SONG.MP3 and song.mp3 as one file, while a plain
    // comparison of the two strings finds them different.
    for (const ActionMode action : {ActionMode::Copy, ActionMode::Move}) {
        const char* const name = action == ActionMode::Copy ? "copy" : "move";
        QTest::addRow("%s, the same path", name) << action << "song.mp3";
        QTest::addRow("%s, in capitals", name) << action << "SONG.MP3";
    }
}

// A file's own name is taken, as on Linux: the entry fails and the file stays as it is.
void TestWindowsFileServices::ontoItself() {
    QFETCH(ActionMode, action);
    QFETCH(QString, spelling);
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid());
    const QString path = folder.path(QStringLiteral("song.mp3"));
    QVERIFY(writeFile(path, kSourceBytes));
    General::CurrentAction = action;
    QVERIFY(!form1().ProcessEntry(path, folder.path(spelling)));
    QCOMPARE(platform::lastError().number, 1044);
    // The list also shows that the spelling on the drive has not changed: a move onto "SONG.MP3"
    // must not act as a rename to capitals.
    QCOMPARE(folder.entries(), QStringList{QStringLiteral("song.mp3")});
    QCOMPARE(readFile(path), kSourceBytes);
}

void TestWindowsFileServices::entriesStayInTheChosenFolder_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("works");
    for (const ActionMode action : {ActionMode::Copy, ActionMode::Move}) {
        const char* const name = action == ActionMode::Copy ? "copy" : "move";
        // The lambda adds a row under the current action. True for works means the file arrives as
        // out\deep\plain.mp3; false means error 1044 and a tree that is the same as before.
        const auto row = [&](const char* what, const QString& entry, bool works) {
            QTest::addRow("%s %s", name, what) << action << entry << works;
        };
        row("up and back with slashes", "../music/plain.mp3", true);
        row("down, up twice and back with slashes", "sub/../../music/plain.mp3", true);
        row("up and back with backslashes", "..\\music\\plain.mp3", true);
        row("both separators", "..\\music/plain.mp3", true);
        // "D:up.mp3" means up.mp3 in the current folder of drive D:, not a path from its root. Put
        // behind a folder, as in "lists\D:up.mp3", the same text names a stream called up.mp3 in a
        // file called D.
        row("a drive's relative path", "D:up.mp3", false);
        row("a stream", "..\\music\\plain.mp3:x", false);
        // Windows drops trailing dots and spaces from a name, so "...", and ". ." as well, can end
        // up meaning the folder itself, and ".." means its parent. None of the four can name a
        // file in the chosen folder.
        row("named .", ".", false);
        row("named ..", "..\\music\\..", false);
        row("named ...", "..\\music\\...", false);
        row("named . .", "..\\music\\. .", false);
        // Windows allows none of these in a file name. Each gets a row of its own, named by its
        // code since a tab or a quote reads badly in a log: '<' becomes "holding U+003c".
        for (const QChar c : QStringView(u"<>\"|?*\t")) {
            const QString entry = QStringLiteral("..\\music\\pl") + c + QStringLiteral("ain.mp3");
            row(qPrintable(
                    QStringLiteral("holding U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))),
                entry, false);
        }
    }
}

// As the run builds source and destination: the folder chosen is out\deep, the playlist's folder
// lists; out\music is where a name cut only at "\" put a file once.
void TestWindowsFileServices::entriesStayInTheChosenFolder() {
    QFETCH(ActionMode, action);
    QFETCH(QString, entry);
    QFETCH(bool, works);
    DriveFolder root(QStringLiteral("D:"));
    QVERIFY(root.isValid());
    for (const char* folder : {"lists\\sub", "music", "out\\deep", "out\\music"})
        QVERIFY(QDir().mkpath(root.path(QString::fromLatin1(folder))));
    QVERIFY(writeFile(root.path(QStringLiteral("music\\plain.mp3")), kSourceBytes));
    // A file named D waits in the playlist's folder for the "D:up.mp3" row. Should that entry be
    // joined to lists, the path would name a stream of this file; the last check makes sure its
    // bytes stay as they are.
    QVERIFY(writeFile(root.path(QStringLiteral("lists\\D")), kExistingBytes));
    // Taken once everything is set up and over the whole root, so that a file put in a wrong place
    // anywhere below it shows, and not just one in out\deep.
    const QStringList before = treeOf(root.path());

    // For "../music/plain.mp3" the source becomes lists\../music/plain.mp3 below root, which the
    // system resolves to music\plain.mp3, and the name alone, plain.mp3, is added to out\deep. A
    // name cut only at a backslash would keep the "../music/" and lead to out\music.
    const QString source = General::EntryPath(entry, root.path(QStringLiteral("lists")));
    const QString destination =
        General::AddBackslash(root.path(QStringLiteral("out\\deep"))) + General::EntryName(entry);
    General::CurrentAction = action;
    QCOMPARE(form1().ProcessEntry(source, destination), works);
    QCOMPARE(platform::lastError().number, works ? 0 : 1044);

    // The expected tree is worked out from the earlier one: a success adds one file, and a Move
    // also takes one away. It is sorted again because treeOf() returns its list sorted.
    QStringList after = before;
    if (works) {
        after << QStringLiteral("out/deep/plain.mp3");
        if (action == ActionMode::Move)
            after.removeAll(QStringLiteral("music/plain.mp3"));
        after.sort();
    }
    QCOMPARE(treeOf(root.path()), after);
    if (works)
        QCOMPARE(readFile(root.path(QStringLiteral("out\\deep\\plain.mp3"))), kSourceBytes);
    QCOMPARE(readFile(root.path(QStringLiteral("lists\\D"))), kExistingBytes);
}

void TestWindowsFileServices::entriesFoundFromThePlaylistsPlace_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("playlistFolder");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QStringList>("decoys");
    // T stands for the name of the test's folder, which it has on D: and on C: alike. The current
    // folder of D: is D:\T\m3 while the program runs in the start folder on C:.
    struct Case {
        const char* what;
        const char* playlistFolder;
        const char* startFolder;
        const char* entry;
        const char* found;
        QStringList decoys;
    };
    const QList<Case> cases = {
        {"rooted, playlist on D:, started on C:",
         "D:\\T\\pl",
         "C:\\T",
         "\\T\\m4\\song.mp3",
         "D:\\T\\m4\\song.mp3",
         {"C:\\T\\m4\\song.mp3"}},
        {"rooted in slashes",
         "D:\\T\\pl",
         "C:\\T",
         "/T/m4/song.mp3",
         "D:\\T\\m4\\song.mp3",
         {"C:\\T\\m4\\song.mp3"}},
        {"rooted, playlist on C:, started on D:",
         "C:\\T\\pl",
         "D:\\T\\m3",
         "\\T\\m4\\song.mp3",
         "C:\\T\\m4\\song.mp3",
         {"D:\\T\\m4\\song.mp3"}},
        {"D:'s relative path, playlist on D:",
         "D:\\T\\pl",
         "C:\\T",
         "D:T\\b.mp3",
         "D:\\T\\pl\\T\\b.mp3",
         {"D:\\T\\b.mp3", "D:\\T\\m3\\T\\b.mp3"}},
        {"d:'s relative path, playlist on D:",
         "D:\\T\\pl",
         "C:\\T",
         "d:T\\b.mp3",
         "D:\\T\\pl\\T\\b.mp3",
         {"D:\\T\\b.mp3", "D:\\T\\m3\\T\\b.mp3"}},
        {"D:'s relative path, playlist on D:, started on D:",
         "D:\\T\\pl",
         "D:\\T\\m3",
         "D:T\\b.mp3",
         "D:\\T\\pl\\T\\b.mp3",
         {"D:\\T\\b.mp3", "D:\\T\\m3\\T\\b.mp3"}},
        {"D:'s relative path, playlist on C:",
         "C:\\T\\pl",
         "C:\\T",
         "D:T\\b.mp3",
         "D:\\T\\b.mp3",
         {"C:\\T\\pl\\T\\b.mp3", "D:\\T\\m3\\T\\b.mp3"}},
        {"D:'s relative name, playlist on D:",
         "D:\\T\\pl",
         "C:\\T",
         "D:T.mp3",
         "D:\\T\\pl\\T.mp3",
         {"D:\\T.mp3", "D:\\T\\m3\\T.mp3"}},
        {"relative, started elsewhere",
         "D:\\T\\pl",
         "C:\\T",
         "T\\b.mp3",
         "D:\\T\\pl\\T\\b.mp3",
         {"C:\\T\\T\\b.mp3"}},
    };
    for (const ActionMode action :
         {ActionMode::FileSize, ActionMode::Copy, ActionMode::Move, ActionMode::Delete}) {
        static const char* const kNames[] = {"size", "copy", "move", "delete"};
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", kNames[int(action)], c.what)
                << action << QString::fromLatin1(c.playlistFolder)
                << QString::fromLatin1(c.startFolder) << QString::fromLatin1(c.entry)
                << QString::fromLatin1(c.found) << c.decoys;
        }
    }
}

// An entry that starts with "\" or a drive is found from the playlist's place, whatever folders
// the program was started in: the file that the system's own reading of the entry names, from
// those folders, stays as it was (it is among the decoys), for all four actions.
void TestWindowsFileServices::entriesFoundFromThePlaylistsPlace() {
    QFETCH(ActionMode, action);
    QFETCH(QString, playlistFolder);
    QFETCH(QString, startFolder);
    QFETCH(QString, entry);
    QFETCH(QString, found);
    QFETCH(QStringList, decoys);
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid());
    const QString name = QFileInfo(folder.path()).fileName();
    const auto place = [&](QString path) { return path.replace(u'T', name); };
    Leftovers leftovers;
    leftovers.folders << place(QStringLiteral("C:\\T"));
    leftovers.files << place(QStringLiteral("D:\\T.mp3"));
    QVERIFY(!QFileInfo::exists(place(QStringLiteral("C:\\T"))));
    for (const char* made : {"D:\\T\\pl", "D:\\T\\m3", "D:\\T\\out", "C:\\T\\pl"})
        QVERIFY(QDir().mkpath(place(QString::fromLatin1(made))));
    const QByteArray foundBytes(1000, 'f');
    QVERIFY(QDir().mkpath(QFileInfo(place(found)).path()));
    QVERIFY(writeFile(place(found), foundBytes));
    for (qsizetype i = 0; i < decoys.size(); ++i) {
        QVERIFY(QDir().mkpath(QFileInfo(place(decoys[i])).path()));
        QVERIFY(writeFile(place(decoys[i]), QByteArray(2000 + i, 'd')));
    }
    entry = place(entry);
    const QString playlist = place(playlistFolder) + QStringLiteral("\\list.m3u");
    QVERIFY(writeFile(playlist, entry.toUtf8() + "\r\n"));

    QVERIFY(SetCurrentDirectoryW(wide(place(startFolder)).c_str()));
    QVERIFY(SetEnvironmentVariableW(L"=D:", wide(place(QStringLiteral("D:\\T\\m3"))).c_str()));
    const QString reading = systemReading(entry);
    QVERIFY2(std::any_of(decoys.cbegin(), decoys.cend(),
                         [&](const QString& decoy) {
                             return place(decoy).compare(reading, Qt::CaseInsensitive) == 0;
                         }),
             qPrintable(QStringLiteral("the system reads the entry as %1, no decoy").arg(reading)));

    // A copy or a move takes the name after the last separator; "D:name" holds a ":", which no
    // file in the chosen folder may.
    const QString entryName = General::EntryName(entry);
    const bool works = General::IsFileName(entryName) || !General::NeedsDestination(action);
    const QString out = place(QStringLiteral("D:\\T\\out"));
    General::TotalBytes = 0;
    const QString log = runPlaylist(action, playlist, out);
    if (works)
        QVERIFY2(log.contains(QStringLiteral("\r\n1)   ") + entryName + QStringLiteral("\r\n")),
                 qPrintable(log));
    else
        QVERIFY2(log.contains(QStringLiteral("\r\n1) Error # 1044 - ")), qPrintable(log));

    const bool foundStays = !works || action == ActionMode::FileSize || action == ActionMode::Copy;
    QCOMPARE(readFile(place(found)), foundStays ? foundBytes : QByteArray());
    QCOMPARE(QFileInfo::exists(place(found)), foundStays);
    if (action == ActionMode::FileSize)
        QCOMPARE(General::TotalBytes, double(foundBytes.size()));
    const QStringList outAfter = QDir(out).entryList(QDir::Files | QDir::Hidden);
    if (works && General::NeedsDestination(action)) {
        QCOMPARE(outAfter, QStringList{entryName});
        QCOMPARE(readFile(out + u'\\' + entryName), foundBytes);
    } else {
        QCOMPARE(outAfter, QStringList());
    }
    for (qsizetype i = 0; i < decoys.size(); ++i)
        QCOMPARE(readFile(place(decoys[i])), QByteArray(2000 + i, 'd'));
}

void TestWindowsFileServices::namesAsWritten_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("exists");
    for (const ActionMode action :
         {ActionMode::FileSize, ActionMode::Copy, ActionMode::Move, ActionMode::Delete}) {
        static const char* const kNames[] = {"size", "copy", "move", "delete"};
        const char* const name = kNames[int(action)];
        QTest::addRow("%s, a dot at the end, beside the trimmed name", name)
            << action << "t.mp3." << true;
        QTest::addRow("%s, a blank at the end, beside the trimmed name", name)
            << action << "t.mp3 " << true;
        QTest::addRow("%s, dots and blanks at the end, beside the trimmed name", name)
            << action << "t.mp3. ." << true;
        QTest::addRow("%s, a dot at the end, only the trimmed name there", name)
            << action << "t.mp3." << false;
    }
}

// A name that ends in a dot or a blank is that name, which the system would trim to another
// one: the file of that name is worked on, or the entry fails as for a missing file; the file of
// the trimmed name, beside it and in the chosen folder, stays as it was.
void TestWindowsFileServices::namesAsWritten() {
    QFETCH(ActionMode, action);
    QFETCH(QString, entry);
    QFETCH(bool, exists);
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid() && QDir().mkpath(folder.path(QStringLiteral("out"))));
    const QString source = folder.path(entry);
    const QString trimmed = folder.path(QStringLiteral("t.mp3"));
    const QString out = folder.path(QStringLiteral("out"));
    const QString copy = out + u'\\' + entry;
    const QString trimmedCopy = out + QStringLiteral("\\t.mp3");
    Leftovers leftovers;
    leftovers.files << source << copy;
    const QByteArray bytes(1500, 'n');
    QVERIFY(writeFile(trimmed, kExistingBytes));
    QVERIFY(writeFile(trimmedCopy, kExistingBytes));
    if (exists)
        QVERIFY(writeExactly(source, bytes));
    const QString playlist = folder.path(QStringLiteral("list.m3u"));
    QVERIFY(writeFile(playlist, entry.toUtf8() + "\r\n"));

    General::TotalBytes = 0;
    const QString log = runPlaylist(action, playlist, out);
    const int error = exists ? 0 : General::NeedsDestination(action) ? 1044 : 53;
    if (error == 0)
        QVERIFY2(log.contains(QStringLiteral("\r\n1)   ") + entry + QStringLiteral("\r\n")),
                 qPrintable(log));
    else
        QVERIFY2(log.contains(QStringLiteral("\r\n1) Error # %1 - ").arg(error)), qPrintable(log));

    const bool sourceStays = action == ActionMode::FileSize || action == ActionMode::Copy;
    const QByteArray missing = QByteArrayLiteral("<missing>");
    QCOMPARE(readExactly(source), exists && sourceStays ? bytes : missing);
    QCOMPARE(readExactly(copy), exists && General::NeedsDestination(action) ? bytes : missing);
    if (action == ActionMode::FileSize)
        QCOMPARE(General::TotalBytes, exists ? double(bytes.size()) : 0.0);
    QCOMPARE(readFile(trimmed), kExistingBytes);
    QCOMPARE(readFile(trimmedCopy), kExistingBytes);
}

// Past MAX_PATH, as on a system without the long-path setting: a playlist run and all four actions.
void TestWindowsFileServices::longPaths() {
    DriveFolder root(QStringLiteral("D:"));
    QVERIFY(root.isValid());
    const QString deep = root.path(QString(120, u'a') + u'\\' + QString(120, u'b'));
    const QString farther = root.path(QString(150, u'c') + u'\\' + QString(150, u'd'));
    QVERIFY(QDir().mkpath(deep) && QDir().mkpath(farther));
    const QString song = deep + QStringLiteral("\\song.mp3");
    const QString copy = farther + QStringLiteral("\\song.mp3");
    QVERIFY(song.size() > 260 && copy.size() >= 300);
    QVERIFY(writeFile(song, kSourceBytes));

    // The system gets every path in the \\?\ form, which knows no MAX_PATH.
    std::wstring form;
    QVERIFY(platform::toWidePath(copy, form));
    QCOMPARE(QString::fromStdWString(form), QStringLiteral("\\\\?\\") + copy);
    QVERIFY(platform::toWidePath(root.path(QStringLiteral("a.mp3")), form));
    QCOMPARE(QString::fromStdWString(form),
             QStringLiteral("\\\\?\\") + root.path(QStringLiteral("a.mp3")));

    const QString playlist = deep + QStringLiteral("\\list.m3u");
    QVERIFY(writeFile(playlist, "song.mp3\r\n"));
    Form1& window = form1();
    window.Text1.setText(playlist);
    window.Text2.setText(farther);
    General::CurrentAction = ActionMode::Copy;
    window.Command3.setEnabled(true);
    window.Command3_Click();
    QVERIFY2(window.Text5.text().contains(QStringLiteral("\r\n1)   song.mp3\r\n")),
             qPrintable(window.Text5.text()));
    QCOMPARE(readFile(copy), kSourceBytes);

    General::CurrentAction = ActionMode::FileSize;
    General::TotalBytes = 0;
    QVERIFY(window.ProcessEntry(copy, QString()));
    QCOMPARE(General::TotalBytes, double(kSourceBytes.size()));
    General::CurrentAction = ActionMode::Move;
    const QString moved = farther + QStringLiteral("\\moved.mp3");
    QVERIFY(window.ProcessEntry(song, moved));
    QCOMPARE(readFile(moved), kSourceBytes);
    General::CurrentAction = ActionMode::Delete;
    QVERIFY(window.ProcessEntry(moved, QString()));
    QCOMPARE(QDir(deep).entryList(QDir::Files | QDir::Hidden), QStringList{"list.m3u"});
    QCOMPARE(QDir(farther).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
}

// A copy killed halfway leaves the folder as it was: its temporary, hidden meanwhile, goes with
// the program.
void TestWindowsFileServices::killedDuringACopy() {
    DriveFolder music(QStringLiteral("D:"));
    DriveFolder dest(QStringLiteral("D:"));
    QVERIFY(music.isValid() && dest.isValid());
    const QString source = music.path(QStringLiteral("long.wav"));
    const QByteArray bytes(64 * 1024 * 1024, 'w'); // 64 pieces of a copy
    QVERIFY(writeFile(source, bytes));
    // This file is the child's signal: once it exists, the child is holding still between two
    // pieces. It lies in the source folder so that the destination has nothing but the copy's own
    // entries.
    const QString marker = music.path(QStringLiteral("stopped"));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The copy runs in a process of its own because the test has to kill whoever makes it.
    // SONGSHIFT_COPYCHILD is a string literal that the build has to supply.
    child.start(QStringLiteral(SONGSHIFT_COPYCHILD),
                {source, dest.path(QStringLiteral("long.wav")), marker});
    QVERIFY(child.waitForStarted());
    // The wait ends also when the child exits, so one that fails at once doesn't cost the full 60
    // seconds. The check after it then tells the two endings apart.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker) || child.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(QFileInfo::exists(marker), "the copy ended without stopping between its pieces");

    // There is exactly one entry and it isn't long.wav: while the copy is under way the final name
    // stays absent, so nobody can take half a file for the whole one.
    const QStringList halfway = dest.entries();
    QCOMPARE(halfway.size(), 1);
    QVERIFY(halfway.first().startsWith(QStringLiteral(".songshift-")));
    const DWORD marks = attributesOf(dest.path(halfway.first()));
    QVERIFY(marks != INVALID_FILE_ATTRIBUTES);
    // Wine keeps the hidden mark of the two the temporary gets, not the temporary one.
    QVERIFY(marks & FILE_ATTRIBUTE_HIDDEN);

    // On Windows kill() ends the process at once, and no destructor or handler in it runs. The
    // temporary must therefore vanish without the child's help. That can come slightly after the
    // process is reported as finished, so the list is polled and not compared just once.
    child.kill();
    QVERIFY(child.waitForFinished());
    QTRY_COMPARE(dest.entries(), QStringList());
    QCOMPARE(readFile(source), bytes);
}

void TestWindowsFileServices::songChangedWhileCopied_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("byLinux");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("refusal");

    for (const ActionMode action : {ActionMode::Copy, ActionMode::Move}) {
        const char* const name = action == ActionMode::Copy ? "copy" : "move";
        for (const char* change :
             {"written", "overwritten", "truncated", "renamed", "deleted", "replaced"}) {
            // A rename over an open file is refused as no access at all.
            const DWORD refusal =
                qstrcmp(change, "replaced") == 0 ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION;
            QTest::addRow("%s, song %s by a Windows program", name, change)
                << action << QString::fromLatin1(change) << false << 0 << int(refusal);
        }
        for (const char* change : {"written", "overwritten", "truncated"})
            QTest::addRow("%s, song %s by a Linux program", name, change)
                << action << QString::fromLatin1(change) << true << 1044 << 0;
        QTest::addRow("%s, song replaced by a Linux program", name)
            << action << QStringLiteral("replaced") << true << 0 << 0;
    }
}

// While the song's data is copied from D: to E:, another program changes it. A Windows program is
// refused: the song is held without sharing its writing or its removal, so the copy or move ends
// whole with the song as it was read. A Linux program is not held back by Windows' sharing. One
// that changes the song's data leaves it changed: the entry fails with 1044, nothing is left in
// the destination and the song stays as the other program left it. One that replaces the song
// by a rename leaves the version read whole at the destination and its own at the song's path,
// which a move's removal through the song's handle does not touch.
void TestWindowsFileServices::songChangedWhileCopied() {
    QFETCH(ActionMode, action);
    QFETCH(QString, change);
    QFETCH(bool, byLinux);
    QFETCH(int, error);
    QFETCH(int, refusal);
    ACROSS_DRIVES(music, dest);
    if (byLinux && unixPathOf(QStringLiteral("D:\\")).isEmpty())
        QSKIP("not under Wine: no Linux program to start");
    const QString song = music.path(QStringLiteral("song.flac"));
    const QString other = music.path(QStringLiteral("other.flac"));
    const QString destination = dest.path(QStringLiteral("song.flac"));
    QByteArray bytes(32 * 1024 * 1024 + 3, Qt::Uninitialized); // 32 pieces of a copy
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) ^ (i >> 12));
    QVERIFY(writeFile(song, bytes));
    const QByteArray otherBytes("another program's file");
    const bool replaced = change == QLatin1String("replaced");
    if (replaced)
        QVERIFY(writeFile(other, otherBytes));

    g_meddling =
        Meddling{change, byLinux, song, other, dest.path(), music.path(QStringLiteral("changed"))};
    General::CurrentAction = action;
    bool done = false;
    processWhileMeddled(music, dest, song, destination, done);
    if (QTest::currentTestFailed())
        return;
    const int number = platform::lastError().number;
    QVERIFY2(g_meddling.fired, "the copy never waited");
    QVERIFY(g_meddling.midCopy);
    QCOMPARE(g_meddling.outcome, refusal);

    QCOMPARE(done, error == 0);
    QCOMPARE(number, error);
    if (error != 0) {
        QCOMPARE(dest.entries(), QStringList());
    } else {
        QCOMPARE(readFile(destination), bytes);
        QCOMPARE(dest.entries(), QStringList{QStringLiteral("song.flac")});
    }
    // The song as it was, or as the other program left it.
    QByteArray left = bytes;
    if (!byLinux)
        left = action == ActionMode::Copy ? bytes : QByteArray();
    else if (change == QLatin1String("written"))
        left += "changed";
    else if (change == QLatin1String("overwritten"))
        left.replace(100, 7, "changed");
    else if (change == QLatin1String("truncated"))
        left.truncate(1000);
    else if (replaced)
        left = otherBytes;
    QCOMPARE(QFileInfo::exists(song), !left.isEmpty());
    if (!left.isEmpty())
        QCOMPARE(readFile(song), left);
    // The other program's own file, where the Windows program could not put it.
    QCOMPARE(QFileInfo::exists(other), replaced && !byLinux);
    if (replaced && !byLinux)
        QCOMPARE(readFile(other), otherBytes);
}

void TestWindowsFileServices::nameTakenWhileCopied_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move") << ActionMode::Move;
}

// Another program makes a file under the destination's name while the song's data is copied: the
// copy never replaces it, and goes with its temporary; the entry fails with 1044 and the song
// stays.
void TestWindowsFileServices::nameTakenWhileCopied() {
    QFETCH(ActionMode, action);
    ACROSS_DRIVES(music, dest);
    const QString song = music.path(QStringLiteral("song.flac"));
    const QString destination = dest.path(QStringLiteral("song.flac"));
    const QByteArray bytes(32 * 1024 * 1024 + 3, 'n');
    QVERIFY(writeFile(song, bytes));

    g_meddling = Meddling{QStringLiteral("made"), false, song, destination, dest.path(), QString()};
    General::CurrentAction = action;
    bool done = true;
    processWhileMeddled(music, dest, song, destination, done);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!done);
    QCOMPARE(platform::lastError().number, 1044);
    QVERIFY(g_meddling.midCopy);
    QCOMPARE(g_meddling.outcome, 0);
    QCOMPARE(dest.entries(), QStringList{QStringLiteral("song.flac")});
    QCOMPARE(readFile(destination), QByteArray("another program's file"));
    QCOMPARE(readFile(song), bytes);
}

// Greek, Japanese and Cyrillic together fit no ANSI code page; the wide entry points keep them.
void TestWindowsFileServices::namesOutsideTheCodePage() {
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid());
    const QString name = QStringLiteral("Ελληνικά 日本 Песня.mp3");
    const QString source = folder.path(name);
    const QString copy = folder.path(QStringLiteral("копия ") + name);
    QVERIFY(writeFile(source, kSourceBytes));

    // Size, copy and delete are tried in turn, since each may reach the system through a different
    // call, and a single one that narrowed the name would miss the file.
    General::CurrentAction = ActionMode::FileSize;
    General::TotalBytes = 0;
    QVERIFY(form1().ProcessEntry(source, QString()));
    QCOMPARE(General::TotalBytes, double(kSourceBytes.size()));
    General::CurrentAction = ActionMode::Copy;
    QVERIFY(form1().ProcessEntry(source, copy));
    QCOMPARE(readFile(copy), kSourceBytes);
    General::CurrentAction = ActionMode::Delete;
    QVERIFY(form1().ProcessEntry(copy, QString()));
    QCOMPARE(folder.entries(), QStringList{name});
}

void TestWindowsFileServices::deleteKeepsReadOnlyFile() {
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid());
    const QString path = folder.path(QStringLiteral("keep.mp3"));
    QVERIFY(writeFile(path, kSourceBytes));
    QVERIFY(setReadOnly(path, true));

    General::CurrentAction = ActionMode::Delete;
    QVERIFY(!form1().ProcessEntry(path, QString()));
    // Windows reports access denied here, which win32Errors() expects to become 70. For Delete the
    // wanted number is the path and file access error instead, so the plain translation of the
    // code isn't enough.
    QCOMPARE(platform::lastError().number, platform::kErrPathFileAccess);
    QCOMPARE(platform::lastError().description, QStringLiteral("Ошибка доступа к пути/файлу"));
    QCOMPARE(readFile(path), kSourceBytes);
    QVERIFY(isReadOnly(path));

    // Without the mark it goes.
    QVERIFY(setReadOnly(path, false));
    // The same call now succeeds, which shows that the read-only mark was what stopped it.
    QVERIFY(form1().ProcessEntry(path, QString()));
    QVERIFY(!QFileInfo::exists(path));
}

void TestWindowsFileServices::lengthsAboveFourGigabytes_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<qint64>("length");
    // The lengths are chosen to go wrong if cut to 32 bits: 4 GiB + 1 would become 1, 5 GiB + 3
    // would become 1073741827, and 6 GiB would become 2147483648, which is negative in a signed
    // 32-bit type. The cast to qint64 comes before the shift, as an int would overflow.
    QTest::newRow("D:, 4 GiB + 1") << "D:" << (qint64(4) << 30) + 1;
    QTest::newRow("D:, 5 GiB + 3") << "D:" << (qint64(5) << 30) + 3;
    QTest::newRow("E:, 6 GiB") << "E:" << (qint64(6) << 30);
}

void TestWindowsFileServices::lengthsAboveFourGigabytes() {
    QFETCH(QString, drive);
    QFETCH(qint64, length);
    if (!driveExists(drive))
        QSKIP("no such drive here");
    DriveFolder folder(drive);
    QVERIFY(folder.isValid());
    const QString path = folder.path(QStringLiteral("long.wav"));
    // The file has a length but no data, so gigabytes can be tested without writing them.
    QVERIFY(makeSparse(path, length));

    qint64 measured = 0;
    QVERIFY(platform::fileLength(path, measured));
    QCOMPARE(measured, length);
    General::CurrentAction = ActionMode::FileSize;
    // Starting from 1 and not 0 shows that the length is added to the sum. A double holds whole
    // numbers exactly up to 2^53, far above these, so the last byte still counts.
    General::TotalBytes = 1;
    QVERIFY(form1().ProcessEntry(path, QString()));
    QCOMPARE(General::TotalBytes, double(length) + 1);
}

void TestWindowsFileServices::lengthFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    // The numbers separate cases that look alike: a missing file in a folder that exists gives 53,
    // a missing folder on the way gives 76, and a folder where a file is wanted gives 75.
    QTest::newRow("a folder") << "folder" << 75;
    QTest::newRow("missing file") << "none.mp3" << 53;
    QTest::newRow("missing folder") << "none\\a.mp3" << 76;
    QTest::newRow("bad name") << "a<b>.mp3" << 52;
    QTest::newRow("empty path") << QString() << 53;
}

void TestWindowsFileServices::lengthFailures() {
    QFETCH(QString, name);
    QFETCH(int, error);
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    // Set to a value no file can have, so that the last line can show that a failure leaves the
    // caller's variable untouched.
    qint64 length = -1;
    // The empty row is passed on as an empty string. Sent through folder.path() it would become
    // the folder itself and give 75, not the expected 53.
    QVERIFY(!platform::fileLength(name.isEmpty() ? QString() : folder.path(name), length));
    QCOMPARE(platform::lastError().number, error);
    QCOMPARE(platform::lastError().description, platform::errorDescription(error));
    QCOMPARE(length, qint64(-1));
}

// A Winamp playlist in Windows-1251 naming a file in Cyrillic, read and sized as the run does.
void TestWindowsFileServices::windows1251Playlist() {
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(folder.isValid());
    const QString song = folder.path(QStringLiteral("Кино - Группа крови.mp3"));
    QVERIFY(writeFile(song, QByteArray(1234, 'k')));
    // "Кино - Группа крови" in Windows-1251.
    const QByteArray name1251 =
        "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8.mp3";
    // The path consists of the drive, a fixed prefix and generated letters, all ASCII, and
    // Windows-1251 has the same bytes for ASCII as Latin-1. A folder with Cyrillic in its path
    // could not be converted this way.
    const QByteArray folder1251 = QDir::toNativeSeparators(folder.path()).toLatin1();
    const QString playlist = folder.path(QStringLiteral("list.m3u"));
    // A \x escape runs on for as long as hex digits follow, so the text after one must not begin
    // with a digit or a letter from a to f. Here a carriage return, a space or a dot ends each run
    // of escapes.
    QVERIFY(writeFile(playlist, "#EXTM3U\r\n#EXTINF:245,\xCA\xE8\xED\xEE\r\n" + folder1251 + "\\" +
                                    name1251 + "\r\n"));

    platform::TextFile file;
    QVERIFY(file.open(playlist));
    QStringList lines;
    QString line;
    while (!file.atEnd() && file.readLine(line))
        lines << line;
    file.close();
    // Three lines for three line ends: the final CR LF adds no empty fourth line, and no line
    // keeps its ending.
    QCOMPARE(lines, (QStringList{"#EXTM3U", "#EXTINF:245,Кино", song}));
    QCOMPARE(General::FileNameOf(lines.last()), QStringLiteral("Кино - Группа крови.mp3"));

    General::CurrentAction = ActionMode::FileSize;
    General::TotalBytes = 0;
    QVERIFY(form1().ProcessEntry(lines.last(), QString()));
    QCOMPARE(General::TotalBytes, 1234.0);
}

void TestWindowsFileServices::playlistRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::newRow("a folder") << "folder" << 75;
    // This path starts with a backslash, by which playlistRefused() knows to use it as it stands
    // and not to join it to the test folder.
    QTest::newRow("the NUL device") << "\\\\.\\NUL" << 75;
    QTest::newRow("missing file") << "none.m3u" << 53;
    QTest::newRow("missing folder") << "none\\list.m3u" << 76;
    // QStringLiteral takes its length from the array, so the NUL and ".txt" stay in the string; a
    // plain literal would end at "list.m3u". That file does exist in the test, so an open() that
    // stopped at the NUL would succeed and fail this row.
    QTest::newRow("NUL in the path") << QStringLiteral("list.m3u\0.txt") << 52;
}

void TestWindowsFileServices::playlistRefused() {
    QFETCH(QString, path);
    QFETCH(int, error);
    DriveFolder folder(QStringLiteral("D:"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeFile(folder.path(QStringLiteral("list.m3u")), "a\r\n"));
    platform::TextFile file;
    QVERIFY(!file.open(path.startsWith(u'\\') ? path : folder.path(path)));
    QCOMPARE(platform::lastError().number, error);
    QVERIFY(!file.isOpen());
}

void TestWindowsFileServices::win32Errors_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    // The casts match the column's type: DWORD is an unsigned long, which to C++ is not the same
    // type as quint32 even though both have 32 bits.
    QTest::newRow("file not found") << quint32(ERROR_FILE_NOT_FOUND) << 53 << "Файл не найден";
    QTest::newRow("path not found") << quint32(ERROR_PATH_NOT_FOUND) << 76 << "Путь не найден";
    QTest::newRow("access denied") << quint32(ERROR_ACCESS_DENIED) << 70 << "Отказано в разрешении";
    QTest::newRow("sharing violation")
        << quint32(ERROR_SHARING_VIOLATION) << 70 << "Отказано в разрешении";
    QTest::newRow("disk full") << quint32(ERROR_DISK_FULL) << 61 << "Диск заполнен";
    QTest::newRow("not ready") << quint32(ERROR_NOT_READY) << 71 << "Диск не готов";
    QTest::newRow("bad name") << quint32(ERROR_INVALID_NAME) << 52
                              << "Неверное имя или номер файла";
    QTest::newRow("device I/O") << quint32(ERROR_IO_DEVICE) << 57
                                << "Ошибка ввода-вывода устройства";
    QTest::newRow("too many open files")
        << quint32(ERROR_TOO_MANY_OPEN_FILES) << 67 << "Слишком много файлов";
    QTest::newRow("no such drive") << quint32(ERROR_INVALID_DRIVE) << 68 << "Устройство недоступно";
    QTest::newRow("file exists") << quint32(ERROR_FILE_EXISTS) << 75
                                 << "Ошибка доступа к пути/файлу";
    // ERROR_NOT_SUPPORTED stands for codes that have no number of their own. They end in 75, the
    // same number as a file that already exists.
    QTest::newRow("anything else")
        << quint32(ERROR_NOT_SUPPORTED) << 75 << "Ошибка доступа к пути/файлу";
}

void TestWindowsFileServices::win32Errors() {
    QFETCH(quint32, code);
    QFETCH(int, number);
    QFETCH(QString, description);
    // The call only records the error, which is then read back through lastError(); nothing is
    // thrown.
    platform::raiseWin32Error(code);
    QCOMPARE(platform::lastError().number, number);
    QCOMPARE(platform::lastError().description, description);
}

void TestWindowsFileServices::pathRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withBackslash");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("folder") << "C:\\Music"
                            << "C:\\Music\\"
                            << "Music";
    QTest::newRow("folder with its backslash") << "C:\\Music\\"
                                               << "C:\\Music\\"
                                               << "";
    // AddBackslash() looks at nothing but the last character. An empty text therefore turns into
    // "\", and a file's path gets a backslash just as a folder's does.
    QTest::newRow("empty") << ""
                           << "\\"
                           << "";
    QTest::newRow("drive") << "C:"
                           << "C:\\"
                           << "C:";
    QTest::newRow("path") << "D:\\Music\\a.mp3"
                          << "D:\\Music\\a.mp3\\"
                          << "a.mp3";
    QTest::newRow("bare name") << "a.mp3"
                               << "a.mp3\\"
                               << "a.mp3";
    QTest::newRow("a name ends at a slash too") << "D:/Music/a.mp3"
                                                << "D:/Music/a.mp3\\"
                                                << "a.mp3";
    QTest::newRow("at the last of either") << "D:\\Music/sub\\a.mp3"
                                           << "D:\\Music/sub\\a.mp3\\"
                                           << "a.mp3";
    // FileNameOf() cuts after the last separator of either kind. Looking for a backslash alone
    // would give "sub/a.mp3" here. A colon is no separator, which is why "C:" is its own name
    // above.
    QTest::newRow("a slash after the last backslash") << "D:\\Music\\sub/a.mp3"
                                                      << "D:\\Music\\sub/a.mp3\\"
                                                      << "a.mp3";
}

void TestWindowsFileServices::pathRules() {
    QFETCH(QString, text);
    QFETCH(QString, withBackslash);
    QFETCH(QString, fileName);
    QCOMPARE(General::AddBackslash(text), withBackslash);
    QCOMPARE(General::FileNameOf(text), fileName);
}

void TestWindowsFileServices::entryPaths_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const auto row = [](const char* what, const char* entry, const char* folder, const char* path,
                        const char* name) {
        QTest::newRow(what) << QString::fromUtf8(entry) << QString::fromUtf8(folder)
                            << QString::fromUtf8(path) << QString::fromUtf8(name);
    };
    row("a drive is no URL scheme", "C://Music/a.mp3", "D:\\lists", "C://Music/a.mp3", "a.mp3");
    row("file URL of a drive", "file:///D:/music/a.mp3", "D:\\lists", "D:\\music\\a.mp3", "a.mp3");
    row("file URL of a drive, localhost, escapes", "file://localhost/d:/music/a%20b.mp3",
        "D:\\lists", "d:\\music\\a b.mp3", "a b.mp3");
    row("file URL of a share", "file://server/share/a.mp3", "D:\\lists", "\\\\server\\share\\a.mp3",
        "a.mp3");
    row("file URL without a drive, on the playlist's", "file:///music/a.mp3", "E:\\lists",
        "E:\\music\\a.mp3", "a.mp3");
    row("file URL, escaped backslash refused", "file:///D:/music/a%5Cb.mp3", "D:\\lists", "",
        "a%5Cb.mp3");
    row("relative, slashes", "../music/a.mp3", "D:\\lists", "D:\\lists\\../music/a.mp3", "a.mp3");
    row("relative, in a drive's root", "a.mp3", "D:/", "D:/a.mp3", "a.mp3");
    row("a share's path", "\\\\server\\share\\a.mp3", "D:\\lists", "\\\\server\\share\\a.mp3",
        "a.mp3");
    row("the system's own form", "\\\\?\\E:\\a.mp3", "D:\\lists", "\\\\?\\E:\\a.mp3", "a.mp3");

    // From the root of the playlist's drive or share, never of the current drive.
    row("rooted", "\\music\\a.mp3", "D:\\lists", "D:\\music\\a.mp3", "a.mp3");
    row("rooted, a slash", "/music/a.mp3", "E:/lists", "E:/music/a.mp3", "a.mp3");
    row("rooted, playlist on a share", "\\music\\a.mp3", "\\\\server\\share\\lists",
        "\\\\server\\share\\music\\a.mp3", "a.mp3");
    row("rooted, playlist on a share in slashes", "\\a.mp3", "//server/share/lists/deep",
        "//server/share\\a.mp3", "a.mp3");
    row("rooted, playlist on a share's root", "\\a.mp3", "//server/share", "//server/share\\a.mp3",
        "a.mp3");
    row("rooted, playlist in the system's own form", "\\a.mp3", "\\\\?\\D:\\lists",
        "\\\\?\\D:\\a.mp3", "a.mp3");
    row("rooted, playlist on a share in the system's own form", "\\a.mp3",
        "\\\\?\\UNC\\server\\share\\lists", "\\\\?\\UNC\\server\\share\\a.mp3", "a.mp3");

    // A drive's relative path: in the playlist's folder on that drive, else at the drive's root;
    // never in the drive's current folder.
    row("the playlist's drive", "D:up.mp3", "D:\\lists", "D:\\lists\\up.mp3", "D:up.mp3");
    row("the playlist's drive in lower case", "d:sub\\up.mp3", "D:/lists", "D:/lists\\sub\\up.mp3",
        "up.mp3");
    row("the playlist's drive, at its root", "D:up.mp3", "D:/", "D:/up.mp3", "D:up.mp3");
    row("another drive", "E:sub\\up.mp3", "D:\\lists", "E:\\sub\\up.mp3", "up.mp3");
    row("a drive, playlist on a share", "D:up.mp3", "\\\\server\\share\\lists", "D:\\up.mp3",
        "D:up.mp3");
    row("a drive alone", "E:", "D:\\lists", "E:\\", "E:");
}

void TestWindowsFileServices::entryPaths() {
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(General::EntryPath(entry, folder), path);
    QCOMPARE(General::EntryName(entry), name);
}

// The executable's version information, as Explorer shows it.
void TestWindowsFileServices::versionResource() {
    const std::wstring exe = wide(QStringLiteral(SONGSHIFT_EXE));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    QVERIFY(size > 0);
    // VerQueryValueW hands out pointers into this buffer and copies nothing, so the buffer has to
    // outlive both fixed and the strings read by the lambda below.
    QByteArray data(size, '\0');
    QVERIFY(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two parts of the version, 16 bits apiece: (1 << 16) | 34 is 65570 and reads
    // as 1.34, and the low DWORD of 0 adds .0.0. It has to agree with the FileVersion text checked
    // below, so both change together.
    QCOMPARE(fixed->dwFileVersionMS, DWORD((1 << 16) | 34));
    QCOMPARE(fixed->dwFileVersionLS, DWORD(0));

    const auto text = [&](const wchar_t* key) {
        // The block's name is a language and a code page in hex: 0419 is Russian and 04B0 is 1200,
        // Unicode. A resource written under another pair would not be found, even with the same
        // keys.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041904B0\\") + key;
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars))
            return QStringLiteral("<none>");
        return QString::fromWCharArray(value);
    };
    QCOMPARE(text(L"ProductName"), QStringLiteral("Songshift"));
    QCOMPARE(text(L"FileDescription"), QStringLiteral("Playlist Songshift"));
    QCOMPARE(text(L"FileVersion"), QStringLiteral("1.34.0.0"));
    QCOMPARE(text(L"LegalCopyright"), QStringLiteral("© 2026 Songshift"));
    QCOMPARE(text(L"Comments"),
             QStringLiteral("Программа для физического копирования Mp3 файлов  плейлиста  WinAmp"));

    // As a data file the program is only mapped for its resources: none of its code runs and its
    // imports aren't loaded.
    const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    QVERIFY(module);
    // The icon is asked for by name, so renaming it in the resource script breaks this check. It
    // is loaded without LR_SHARED and thus belongs to the caller, who destroys it before letting
    // go of the module.
    const HICON icon =
        static_cast<HICON>(LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    QVERIFY(icon);
    DestroyIcon(icon);
    FreeLibrary(module);
}

// Generates main(), which runs the slots above. A Q_OBJECT class declared in a .cpp file needs its
// moc output included in that same file, after the class, so the include below has to stay.
QTEST_MAIN(TestWindowsFileServices)
#include "test_windows_fileservices.moc"
