#pragma once

#include <QString>

namespace EntryActions {

// Performs the current action on one entry; true on success, false with the error pending.
bool ProcessEntry(const QString& source, const QString& destination);

// An entry that names no path the system can use (longer than any, or holding a control
// character) fails as a name the system refuses does: 52 for a size or a delete, 1044 for a copy
// or a move. Nothing is read or written.
void RefuseEntry();

} // namespace EntryActions
