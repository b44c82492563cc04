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

} // namespace platform
