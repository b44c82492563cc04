#include "platform/system/shell.h"

#include <QDesktopServices>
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

} // namespace platform
