#pragma once

#include <functional>
#include <string>

namespace fit {

// Where the codec reports what it changed to keep going (a value cut to fit a field, ...).
// The codec has no logging of its own: a program hands its logger in once at start-up.
// Without a handler the lines go to standard error.
using LogHandler = std::function<void(const std::string& line)>;

void SetLogHandler(LogHandler handler);
void LogWarning(const std::string& line);

}  // namespace fit
