#include "platform/system/pathsyntax.h"

namespace platform {

namespace {

bool isDriveLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool startsWithDrive(QStringView path) {
    return path.size() >= 2 && isDriveLetter(path.at(0)) && path.at(1) == u':';
}

bool startsWithTwoSeparators(QStringView path) {
    return path.size() >= 2 && isPathSeparator(path.at(0)) && isPathSeparator(path.at(1));
}

// Where the first separator at or after from stands; the path's end for none.
qsizetype separatorFrom(QStringView path, qsizetype from) {
    for (qsizetype i = from; i < path.size(); ++i) {
        if (isPathSeparator(path.at(i)))
            return i;
    }
    return path.size();
}

// What a path's "\" starts from: "D:" of D:\..., "\\server\share" of a share, "\\?\D:" and
// "\\?\UNC\server\share" of the system's own form; empty for a path without one.
QStringView rootOf(QStringView path) {
    if (startsWithDrive(path))
        return path.left(2);
    if (!startsWithTwoSeparators(path))
        return {};
    qsizetype server = 2;
    if (path.size() >= 4 && (path.at(2) == u'?' || path.at(2) == u'.') &&
        isPathSeparator(path.at(3))) {
        const QStringView rest = path.sliced(4);
        if (startsWithDrive(rest))
            return path.left(6);
        if (!rest.startsWith(QLatin1String("UNC"), Qt::CaseInsensitive) || rest.size() < 4 ||
            !isPathSeparator(rest.at(3)))
            return {};
        server = 8;
    }
    return path.left(separatorFrom(path, separatorFrom(path, server) + 1));
}

// The letter of the drive a path is on; none for a share.
QChar driveOf(QStringView path) {
    const QStringView root = rootOf(path);
    if (root.size() >= 2 && root.back() == u':')
        return root.at(root.size() - 2);
    return {};
}

QString joined(QStringView folder, QStringView name) {
    if (folder.isEmpty())
        return name.toString();
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!isPathSeparator(folder.back()))
        path += u'\\';
    path += name;
    return path;
}

} // namespace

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
    // "\D:" or "\D:\...": the drive's path; any other starts at a root, the playlist's (pathFrom).
    const auto isDriveLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (local.size() >= 3 && isDriveLetter(local.at(1)) && local.at(2) == u':' &&
        (local.size() == 3 || local.at(3) == u'\\'))
        local.remove(0, 1);
    return local;
}

QString pathFrom(const QString& folder, const QString& path) {
    if (startsWithTwoSeparators(path))
        return path; // a share's or the system's own form
    if (startsWithDrive(path)) {
        const QStringView rest = QStringView(path).sliced(2);
        if (!rest.isEmpty() && isPathSeparator(rest.front()))
            return path;
        const QChar drive = driveOf(folder);
        if (!drive.isNull() && drive.toUpper() == path.front().toUpper())
            return joined(folder, rest);
        return joined(QStringView(path).left(2), rest);
    }
    if (!path.isEmpty() && isPathSeparator(path.front())) {
        const QStringView root = rootOf(folder);
        return root.isEmpty() ? path : root.toString() + path;
    }
    return joined(folder, path);
}

} // namespace platform
