#include "app/application.h"

#include "about/frmabout.h"
#include "app/form1.h"
#include "menu/form2.h"
#include "platform/system/desktop.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/translations.h"
#include "resources/pictures.h"

#include <QApplication>
#include <QFont>

namespace app {

namespace {
bool g_eventLoopChosen = false;
bool g_windowSystemChosen = false;
} // namespace

void chooseEventLoop() {
    // A run pumps events after every playlist line, tens of thousands of times; Qt's own loop
    // does that at a good deal less cost than GLib's, and nothing here needs GLib's (the dialogs
    // are Qt's own).
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
        g_eventLoopChosen = true;
    }
}

QByteArray windowSystemFor(const QByteArray& platform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay, const QByteArray& x11Display) {
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    if (!platform.isEmpty() || !wayland || x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void chooseWindowSystem() {
    // A Wayland compositor places a window where it likes and lets it grow only downwards:
    // there the grown window's buttons may end below the screen.
    const QByteArray chosen =
        windowSystemFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"),
                        qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!chosen.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", chosen);
        g_windowSystemChosen = true;
    }
}

void setUpApplication(QApplication& application) {
    // Programs started from here, such as the mail program, choose their own loop and window
    // system.
    if (g_eventLoopChosen) {
        qunsetenv("QT_NO_GLIB");
        g_eventLoopChosen = false;
    }
    if (g_windowSystemChosen) {
        qunsetenv("QT_QPA_PLATFORM");
        g_windowSystemChosen = false;
    }
    application.setApplicationName(QStringLiteral("Songshift"));
    // The desktop entry's id: the Wayland app id, and what docks tie the window to its entry by
    // (the X11 class is the application's name, which the entry names as StartupWMClass).
    QGuiApplication::setDesktopFileName(QStringLiteral("app.songshift.Songshift"));
    platform::installToolkitTranslation(application);
    application.setWindowIcon(pictures::programIcon());
    // The layout was made for 8-point MS Sans Serif; a font of Arial's widths keeps the button
    // captions whole ("Определите действие   >>>" in 2300 twips).
    application.setFont(platform::cyrillicFont(QStringLiteral("MS Sans Serif"), 8));
    // A logout, a shutdown or Ctrl+C ends the program as the close box does, windows first.
    platform::endSignalsThroughWindow();
}

void destroyWindows() {
    destroyFrmAbout();
    destroyForm1();
    destroyForm2();
}

} // namespace app
