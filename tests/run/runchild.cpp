// Runs a copy in a real program and closes the main window after the given entry; the program
// must end there. Exit code 3 means the run went on after the close.
#include "app/application.h"
#include "app/form1.h"
#include "platform/toolkit/eventpump.h"
#include "run/general.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    QApplication application(argc, argv);
    if (argc != 4) {
        (void)std::fprintf(stderr, "usage: songshift_runchild PLAYLIST DEST CLOSE_AFTER_ENTRY\n");
        return 2;
    }
    app::setUpApplication(application);
    Form1& form = form1();
    form.Text1.setText(QString::fromLocal8Bit(argv[1]));
    form.Text2.setText(QString::fromLocal8Bit(argv[2]));
    const int closeAfter = std::atoi(argv[3]);
    General::CurrentAction = General::ActionMode::Copy;
    form.Command3.setEnabled(true);
    form.show();
    platform::setPumpObserver([&form, closeAfter] {
        if (!form.Text2.visible() && form.EntryIndex == closeAfter) {
            platform::setPumpObserver({});
            form.unload();
        }
    });
    form.Command3_Click();
    return 3;
}
