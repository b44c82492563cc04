#include "dialogs/dialogopensave.h"

#include "platform/system/filedialogs.h"

#include <QDir>

namespace DialogOpenSave {

namespace {
const QChar kNul(u'\0');
constexpr quint32 kRecordSize = 76;
constexpr qsizetype kFileTitleLength = 256;
constexpr qsizetype kCustomFilterLength = 255;
} // namespace

qsizetype fileBufferLength() {
    // Room for the longest path the file system allows: a file deep in folders must stay pickable.
    return platform::kMaxPath;
}

QString ShowFileDialog(qint32* Flags, const std::optional<QString>& InitDir, const QString& Filter,
                       qint32 FilterIndex, const QString& DefaultExt, const QString& FileName,
                       const QString& DialogTitle, QWidget* OwnerWindow, bool OpenFile) {
    const QString initialDir = InitDir ? *InitDir : QDir::toNativeSeparators(QDir::currentPath());
    const qsizetype fileLength = fileBufferLength();

    platform::OpenFileName record;
    record.lStructSize = kRecordSize;
    record.hwndOwner = OwnerWindow;
    record.hInstance = 0;
    record.lpstrFilter = Filter;
    record.lpstrCustomFilter = QString(kCustomFilterLength, kNul);
    record.nMaxCustFilter = quint32(kCustomFilterLength);
    record.nFilterIndex = quint32(FilterIndex);
    record.lpstrFile = (FileName.left(fileLength) + QString(fileLength, kNul)).left(fileLength);
    record.nMaxFile = quint32(fileLength);
    record.lpstrFileTitle = QString(kFileTitleLength, kNul);
    record.nMaxFileTitle = quint32(kFileTitleLength);
    record.lpstrInitialDir = initialDir;
    record.lpstrTitle = DialogTitle;
    record.Flags = quint32(Flags ? *Flags : 0);
    record.nFileOffset = 0;
    record.nFileExtension = 0;
    record.lpstrDefExt = DefaultExt;
    record.lCustData = 0;
    record.lpfnHook = nullptr;

    platform::FileDialogs& dialogs = platform::fileDialogs();
    const bool chosen =
        OpenFile ? dialogs.getOpenFileName(record) : dialogs.getSaveFileName(record);
    if (!chosen)
        return QString();
    if (Flags)
        *Flags = qint32(record.Flags);
    return TrimAtNull(record.lpstrFile);
}

QString AddFilter(const QString& Filter, const QString& Description, const QString& Pattern) {
    return Filter + Description + kNul + Pattern + kNul;
}

QString TrimAtNull(const QString& Buffer) {
    // Without a NUL, left(-1) is the whole text.
    return Buffer.left(Buffer.indexOf(kNul));
}

} // namespace DialogOpenSave
