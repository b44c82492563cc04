// Measures real runs of the program's library against the commands a user would pick instead.
// Each case alternates Songshift and the reference on the same data after a warm-up, checks the
// result of every repetition, and prints the medians and their ratio.
#include "app/application.h"
#include "app/form1.h"
#include "menu/form2.h"
#include "menu/panelanimation.h"
#include "platform/system/desktop.h"
#include "platform/toolkit/eventpump.h"
#include "run/general.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

using General::ActionMode;

namespace {

class YesMessageBox final : public platform::MessageBox {
public:
    int show(const QString&, int style, const QString&) override {
        return (style & 0x0F) == 4 ? platform::kIdYes : kIdOk;
    }
};

class NeverEnding final : public platform::Program {
public:
    void end() override {}
};

struct Options {
    int repetitions = 7;
    double scale = 1.0; // fraction of the full data sizes, for a quick look
    QString only;
};

// A check or a step that failed: the case's rows say so, and the benchmark goes on with the next
// case and fails at its end.
struct Failure {
    QString message;
};
bool g_anyFailed = false;

[[noreturn]] void fail(const QString& message) {
    throw Failure{message};
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Every file has bytes, a mode and times of its own, so that a copy is checked against what its
// source held: the bytes are a long random run started at a place of the file's own.
constexpr qint64 kPatternPeriod = (1 << 20) + 4099;
constexpr mode_t kSourceMode = 0640;

const char* patternAt(int index, qint64 offset) {
    static const std::vector<char> doubled = [] {
        std::vector<char> bytes(size_t(2 * kPatternPeriod));
        quint64 state = 0x9E3779B97F4A7C15ull;
        for (qint64 i = 0; i < kPatternPeriod; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            bytes[size_t(i)] = char(state >> 56);
        }
        std::copy(bytes.begin(), bytes.begin() + kPatternPeriod, bytes.begin() + kPatternPeriod);
        return bytes;
    }();
    return doubled.data() + (qint64(index) * 104729 + offset) % kPatternPeriod;
}

timespec modifiedTimeOf(int index) {
    return {1600000000 + index, 123456789};
}

void writeSource(const QString& path, int index, qint64 size) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write " + path);
    for (qint64 done = 0; done < size;) {
        const size_t n = size_t(std::min<qint64>(size - done, 1 << 20));
        const ssize_t written = ::write(fd, patternAt(index, done), n);
        if (written <= 0)
            fail("cannot write " + path);
        done += written;
    }
    const std::array<timespec, 2> times = {modifiedTimeOf(index), modifiedTimeOf(index)};
    if (::fchmod(fd, kSourceMode) != 0 || ::futimens(fd, times.data()) != 0 || ::close(fd) != 0)
        fail("cannot write " + path);
}

struct DataSet {
    QString folder;
    QStringList files; // the file of index i is files[i]
    qint64 fileSize = 0;
    qint64 totalBytes = 0;

    // The first n files, for a case that needs fewer.
    DataSet first(int n) const {
        DataSet part{folder, files.mid(0, n), fileSize, 0};
        part.totalBytes = fileSize * part.files.size();
        return part;
    }
};

DataSet makeFiles(const QString& folder, int count, qint64 size) {
    QDir().mkpath(folder);
    DataSet set{folder, {}, size, 0};
    set.files.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("%1/track %2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        writeSource(path, i, size);
        set.files << path;
        set.totalBytes += size;
    }
    return set;
}

// Makes again the sources that a move or a delete took.
void restoreSources(const DataSet& set) {
    for (int i = 0; i < set.files.size(); ++i)
        if (!QFileInfo::exists(set.files[i]))
            writeSource(set.files[i], i, set.fileSize);
}

QString writeList(const QString& path, const QStringList& files, bool extended) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + path);
    QByteArray bytes = extended ? "#EXTM3U\r\n" : "";
    for (const QString& f : files) {
        if (extended)
            bytes += "#EXTINF:180,Artist - Title\r\n";
        bytes += f.toUtf8() + "\r\n";
    }
    file.write(bytes);
    return path;
}

// The file list for xargs and du: one name a line, or NUL-separated.
QString writePlainList(const QString& path, const QStringList& files, char separator) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + path);
    QByteArray bytes;
    for (const QString& f : files)
        bytes += f.toUtf8() + separator;
    file.write(bytes);
    return path;
}

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    dir.removeRecursively();
    QDir().mkpath(folder);
}

double spent(const timeval& from, const timeval& to) {
    return double(to.tv_sec - from.tv_sec) + double(to.tv_usec - from.tv_usec) / 1e6;
}

// How long each run's growth took: the animation the user watches, 190 painted steps.
std::vector<double> g_growths;

