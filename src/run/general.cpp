#include "run/general.h"

#include <QDir>

namespace General {

ActionMode CurrentAction = ActionMode::Copy;
double TotalBytes = 0;

QString AddBackslash(const QString& text) {
    if (!text.isEmpty() && text.back() == QChar(kSeparator))
        return text;
    return text + QChar(kSeparator);
}

QString FileNameOf(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i <= n - 1 && text.at(n - 1 - i) != QChar(kSeparator))
        ++i;
    return text.right(i);
}

QString EntryPath(const QString& entry, const QString& playlistFolder) {
    if (entry.isEmpty() || QDir::isAbsolutePath(entry) || playlistFolder.isEmpty())
        return entry;
    return AddBackslash(playlistFolder) + entry;
}

bool NeedsDestination(ActionMode action) {
    return action == ActionMode::Copy || action == ActionMode::Move;
}

} // namespace General
