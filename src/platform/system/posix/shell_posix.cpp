#include "platform/system/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace platform {

namespace {
class DesktopShell final : public Shell {
public:
    bool open(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};
} // namespace

template <> Shell& Seam<Shell>::real() {
    static DesktopShell instance;
    return instance;
}

QString documentArgument(int argc, char* argv[]) {
    return argc > 1 && argv[1] ? QFile::decodeName(argv[1]) : QString();
}

} // namespace platform
