#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The path as the system gets it. An empty path fails with 53, a path holding
// U+0000 with 52: as a C string it would name another file.
bool toNativePath(const QString& path, QByteArray& native);
// The same bytes, for a path known to be usable.
QByteArray nativeName(const QString& path);

} // namespace platform
