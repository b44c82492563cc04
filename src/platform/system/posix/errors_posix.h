#pragma once

#include "platform/system/errors.h"

namespace platform {

qint32 errorNumberForErrno(int err);

// Like errorNumberForErrno, but tells "file not found" (53) from "path not
// found" (76) by looking whether the parent folder of path exists.
qint32 errorNumberForErrno(int err, const QString& path);

// Raises the error that errno value err means for path.
void raiseErrnoError(int err, const QString& path = QString());

} // namespace platform
