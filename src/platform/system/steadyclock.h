#pragma once

#include <QtGlobal>

#include <chrono>

namespace platform {

// The monotonic clock that every wait and pace of the program reads, in nanoseconds.
inline qint64 nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace platform
