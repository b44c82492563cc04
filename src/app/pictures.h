#pragma once

#include <QIcon>

// The program's own pictures, kept in the resource system.
namespace app::pictures {

QIcon programIcon();
QIcon openFolder();
QIcon downArrow();

} // namespace app::pictures
