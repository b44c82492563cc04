#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// The path as the system gets it. An empty path fails with 53, a path holding
// U+0000 with 52: as a C string it would name another file.
bool toNativePath(const QString& path, QByteArray& native);
// The same bytes, for a path known to be usable.
QByteArray nativeName(QStringView path);
// The bytes of the path's folder with its last "/"; "./" for a bare name.
QByteArray nativeFolderOf(QStringView path);

} // namespace platform
