#pragma once

#include <QString>

// What the dialogs are on this system.
namespace platform {

// True where the system has dialogs of its own that Qt shows (Windows); false where Qt draws
// its own, which match patterns without regard to case.
bool usesSystemDialogs();

// The folder browser's title for its prompt.
QString folderDialogTitle(const QString& prompt);

// A path's length as the system's path buffers count it, without the terminating NUL.
qsizetype nativePathLength(const QString& path);

} // namespace platform
