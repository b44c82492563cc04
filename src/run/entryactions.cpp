#include "run/entryactions.h"

#include "platform/system/errors.h"
#include "platform/system/fileservices.h"
#include "run/general.h"

using General::ActionMode;

namespace EntryActions {

bool ProcessEntry(const QString& source, const QString& destination) {
    platform::clearError();
    switch (General::CurrentAction) {
    case ActionMode::FileSize: {
        qint64 length = 0;
        if (platform::fileLength(source, length))
            General::TotalBytes += double(length);
        break;
    }
    // A name that is no file name would put the file outside the folder, or under another name;
    // such an entry fails before anything is read or written.
    case ActionMode::Copy:
        if (!General::IsFileName(General::FileNameOf(destination)) ||
            !platform::copyFileNoReplace(source, destination))
            platform::raiseError(platform::kErrCopyMoveFailed);
        break;
    case ActionMode::Move:
        if (!General::IsFileName(General::FileNameOf(destination)) ||
            !platform::moveFileNoReplace(source, destination))
            platform::raiseError(platform::kErrCopyMoveFailed);
        break;
    case ActionMode::Delete:
        platform::deleteFile(source);
        break;
    }
    return platform::lastError().number == 0;
}

bool EntryPending() {
    return General::CurrentAction == ActionMode::Move && platform::moveLeftSource();
}

void SettlePending(bool all) {
    platform::settleMoves(all);
}

bool TakeSettled(bool& done) {
    platform::clearError();
    bool moved = false;
    if (!platform::takeSettledMove(moved))
        return false;
    if (!moved)
        platform::raiseError(platform::kErrCopyMoveFailed);
    done = moved;
    return true;
}

void RefuseEntry() {
    platform::clearError();
    platform::raiseError(General::NeedsDestination(General::CurrentAction)
                             ? platform::kErrCopyMoveFailed
                             : platform::kErrBadFileName);
}

} // namespace EntryActions
