#include "app/form1.h"
#include "dialogs/dialogbrowse.h"
#include "dialogs/dialogopensave.h"
#include "platform/filedialogs.h"

void Form1::Command1_Click() {
    QString filter = DialogOpenSave::AddFilter(
        QString(), QStringLiteral("M3U Playlist Files (*.m3u)"), QStringLiteral("*.m3u"));
    // The reader takes UTF-8 playlists too.
    filter = DialogOpenSave::AddFilter(filter, QStringLiteral("M3U8 Playlist Files (*.m3u8)"),
                                       QStringLiteral("*.m3u8"));
    qint32 flags = platform::kOfnHideReadOnly;
    Text1.setText(DialogOpenSave::ShowFileDialog(&flags, std::nullopt, filter, 1, QString(),
                                                 QString(), QStringLiteral("Открыть файл"), nullptr,
                                                 true));
}

void Form1::Command2_Click() {
    Text2.setText(DialogBrowse::BrowseForFolder(QStringLiteral("Выберите путь к папке")));
}
