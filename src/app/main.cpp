#include "app/application.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    QApplication application(argc, argv);
    app::setUpApplication(application);
    form1().show();
    const int status = application.exec();
    // The windows go before the application object they need.
    app::destroyWindows();
    return status;
}
