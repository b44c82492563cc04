#include "platform/system/pathsyntax.h"

#include <QDir>

namespace platform {

QChar pathSeparator() {
    return u'\\';
}

bool isPathSeparator(QChar c) {
    return c == u'\\' || c == u'/';
}

qsizetype lastPathSeparator(QStringView path) {
    return qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}

QStringView folderOf(QStringView path) {
    const qsizetype separator = lastPathSeparator(path);
    if (separator >= 0)
        return path.left(separator + 1);
    if (path.size() >= 2 && path.at(1) == u':')
        return path.left(2);
    return {};
}

bool isStorableName(const QString& name) {
    static const QStringView kForbidden = u"<>:\"/\\|?*";
    bool onlyDotsAndBlanks = true;
    for (const QChar c : name) {
        if (c.unicode() < 32 || kForbidden.contains(c))
            return false;
        if (c != u'.' && c != u' ')
            onlyDotsAndBlanks = false;
    }
    return !onlyDotsAndBlanks;
}

QString localPathOfFileUrl(QStringView host, const QString& path) {
    QString local = path;
    local.replace(u'/', u'\\');
    if (!host.isEmpty())
        return QStringLiteral("\\\\") + host.toString() + local;
    // "\D:" or "\D:\...": the drive's path; any other path starts at the current drive's root.
    const auto isDriveLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (local.size() >= 3 && isDriveLetter(local.at(1)) && local.at(2) == u':' &&
        (local.size() == 3 || local.at(3) == u'\\'))
        local.remove(0, 1);
    return local;
}

bool isAbsolutePath(const QString& path) {
    // Qt counts ":name" as an absolute resource path; for the system it is a relative name.
    return QDir::isAbsolutePath(path) && !path.startsWith(u':');
}

} // namespace platform
