#pragma once

#include "platform/seam.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <climits>
#include <optional>

class QFileDialog;
class QWidget;

// The open/save dialog and the folder browser, driven by records that keep the fields of the
// system dialogs the pickers were designed for. Texts stay Unicode: Qt's dialogs take and return
// Unicode paths, so no code-page round trip is made.
namespace platform {

// The system's longest path, terminating NUL included: 4096 on Linux, 260 on Windows, where
// <climits> has it as MAX_PATH.
inline constexpr int kMaxPath = PATH_MAX;

inline constexpr quint32 kOfnReadOnly = 0x1;
inline constexpr quint32 kOfnOverwritePrompt = 0x2;
inline constexpr quint32 kOfnHideReadOnly = 0x4;
inline constexpr quint32 kOfnFileMustExist = 0x1000;
inline constexpr quint32 kBifReturnOnlyFsDirs = 0x1;

// The open/save dialog record. Buffers are texts of their full length, padded with NULs; a
// filter list is description NUL pattern NUL pairs.
struct OpenFileName {
    quint32 lStructSize = 0;
    QWidget* hwndOwner = nullptr;
    quintptr hInstance = 0;
    QString lpstrFilter;
    QString lpstrCustomFilter;
    quint32 nMaxCustFilter = 0;
    quint32 nFilterIndex = 0;
    QString lpstrFile;
    quint32 nMaxFile = 0;
    QString lpstrFileTitle;
    quint32 nMaxFileTitle = 0;
    QString lpstrInitialDir;
    QString lpstrTitle;
    quint32 Flags = 0;
    quint16 nFileOffset = 0;
    quint16 nFileExtension = 0;
    QString lpstrDefExt;
    quintptr lCustData = 0;
    const void* lpfnHook = nullptr;
    QString lpTemplateName;
};

// What the folder browser returns for the chosen item.
struct ItemIdList {
    QString path;
    bool inFileSystem = true; // false for an item without a file-system path
};

// The folder browser record; there is no display-name buffer, root or callback here.
struct BrowseInfo {
    QWidget* hwndOwner = nullptr;
    const ItemIdList* pidlRoot = nullptr; // none: the top of the tree
    QString* pszDisplayName = nullptr;
    QString lpszTitle;
    quint32 ulFlags = 0;
    const void* lpfn = nullptr;
    qintptr lParam = 0;
    int iImage = 0;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Modal. True when a file was chosen; lpstrFile then holds its path followed by NULs.
    virtual bool getOpenFileName(OpenFileName& record) = 0;
    virtual bool getSaveFileName(OpenFileName& record) = 0;
    // Modal to the owner. No value when the user cancelled.
    virtual std::optional<ItemIdList> browseForFolder(const BrowseInfo& info) = 0;
};

template <> FileDialogs& Seam<FileDialogs>::real();

inline FileDialogs& fileDialogs() {
    return Seam<FileDialogs>::get();
}

// Writes the chosen path and its NUL into the record's file buffer; false when it does not fit.
bool storeChosenFile(OpenFileName& record, const QString& path);

// Writes the item's file-system path and its NUL into the front of the buffer; false when there is
// no item, the item has no file-system path or the path does not fit.
bool pathFromIdList(const std::optional<ItemIdList>& item, QString& buffer);

// The text the open-file dialog returns when the file at `path` is chosen in it, for a file handed
// over from outside the dialog; none when it is not a regular file or its path would not fit a
// file buffer of `bufferLength`, as the dialog would not return it either.
std::optional<QString> chosenFileText(const QString& path, qsizetype bufferLength);

// Qt's name filters for a filter list: "description (patterns)", shown as the description alone.
QStringList nameFiltersOf(const QString& filterList);

// How the Qt dialogs are set up from the records; tests look at a configured dialog unshown.
void configureFileDialog(QFileDialog& dialog, const OpenFileName& record, bool open);
void configureFolderDialog(QFileDialog& dialog, const BrowseInfo& info);

} // namespace platform
