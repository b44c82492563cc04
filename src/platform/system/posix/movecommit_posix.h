#pragma once

#include "platform/system/posix/destination_posix.h"
#include "platform/system/posix/temporaries_posix.h"

#include <QByteArray>

#include <sys/stat.h>

// The last steps of a move across file systems, in this order: the copy is complete and flushed
// and, while the song is still the file that was read, takes its name; the folder is flushed so
// that the name is on the disk too; then the source goes, only while its path still names the
// very file that was copied, unchanged. Until the source has gone, an end of the program takes
// the copy away again, so that the song is never in two places; a source that changed keeps its
// place and the copy goes. Several moves may share one flush: name each, flush once, then remove
// each one's source.
namespace platform {

struct PendingMove {
    TargetFolder folder;
    // The copy's name, registered until its source has gone.
    MadeName copy;
    QByteArray source;
    // The song as its descriptor showed it before the first byte was read.
    struct stat song {};

    // Flushes the folder's entries to its disk, the window served meanwhile. When the disk does
    // not take them, the copy may not be there after a power cut: it goes, and false is returned
    // with errno set, so that the source stays.
    bool flushFolder();
    // Removes the source if it is still the song that was copied, else the copy. Returns false
    // with errno set when the source stays (kSongChanged when it changed).
    bool removeSource();
};

} // namespace platform
