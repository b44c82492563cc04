#pragma once

class QApplication;

namespace app {

// Application-wide settings shared by the program and its tests.
void setUpApplication(QApplication& application);

} // namespace app
