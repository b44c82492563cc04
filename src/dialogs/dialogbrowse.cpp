#include "dialogs/dialogbrowse.h"

#include "dialogs/dialogopensave.h"
#include "platform/system/filedialogs.h"

namespace DialogBrowse {

qsizetype pathBufferLength() {
    // Room for any path the file system allows, not only 511 characters.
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
