#pragma once

#include "platform/toolkit/controls.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <functional>

class QLabel;

// Controls that draw on their window without a background of their own: labels, images and lines.
namespace platform {

// A label: transparent background, text colour, font and weight, optional auto-size and wrap.
// It keeps the pointer's movements over it to itself, as a control does.
class Label : public Control {
public:
    Label(const Control& container, const QString& name);

    QString caption() const;
    void setCaption(const QString& caption);
    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor& colour);
    QFont font() const;
    void setFont(const QFont& font);
    bool bold() const;
    void setBold(bool bold);
    // The width and height follow the text.
    void setAutoSize(bool autoSize);
    void setWordWrap(bool wrap);
    void setCentred(bool centred);
    void setMouseIcon(const QCursor& cursor);
    // A link: Tab reaches it, Enter or Space clicks it as the mouse does, and a screen reader
    // knows it as a link it can press.
    void setLink();
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    std::function<void()> onClick;
    std::function<void()> onMouseMove;

private:
    QLabel* label() const;
    void fitToText();
    QColor m_foreColor;
    QString m_tag;
    bool m_autoSize = false;
};

// An image control showing a picture at its own size from the top left.
class Image : public Control {
public:
    Image(const Control& container, const QString& name);
    QIcon picture() const { return m_picture; }
    void setPicture(const QIcon& picture);

private:
    QIcon m_picture;
};

// A line control. It lets the pointer through to the window beneath, as a window's own drawing.
class Line : public Control {
public:
    Line(const Control& container, const QString& name);
    void setPoints(float x1, float y1, float x2, float y2);
    QColor borderColor() const { return m_colour; }
    void setBorderColor(const QColor& colour);
    int borderWidth() const { return m_width; }
    void setBorderWidth(int pixels);

private:
    friend class LineWidget;
    void placeBetweenPoints();
    float m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    QColor m_colour{0, 0, 0};
    int m_width = 1;
};

} // namespace platform
