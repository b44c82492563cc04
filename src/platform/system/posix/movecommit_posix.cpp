#include "platform/system/posix/movecommit_posix.h"

#include "platform/system/posix/datacopy_posix.h"
#include "platform/system/posix/naming_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool PendingMove::flushFolder() {
    if (syncFolder(folder.fd()))
        return true;
    const int err = errno;
    {
        const NamingStep step;
        copy.removeNow();
    }
    errno = err;
    return false;
}

bool PendingMove::removeSource() {
    int err = 0;
    {
        // The check and the removal in one step: an end waits for both.
        const NamingStep step;
        struct stat now {};
        const bool found = ::fstatat(AT_FDCWD, source.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && !isSameVersion(now, song)) {
            err = kSongChanged;
        } else if (found && copy.keep() && ::unlink(source.constData()) == 0) {
            copy.release();
            return true;
        } else {
            err = errno; // the look's, the keeping's or the removal's
        }
        copy.removeNow();
    }
    errno = err;
    return false;
}

} // namespace platform
