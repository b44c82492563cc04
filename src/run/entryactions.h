#pragma once

#include <QString>

namespace EntryActions {

// Performs the current action on one entry; true on success, false with the error pending.
bool ProcessEntry(const QString& source, const QString& destination);

} // namespace EntryActions
