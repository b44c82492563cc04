#include "platform/system/shell.h"

// shellapi.h builds on the types of windows.h.
#include <windows.h>

#include <shellapi.h>

namespace platform {

namespace {
class WindowsShell final : public Shell {
public:
    bool open(const QString& url) override {
        const std::wstring file = url.toStdWString();
        // Values above 32 mean success.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    }
};
} // namespace

template <> Shell& Seam<Shell>::real() {
    static WindowsShell instance;
    return instance;
}

QString documentArgument(int, char*[]) {
    // main's argv is in the ANSI code page, which loses a Cyrillic name on a western system.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return QString();
    const QString document = count > 1 ? QString::fromWCharArray(arguments[1]) : QString();
    LocalFree(arguments);
    return document;
}

} // namespace platform
