#pragma once

#include <windows.h>

#include <string>

// How a complete copy gets its name on Windows, never over a name that is there: its data goes
// into a hidden temporary beside the destination that disappears with its handle however the
// program ends, and that handle renames it once it is complete, only while the song is still the
// version that was read. Paths are in the system's form (toWidePath()).
namespace platform {

// True when both describe one version of one file: volume, file index, length and last write.
bool isSameVersion(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

// Marks an open file to go with its last handle, or takes that back.
bool setDeleteOnClose(HANDLE file, bool remove);

// A new temporary beside target, hidden, and gone with its handle however the program ends,
// until setDeleteOnClose takes that back; INVALID_HANDLE_VALUE with the system's error set.
HANDLE createTemporary(const std::wstring& target);

// Gives an open file a new name, never replacing a file there.
bool renameByHandle(HANDLE file, const std::wstring& target);

// Names the complete temporary target; if it cannot, the temporary still goes with its handle.
// Returns false with the error raised.
bool nameTemporary(HANDLE temporary, const std::wstring& target);

} // namespace platform
