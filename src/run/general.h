#pragma once

#include "app/action.h"

#include <QString>

// The path rules of the run.
namespace General {

// The text with the system's path separator (platform::pathSeparator) appended when its last
// character is not that one.
QString AddBackslash(const QString& text);
// The part of the text after its last separator, any the system reads as one ("\" and "/" on
// Windows); the whole text when it has none.
QString FileNameOf(const QString& text);

// True for a name under which a copy or move stays a file inside the chosen folder: not empty,
// "." or "..", and one the system can store as it stands (platform::isStorableName).
bool IsFileName(const QString& name);

// The path an entry names, found from the playlist's folder whatever the program's own current
// folders (platform::pathFrom): an absolute entry as it stands, a relative one in the playlist's
// folder, as M3U means it; on Windows "\x" at the root of the playlist's drive or share, "D:x"
// in the playlist's folder when that is on D:, else at the root of D:. A file:// URL names the
// local path it decodes to, read the same way (on Windows file:///D:/a.mp3 is D:\a.mp3,
// file://server/share/a.mp3 is \\server\share\a.mp3). An empty entry, and a URL that names no
// local file (http://..., a file URL of another host), give the empty text, which no file has.
QString EntryPath(const QString& entry, const QString& playlistFolder);

// The name the entry's file has, as the log shows it and a copy gets it: FileNameOf the
// entry, of the decoded path for a file:// URL unless that holds a control character (then the
// name as written). A line or paragraph separator shows as U+FFFD, so the entry stays one line.
QString EntryName(const QString& entry);

// True for a text holding a control character (U+0000 to U+001F, U+007F to U+009F) or a line or
// paragraph separator, which would end a log line.
bool HoldsControlCharacter(QStringView text);
// The same for what an entry names: a file:// URL's decoded path, any other entry as written. A
// line break would split the entry's log line, and the other control characters name nothing a
// playlist means.
bool EntryHoldsControlCharacter(const QString& entry);

// The name the log shows for an entry too long for any path, from the entry's last characters:
// what follows their last separator, else all of them after "…".
QString CutEntryName(const QString& entryEnd);

// True for an entry of the form scheme://...
bool IsUrl(const QString& entry);
// The local path a file:// URL names, percent escapes decoded; empty when it names none.
QString LocalPathOfFileUrl(const QString& url);

bool NeedsDestination(ActionMode action);

} // namespace General
