#pragma once

#include <cstdint>

// The program-wide state that the menu sets and the run reads.
namespace General {

enum class ActionMode : std::uint8_t { FileSize = 0, Copy = 1, Move = 2, Delete = 3 };

extern ActionMode CurrentAction;
// The size total of the current FileSize run, in bytes.
extern double TotalBytes;

} // namespace General
