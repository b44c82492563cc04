// A test program started by hand runs as under CTest: headless on the offscreen platform, in a
// UTF-8 locale, on the event loop the program chooses for itself. What the caller has set stays.
#include <QByteArray>
#include <QtGlobal>
#include <utility>

namespace {

const bool g_environmentSet = [] {
    for (const auto& [name, value] :
         {std::pair{"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C.UTF-8"}, {"QT_NO_GLIB", "1"}}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, QByteArray(value));
    }
    return true;
}();

} // namespace
