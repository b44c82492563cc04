#include "app/application.h"
#include "app/form1.h"
#include "platform/system/shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    app::chooseWindowSystem();
    // The one argument is a playlist the desktop hands over ("Open with"); nothing else is read
    // from the command line. Qt is given the program's name alone, so that none of its own
    // options (-style, -reverse, -platform, ...) changes it. The environment variables that a
    // desktop sets for Qt still apply.
    const QString playlist = platform::documentArgument(argc, argv);
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    app::setUpApplication(application);
    if (!playlist.isEmpty())
        form1().TakePlaylist(playlist);
    form1().show();
    const int status = application.exec();
    // The windows go before the application object they need.
    app::destroyWindows();
    return status;
}
