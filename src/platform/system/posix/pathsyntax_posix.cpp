#include "platform/system/pathsyntax.h"

namespace platform {

QChar pathSeparator() {
    return u'/';
}

bool isPathSeparator(QChar c) {
    return c == u'/';
}

qsizetype lastPathSeparator(QStringView path) {
    return path.lastIndexOf(u'/');
}

QStringView folderOf(QStringView path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

bool isStorableName(const QString&) {
    // Cut at the last "/", a name holds none; U+0000 no path gets past isUsablePath.
    return true;
}

QString localPathOfFileUrl(QStringView host, const QString& path) {
    return host.isEmpty() ? path : QString();
}

QString pathFrom(const QString& folder, const QString& path) {
    // Asked for every entry: the first character tells, without making a file info.
    if (path.startsWith(u'/') || folder.isEmpty())
        return path;
    // In one piece: a run makes a path for every entry.
    QString joined;
    joined.reserve(folder.size() + 1 + path.size());
    joined += folder;
    if (folder.back() != u'/')
        joined += u'/';
    joined += path;
    return joined;
}

} // namespace platform
