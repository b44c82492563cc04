// Times the window's growth and its shrink back in the real window (run it under Xvfb on Qt's X11
// platform): a run of an empty playlist, which is all growth, then ResetPosX, each 190 painted
// steps; and, beside the growth, a bare Qt window of the same width made as tall in as many
// steps, each painted at once. Usage: growth_probe [REPETITIONS]
#include "app/application.h"
#include "app/form1.h"
#include "run/general.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void waitUntilExposed(QWidget& widget) {
    const QDeadlineTimer deadline(10000);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

// The floor of a growth: the same heights, each step painted and handed to the window system
// as soon as it is made.
double bareGrowth(QWidget& bare, int from, int to, int steps) {
    bare.resize(bare.width(), from);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= steps; ++i) {
        bare.resize(bare.width(), from + (to - from) * i / steps);
        bare.repaint();
        QCoreApplication::processEvents();
    }
    return timer.nsecsElapsed() / 1e9;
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
        (void)std::fprintf(stderr, "growth_probe: cannot write %s\n", qPrintable(empty));
        return 1;
    }
    Form1& form = form1();
    form.show();
    waitUntilExposed(*form.widget());
    const int restHeight = form.widget()->height();
    General::CurrentAction = General::ActionMode::FileSize;
    form.Text1.setText(empty);
    form.Command3.setEnabled(true);
    std::vector<double> growths;
    std::vector<double> shrinks;
    int grownHeight = restHeight;
    for (int i = 0; i <= repetitions; ++i) { // the first warms the caches
        QElapsedTimer timer;
        timer.start();
        form.Command3_Click();
        const double grown = timer.nsecsElapsed() / 1e9;
        grownHeight = form.widget()->height();
        timer.start();
        form.ResetPosX();
        const double shrunk = timer.nsecsElapsed() / 1e9;
        if (form.height() > 2805 || !form.Text5.text().contains(QStringLiteral("закончена."))) {
            (void)std::fprintf(stderr, "growth_probe: the run did not grow and end\n");
            return 1;
        }
        if (i > 0) {
            growths.push_back(grown);
            shrinks.push_back(shrunk);
        }
    }
    const int width = form.widget()->width();
    app::destroyWindows();
    QWidget bare;
    bare.setWindowTitle(QStringLiteral("bare window"));
    bare.resize(width, restHeight);
    bare.show();
    waitUntilExposed(bare);
    constexpr int kGrowthSteps = 190;
    std::vector<double> bareGrowths;
    for (int i = 0; i <= repetitions; ++i) {
        const double grown = bareGrowth(bare, restHeight, grownHeight, kGrowthSteps);
        if (i > 0)
            bareGrowths.push_back(grown);
    }
    std::printf("| %-36s | %10.3f s | %10.3f s | %6.2f | bare Qt window, median of %d runs\n",
                "growth in the real window", median(growths), median(bareGrowths),
                median(growths) / median(bareGrowths), repetitions);
    std::printf("| %-36s | %10.3f s | (for the record) |\n", "shrink in the real window",
                median(shrinks));
    return 0;
}
