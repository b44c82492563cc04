// The offscreen platform cannot pass a window's fixed size on, nor raise a window, and says so
// each time: thousands of lines per run, burying every message that matters. Only those go.
#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QtGlobal>

namespace {

QtMessageHandler g_next = nullptr;

void dropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg &&
        (text == QLatin1String("This plugin does not support raise()") ||
         text == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    g_next(type, context, text);
}

void install() {
    const QtMessageHandler previous = qInstallMessageHandler(dropPlatformNotices);
    if (previous != dropPlatformNotices)
        g_next = previous;
}

// Qt Test puts its own handler in place when the tests start, after the application is made;
// ours goes in front of it at the first pass of the event loop.
void installAgainWhenTestsRun() {
    QTimer::singleShot(0, QCoreApplication::instance(), install);
}

const bool g_installed = [] {
    install();
    return true;
}();

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installAgainWhenTestsRun)
