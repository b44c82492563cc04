#include "menu/form2.h"

#include "app/form1.h"
#include "platform/eventpump.h"

#include <memory>

namespace {
std::unique_ptr<Form2>& instance() {
    static std::unique_ptr<Form2> form;
    return form;
}
} // namespace

Form2& form2() {
    auto& form = instance();
    if (!form)
        form = std::make_unique<Form2>();
    return *form;
}

void destroyForm2() {
    instance().reset();
}

// TODO(menu): the item handlers and slides arrive with the action menu.
void Form2::mnuFileSize_Click() {}
void Form2::mnuCopy_Click() {}
void Form2::mnuMove_Click() {}
void Form2::mnuDelete_Click() {}
void Form2::GraphHide() {}
void Form2::GraphShow() {}

void Form1::ResetPosX() {
    while (height() > 2805) {
        setHeight(height() - 20);
        Text5.setHeight(Text5.height() - 15);
        Frame2.setTop(Frame2.top() - 20);
        setTop(top() + 10);
        platform::doEvents();
    }
}

void Form1::Command7_Click() {}
