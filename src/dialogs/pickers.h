#pragma once

#include <QString>

class QWidget;

// The playlist picker and the destination folder picker.
namespace Pickers {

// The playlist chosen in the open-file dialog; the empty text when cancelled.
QString ChoosePlaylist();
// The folder chosen in the folder browser, which `owner` holds modal; empty when cancelled.
QString ChooseFolder(QWidget* owner);

} // namespace Pickers
