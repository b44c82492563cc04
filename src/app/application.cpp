#include "app/application.h"

#include "about/frmabout.h"
#include "app/form1.h"
#include "app/pictures.h"
#include "menu/form2.h"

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

void destroyWindows() {
    destroyFrmAbout();
    destroyForm1();
    destroyForm2();
}

} // namespace app
