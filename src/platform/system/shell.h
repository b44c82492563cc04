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

// The document the desktop handed to the program ("Open with", a double click in the file
// manager): the first argument, whole as the system passes it (UTF-16 on Windows, whatever
// main's argv says); empty without one. Later arguments are not looked at.
QString documentArgument(int argc, char* argv[]);

inline Shell& shell() {
    return Seam<Shell>::get();
}

} // namespace platform
