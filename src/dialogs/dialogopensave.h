#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class QWidget;

// The open and save dialogs, with the settings a caller may leave out.
namespace DialogOpenSave {

// Shows the dialog and returns the chosen path, or the empty text when it was cancelled or failed.
// Flags go in as the dialog's flags and, when passed, receive the record's flags on success.
// An omitted InitDir means the process's current folder at the time of the call.
QString ShowFileDialog(qint32* Flags = nullptr,
                       const std::optional<QString>& InitDir = std::nullopt,
                       const QString& Filter = QString(), qint32 FilterIndex = 1,
                       const QString& DefaultExt = QString(), const QString& FileName = QString(),
                       const QString& DialogTitle = QString(), QWidget* OwnerWindow = nullptr,
                       bool OpenFile = true);

// Filter, then Description, NUL, Pattern, NUL.
QString AddFilter(const QString& Filter, const QString& Description,
                  const QString& Pattern = QStringLiteral("*.*"));

// The part of Buffer before its first NUL; Buffer itself when it has none.
QString TrimAtNull(const QString& Buffer);

// Characters of the file buffer: the platform's longest path with its NUL.
qsizetype fileBufferLength();

} // namespace DialogOpenSave
