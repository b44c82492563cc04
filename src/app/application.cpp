#include "app/application.h"

#include "about/frmabout.h"
#include "app/form1.h"
#include "app/pictures.h"
#include "menu/form2.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QFont>

namespace app {

void setUpApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("Songshift"));
    application.setWindowIcon(pictures::programIcon());
    // The layout was made for 8-point MS Sans Serif; a font of Arial's widths keeps the button
    // captions whole ("Определите действие   >>>" in 2300 twips).
    application.setFont(platform::cyrillicFont(QStringLiteral("MS Sans Serif"), 8));
}

void destroyWindows() {
    destroyFrmAbout();
    destroyForm1();
    destroyForm2();
}

} // namespace app
