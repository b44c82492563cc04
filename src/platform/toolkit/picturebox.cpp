#include "platform/toolkit/picturebox.h"

#include <QApplication>
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace platform {

namespace {
constexpr int kBorder = 2;

class SurfaceWidget final : public QFrame {
public:
    SurfaceWidget(QWidget* parent, PictureBox* box) : QFrame(parent), m_box(box) {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setLineWidth(kBorder);
        // The picture and the border cover every pixel, so a refresh paints nothing behind them.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        m_box->painted();
        QPainter painter(this);
        painter.drawImage(m_box->imageRect().topLeft(), m_box->image());
        painter.end();
        // A refresh repaints only the picture; the border stays as it is.
        if (!contentsRect().contains(event->rect()))
            QFrame::paintEvent(event);
    }

private:
    PictureBox* m_box;
};
} // namespace

PictureBox::PictureBox(const Control& container, const QString& name)
    : Control(new SurfaceWidget(container.widget(), this), &container, name),
      DrawingSurface(widget(), QPoint(kBorder, kBorder),
                     QApplication::palette().color(QPalette::Base)) {}

PictureBox::~PictureBox() = default;

QPoint PictureBox::clientOrigin() const {
    return {kBorder, kBorder};
}

void PictureBox::applyGeometry() {
    Control::applyGeometry();
    resize(widget()->size() - QSize(2 * kBorder, 2 * kBorder));
}

} // namespace platform
