// A test program started by hand runs as under CTest: headless on the offscreen platform, in a
// UTF-8 locale, on the event loop the program chooses for itself. What the caller has set stays,
// except the home: every test program has an empty temporary home of its own, so that nothing a
// test does reaches the user's files.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <utility>

namespace {

const bool g_environmentSet = [] {
    for (const auto& [name, value] :
         {std::pair{"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C.UTF-8"}, {"QT_NO_GLIB", "1"}}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, QByteArray(value));
    }
    // Removed when the test program ends.
    static QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary home for the test: %s", qPrintable(home.errorString()));
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_STATE_HOME", path + "/.local/state");
    return true;
}();

} // namespace
