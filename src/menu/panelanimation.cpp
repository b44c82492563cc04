#include "menu/panelanimation.h"

#include "app/form1.h"
#include "platform/toolkit/eventpump.h"

namespace PanelAnimation {

void step(Form1& form, const Step& step) {
    if (step.frame4Top != 0)
        form.Frame4.setTop(form.Frame4.top() + step.frame4Top);
    form.Frame2.setTop(form.Frame2.top() + step.frame2Top);
    form.setHeight(form.height() + step.height);
    if (step.text5Height != 0)
        form.Text5.setHeight(form.Text5.height() + step.text5Height);
    if (step.top != 0)
        form.setTop(form.top() + step.top);
    form.keepLogAboveBar();
    form.showStep();
    platform::doEvents();
}

void stepWhile(Form1& form, const Step& s, const std::function<bool()>& more) {
    const platform::WindowSteps steps(form);
    while (more())
        step(form, s);
}

void ResetPosX(Form1& form) {
    stepWhile(form, kShrinkStep, [&form] { return form.height() > 2805; });
}

} // namespace PanelAnimation
