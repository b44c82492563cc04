#include "platform/picturebox.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QPalette>

namespace platform {

namespace {
constexpr int kBorder = 2;

class SurfaceWidget final : public QFrame {
public:
    SurfaceWidget(QWidget* parent, const QImage* image) : QFrame(parent), m_image(image) {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setLineWidth(kBorder);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.drawImage(contentsRect().topLeft(), *m_image);
    }

private:
    const QImage* m_image;
};
} // namespace

PictureBox::PictureBox(const Control& container, const QString& name)
    : Control(new SurfaceWidget(container.widget(), &m_image), &container, name),
      m_backColor(QApplication::palette().color(QPalette::Base)) {
    resizeImage();
}

PictureBox::~PictureBox() = default;

QPoint PictureBox::clientOrigin() const {
    return {kBorder, kBorder};
}

void PictureBox::applyGeometry() {
    Control::applyGeometry();
    resizeImage();
}

void PictureBox::setBackColor(const QColor& colour) {
    m_backColor = colour;
    cls();
}

void PictureBox::resizeImage() {
    const QSize size = widget()->size() - QSize(2 * kBorder, 2 * kBorder);
    const QSize wanted(qMax(1, size.width()), qMax(1, size.height()));
    if (m_image.size() == wanted)
        return;
    QImage resized(wanted, QImage::Format_RGB32);
    resized.fill(m_backColor);
    if (!m_image.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(resized);
}

void PictureBox::cls() {
    m_image.fill(m_backColor);
}

void PictureBox::refresh() {
    widget()->repaint();
}

} // namespace platform
