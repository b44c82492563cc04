#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// How the system writes a path: its separators, the names it can store, its absolute paths. No
// file is asked for.
namespace platform {

// The one character that separates a path's folders: "\" on Windows, "/" on Linux.
QChar pathSeparator();

// True for every character the system reads as the end of a folder's name: "/" on Linux; "\"
// and "/" on Windows.
bool isPathSeparator(QChar c);
// Where the last of them stands in a path; -1 for none.
qsizetype lastPathSeparator(QStringView path);

// The folder part of a path, its last separator included ("D:" of "D:name" on Windows); empty for
// a bare name.
QStringView folderOf(QStringView path);

// True when a file can be stored under this name in a folder, as it stands: on Windows no
// < > : " / \ | ? * or control character (":" would name a stream or a drive), and not a name of
// only dots and blanks, which the system trims to nothing, "." or "..". The empty name, "." and
// ".." the caller rules out for every system.
bool isStorableName(const QString& name);

// The local path that a file URL names, given its host ("localhost" given as empty) and its
// decoded path ("/..."); empty when it names no file here. Linux takes no other host. Windows
// reads "/D:/music/a.mp3" as D:\music\a.mp3 and host "server" as \\server\....
QString localPathOfFileUrl(QStringView host, const QString& path);

// The path that a path written in a file names, read from that file's folder (an absolute one),
// whatever the program's own current folders: on Linux "/..." as it stands, anything else in
// the folder. On Windows "D:\...", "\\server\..." and "\\?\..." as they stand; "\x" is x at the
// root of the folder's drive or share; "D:x" is x in the folder when that is on D:, else at the
// root of D: (the system would take the current folder of D:, which is the program's own);
// anything else is in the folder.
QString pathFrom(const QString& folder, const QString& path);

} // namespace platform
