#include "app/pictures.h"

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

} // namespace app::pictures
