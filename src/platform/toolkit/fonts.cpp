#include "platform/toolkit/fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace platform {

namespace {
bool hasCyrillic(const QString& family) {
    return QFontDatabase::hasFamily(family) &&
           QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
}
} // namespace

QFont cyrillicFont(const QString& family, qreal pointSize, bool bold) {
    QFont font = QApplication::font();
    // Liberation Sans keeps Arial's metrics, so the layout's auto-sized labels stay apart.
    for (const QString& candidate :
         {family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
        if (hasCyrillic(candidate)) {
            font.setFamilies({candidate});
            break;
        }
    }
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace platform
