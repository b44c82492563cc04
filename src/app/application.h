#pragma once

#include <QByteArray>

class QApplication;

namespace app {

// Before the application object is made: the event loop the program runs on.
void chooseEventLoop();

// Before the application object is made: on a Wayland session that also serves X11 (XWayland),
// the program runs on X11, where it can keep its window on screen as it grows; a platform the
// user chose (QT_QPA_PLATFORM) stays.
void chooseWindowSystem();
// The platform chooseWindowSystem() sets for this environment, or nothing.
QByteArray windowSystemFor(const QByteArray& platform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay, const QByteArray& x11Display);

// Application-wide settings shared by the program and its tests.
void setUpApplication(QApplication& application);

// Destroys every window that exists; each is created again on its next use.
void destroyWindows();

} // namespace app
