#pragma once
// Greets someone by name: the example of docs/adding-a-module.md.

#include "platform/Expected.h"

#include <QString>
#include <optional>

namespace hello {

inline constexpr qsizetype kMaximumNameLength = 64;

// "Hello, <name>!" for a name of 1 to 64 characters (surrounding white space dropped).
Expected<QString> greeting(const QString& name);

// Success or the reason the name cannot be greeted.
std::optional<Error> checkName(const QString& name);

}  // namespace hello
