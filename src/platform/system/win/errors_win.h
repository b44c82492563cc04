#pragma once

#include "platform/system/errors.h"

namespace platform {

// The program's number for a Win32 error code (GetLastError).
qint32 errorNumberForWin32(quint32 code);

// Raises the error that a Win32 error code means.
void raiseWin32Error(quint32 code);

} // namespace platform
