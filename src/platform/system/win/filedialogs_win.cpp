#include "platform/system/filedialogs_system.h"

// shobjidl.h builds on the types of windows.h.
#include <windows.h>

#include <shobjidl.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

// The system's own item dialogs (IFileOpenDialog, IFileSaveDialog), shown directly rather than
// through Qt's QFileDialog, which would keep its history and last folder in the registry
// (HKEY_CURRENT_USER\Software\QtProject) each time it closed.
namespace platform {

namespace {

// Holds a COM interface and releases it.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (m_p)
            m_p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** out() { return &m_p; }

private:
    T* m_p = nullptr;
};

// COM for the dialog's time on this thread; Qt has usually set it up already, which this only
// counts.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }

private:
    HRESULT m_result;
};

// While a dialog is open the program's other windows take no input, as under Qt's own modal
// dialogs; the dialog disables its owner itself.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND owner) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            const auto handle = reinterpret_cast<HWND>(window->winId());
            if (handle != owner && IsWindowEnabled(handle)) {
                EnableWindow(handle, FALSE);
                m_disabled.push_back(handle);
            }
        }
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;
    ~OtherWindowsDisabled() {
        for (HWND handle : m_disabled)
            EnableWindow(handle, TRUE);
    }

private:
    std::vector<HWND> m_disabled;
};

// A record's text field as a C string: up to its first NUL.
QString cString(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

HWND ownerOf(QWidget* widget) {
    return widget ? reinterpret_cast<HWND>(widget->window()->winId()) : nullptr;
}

void setFolder(IFileDialog& dialog, const QString& folder) {
    if (folder.isEmpty())
        return;
    const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    ComPtr<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(item.out()))))
        dialog.SetFolder(item.get());
}

// Shows the dialog modal to its owner; the chosen item's file-system path.
std::optional<QString> show(IFileDialog& dialog, HWND owner) {
    HRESULT shown;
    {
        const OtherWindowsDisabled others(owner);
        shown = dialog.Show(owner);
    }
    if (shown != S_OK)
        return std::nullopt;
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.out())) || !item.get())
        return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path)
        return std::nullopt;
    const QString chosen = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return chosen;
}

// The dialog set up from the record as the pickers ask.
void setUpFileDialog(IFileDialog& dialog, const OpenFileName& record, bool open) {
    // Paths only, and the process's current folder stays as it is.
    FILEOPENDIALOGOPTIONS options = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
    if (open) {
        if (record.Flags & kOfnFileMustExist)
            options |= FOS_FILEMUSTEXIST;
    } else {
        options |= FOS_NOREADONLYRETURN;
        if (record.Flags & kOfnOverwritePrompt)
            options |= FOS_OVERWRITEPROMPT;
    }
    dialog.SetOptions(options);

    // The filter list's description and pattern pairs, up to the first empty description; the
    // dialog copies them.
    const QStringList parts = record.lpstrFilter.split(QChar(u'\0'));
    std::vector<std::wstring> texts;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts.at(i).isEmpty(); i += 2) {
        texts.push_back(parts.at(i).toStdWString());
        texts.push_back(parts.at(i + 1).toStdWString());
    }
    std::vector<COMDLG_FILTERSPEC> filters;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        filters.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    if (!filters.empty()) {
        const UINT count = UINT(filters.size());
        dialog.SetFileTypes(count, filters.data());
        const UINT index = record.nFilterIndex;
        dialog.SetFileTypeIndex(index >= 1 && index <= count ? index : 1);
    }

    const QString title = cString(record.lpstrTitle);
    if (!title.isEmpty())
        dialog.SetTitle(title.toStdWString().c_str());
    setFolder(dialog, cString(record.lpstrInitialDir));
    QString defaultExt = cString(record.lpstrDefExt);
    if (defaultExt.startsWith(QLatin1Char('.')))
        defaultExt.remove(0, 1);
    if (!defaultExt.isEmpty())
        dialog.SetDefaultExtension(defaultExt.toStdWString().c_str());
    const QString fileName = cString(record.lpstrFile);
    if (!fileName.isEmpty())
        dialog.SetFileName(fileName.toStdWString().c_str());
}

void setUpFolderDialog(IFileDialog& dialog, const BrowseInfo& info) {
    // Only file-system folders can be confirmed.
    dialog.SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                      FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
    const QString title = folderDialogTitle(cString(info.lpszTitle));
    if (!title.isEmpty())
        dialog.SetTitle(title.toStdWString().c_str());
    // The top of the tree every time; nothing is preselected.
    setFolder(dialog, info.pidlRoot ? info.pidlRoot->path : QDir::rootPath());
}

} // namespace

bool usesSystemDialogs() {
    return true;
}

std::optional<QString> showSystemFileDialog(const OpenFileName& record, bool open) {
    const ComScope com;
    ComPtr<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr,
                                CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out()))))
        return std::nullopt;
    setUpFileDialog(*dialog.get(), record, open);
    return show(*dialog.get(), ownerOf(record.hwndOwner));
}

std::optional<QString> showSystemFolderDialog(const BrowseInfo& info) {
    const ComScope com;
    ComPtr<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.out()))))
        return std::nullopt;
    setUpFolderDialog(*dialog.get(), info);
    return show(*dialog.get(), ownerOf(info.hwndOwner));
}

// The system's folder dialog has no room for a prompt above its tree; its title says it.
QString folderDialogTitle(const QString& prompt) {
    return prompt;
}

// The wide entry points count UTF-16 units.
qsizetype nativePathLength(const QString& path) {
    return path.size();
}

// No dialog of Qt's is made here, so none keeps a state.
void keepNoDialogState() {}

} // namespace platform
