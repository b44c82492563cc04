#include "playlistcheck.h"

#include "platform/system/pathsyntax.h"
#include "platform/system/textfile.h"
#include "run/general.h"

#include <QStringList>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

namespace {

// One memory file for all inputs, opened by name like a playlist on disk.
int memoryFile() {
    static const int fd = ::memfd_create("playlist.m3u", MFD_CLOEXEC);
    return fd;
}

// Every line of one pass; false when the file gives more lines than it has bytes.
bool readPass(platform::TextFile& file, std::size_t size, QStringList& lines) {
    QString line;
    while (!file.atEnd()) {
        if (!file.readLine(line))
            return false;
        lines.append(line);
        if (std::size_t(lines.size()) > size)
            return false;
    }
    return true;
}

} // namespace

QString checkPlaylistBytes(const std::uint8_t* data, std::size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return QStringLiteral("cannot write the memory file");
    platform::TextFile file;
    if (!file.open(QStringLiteral("/proc/self/fd/") + QString::number(fd)))
        return QStringLiteral("cannot open the memory file");

    QStringList first;
    if (!readPass(file, size, first))
        return QStringLiteral("the counting pass gave more lines than bytes or failed");
    if (!file.rewind())
        return QStringLiteral("rewind failed");
    QStringList second;
    if (!readPass(file, size, second))
        return QStringLiteral("the processing pass gave more lines than bytes or failed");
    if (first != second)
        return QStringLiteral("the two passes read different lines");

    for (const QString& line : first) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            return QStringLiteral("a line holds a line end");
        const QString name = General::EntryName(line);
        if (name.contains(platform::pathSeparator()))
            return QStringLiteral("an entry's name holds a separator");
        const QString path = General::EntryPath(line, QStringLiteral("/lists"));
        if (!General::IsUrl(line) && !line.isEmpty() && !path.endsWith(line))
            return QStringLiteral("a plain entry's path does not end with the entry");
    }
    return QString();
}

} // namespace fuzzing
