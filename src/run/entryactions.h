#pragma once

#include <QString>

namespace EntryActions {

// Performs the current action on one entry; true on success, false with the error pending.
bool ProcessEntry(const QString& source, const QString& destination);

// An entry that names no path the system can use (longer than any, or holding a control
// character) fails as a name the system refuses does: 52 for a size or a delete, 1044 for a copy
// or a move. Nothing is read or written.
void RefuseEntry();

// A move that succeeded may have left its source to go with those of the next moves, once their
// copies are on the disk together (fileservices.h): its outcome is then settled later. Whether
// the entry just processed is such a one.
bool EntryPending();
// Settles the pending entries whose turn has come (all: every one, as at the end of a pass).
void SettlePending(bool all);
// The oldest pending entry's outcome, once settled: false when none is; else done, or not with
// the error pending, as ProcessEntry leaves it.
bool TakeSettled(bool& done);

} // namespace EntryActions
