#include "dialogs/dialogbrowse.h"

#include "dialogs/dialogopensave.h"
#include "platform/system/filedialogs.h"

namespace DialogBrowse {

qsizetype pathBufferLength() {
    // Room for the longest path the file system allows, so that every folder the browser shows
    // comes back whole.
    return platform::kMaxPath;
}

QString BrowseForFolder(const QString& Prompt, QWidget* Owner) {
    platform::BrowseInfo info;
    info.hwndOwner = Owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = nullptr;
    info.lpszTitle = Prompt;
    info.ulFlags = platform::kBifReturnOnlyFsDirs;
    info.lpfn = nullptr;
    info.lParam = 0;
    info.iImage = 0;

    const std::optional<platform::ItemIdList> item = platform::fileDialogs().browseForFolder(info);
    QString buffer(pathBufferLength(), QLatin1Char(' '));
    if (!platform::pathFromIdList(item, buffer))
        return QString();
    return DialogOpenSave::TrimAtNull(buffer);
}

} // namespace DialogBrowse
