#pragma once

// The never-shown window that owns the action menu.
class Form2 {
public:
    void mnuFileSize_Click();
    void mnuCopy_Click();
    void mnuMove_Click();
    void mnuDelete_Click();
    void GraphHide();
    void GraphShow();
};

// The one menu window, created on first use.
Form2& form2();
void destroyForm2();
