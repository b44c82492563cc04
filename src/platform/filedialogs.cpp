/*
 * Runs Qt's file and folder dialogs for callers that describe them with records. The configure
 * functions translate an OpenFileName or BrowseInfo into QFileDialog settings, and the chosen path
 * goes back through storeChosenFile or, for folders, as an ItemIdList that pathFromIdList copies
 * into a buffer. Text fields are handled as NUL-terminated buffers of fixed length: reading stops
 * at the first NUL, and writing needs room for the path and its terminator. A cancelled dialog and
 * a path that does not fit both end in false.
 */
#include "platform/filedialogs.h"
#include "filedialogs_system.h"

#include <QDir>
#include <QFileDialog>

namespace platform {

namespace {

// A record's text field as a C string: up to its first NUL.
QString cString(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// The strict comparison leaves one place for the closing NUL: a buffer of 260 takes a path of at
// most 259, as nativePathLength counts it.
bool fits(const QString& path, qsizetype bufferLength) {
    return nativePathLength(path) < bufferLength;
}

class QtFileDialogs final : public FileDialogs {
public:
    bool getOpenFileName(OpenFileName& record) override { return run(record, true); }
    bool getSaveFileName(OpenFileName& record) override { return run(record, false); }

    // Cancelling and an empty choice both give nullopt, which pathFromIdList accepts and answers
    // with false.
    std::optional<ItemIdList> browseForFolder(const BrowseInfo& info) override {
        QFileDialog dialog(info.hwndOwner);
        configureFolderDialog(dialog, info);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        return ItemIdList{QDir::toNativeSeparators(chosen.first()), true};
    }

private:
    // The record changes only once a file is accepted and fits. After a cancel or a path that is
    // too long, lpstrFile still holds what the caller put there.
    static bool run(OpenFileName& record, bool open) {
        QFileDialog dialog(record.hwndOwner);
        configureFileDialog(dialog, record, open);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        return !chosen.isEmpty() &&
               storeChosenFile(record, QDir::toNativeSeparators(chosen.first()));
    }
};

} // namespace

template <> FileDialogs& Seam<FileDialogs>::real() {
    static QtFileDialogs instance;
    return instance;
}

bool storeChosenFile(OpenFileName& record, const QString& path) {
    if (path.isEmpty() || !fits(path, record.nMaxFile))
        return false;
    // Pads with NULs up to nMaxFile, so the field keeps its full buffer length: a path of 20
    // characters in a buffer of 260 is followed by 240 NULs.
    record.lpstrFile = path + QString(qsizetype(record.nMaxFile) - path.size(), QChar(u'\0'));
    return true;
}

bool pathFromIdList(const std::optional<ItemIdList>& item, QString& buffer) {
    if (!item || !item->inFileSystem || item->path.isEmpty() || !fits(item->path, buffer.size()))
        return false;
    // As many characters go in as come out, the path and one NUL, so the buffer keeps its length.
    // What stood after them remains, and a reader has to stop at the NUL. When the result is false
    // the buffer is untouched.
    buffer.replace(0, item->path.size() + 1, item->path + QChar(u'\0'));
    return true;
}

// The list alternates names and patterns, parted by NULs: "Lists", "*.m3u;*.pls" becomes "Lists
// (*.m3u *.pls)". An empty name ends the list, and a last name without a pattern is dropped.
QStringList nameFiltersOf(const QString& filterList) {
    const QStringList parts = filterList.split(QChar(u'\0'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts.at(i).isEmpty(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" means every file, also one whose name has no dot.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

void configureFileDialog(QFileDialog& dialog, const OpenFileName& record, bool open) {
    // Qt's own dialog matches patterns without regard to case, so "BEST.M3U" shows under "*.m3u".
    dialog.setOption(QFileDialog::DontUseNativeDialog, !usesSystemDialogs());
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // Shows the filter's name without the patterns that nameFiltersOf puts in brackets after it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (open) {
        // Without the flag, a name that does not exist yet can be opened too.
        dialog.setFileMode((record.Flags & kOfnFileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the opposite of the flag: overwriting is confirmed unless the option is
        // set.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(record.Flags & kOfnOverwritePrompt));
    }

    const QString title = cString(record.lpstrTitle);
    dialog.setWindowTitle(!title.isEmpty() ? title
                          : open           ? QStringLiteral("Открыть")
                                           : QStringLiteral("Сохранить как"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setLabelText(QFileDialog::Accept,
                        open ? QStringLiteral("Открыть") : QStringLiteral("Сохранить"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    // Window modality blocks the owner and needs one. Without an owner, exec() makes the dialog
    // modal to the whole application.
    if (record.hwndOwner)
        dialog.setWindowModality(Qt::WindowModal);

    const QStringList filters = nameFiltersOf(record.lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype index = record.nFilterIndex;
        // nFilterIndex counts from 1, so 2 selects filters.at(1). Zero or a number past the end
        // falls back to the first filter.
        dialog.selectNameFilter(filters.at(index >= 1 && index <= filters.size() ? index - 1 : 0));
    }
    const QString initialDir = cString(record.lpstrInitialDir);
    if (!initialDir.isEmpty())
        dialog.setDirectory(initialDir);
    const QString defaultExt = cString(record.lpstrDefExt);
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt);
    // Comes after the initial folder, so that a file name with an absolute path moves the dialog
    // to its own folder.
    const QString fileName = cString(record.lpstrFile);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
}

void configureFolderDialog(QFileDialog& dialog, const BrowseInfo& info) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, !usesSystemDialogs());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowTitle(folderDialogTitle(cString(info.lpszTitle)));
    // The prompt stands above the folder view, where the browser shows it.
    dialog.setLabelText(QFileDialog::LookIn, cString(info.lpszTitle));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    if (info.hwndOwner)
        dialog.setWindowModality(Qt::WindowModal);
    // The top of the tree every time; nothing is preselected.
    dialog.setDirectory(info.pidlRoot ? info.pidlRoot->path : QDir::rootPath());
}

} // namespace platform
