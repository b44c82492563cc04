#include "platform/toolkit/popupmenu.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>

namespace platform {

namespace {

class QtPopupMenu final : public PopupMenu {
public:
    void popup(QMenu& menu, QPoint globalPos) override { menu.exec(globalPos); }
};

class LeftButtonOnly final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto* menu = static_cast<QMenu*>(watched);
            // A press outside still closes the menu, as with any button.
            if (mouse->button() != Qt::LeftButton &&
                menu->rect().contains(mouse->position().toPoint()))
                return true;
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

template <> PopupMenu& Seam<PopupMenu>::real() {
    static QtPopupMenu instance;
    return instance;
}

void acceptLeftButtonOnly(QMenu& menu) {
    menu.installEventFilter(new LeftButtonOnly(&menu));
}

} // namespace platform
