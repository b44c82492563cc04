#include "platform/system/fileservices.h"

#include "platform/system/callthread.h"
#include "platform/system/errors.h"
#include "platform/system/fileservices_system.h"

namespace platform {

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

bool moveLeftSource() {
    return systemfiles::moveLeftSource();
}

void settleMoves(bool all) {
    systemfiles::settleMoves(all);
}

bool takeSettledMove(bool& moved) {
    return systemfiles::takeSettledMove(moved);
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

void holdDestination(const QString& folder) {
    // Opening a folder on a sleeping disk waits as long as its first lookup.
    onDevice(folder, QString(), [&] {
        systemfiles::holdDestination(folder);
        return true;
    });
}

void releaseDestination() {
    systemfiles::releaseDestination();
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
