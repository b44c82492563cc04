#pragma once

class QCoreApplication;

namespace platform {

// Qt's own Russian texts for what it draws itself: the file dialog's labels, columns, sidebar,
// tooltips, context menus and messages, and the text boxes' context menu. They are built into
// the program, so no installed package is needed. False when they could not be loaded.
bool installToolkitTranslation(QCoreApplication& application);

} // namespace platform
