#pragma once

#include <QPoint>
#include <QSize>

// Lengths are kept in twips (1/1440 inch) as the layout counts them and become pixels only when
// applied to a widget, so animation loops take the same steps at any screen resolution.
namespace platform {

inline constexpr float kTwipsPerInch = 1440.0f;

qreal logicalDpi();
// Tests use this to check the layout at another resolution; 0 returns to the screen's value.
void setLogicalDpiOverride(qreal dpi);

int twipsToPixels(float twips);
float pixelsToTwips(int pixels);

// The width of the primary screen.
float screenWidthTwips();

} // namespace platform
