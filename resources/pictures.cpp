#include "resources/pictures.h"

#include <QBitmap>
#include <QPixmap>

namespace pictures {

QIcon programIcon() {
    // Every size a desktop shows it at, so that none is scaled from another; 32 pixels is the
    // design size, which the About window shows.
    QIcon icon;
    for (const int side : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/icons/songshift-%1.png").arg(side),
                     QSize(side, side));
    return icon;
}
QIcon openFolder() {
    return QIcon(QStringLiteral(":/pictures/open-folder.png"));
}
QIcon downArrow() {
    // The bitmap's grey ground was the button face it was drawn for; here the face shows through.
    QPixmap arrow(QStringLiteral(":/pictures/down-arrow.png"));
    arrow.setMask(arrow.createMaskFromColor(QColor(191, 191, 191)));
    return QIcon(arrow);
}
QIcon aboutIcon() {
    return QIcon(QStringLiteral(":/pictures/about.png"));
}
QCursor handCursor() {
    return QCursor(QPixmap(QStringLiteral(":/pictures/hand.png")), 5, 0);
}

} // namespace pictures
