// Times the window's growth and its shrink back in the real window (run it under Xvfb on Qt's X11
// platform): a run of an empty playlist, which is all growth, then ResetPosX, each 190 painted
// steps. Usage: growth_probe [REPETITIONS]
#include "app/application.h"
#include "app/form1.h"
#include "run/general.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    QApplication application(argc, argv);
    app::setUpApplication(application);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString empty = work.filePath(QStringLiteral("empty.m3u"));
    if (!work.isValid() || !QFile(empty).open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "growth_probe: cannot write %s\n", qPrintable(empty));
        return 1;
    }
    Form1& form = form1();
    form.show();
    const QDeadlineTimer deadline(10000);
    while (!(form.widget()->windowHandle() && form.widget()->windowHandle()->isExposed()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    General::CurrentAction = General::ActionMode::FileSize;
    form.Text1.setText(empty);
    form.Command3.setEnabled(true);
    std::vector<double> growths;
    std::vector<double> shrinks;
    for (int i = 0; i <= repetitions; ++i) { // the first warms the caches
        QElapsedTimer timer;
        timer.start();
        form.Command3_Click();
        const double grown = timer.nsecsElapsed() / 1e9;
        timer.start();
        form.ResetPosX();
        const double shrunk = timer.nsecsElapsed() / 1e9;
        if (form.height() > 2805 || !form.Text5.text().contains(QStringLiteral("закончена."))) {
            std::fprintf(stderr, "growth_probe: the run did not grow and end\n");
            return 1;
        }
        if (i > 0) {
            growths.push_back(grown);
            shrinks.push_back(shrunk);
        }
    }
    std::printf("| %-28s | %.3f s median of %d runs (absolute) |\n", "growth in the real window",
                median(growths), repetitions);
    std::printf("| %-28s | %.3f s median of %d runs (absolute) |\n", "shrink in the real window",
                median(shrinks), repetitions);
    app::destroyWindows();
    return 0;
}
