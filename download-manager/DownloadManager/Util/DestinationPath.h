#pragma once
// Destinations built from server data (relative paths of file records, names taken from URLs,
// manifest entries) stay inside the folder they are meant for.

#include <QString>
#include <optional>

// True when the relative path is not empty, not absolute and has no ".." component.
bool isSafeRelativePath(const QString& relative);

// The standardised path of `relative` below `base`, or nothing when the relative path is not
// safe or would not name something strictly inside `base`.
std::optional<QString> safeDestinationPath(const QString& base, const QString& relative);
