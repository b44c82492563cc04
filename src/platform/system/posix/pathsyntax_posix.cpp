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

bool isAbsolutePath(const QString& path) {
    // Asked for every entry: the first character tells, without making a file info.
    return path.startsWith(u'/');
}

} // namespace platform
