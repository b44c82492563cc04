#pragma once

#include <QString>
#include <QtGlobal>

// The file services at the system's level, under the calls of fileservices.h, which decide on
// which thread they are made.
namespace platform::systemfiles {

bool fileLength(const QString& path, qint64& length);
bool deleteFile(const QString& path);
bool copyFile(const QString& existing, const QString& newPath);
bool moveFile(const QString& existing, const QString& newPath);
bool moveLeftSource();
void settleMoves(bool all);
bool takeSettledMove(bool& moved);
bool copiesAheadHelp(bool forMove);
void prepareCopy(const QString& existing, const QString& newPath, bool forMove);
void forgetPreparedCopies();
void holdDestination(const QString& folder);
void releaseDestination();

} // namespace platform::systemfiles
