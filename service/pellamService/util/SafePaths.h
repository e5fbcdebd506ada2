#pragma once
// Names from a device or a server answer that become paths on the computer: data type names,
// source folders, cache names and the names of proxy copies. Each is checked before it is
// joined to its folder, and the joined path must stay beneath the folder.

#include <QString>
#include <QStringList>
#include <optional>

namespace safe_paths {

// One name: not empty, not "." or "..", without "/", "\" or NUL.
bool isSafeName(const QString& name);
// Names joined by "/" (an empty path too); never absolute, never with an unsafe name.
bool isSafeRelativePath(const QString& path);
// The folder joined with the relative parts, cleaned; nothing when a part is not a safe relative
// path or the result does not lie beneath the folder.
std::optional<QString> joinUnder(const QString& folder, const QStringList& parts);

}  // namespace safe_paths
