#pragma once

#include <functional>

class Form1;

// The steps in which the main window's layout grows, shrinks and slides.
namespace PanelAnimation {

// What one step adds to each animated length of the main window, in twips.
struct Step {
    float height = 0;
    float text5Height = 0;
    float frame2Top = 0;
    float frame4Top = 0;
    float top = 0;
};

// A run's growth step, and the step of ResetPosX that undoes it.
inline constexpr Step kGrowthStep{.height = 20, .text5Height = 15, .frame2Top = 20, .top = -10};
inline constexpr Step kShrinkStep{.height = -20, .text5Height = -15, .frame2Top = -20, .top = 10};
// The destination panel and the button bar move with the window's height.
inline constexpr Step kSlideUpStep{.height = -10, .frame2Top = -10, .frame4Top = -10};
inline constexpr Step kSlideDownStep{.height = 10, .frame2Top = 10, .frame4Top = 10};

// Moves the layout by one step, shows it and processes pending window events. Every step is
// shown unless the screen could not show it: one that comes within the same screen frame as the
// last one shown shows with the next one, and the last step of a loop always shows.
void step(Form1& form, const Step& step);

// Steps the layout while `more` says so, testing before each step, then shows the last step.
void stepWhile(Form1& form, const Step& s, const std::function<bool()>& more);

// Shrinks a grown window back to its rest height.
void ResetPosX(Form1& form);

} // namespace PanelAnimation
