#pragma once

#include <QAccessible>
#include <QString>
#include <functional>

class QWidget;

// What a screen reader is told of a control where Qt's own guess is wrong: a plain widget that is
// the window or the dialog itself, a picture strip that shows a progress, a label that is a link.
namespace platform {

void exposeAs(QWidget* widget, QAccessible::Role role);
// A progress indicator's value out of `maximum` and the text it shows; a change is announced.
void reportProgress(QWidget* widget, int value, int maximum, const QString& text);
// What pressing a link does, for a screen reader's own press.
void setPressAction(QWidget* widget, std::function<void()> press);

} // namespace platform
