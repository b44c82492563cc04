#pragma once

#include <QString>

#include <string>

namespace platform {

// The path as the system's wide entry points take it. An empty path fails with 53, a path
// holding U+0000 with 52: the system would read only its front and name another file.
bool toWidePath(const QString& path, std::wstring& wide);

} // namespace platform
