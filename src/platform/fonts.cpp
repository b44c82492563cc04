/*
 * Builds a font for Cyrillic text from the requested family, or from DejaVu Sans if that family is
 * missing or lacks Cyrillic, or else from the application's font.
 */
#include "platform/fonts.h"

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
    for (const QString& candidate : {family, QStringLiteral("DejaVu Sans")}) {
        if (hasCyrillic(candidate)) {
            font.setFamilies({candidate});
            break;
        }
    }
    // Set after the search, so the application's font gets them too.
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace platform
