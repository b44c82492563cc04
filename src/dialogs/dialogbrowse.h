#pragma once

#include <QString>

class QWidget;

// The folder browser.
namespace DialogBrowse {

// Shows the browser, owned by Owner, with Prompt above its tree. Returns the chosen folder's
// path, or the empty text when cancelled or when the item has no file-system path.
QString BrowseForFolder(const QString& Prompt, QWidget* Owner);

// Characters of the path buffer: the platform's longest path with its NUL.
qsizetype pathBufferLength();

} // namespace DialogBrowse
