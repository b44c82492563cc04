#include "platform/toolkit/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform {

namespace {
qreal g_dpiOverride = 0;
}

qreal logicalDpi() {
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

void setLogicalDpiOverride(qreal dpi) {
    g_dpiOverride = dpi;
}

int twipsToPixels(float twips) {
    return static_cast<int>(std::lround(double(twips) * logicalDpi() / double(kTwipsPerInch)));
}

float pixelsToTwips(int pixels) {
    return float(double(pixels) * double(kTwipsPerInch) / logicalDpi());
}

float screenWidthTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return pixelsToTwips(screen ? screen->geometry().width() : 1024);
}

} // namespace platform
