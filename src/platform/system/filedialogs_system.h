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

// Keeps Qt's dialogs from saving their state (history, last folder, view) where the user's
// settings are; called before a dialog is made, any number of times.
void keepNoDialogState();

} // namespace platform
