#include "app/pictures.h"

#include <QPixmap>

namespace app::pictures {

QIcon programIcon() {
    return QIcon(QStringLiteral(":/pictures/songshift.png"));
}
QIcon openFolder() {
    return QIcon(QStringLiteral(":/pictures/open-folder.png"));
}
QIcon downArrow() {
    return QIcon(QStringLiteral(":/pictures/down-arrow.png"));
}
QIcon aboutIcon() {
    return QIcon(QStringLiteral(":/pictures/about.png"));
}
QCursor handCursor() {
    return QCursor(QPixmap(QStringLiteral(":/pictures/hand.png")), 5, 0);
}

} // namespace app::pictures
