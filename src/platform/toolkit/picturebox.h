#pragma once

#include "platform/toolkit/controls.h"
#include "platform/toolkit/drawingsurface.h"

namespace platform {

// A picture box with a sunken border: a drawing surface whose picture persists over repaints,
// also while controls in its client area cover it.
class PictureBox : public Control, public DrawingSurface {
public:
    PictureBox(const Control& container, const QString& name);
    ~PictureBox() override;

    QPoint clientOrigin() const override;
    void applyGeometry() override;
};

} // namespace platform
