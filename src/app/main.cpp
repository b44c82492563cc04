#include "app/application.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    // The program reads no command line: Qt is given the program's name alone, so that none of
    // its own options (-style, -reverse, -platform, ...) changes it. The environment variables
    // that a desktop sets for Qt still apply.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    app::setUpApplication(application);
    form1().show();
    const int status = application.exec();
    // The windows go before the application object they need.
    app::destroyWindows();
    return status;
}
