#pragma once

#include "platform/toolkit/controls.h"
#include "platform/toolkit/onewindow.h"

class Form1;
class QAction;
class QMenu;

// The never-shown window that owns the action menu, with the item handlers and the slides of the
// destination panel.
class Form2 : public platform::Window {
public:
    Form2();
    ~Form2() override;

    // Owned by the window.
    QMenu* const MyMenu;
    QAction* const mnuFileSize;
    QAction* const mnuCopy;
    QAction* const mnuMove;
    QAction* const mnuDelete;

    void mnuFileSize_Click();
    void mnuCopy_Click();
    void mnuMove_Click();
    void mnuDelete_Click();
    void GraphHide();
    void GraphShow();

    // From the start of an item handler until it has stored its action. The handler's slides pump
    // events; a menu choice or a run started then would not match the run button's caption.
    bool choiceInProgress() const { return m_choiceInProgress; }

private:
    QAction* addItem(const QString& name, const QString& caption, void (Form2::*handler)());

    bool m_choiceInProgress = false;
};

// The one menu window, created on first use.
inline Form2& form2() {
    return platform::OneWindow<Form2>::get();
}
inline bool form2Exists() {
    return platform::OneWindow<Form2>::exists();
}
inline void destroyForm2() {
    platform::OneWindow<Form2>::destroy();
}

namespace ActionMenu {
// Pops the menu up over the main window, at the run button's left and the pointer's height.
void PopUp(Form1& form);
} // namespace ActionMenu
