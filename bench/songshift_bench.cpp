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
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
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

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bench: %s\n", qPrintable(message));
    std::exit(1);
}

void writeFileOfSize(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + path);
    static const QByteArray block(1 << 20, 'x');
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            fail("cannot write " + path);
        left -= n;
    }
}

struct DataSet {
    QString folder;
    QStringList files;
    qint64 fileSize = 0;
    qint64 totalBytes = 0;
};

DataSet makeFiles(const QString& folder, int count, qint64 size) {
    QDir().mkpath(folder);
    DataSet set{folder, {}, size, 0};
    set.files.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("%1/track %2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        writeFileOfSize(path, size);
        set.files << path;
        set.totalBytes += size;
    }
    return set;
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
    getrusage(RUSAGE_THREAD, &before);
    timer.start();
    form.Command3_Click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (qEnvironmentVariableIsSet("SONGSHIFT_BENCH_CPU")) {
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        std::fprintf(stderr, "songshift: %.3f s, user %.3f s, system %.3f s\n", seconds,
                     spent(before.ru_utime, after.ru_utime),
                     spent(before.ru_stime, after.ru_stime));
    }
    platform::setPumpObserver({});
    if (qEnvironmentVariableIsSet("SONGSHIFT_BENCH_LOG"))
        std::fprintf(stderr, "%s\n", qPrintable(form.Text5.text().left(2000)));
    if (!form.Text5.text().contains(QStringLiteral("закончена.")))
        fail("the run did not finish: " + form.Text5.text().right(200));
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
        std::fprintf(stderr, "reference: %.3f s, user %.3f s, system %.3f s\n", seconds,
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

void verifyFolderHolds(const QString& folder, const DataSet& set) {
    for (const QString& f : set.files) {
        const QFileInfo target(folder + QLatin1Char('/') + QFileInfo(f).fileName());
        if (!target.isFile() || target.size() != set.fileSize)
            fail("missing or wrong file " + target.filePath());
    }
    const qsizetype count = QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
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

std::vector<Row> g_rows;

void printRow(const Row& row) {
    if (row.songshift == 0 && row.reference == 0 && row.note.isEmpty())
        std::printf("| %-36s | checked, not timed (--repetitions 0) |\n", qPrintable(row.name));
    else if (row.reference > 0)
        std::printf("| %-36s | %10.3f s | %10.3f s | %6.2f |%s\n", qPrintable(row.name),
                    row.songshift, row.reference, row.songshift / row.reference,
                    row.note.isEmpty() ? "" : qPrintable(" " + row.note));
    else
        std::printf("| %-36s | %s |\n", qPrintable(row.name), qPrintable(row.note));
    std::fflush(stdout);
}

struct Reference {
    QString name; // the row's name
    std::function<double()> run;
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
    for (int i = 0; i <= options.repetitions; ++i) {
        reset();
        const double ta = songshift();
        verify();
        if (i > 0)
            a.push_back(ta);
        for (size_t r = 0; r < chosenReferences.size(); ++r) {
            reset();
            const double tb = chosenReferences[r]->run();
            verify();
            if (i > 0)
                b[r].push_back(tb);
        }
    }
    for (size_t r = 0; r < chosenReferences.size(); ++r) {
        g_rows.push_back({chosenReferences[r]->name, median(a), median(b[r]), {}});
        printRow(g_rows.back());
    }
}

void compare(const QString& name, const Options& options, const std::function<void()>& reset,
             const std::function<double()>& songshift, const std::function<double()>& reference,
             const std::function<void()>& verify) {
    compare(options, reset, songshift, {{name, reference}}, verify);
}

// A copy of the whole list into an empty folder, against one `cp -n` of the same list that keeps
// the mode and the times, as Songshift's copy does, and (for the record) one plain `cp -n`.
void compareCopy(const QString& name, const Options& options, const DataSet& set,
                 const QString& list, const QString& names, const QString& dest) {
    const auto cp = [&](const QString& flags) {
        return runShell("xargs -d '\\n' cp -n " + flags + "-t " + quoted(dest) + " < " +
                        quoted(names));
    };
    compare(
        options, [&] { emptyFolder(dest); },
        [&] { return runSongshift(ActionMode::Copy, list, dest); },
        {{name, [&] { return cp(QStringLiteral("--preserve=mode,timestamps ")); }},
         {name + QStringLiteral(", plain cp -n"), [&] { return cp(QString()); }}},
        [&] { verifyFolderHolds(dest, set); });
}

// Data that the user has had for a while is on the disk, not only in the page cache: an unlink
// then frees blocks, a rename writes a directory block that the disk holds.
void syncToDisk(const QString& folder) {
    runShell("sync -f " + quoted(folder), false);
}

bool sameFileSystem(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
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
bool chosen(const Options& o, std::initializer_list<const char*> cases) {
    if (o.only.isEmpty())
        return true;
    for (const char* name : cases)
        if (QString::fromUtf8(name).contains(o.only))
            return true;
    return false;
}

int scaled(const Options& o, int n) {
    return std::max(10, int(n * o.scale));
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app::chooseEventLoop();
    QApplication application(argc, argv);
    app::setUpApplication(application);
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
    YesMessageBox yes;
    NeverEnding neverEnding;
    platform::ScopedSeam<platform::MessageBox> yesSeam(yes);
    platform::ScopedSeam<platform::Program> programSeam(neverEnding);

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/songshift-bench-XXXXXX"));
    if (!work.isValid())
        fail("cannot make a temporary folder");
    const QString root = work.path();
    std::printf("| case | Songshift (median) | reference (median) | ratio |\n|---|---|---|---|\n");

    if (chosen(options, {"copy, large files, plain cp -n", "move, across file systems"})) {
        const DataSet set = makeFiles(root + "/large", scaled(options, 64), 16 << 20);
        const QString list = writeList(root + "/large.m3u", set.files, true);
        const QString names = writePlainList(root + "/large.txt", set.files, '\n');
        const QString dest = root + "/large-dest";
        compareCopy("copy, large files", options, set, list, names, dest);

        // move across file systems, where the machine has a second one
        const QString other = QStringLiteral("/dev/shm");
        if (QFileInfo(other).isDir() && !sameFileSystem(other, root)) {
            QTemporaryDir far(other + QStringLiteral("/songshift-bench-XXXXXX"));
            const QString farDest = far.path() + "/dest";
            const auto putBack = [&] {
                // Untimed: the sources return before every run.
                QDir().mkpath(farDest);
                for (const QString& f : set.files) {
                    const QString moved = farDest + '/' + QFileInfo(f).fileName();
                    if (QFileInfo::exists(moved) && !QFileInfo::exists(f))
                        runShell("mv -n " + quoted(moved) + " " + quoted(f), false);
                }
                emptyFolder(farDest);
            };
            compare(
                "move, across file systems", options, putBack,
                [&] { return runSongshift(ActionMode::Move, list, farDest); },
                [&] {
                    return runShell("xargs -d '\\n' mv -n -t " + quoted(farDest) + " < " +
                                    quoted(names));
                },
                [&] {
                    verifyFolderHolds(farDest, set);
                    verifySourcesGone(set);
                });
            putBack();
        } else if (chosen(options, {"move, across file systems"})) {
            g_rows.push_back({"move, across file systems", 0, 0, "skipped: no second file system"});
            printRow(g_rows.back());
        }
        QDir(set.folder).removeRecursively();
        QDir(dest).removeRecursively();
    }

    if (chosen(options, {"copy, many small files, plain cp -n", "move, one file system, on disk",
                         "delete, on disk"})) {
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
        const auto mv = [&] {
            return runShell("xargs -d '\\n' mv -n -t " + quoted(dest) + " < " + quoted(names));
        };
        const auto moved = [&] {
            verifyFolderHolds(dest, set);
            verifySourcesGone(set);
        };
        compare(
            "move, one file system", options, moveBack,
            [&] { return runSongshift(ActionMode::Move, list, dest); }, mv, moved);
        compare(
            "move, one file system, on disk", options,
            [&] {
                moveBack();
                syncToDisk(root);
            },
            [&] { return runSongshift(ActionMode::Move, list, dest); }, mv, moved);
        moveBack();

        const auto recreate = [&] {
            for (const QString& f : set.files)
                if (!QFileInfo::exists(f))
                    writeFileOfSize(f, 4096);
        };
        const auto allGone = [&] {
            for (const QString& f : set.files)
                if (QFileInfo::exists(f))
                    fail("not deleted: " + f);
        };
        const auto rm = [&] { return runShell("xargs -d '\\n' rm -f < " + quoted(names)); };
        compare(
            "delete", options, recreate,
            [&] { return runSongshift(ActionMode::Delete, list, QString()); }, rm, allGone);
        compare(
            "delete, on disk", options,
            [&] {
                recreate();
                syncToDisk(root);
            },
            [&] { return runSongshift(ActionMode::Delete, list, QString()); }, rm, allGone);
        QDir(set.folder).removeRecursively();
        QDir(dest).removeRecursively();
    }

    // The size total over many entries, its scaling and the memory it takes.
    if (chosen(options, {"size total, 100000 entries", "scaling: last tenth / first",
                         "memory, 100000-entry run", "memory, 1000000-entry run"})) {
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
            g_rows.push_back({"scaling: last tenth / first", 0, 0,
                              QStringLiteral("%1 per entry").arg(median(ratios), 0, 'f', 2)});
            printRow(g_rows.back());
            g_rows.push_back({"memory, 100000-entry run", 0, 0,
                              QStringLiteral("%1 MB peak resident").arg(peak / 1024.0, 0, 'f', 1)});
            printRow(g_rows.back());
        }

        // Ten times the list: a million entries, each file ten times, in one run.
        if (chosen(options, {"memory, 1000000-entry run"})) {
            QStringList tenTimes;
            for (int i = 0; i < 10; ++i)
                tenTimes += set.files;
            const QString longList = writeList(root + "/million.m3u", tenTimes, true);
            resetPeakResident();
            runSongshift(ActionMode::FileSize, longList, QString());
            if (General::TotalBytes != 10.0 * double(set.totalBytes))
                fail(QStringLiteral("size total %1, expected %2")
                         .arg(General::TotalBytes)
                         .arg(10.0 * double(set.totalBytes)));
            g_rows.push_back(
                {"memory, 1000000-entry run", 0, 0,
                 QStringLiteral("%1 MB peak resident").arg(peakResidentKiB() / 1024.0, 0, 'f', 1)});
            printRow(g_rows.back());
            destroyForm1();
            QFile::remove(longList);
        }
    }
    if (!g_growths.empty()) {
        g_rows.push_back({"growth, 190 painted steps", 0, 0,
                          QStringLiteral("%1 s median of %2 runs")
                              .arg(median(g_growths), 0, 'f', 3)
                              .arg(g_growths.size())});
        printRow(g_rows.back());
    }
    destroyForm1();
    destroyForm2();
    return 0;
}
