#include "platform/system/filedialogs_system.h"

namespace platform {

bool usesSystemDialogs() {
    return true;
}

// The system's folder dialog has no room for a prompt above its tree; its title says it.
QString folderDialogTitle(const QString& prompt) {
    return prompt;
}

// The wide entry points count UTF-16 units.
qsizetype nativePathLength(const QString& path) {
    return path.size();
}

// Qt's file dialog keeps its state in the registry (HKEY_CURRENT_USER\Software\QtProject), which
// QSettings::setPath does not move; the system's own dialog keeps its recent places there too.
void keepNoDialogState() {}

} // namespace platform
