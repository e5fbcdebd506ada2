#pragma once
// Texts of the strings table for keys the code names as Latin-1 literals: `text("Cancel")`.
// (localizedString in WidgetHelpers.h takes any key and a replacement.)

#include <QString>

// The text for `key` in the user's language, else English, else the key itself.
QString text(const char* key);
// The same with each "%@" in it replaced by `value`.
QString formatted(const char* key, const QString& value);
