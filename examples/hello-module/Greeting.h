#pragma once
// Greets someone by name: the example of docs/adding-a-module.md.

#include "platform/Error.h"

#include <QString>

namespace hello {

inline constexpr qsizetype kMaximumNameLength = 64;

// "Hello, <name>!" for a name of 1 to 64 characters (surrounding white space dropped); empty,
// with the reason in `error`, for any other name.
QString greeting(const QString& name, Error* error = nullptr);

// Whether the name can be greeted; the reason in `error` when it cannot.
bool checkName(const QString& name, Error* error = nullptr);

}  // namespace hello
