#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Reads the bytes as a playlist twice, as a run does, and puts every line through the path
// rules. Returns an empty text when all held, else what went wrong.
QString checkPlaylistBytes(const std::uint8_t* data, std::size_t size);

} // namespace fuzzing
