#pragma once

#include <QCursor>
#include <QIcon>

// The program's own pictures, kept in the resource system.
namespace pictures {

QIcon programIcon();
QIcon openFolder();
QIcon downArrow();
// Three cylinders: the About window's icon.
QIcon aboutIcon();
// The pointing hand over the About window's mail link; its hot spot is the finger tip.
QCursor handCursor();

} // namespace pictures
