#include "platform/system/filedialogs.h"
#include "platform/system/filedialogs_system.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace platform {

namespace {

// A record's text field as a C string: up to its first NUL.
QString cString(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

bool fits(const QString& path, qsizetype bufferLength) {
    return nativePathLength(path) < bufferLength;
}

// Qt's dialog writes sizes and dates in the system's locale and names kinds of file from the
// system's MIME database, either of which may speak English; these columns speak the program's
// language, as the rest of the dialog does.
class RussianColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : sizeInKilobytes(files->size(source), locale);
        case 2:
            return kindOf(files->fileInfo(source));
        case 3:
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // As the system's dialog counts: whole kilobytes, rounded up.
    static QString sizeInKilobytes(qint64 bytes, const QLocale& locale) {
        return locale.toString((bytes + 1023) / 1024) + QStringLiteral(" КБ");
    }

    static QString kindOf(const QFileInfo& info) {
        if (info.isDir())
            return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл «%1»").arg(suffix);
    }
};

class QtFileDialogs final : public FileDialogs {
public:
    QtFileDialogs() { keepNoDialogState(); }

    bool getOpenFileName(OpenFileName& record) override { return run(record, true); }
    bool getSaveFileName(OpenFileName& record) override { return run(record, false); }

    std::optional<ItemIdList> browseForFolder(const BrowseInfo& info) override {
        if (usesSystemDialogs()) {
            const std::optional<QString> chosen = showSystemFolderDialog(info);
            if (!chosen || chosen->isEmpty())
                return std::nullopt;
            return ItemIdList{*chosen, true};
        }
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
    static bool run(OpenFileName& record, bool open) {
        if (usesSystemDialogs()) {
            const std::optional<QString> chosen = showSystemFileDialog(record, open);
            return chosen && storeChosenFile(record, *chosen);
        }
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
    record.lpstrFile = path + QString(qsizetype(record.nMaxFile) - path.size(), QChar(u'\0'));
    return true;
}

bool pathFromIdList(const std::optional<ItemIdList>& item, QString& buffer) {
    if (!item || !item->inFileSystem || item->path.isEmpty() || !fits(item->path, buffer.size()))
        return false;
    buffer.replace(0, item->path.size() + 1, item->path + QChar(u'\0'));
    return true;
}

std::optional<QString> chosenFileText(const QString& path, qsizetype bufferLength) {
    if (path.isEmpty())
        return std::nullopt;
    // As the dialog gives it: absolute and clean, in the system's separators.
    const QString text =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!QFileInfo(text).isFile() || !fits(text, bufferLength))
        return std::nullopt;
    return text;
}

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
    keepNoDialogState();
    // Qt's own dialog matches patterns without regard to case, so "BEST.M3U" shows under "*.m3u".
    dialog.setOption(QFileDialog::DontUseNativeDialog, !usesSystemDialogs());
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setProxyModel(new RussianColumns(&dialog));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (open) {
        dialog.setFileMode((record.Flags & kOfnFileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(record.Flags & kOfnOverwritePrompt));
    }

    // Without a title of its own the dialog keeps Qt's, as it keeps Qt's labels.
    const QString title = cString(record.lpstrTitle);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (record.hwndOwner)
        dialog.setWindowModality(Qt::WindowModal);

    const QStringList filters = nameFiltersOf(record.lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype index = record.nFilterIndex;
        dialog.selectNameFilter(filters.at(index >= 1 && index <= filters.size() ? index - 1 : 0));
    }
    const QString initialDir = cString(record.lpstrInitialDir);
    if (!initialDir.isEmpty())
        dialog.setDirectory(initialDir);
    const QString defaultExt = cString(record.lpstrDefExt);
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt);
    const QString fileName = cString(record.lpstrFile);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
}

void configureFolderDialog(QFileDialog& dialog, const BrowseInfo& info) {
    keepNoDialogState();
    dialog.setOption(QFileDialog::DontUseNativeDialog, !usesSystemDialogs());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setProxyModel(new RussianColumns(&dialog));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowTitle(folderDialogTitle(cString(info.lpszTitle)));
    // The prompt stands above the folder view, where the browser shows it.
    dialog.setLabelText(QFileDialog::LookIn, cString(info.lpszTitle));
    if (info.hwndOwner)
        dialog.setWindowModality(Qt::WindowModal);
    // The top of the tree every time; nothing is preselected.
    dialog.setDirectory(info.pidlRoot ? info.pidlRoot->path : QDir::rootPath());
}

} // namespace platform
