#pragma once

class QApplication;

namespace app {

// Before the application object is made: the event loop the program runs on.
void chooseEventLoop();

// Application-wide settings shared by the program and its tests.
void setUpApplication(QApplication& application);

// Destroys every window that exists; each is created again on its next use.
void destroyWindows();

} // namespace app
