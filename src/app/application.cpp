#include "app/application.h"

#include "app/pictures.h"

#include <QApplication>
#include <QFont>

namespace app {

void setUpApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("Songshift"));
    application.setWindowIcon(pictures::programIcon());
    // The layout was made for an 8-point interface font.
    QFont font = application.font();
    font.setPointSizeF(8);
    application.setFont(font);
}

} // namespace app
