#include "platform/system/fileservices.h"

#include "platform/system/errors.h"

namespace platform {

bool isUsablePath(const QString& path) {
    if (path.isEmpty()) {
        raiseError(kErrFileNotFound);
        return false;
    }
    if (path.contains(QChar(u'\0'))) {
        raiseError(kErrBadFileName);
        return false;
    }
    return true;
}

} // namespace platform
