#pragma once

#include "platform/controls.h"

#include <QColor>
#include <QImage>

namespace platform {

// A picture box with a sunken border: a drawing surface whose image persists over repaints and
// that can hold controls in its client area.
class PictureBox : public Control {
public:
    PictureBox(const Control& container, const QString& name);
    ~PictureBox() override;

    QPoint clientOrigin() const override;
    void applyGeometry() override;

    // The persistent image, the size of the client area.
    const QImage& image() const { return m_image; }
    QImage& image() { return m_image; }
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor& colour);
    // Fills the image with the background colour.
    void cls();
    // Shows the image at once.
    void refresh();

private:
    void resizeImage();
    QImage m_image;
    QColor m_backColor;
};

} // namespace platform
