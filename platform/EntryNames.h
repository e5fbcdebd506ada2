#pragma once
// Names of entries that an archive or a server answer asks to place below a folder: whether such
// a name stays inside its folder.

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The components of a relative path after dropping "." and empty ones; nothing when ".." would
// climb above the start.
std::optional<QStringList> normalisedComponents(const QStringList& components);

// Whether a name ("/" separated) is relative, names something and holds no ".." component.
bool isSafeEntryName(const QString& name);

}  // namespace platform
