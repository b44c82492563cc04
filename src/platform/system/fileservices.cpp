#include "platform/system/fileservices.h"

#include "platform/system/errors.h"
#include "platform/system/fileservices_system.h"
#include "platform/system/waiting.h"

namespace platform {

namespace {

// The folder part of a path, its last separator included; empty for a bare name.
QStringView folderOf(const QString& path) {
    // "/" is a separator on every system; Windows has its own too.
    const QChar own = pathSeparator();
    qsizetype last = path.lastIndexOf(own);
    if (own != u'/')
        last = qMax(last, path.lastIndexOf(u'/'));
    return QStringView(path).left(last + 1);
}

// Makes call where a device that sleeps or stalls does not hold the window with it.
template <typename Call>
bool onDevice(const QString& path, const QString& otherPath, const Call& call) {
    if (!mayWaitOnDevice(folderOf(path), folderOf(otherPath)))
        return call();
    bool ok = false;
    runServed([&] { ok = call(); });
    return ok;
}

} // namespace

bool fileLength(const QString& path, qint64& length) {
    return onDevice(path, QString(), [&] { return systemfiles::fileLength(path, length); });
}

bool deleteFile(const QString& path) {
    return onDevice(path, QString(), [&] { return systemfiles::deleteFile(path); });
}

bool copyFileNoReplace(const QString& existing, const QString& newPath) {
    return onDevice(existing, newPath, [&] { return systemfiles::copyFile(existing, newPath); });
}

bool moveFileNoReplace(const QString& existing, const QString& newPath) {
    return onDevice(existing, newPath, [&] { return systemfiles::moveFile(existing, newPath); });
}

bool copiesAheadHelp(bool forMove) {
    return systemfiles::copiesAheadHelp(forMove);
}

void prepareCopyNoReplace(const QString& existing, const QString& newPath) {
    systemfiles::prepareCopy(existing, newPath, false);
}

void prepareMoveNoReplace(const QString& existing, const QString& newPath) {
    systemfiles::prepareCopy(existing, newPath, true);
}

void forgetPreparedCopies() {
    systemfiles::forgetPreparedCopies();
}

bool isUsablePath(const QString& path) {
    if (path.isEmpty()) {
        raiseError(kErrFileNotFound);
        return false;
    }
    if (path.contains(QChar(u'\0'))) {
        raiseError(kErrBadFileName);
        return false;
    }
    return true;
}

} // namespace platform