double runSongshift(ActionMode action, const QString& playlist, const QString& dest,
                    const std::function<void()>& observer = {}) {
    destroyForm1();
    destroyForm2();
    Form1& form = form1();
    form.show();
    // The user presses the run button on a window that is already on the screen: its first
    // paint is not part of the run.
    for (int i = 0; i < 1000 && !form.widget()->windowHandle()->isExposed(); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The growth is an animation of fixed length, not work: it is timed on its own, and the run
    // finds the window grown, as a second run does.
    QElapsedTimer growth;
    growth.start();
    PanelAnimation::stepWhile(form, PanelAnimation::kGrowthStep,
                              [&form] { return form.height() < 6600; });
    g_growths.push_back(growth.nsecsElapsed() / 1e9);
    form.Text1.setText(playlist);
    form.Text2.setText(dest);
    General::CurrentAction = action;
    form.Command3.setEnabled(true);
    platform::setPumpObserver(observer);
    QElapsedTimer timer;
    rusage before{};
    rusage beforeAll{};
    getrusage(RUSAGE_THREAD, &before);
    getrusage(RUSAGE_SELF, &beforeAll);
    timer.start();
    form.Command3_Click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (qEnvironmentVariableIsSet("SONGSHIFT_BENCH_CPU")) {
        rusage after{};
        rusage afterAll{};
        getrusage(RUSAGE_THREAD, &after);
        getrusage(RUSAGE_SELF, &afterAll);
        (void)std::fprintf(
            stderr,
            "songshift: %.3f s, all threads user %.3f s, system %.3f s; the window's "
            "thread user %.3f s, system %.3f s\n",
            seconds, spent(beforeAll.ru_utime, afterAll.ru_utime),
            spent(beforeAll.ru_stime, afterAll.ru_stime), spent(before.ru_utime, after.ru_utime),
            spent(before.ru_stime, after.ru_stime));
    }
    platform::setPumpObserver({});
    if (qEnvironmentVariableIsSet("SONGSHIFT_BENCH_LOG"))
        (void)std::fprintf(stderr, "%s\n", qPrintable(form.Text5.text().left(2000)));
    // By the entry count, not by the closing line: the whole log made as one text for this check
    // would be the harness's memory, not the run's (53 MB at a million entries).
    if (form.EntryIndex != form.EntryCount || form.AbortRequested)
        fail(QStringLiteral("the run did not finish: %1 of %2 entries")
                 .arg(form.EntryIndex)
                 .arg(form.EntryCount));
    return seconds;
}

// Untimed commands (putting data back) leave the CPU report out.
double runShell(const QString& command, bool timed = true) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    timer.start();
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        fail("reference command failed: " + command);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (timed && qEnvironmentVariableIsSet("SONGSHIFT_BENCH_CPU")) {
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        (void)std::fprintf(stderr, "reference: %.3f s, user %.3f s, system %.3f s\n", seconds,
                           spent(before.ru_utime, after.ru_utime),
                           spent(before.ru_stime, after.ru_stime));
    }
    if (process.exitCode() != 0)
        fail(
            QStringLiteral("reference command exited %1: %2").arg(process.exitCode()).arg(command));
    return seconds;
}

QString quoted(const QString& path) {
    QString q = path;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// 0 for no values: a run of warm-ups only times nothing.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a copy is checked for beyond its name and length.
enum Check : unsigned {
    kBytes = 1,
    kMode = 2,
    kTimes = 4,    // the modification time to the nanosecond
    kTimesTo2s = 8 // FAT keeps it in steps of two seconds
};

bool sameBytes(const QString& path, int index, qint64 size) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static std::vector<char> buffer(1 << 20);
    qint64 done = 0;
    bool same = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            same = n == 0 && done == size;
            break;
        }
        if (done + n > size || std::memcmp(buffer.data(), patternAt(index, done), size_t(n)) != 0) {
            same = false;
            break;
        }
        done += n;
    }
    ::close(fd);
    return same;
}

