#pragma once

#include "platform/seam.h"

#include <QPoint>

class QMenu;

namespace platform {

class PopupMenu {
public:
    virtual ~PopupMenu() = default;
    // Shows the menu with its top left corner at the global position and returns when it has
    // closed; a chosen item's handler has run by then.
    virtual void popup(QMenu& menu, QPoint globalPos) = 0;
};

template <> PopupMenu& Seam<PopupMenu>::real();

inline PopupMenu& popupMenu() {
    return Seam<PopupMenu>::get();
}

// Items of the menu react to the left mouse button only.
void acceptLeftButtonOnly(QMenu& menu);

} // namespace platform
