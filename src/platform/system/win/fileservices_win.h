#pragma once

#include <QString>

#include <string>

namespace platform {

// The path as the system's wide entry points take it. An empty path fails with 53, a path
// holding U+0000 with 52: the system would read only its front and name another file.
bool toWidePath(const QString& path, std::wstring& wide);

// The \\?\ form of a path, every name in it kept as written.
std::wstring systemForm(const std::wstring& path);

// The whole path as the system resolves it (folder, ".." and separators); empty when it cannot.
std::wstring fullPathOf(const std::wstring& path);

} // namespace platform