void verifyFolderHolds(const QString& folder, const DataSet& set, unsigned checks) {
    for (int i = 0; i < set.files.size(); ++i) {
        const QString target = folder + QLatin1Char('/') + QFileInfo(set.files[i]).fileName();
        struct stat st {};
        if (::lstat(native(target).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != set.fileSize)
            fail("missing or wrong file " + target);
        if ((checks & kBytes) && !sameBytes(target, i, set.fileSize))
            fail("not the source's bytes: " + target);
        if ((checks & kMode) && (st.st_mode & 07777) != kSourceMode)
            fail(QStringLiteral("mode %1, not the source's: %2")
                     .arg(st.st_mode & 07777, 0, 8)
                     .arg(target));
        const timespec expected = modifiedTimeOf(i);
        if ((checks & kTimes) &&
            (st.st_mtim.tv_sec != expected.tv_sec || st.st_mtim.tv_nsec != expected.tv_nsec))
            fail("not the source's modification time: " + target);
        if ((checks & kTimesTo2s) &&
            (st.st_mtim.tv_sec > expected.tv_sec || st.st_mtim.tv_sec < expected.tv_sec - 2))
            fail("not the source's modification time: " + target);
    }
    const qsizetype count =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
    if (count != set.files.size())
        fail(QStringLiteral("%1 holds %2 files, expected %3")
                 .arg(folder)
                 .arg(count)
                 .arg(set.files.size()));
}

// A move that only copied would leave its sources behind.
void verifySourcesGone(const DataSet& set) {
    for (const QString& f : set.files)
        if (QFileInfo::exists(f))
            fail("still at its source: " + f);
}

struct Row {
    QString name;
    double songshift = 0;
    double reference = 0;
    QString note;
};

void printRow(const Row& row) {
    if (row.songshift == 0 && row.reference == 0 && row.note.isEmpty())
        std::printf("| %-36s | checked, not timed (--repetitions 0) |\n", qPrintable(row.name));
    else if (row.reference > 0)
        std::printf("| %-36s | %10.3f s | %10.3f s | %6.2f |%s\n", qPrintable(row.name),
                    row.songshift, row.reference, row.songshift / row.reference,
                    row.note.isEmpty() ? "" : qPrintable(" " + row.note));
    else
        std::printf("| %-36s | %s |\n", qPrintable(row.name), qPrintable(row.note));
    (void)std::fflush(stdout);
}

void printNote(const QString& name, const QString& note) {
    printRow({name, 0, 0, note});
}

struct Reference {
    QString name; // the row's name
    std::function<double()> run;
    std::function<void()> verify = {}; // the case's own when empty
};

// Warm-up once each, then Songshift and each reference in turn, A B C A B C ...; `reset` puts the
// data back before every run. One row per reference, each with Songshift's median.
void compare(const Options& options, const std::function<void()>& reset,
             const std::function<double()>& songshift, const std::vector<Reference>& references,
             const std::function<void()>& verify) {
    std::vector<const Reference*> chosenReferences;
    for (const Reference& reference : references)
        if (options.only.isEmpty() || reference.name.contains(options.only))
            chosenReferences.push_back(&reference);
    if (chosenReferences.empty())
        return;
    std::vector<double> a;
    std::vector<std::vector<double>> b(chosenReferences.size());
    QString who;
    try {
        for (int i = 0; i <= options.repetitions; ++i) {
            who = QStringLiteral("Songshift");
            reset();
            const double ta = songshift();
            verify();
            if (i > 0)
                a.push_back(ta);
            for (size_t r = 0; r < chosenReferences.size(); ++r) {
                who = QStringLiteral("the reference");
                reset();
                const double tb = chosenReferences[r]->run();
                if (chosenReferences[r]->verify)
                    chosenReferences[r]->verify();
                else
                    verify();
                if (i > 0)
                    b[r].push_back(tb);
            }
        }
    } catch (const Failure& failure) {
        g_anyFailed = true;
        for (const Reference* reference : chosenReferences)
            printNote(reference->name, "FAILED, " + who + ": " + failure.message);
        return;
    }
    for (size_t r = 0; r < chosenReferences.size(); ++r)
        printRow({chosenReferences[r]->name, median(a), median(b[r]), {}});
}

void compare(const QString& name, const Options& options, const std::function<void()>& reset,
             const std::function<double()>& songshift, const std::function<double()>& reference,
             const std::function<void()>& verify) {
    compare(options, reset, songshift, {{name, reference}}, verify);
}

// `xargs -d '\n' COMMAND < names`: one command for the whole list.
QString forEachName(const QString& names, const QString& command) {
    return "xargs -d '\\n' " + command + " < " + quoted(names);
}

// A copy of the whole list into an empty folder, against one `cp -n` of the same list that keeps
// the mode and the times, as Songshift's copy does, and (for the record) one plain `cp -n`,
// which keeps neither.
void compareCopy(const QString& name, const Options& options, const DataSet& set,
                 const QString& list, const QString& names, const QString& dest) {
    const auto cp = [&](const QString& flags) {
        return runShell(forEachName(names, "cp -n " + flags + "-t " + quoted(dest)));
    };
    compare(
        options, [&] { emptyFolder(dest); },
        [&] { return runSongshift(ActionMode::Copy, list, dest); },
        {{name, [&] { return cp(QStringLiteral("--preserve=mode,timestamps ")); }},
         {name + QStringLiteral(", plain cp -n"), [&] { return cp(QString()); },
          [&] { verifyFolderHolds(dest, set, kBytes); }}},
        [&] { verifyFolderHolds(dest, set, kBytes | kMode | kTimes); });
}

// Data that the user has had for a while is on the disk, not only in the page cache: an unlink
// then frees blocks, a rename writes a directory block that the disk holds.
void syncToDisk(const QString& folder) {
    runShell("sync -f " + quoted(folder), false);
}

bool sameFileSystem(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Whether --only chooses one of these cases: data is made only for the cases that run.
bool chosen(const Options& o, std::initializer_list<QString> cases) {
    if (o.only.isEmpty())
        return true;
    for (const QString& name : cases)
        if (name.contains(o.only))
            return true;
    return false;
}

int scaled(const Options& o, int n) {
    return std::max(10, int(n * o.scale));
}

// The slow cases (onto a second disk, onto FAT) take seconds a run: five of each are enough.
Options fewer(const Options& o) {
    Options few = o;
    few.repetitions = std::min(o.repetitions, 5);
    return few;
}

QString findTool(const QString& name) {
    return QStandardPaths::findExecutable(
        name, {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

// Runs a tool to its end; an empty string when it worked, else what it said.
QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
        return QFileInfo(program).fileName() + QStringLiteral(" failed") +
               (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    }
    return QString();
}

// A file system of its own in an image file under `folder` (on the disk of the temporary
// folder): ext4, XFS or btrfs on a loop device; FAT through the kernel's vfat where it has one,
// else through fusefat. Unmounted again when it goes. Where it cannot be made, skipReason() says
// why.
class ImageFileSystem {
public:
    ImageFileSystem(const QString& folder, const QString& type, qint64 size)
        : m_mountPoint(folder + QStringLiteral("/") + type), m_kind(type) {
        if (::geteuid() != 0) {
            m_skipReason = QStringLiteral("mounting a file system needs root");
            return;
        }
        const bool fat = type == QLatin1String("fat");
        const QString mkfsName = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.") + type;
        const QString mkfs = findTool(mkfsName);
        if (mkfs.isEmpty()) {
            const QString package = type == QLatin1String("ext4")    ? QStringLiteral("e2fsprogs")
                                    : type == QLatin1String("xfs")   ? QStringLiteral("xfsprogs")
                                    : type == QLatin1String("btrfs") ? QStringLiteral("btrfs-progs")
                                                                     : QStringLiteral("dosfstools");
            m_skipReason =
                QStringLiteral("%1 is missing (Debian package %2)").arg(mkfsName, package);
            return;
        }
        m_mkfs = mkfs;
        m_type = type;
        m_size = size;
        m_image = m_mountPoint + QStringLiteral(".img");
        QDir().mkpath(m_mountPoint);
        make();
    }

    ~ImageFileSystem() {
        unmount();
        QFile::remove(m_image);
    }

    // A new, empty file system in its place, as a stick freshly formatted: fusefat, which loses
    // its way in a folder that many files have left, starts from one every run.
    void remake() {
        unmount();
        make();
        if (!isReady())
            fail("cannot make the file system again: " + m_skipReason);
    }

    ImageFileSystem(const ImageFileSystem&) = delete;
    ImageFileSystem& operator=(const ImageFileSystem&) = delete;

    bool isReady() const { return m_skipReason.isEmpty(); }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_mountPoint; }
    // "ext4", "xfs", "btrfs", "vfat" or "fusefat".
    QString kind() const { return m_kind; }

private:
    void make() {
        {
            QFile file(m_image);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(m_size)) {
                m_skipReason = QStringLiteral("cannot make the image file");
                return;
            }
        }
        const QStringList options = m_type == QLatin1String("ext4")    ? QStringList{"-q", "-F"}
                                    : m_type == QLatin1String("xfs")   ? QStringList{"-q", "-f"}
                                    : m_type == QLatin1String("btrfs") ? QStringList{"-q", "-f"}
                                                                       : QStringList{};
        m_skipReason = runTool(m_mkfs, options + QStringList{m_image});
        if (!m_skipReason.isEmpty())
            return;
        const bool fat = m_type == QLatin1String("fat");
        const QString kernelType = fat ? QStringLiteral("vfat") : m_type;
        const QString mounted = runTool(findTool(QStringLiteral("mount")),
                                        {"-t", kernelType, "-o", "loop", m_image, m_mountPoint});
        if (mounted.isEmpty()) {
            m_mounted = true;
            m_kind = kernelType;
        } else if (fat) {
            mountWithFusefat();
        } else {
            m_skipReason = mounted;
        }
    }

    void unmount() {
        if (m_mounted) {
            if (::umount2(native(m_mountPoint).constData(), 0) != 0)
                ::umount2(native(m_mountPoint).constData(), MNT_DETACH);
            m_mounted = false;
        }
        if (m_daemon && !m_daemon->waitForFinished(10000))
            m_daemon->kill();
        m_daemon.reset();
    }

    void mountWithFusefat() {
        const QString fusefat = findTool(QStringLiteral("fusefat"));
        if (fusefat.isEmpty() || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skipReason = QStringLiteral(
                "no vfat in the kernel, and no fusefat (Debian package fusefat) or /dev/fuse");
            return;
        }
        m_kind = QStringLiteral("fusefat");
        // In the foreground, so that the daemon is ours to end; it dies with this process.
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setStandardOutputFile(QProcess::nullDevice());
        m_daemon->setStandardErrorFile(QProcess::nullDevice());
        m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon->start(fusefat, {"-f", "-s", "-o", "rw+", m_image, m_mountPoint});
        if (!m_daemon->waitForStarted(10000)) {
            m_skipReason = QStringLiteral("fusefat did not start");
            return;
        }
        m_mounted = true;
        constexpr long kFuseSuperMagic = 0x65735546;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            struct statfs st {};
            if (::statfs(native(m_mountPoint).constData(), &st) == 0 &&
                st.f_type == kFuseSuperMagic)
                return;
            if (m_daemon->waitForFinished(10)) {
                m_skipReason = QStringLiteral("fusefat ended before it mounted");
                return;
            }
        }
        m_skipReason = QStringLiteral("fusefat did not mount within 10 s");
    }

    QString m_mountPoint;
    QString m_kind;
    QString m_type;
    QString m_mkfs;
    qint64 m_size = 0;
    QString m_image;
    QString m_skipReason;
    bool m_mounted = false;
    std::unique_ptr<QProcess> m_daemon;
};

// Mounts made here go with this process, also when it ends without unmounting them.
void enterPrivateMountNamespace() {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// `mv -n` of the whole list into dest, with `sync -f` of dest after it when asked. FAT keeps no
// owner or mode, and mv says so for every file: that is left unsaid.
double mvAcross(const QString& names, const QString& dest, bool thenSync) {
    return runShell(forEachName(names, "mv -n -t " + quoted(dest)) + " 2>/dev/null" +
                    (thenSync ? " && sync -f " + quoted(dest) : QString()));
}

// A move of the whole list into an empty folder on another file system than the sources'; the
// sources are made again before every run and both file systems flushed, so that every run
// starts from files on the disk and nothing left to write.
void compareMoveAcross(const Options& options, const DataSet& set, const QString& list,
                       const QString& dest, unsigned checks,
                       const std::vector<Reference>& references,
                       const std::function<void()>& emptyDestination = {}) {
    compare(
        options,
        [&] {
            if (emptyDestination)
                emptyDestination();
            else
                emptyFolder(dest);
            restoreSources(set);
            syncToDisk(set.folder);
            syncToDisk(dest);
        },
        [&] { return runSongshift(ActionMode::Move, list, dest); }, references,
        [&] {
            verifyFolderHolds(dest, set, checks);
            verifySourcesGone(set);
        });
}

// The memory a run takes in a process of its own that does nothing else: this program started
// again for that one run, a size total, or a copy into dest if one is given. Returns the peak
// resident KiB, and the size total it found.
qint64 freshRunPeak(const QString& playlist, double& totalBytes, const QString& dest = {}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--fresh-run"), playlist};
    if (!dest.isEmpty())
        arguments << dest;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        fail("the fresh run failed: " + playlist);
    const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split(' ');
    if (said.size() != 2)
        fail("the fresh run said nothing: " + playlist);
    totalBytes = said[1].toDouble();
    return said[0].toLongLong();
}

// The child of freshRunPeak: one run, then its peak and its total on one line.
int freshRun(const QString& playlist, const QString& dest) {
    runSongshift(dest.isEmpty() ? ActionMode::FileSize : ActionMode::Copy, playlist, dest);
    std::printf("%lld %.0f\n", peakResidentKiB(), General::TotalBytes);
    destroyForm1();
    destroyForm2();
    return 0;
}

int bench(const QApplication& application);

} // namespace

namespace {

int bench(const QApplication& application) {
    Options options;
    const QStringList args = application.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repetitions") && i + 1 < args.size() &&
            args[i + 1].toInt() >= 0)
            options.repetitions = args[++i].toInt();
        else if (args[i] == QLatin1String("--scale") && i + 1 < args.size())
            options.scale = args[++i].toDouble();
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            options.only = args[++i];
        else
            fail("usage: songshift_bench [--repetitions N] [--scale F] [--only CASE]");
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/songshift-bench-XXXXXX"));
    if (!work.isValid())
        fail("cannot make a temporary folder");
    const QString root = work.path();
    std::printf("| case | Songshift (median) | reference (median) | ratio |\n|---|---|---|---|\n");

    // The size total over many entries, its scaling and the memory it takes: first, so that the
    // harness's memory rows hold what this data and these runs take, not what the heavy rows
    // before them left in its heap (freed, but kept by the allocator: 9 to 13 MB).
    const QString kFresh100k = QStringLiteral("memory of a fresh process, 100000 entries");
    const QString kFresh1M = QStringLiteral("memory of a fresh process, 1000000 entries");
    if (chosen(options,
               {"size total, 100000 entries", "scaling: last tenth / first",
                "memory, 100000-entry run", "memory, 1000000-entry run", kFresh100k, kFresh1M})) {
        const DataSet set = makeFiles(root + "/many", scaled(options, 100000), 1000);
        const QString list = writeList(root + "/many.m3u", set.files, true);
        const QString names = writePlainList(root + "/many.txt", set.files, '\0');
        const auto totalRight = [&] {
            if (General::CurrentAction == ActionMode::FileSize &&
                General::TotalBytes != double(set.totalBytes))
                fail(QStringLiteral("size total %1, expected %2")
                         .arg(General::TotalBytes)
                         .arg(set.totalBytes));
        };
        compare(
            "size total, 100000 entries", options, [] {},
            [&] { return runSongshift(ActionMode::FileSize, list, QString()); },
            [&] { return runShell("du -cb --files0-from=" + quoted(names) + " > /dev/null"); },
            totalRight);

        if (chosen(options, {"scaling: last tenth / first", "memory, 100000-entry run"})) {
            const int n = int(set.files.size());
            std::vector<double> ratios;
            qint64 peak = 0;
            for (int i = 0; i < std::max(1, options.repetitions); ++i) {
                QElapsedTimer clock;
                qint64 startOfPass = -1, firstTenth = -1, ninthTenth = -1, end = -1;
                const auto observe = [&] {
                    Form1& form = form1();
                    if (form.Text2.visible())
                        return;
                    const qint64 now = clock.nsecsElapsed();
                    if (startOfPass < 0 && form.EntryIndex == 0)
                        startOfPass = now;
                    if (firstTenth < 0 && form.EntryIndex == n / 10)
                        firstTenth = now;
                    if (ninthTenth < 0 && form.EntryIndex == n - n / 10)
                        ninthTenth = now;
                    if (form.EntryIndex == n)
                        end = now;
                };
                resetPeakResident();
                clock.start();
                runSongshift(ActionMode::FileSize, list, QString(), observe);
                totalRight();
                peak = std::max(peak, peakResidentKiB());
                ratios.push_back(double(end - ninthTenth) / double(firstTenth - startOfPass));
            }
            printNote("scaling: last tenth / first",
                      QStringLiteral("%1 per entry").arg(median(ratios), 0, 'f', 2));
            printNote("memory, 100000-entry run",
                      QStringLiteral("%1 MB peak resident, beside the benchmark's own lists")
                          .arg(peak / 1024.0, 0, 'f', 1));
        }

        // Ten times the list: a million entries, each file ten times, in one run.
        QString longList;
        if (chosen(options, {"memory, 1000000-entry run", kFresh1M})) {
            QStringList tenTimes;
            for (int i = 0; i < 10; ++i)
                tenTimes += set.files;
            longList = writeList(root + "/million.m3u", tenTimes, true);
        }
        if (chosen(options, {"memory, 1000000-entry run"})) {
            resetPeakResident();
            runSongshift(ActionMode::FileSize, longList, QString());
            if (General::TotalBytes != 10.0 * double(set.totalBytes))
                fail(QStringLiteral("size total %1, expected %2")
                         .arg(General::TotalBytes)
                         .arg(10.0 * double(set.totalBytes)));
            printNote("memory, 1000000-entry run",
                      QStringLiteral("%1 MB peak resident, beside the benchmark's own lists")
                          .arg(peakResidentKiB() / 1024.0, 0, 'f', 1));
            destroyForm1();
        }
        // The same runs, each alone in a process of its own.
        const auto freshRow = [&](const QString& name, const QString& playlist, double times) {
            double total = 0;
            qint64 peak = 0;
            for (int i = 0; i < std::max(1, std::min(options.repetitions, 3)); ++i)
                peak = std::max(peak, freshRunPeak(playlist, total));
            if (total != times * double(set.totalBytes))
                fail(QStringLiteral("size total %1, expected %2")
                         .arg(total)
                         .arg(times * double(set.totalBytes)));
            printNote(name, QStringLiteral("%1 MB peak resident (the run alone)")
                                .arg(peak / 1024.0, 0, 'f', 1));
        };
        if (chosen(options, {kFresh100k}))
            freshRow(kFresh100k, list, 1);
        if (chosen(options, {kFresh1M}))
            freshRow(kFresh1M, longList, 10);
        if (!longList.isEmpty())
            QFile::remove(longList);
    }

    // The second disk of the moves across: an ext4 image on the disk of the temporary folder,
    // made when a case first needs it.
    std::unique_ptr<ImageFileSystem> secondDisk;
    const auto second = [&]() -> ImageFileSystem& {
        if (!secondDisk)
            secondDisk =
                std::make_unique<ImageFileSystem>(root, QStringLiteral("ext4"), qint64(2) << 30);
        return *secondDisk;
    };
    const QString kSmallAcross =
        QStringLiteral("move, many small files, onto a second file system");
    const QString kLargeAcross = QStringLiteral("move, large files, onto a second file system");
    const QString kFatCopy = QStringLiteral("copy, many small files, onto FAT");
    const QString kFatMove = QStringLiteral("move, many small files, onto FAT");

    if (chosen(options, {"copy, large files, plain cp -n", "move, across file systems",
                         kLargeAcross + ", mv -n alone"})) {
        const DataSet set = makeFiles(root + "/large", scaled(options, 64), 16 << 20);
        const QString list = writeList(root + "/large.m3u", set.files, true);
        const QString names = writePlainList(root + "/large.txt", set.files, '\n');
        const QString dest = root + "/large-dest";
        compareCopy("copy, large files", options, set, list, names, dest);

        // move across file systems, where the machine has a second one
        const QString other = QStringLiteral("/dev/shm");
        if (!chosen(options, {"move, across file systems"})) {
        } else if (QFileInfo(other).isDir() && !sameFileSystem(other, root)) {
            QTemporaryDir far(other + QStringLiteral("/songshift-bench-XXXXXX"));
            const QString farDest = far.path() + "/dest";
            const auto putBack = [&] {
                // Untimed: the sources return before every run.
                emptyFolder(farDest);
                restoreSources(set);
            };
            compare(
                "move, across file systems", options, putBack,
                [&] { return runSongshift(ActionMode::Move, list, farDest); },
                [&] { return runShell(forEachName(names, "mv -n -t " + quoted(farDest))); },
                [&] {
                    verifyFolderHolds(farDest, set, kBytes | kMode | kTimes);
                    verifySourcesGone(set);
                });
            restoreSources(set);
        } else {
            printNote("move, across file systems", "skipped: no second file system");
        }

        // A few large files onto a second disk, against mv with its data on the disk: the move
        // removes a source only once its copy is on the disk.
        if (chosen(options, {kLargeAcross + ", mv -n alone"})) {
            if (second().isReady()) {
                const DataSet few = set.first(std::max(1, int(set.files.size()) / 4));
                const QString fewList = writeList(root + "/large-few.m3u", few.files, true);
                const QString fewNames = writePlainList(root + "/large-few.txt", few.files, '\n');
                const QString farDest = second().path() + "/large";
                compareMoveAcross(
                    fewer(options), few, fewList, farDest, kBytes | kMode | kTimes,
                    {{kLargeAcross, [&] { return mvAcross(fewNames, farDest, true); }},
                     {kLargeAcross + ", mv -n alone",
                      [&] { return mvAcross(fewNames, farDest, false); }}});
                restoreSources(few);
                QDir(farDest).removeRecursively();
            } else {
                printNote(kLargeAcross, "skipped: " + second().skipReason());
            }
        }
        QDir(set.folder).removeRecursively();
        QDir(dest).removeRecursively();
    }

    // Copies on a file system that clones: the data and the copy on one XFS or btrfs image.
    for (const QString& type : {QStringLiteral("xfs"), QStringLiteral("btrfs")}) {
        const QString name = "copy, large files, onto a reflink file system (" + type + ")";
        if (!chosen(options, {name}))
            continue;
        ImageFileSystem clones(root, type, qint64(3) << 30);
        if (!clones.isReady()) {
            printNote(name, "skipped: " + clones.skipReason());
            continue;
        }
        const DataSet set = makeFiles(clones.path() + "/large", scaled(options, 64), 16 << 20);
        const QString list = writeList(root + "/clones.m3u", set.files, true);
        const QString names = writePlainList(root + "/clones.txt", set.files, '\n');
        const QString dest = clones.path() + "/dest";
        compare(
            name, options, [&] { emptyFolder(dest); },
            [&] { return runSongshift(ActionMode::Copy, list, dest); },
            [&] {
                return runShell(
                    forEachName(names, "cp -n --preserve=mode,timestamps -t " + quoted(dest)));
            },
            [&] { verifyFolderHolds(dest, set, kBytes | kMode | kTimes); });
        QDir(set.folder).removeRecursively();
        QDir(dest).removeRecursively();
    }

    if (chosen(options, {"copy, many small files, plain cp -n", "move, one file system, on disk",
                         "move, one file system, against the floor", "delete, on disk",
                         kSmallAcross + ", mv -n and sync -f", kFatCopy, kFatMove})) {
        const DataSet set = makeFiles(root + "/small", scaled(options, 10000), 4096);
        const QString list = writeList(root + "/small.m3u", set.files, true);
        const QString names = writePlainList(root + "/small.txt", set.files, '\n');
        const QString dest = root + "/small-dest";
        compareCopy("copy, many small files", options, set, list, names, dest);

        const auto moveBack = [&] {
            for (const QString& f : set.files) {
                const QString moved = dest + '/' + QFileInfo(f).fileName();
                if (!QFileInfo::exists(f))
                    QFile::rename(moved, f);
            }
            emptyFolder(dest);
        };
        const auto mv = [&] { return runShell(forEachName(names, "mv -n -t " + quoted(dest))); };
        // The kernel's part of a move, which no program can go below: an lstat and a rename
        // that never replaces, for every name.
        const QString floor = QCoreApplication::applicationDirPath() + "/rename_floor";
        const auto moved = [&] {
            verifyFolderHolds(dest, set, kBytes | kMode | kTimes);
            verifySourcesGone(set);
        };
        compare(
            options, moveBack, [&] { return runSongshift(ActionMode::Move, list, dest); },
            {{"move, one file system", mv},
             {"move, one file system, against the floor",
              [&] { return runShell(quoted(floor) + " " + quoted(names) + " " + quoted(dest)); }}},
            moved);
        compare(
            "move, one file system, on disk", options,
            [&] {
                moveBack();
                syncToDisk(root);
            },
            [&] { return runSongshift(ActionMode::Move, list, dest); }, mv, moved);
        moveBack();

        const auto allGone = [&] {
            for (const QString& f : set.files)
                if (QFileInfo::exists(f))
                    fail("not deleted: " + f);
        };
        const auto rm = [&] { return runShell(forEachName(names, "rm -f")); };
        compare(
            "delete", options, [&] { restoreSources(set); },
            [&] { return runSongshift(ActionMode::Delete, list, QString()); }, rm, allGone);
        compare(
            "delete, on disk", options,
            [&] {
                restoreSources(set);
                syncToDisk(root);
            },
            [&] { return runSongshift(ActionMode::Delete, list, QString()); }, rm, allGone);
        restoreSources(set);

        // The usual move: songs from the disk onto a second disk. Beside mv, a bare loop that keeps
        // the promise that a source goes only once its copy is on the disk, with one flush of the
        // file system for a hundred entries.
        const QString batchFloor = QCoreApplication::applicationDirPath() + "/batch_floor";
        if (chosen(options, {kSmallAcross + ", mv -n and sync -f"})) {
            if (second().isReady()) {
                const QString farDest = second().path() + "/small";
                compareMoveAcross(fewer(options), set, list, farDest, kBytes | kMode | kTimes,
                                  {{kSmallAcross, [&] { return mvAcross(names, farDest, false); }},
                                   {kSmallAcross + ", mv -n and sync -f",
                                    [&] { return mvAcross(names, farDest, true); }},
                                   {kSmallAcross + ", one flush per 100 entries", [&] {
                                        return runShell(quoted(batchFloor) + " " + quoted(names) +
                                                        " " + quoted(farDest) + " 100");
                                    }}});
                restoreSources(set);
                QDir(farDest).removeRecursively();
            } else {
                printNote(kSmallAcross, "skipped: " + second().skipReason());
            }
        }

        // Onto a stick: FAT keeps no mode, and its times in steps of two seconds.
        if (chosen(options, {kFatCopy, kFatMove})) {
            ImageFileSystem fat(root, QStringLiteral("fat"), qint64(64) << 20);
            if (fat.isReady()) {
                const QString kind = " (" + fat.kind() + ")";
                const DataSet few = set.first(scaled(options, 100));
                const QString fewList = writeList(root + "/fat.m3u", few.files, true);
                const QString fewNames = writePlainList(root + "/fat.txt", few.files, '\n');
                const QString fatDest = fat.path() + "/dest";
                const auto freshStick = [&] {
                    fat.remake();
                    QDir().mkpath(fatDest);
                };
                if (chosen(options, {kFatCopy}))
                    compare(
                        kFatCopy + kind, fewer(options), freshStick,
                        [&] { return runSongshift(ActionMode::Copy, fewList, fatDest); },
                        [&] {
                            return runShell(forEachName(
                                fewNames, "cp -n --preserve=timestamps -t " + quoted(fatDest)));
                        },
                        [&] { verifyFolderHolds(fatDest, few, kBytes | kTimesTo2s); });
                if (chosen(options, {kFatMove}))
                    compareMoveAcross(
                        fewer(options), few, fewList, fatDest, kBytes | kTimesTo2s,
                        {{kFatMove + kind, [&] { return mvAcross(fewNames, fatDest, false); }}},
                        freshStick);
                restoreSources(few);
            } else {
                printNote(kFatCopy, "skipped: " + fat.skipReason());
            }
        }
        QDir(set.folder).removeRecursively();
        QDir(dest).removeRecursively();
    }
    secondDisk.reset();

    // A long run's log: 10 million entries that fail, each a line of the log.
    const QString kFailing10M =
        QStringLiteral("memory of a fresh process, 10 million failing entries");
    if (chosen(options, {kFailing10M})) {
        const QString list = root + "/failing.m3u";
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write " + list);
        const QByteArray missing = (root + "/missing/song").toUtf8();
        for (int i = 0, n = scaled(options, 10000000); i < n; ++i)
            file.write(missing + QByteArray::number(i) + ".mp3\n");
        file.close();
        const QString dest = root + "/failing-dest";
        QDir().mkpath(dest);
        double total = 0;
        const qint64 peak = freshRunPeak(list, total, dest);
        QFile::remove(list);
        if (!QDir(dest).isEmpty())
            fail("the failing copy left files in " + dest);
        printNote(kFailing10M, QStringLiteral("%1 MB peak resident, a copy (the run alone)")
                                   .arg(peak / 1024.0, 0, 'f', 1));
    }
    if (!g_growths.empty())
        printNote("growth, 190 painted steps", QStringLiteral("%1 s median of %2 runs")
                                                   .arg(median(g_growths), 0, 'f', 3)
                                                   .arg(g_growths.size()));
    destroyForm1();
    destroyForm2();
    if (g_anyFailed)
        (void)std::fprintf(stderr, "bench: a check failed (FAILED above)\n");
    return g_anyFailed ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool fresh = (argc == 3 || argc == 4) && std::strcmp(argv[1], "--fresh-run") == 0;
    if (!fresh)
        enterPrivateMountNamespace();
    app::chooseEventLoop();
    QApplication application(argc, argv);
    app::setUpApplication(application);
    YesMessageBox yes;
    NeverEnding neverEnding;
    platform::ScopedSeam<platform::MessageBox> yesSeam(yes);
    platform::ScopedSeam<platform::Program> programSeam(neverEnding);
    try {
        if (fresh)
            return freshRun(QString::fromLocal8Bit(argv[2]),
                            argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
        return bench(application);
    } catch (const Failure& failure) {
        (void)std::fflush(stdout);
        (void)std::fprintf(stderr, "bench: %s\n", qPrintable(failure.message));
        return 1;
    }
}
