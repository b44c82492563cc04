#include "dialogs/pickers.h"

#include "dialogs/dialogbrowse.h"
#include "dialogs/dialogopensave.h"
#include "platform/system/filedialogs.h"

namespace Pickers {

QString ChoosePlaylist() {
    QString filter = DialogOpenSave::AddFilter(
        QString(), QStringLiteral("M3U Playlist Files (*.m3u)"), QStringLiteral("*.m3u"));
    // The reader takes UTF-8 playlists too.
    filter = DialogOpenSave::AddFilter(filter, QStringLiteral("M3U8 Playlist Files (*.m3u8)"),
                                       QStringLiteral("*.m3u8"));
    qint32 flags = platform::kOfnHideReadOnly;
    return DialogOpenSave::ShowFileDialog(&flags, std::nullopt, filter, 1, QString(), QString(),
                                          QStringLiteral("Открыть файл"), nullptr, true);
}

std::optional<QString> HandedPlaylist(const QString& path) {
    return platform::chosenFileText(path, DialogOpenSave::fileBufferLength());
}

QString ChooseFolder(QWidget* owner) {
    return DialogBrowse::BrowseForFolder(QStringLiteral("Выберите путь к папке"), owner);
}

} // namespace Pickers
