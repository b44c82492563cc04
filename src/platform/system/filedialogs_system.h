#pragma once

#include "platform/system/filedialogs.h"

#include <QString>
#include <optional>

// What the dialogs are on this system.
namespace platform {

// True where the system has dialogs of its own, shown through the two functions below (Windows);
// false where Qt draws its own, which match patterns without regard to case.
bool usesSystemDialogs();

// Where the system has dialogs of its own: its open or save dialog set up from the record, or
// its folder dialog, shown modal; the chosen file-system path, no value when cancelled.
std::optional<QString> showSystemFileDialog(const OpenFileName& record, bool open);
std::optional<QString> showSystemFolderDialog(const BrowseInfo& info);

// The folder browser's title for its prompt.
QString folderDialogTitle(const QString& prompt);

// A path's length as the system's path buffers count it, without the terminating NUL.
qsizetype nativePathLength(const QString& path);

// Keeps Qt's dialogs from saving their state (history, last folder, view) where the user's
// settings are; called before one of Qt's dialogs is made, any number of times.
void keepNoDialogState();

} // namespace platform
