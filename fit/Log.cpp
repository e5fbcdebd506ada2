#include "fit/Log.h"

#include <iostream>
#include <mutex>

namespace fit {

namespace {

std::mutex& handlerLock()
{
    static std::mutex lock;
    return lock;
}

LogHandler& handler()
{
    static LogHandler current;
    return current;
}

}  // namespace

void SetLogHandler(LogHandler newHandler)
{
    const std::lock_guard guard(handlerLock());
    handler() = std::move(newHandler);
}

void LogWarning(const std::string& line)
{
    LogHandler current;
    {
        const std::lock_guard guard(handlerLock());
        current = handler();
    }
    if (current)
        current(line);
    else
        std::cerr << "FIT: " << line << '\n';
}

}  // namespace fit
