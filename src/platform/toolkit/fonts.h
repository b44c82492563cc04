#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The named family when it is installed and has Cyrillic glyphs, otherwise Liberation Sans, then
// DejaVu Sans, then the interface font; the texts are Russian, so a family without Cyrillic is
// never chosen.
QFont cyrillicFont(const QString& family, qreal pointSize, bool bold = false);

} // namespace platform
