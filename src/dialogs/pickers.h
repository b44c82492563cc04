#pragma once

#include <QString>
#include <optional>

class QWidget;

// The playlist picker and the destination folder picker.
namespace Pickers {

// The playlist chosen in the open-file dialog; the empty text when cancelled.
QString ChoosePlaylist();
// The playlist field's text for a playlist handed over by the desktop (the program's argument,
// a drop on the window): what ChoosePlaylist returns when that file is chosen; none for what the
// picker would not return, such as a folder or a missing file.
std::optional<QString> HandedPlaylist(const QString& path);
// The folder chosen in the folder browser, which `owner` holds modal; empty when cancelled.
QString ChooseFolder(QWidget* owner);

} // namespace Pickers
