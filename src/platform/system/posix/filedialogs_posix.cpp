#include "platform/system/filedialogs_system.h"

#include <QFile>
#include <QSettings>

namespace platform {

bool usesSystemDialogs() {
    return false;
}

// Qt's own dialogs are shown here; these are never called.
std::optional<QString> showSystemFileDialog(const OpenFileName&, bool) {
    return std::nullopt;
}

std::optional<QString> showSystemFolderDialog(const BrowseInfo&) {
    return std::nullopt;
}

QString folderDialogTitle(const QString&) {
    return QStringLiteral("Обзор папок");
}

qsizetype nativePathLength(const QString& path) {
    return QFile::encodeName(path).size();
}

// Qt's file dialog writes its state into the user's QtProject.conf each time it closes. The user's
// settings files are sent under /dev/null, a folder that can never be made, not even by root: the
// dialog then reads nothing of its own and its writes fail without a trace.
void keepNoDialogState() {
    static const bool done = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace platform
