#include "platform/system/filedialogs_system.h"

#include <QFile>

namespace platform {

bool usesSystemDialogs() {
    return false;
}

QString folderDialogTitle(const QString&) {
    return QStringLiteral("Обзор папок");
}

qsizetype nativePathLength(const QString& path) {
    return QFile::encodeName(path).size();
}

} // namespace platform
