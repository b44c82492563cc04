#pragma once

#include "platform/seam.h"

#include <QString>

namespace platform {

// Hands a document or link to the program the desktop has for it, as the shell's Open verb.
class Shell {
public:
    virtual ~Shell() = default;
    // True when the desktop took it; callers may ignore the answer.
    virtual bool open(const QString& url) = 0;
};

template <> Shell& Seam<Shell>::real();

inline Shell& shell() {
    return Seam<Shell>::get();
}

} // namespace platform
