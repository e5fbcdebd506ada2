#pragma once
// The process-wide logging entry points.
//
// A statement is written when its flag is set in the process-wide mask (the Flag
// values below; the mask starts as Error | Warning | Info). Arguments are not evaluated for a
// statement that is switched off. Messages use fmt syntax:
//     DLOG_INFO("Loaded {} devices from {}", count, path);
// Until a program sets up its log files (core/util/DodozeLogs.h) lines go to standard error.

#include "platform/Format.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace dlog {

enum Flag : unsigned {
  Error = 1,
  Warning = 2,
  Info = 4,
  Debug = 8,
  Verbose = 16,
};

extern std::atomic<unsigned> gMask;

inline bool enabled(Flag flag) { return (gMask.load(std::memory_order_relaxed) & flag) != 0; }
inline unsigned mask() { return gMask.load(std::memory_order_relaxed); }
void setMask(unsigned mask);

// The widest message written: a longer one (a text of a web answer or a device, say) is cut
// there, on a character's boundary, and ends in a note of its whole length.
inline constexpr size_t kMaximumLineWidth = 4096;

// Hands one message to the logger. Error lines are written before this returns. Each message is
// one line of the log: control characters in it (line breaks of a path on a device, say) are
// written escaped, as \n, \r or \xNN (tabs stay), and Unicode's own line breaks as \uNNNN; it
// is at most kMaximumLineWidth bytes wide, escapes included, and the note of its cut.
void write(Flag flag, std::string_view message);
// The message as write() puts it into the log.
std::string lineOf(std::string_view message);
// The message as write() puts it into the log.
std::string escapeControlCharacters(std::string_view message);

// The logger that write() uses; set by the log set-up of each program.
std::shared_ptr<spdlog::logger> logger();
void setLogger(std::shared_ptr<spdlog::logger> logger);

// Routes Qt's own qDebug/qWarning/qCritical messages into the log.
void installQtMessageHandler();

}  // namespace dlog

#define DLOG_AT(flag, ...)                                                    \
  do {                                                                        \
    if (::dlog::enabled(flag)) ::dlog::write(flag, fmt::format(__VA_ARGS__)); \
  } while (0)

#define DLOG_ERROR(...) DLOG_AT(::dlog::Error, __VA_ARGS__)
#define DLOG_WARN(...) DLOG_AT(::dlog::Warning, __VA_ARGS__)
#define DLOG_INFO(...) DLOG_AT(::dlog::Info, __VA_ARGS__)
#define DLOG_DEBUG(...) DLOG_AT(::dlog::Debug, __VA_ARGS__)
#define DLOG_VERBOSE(...) DLOG_AT(::dlog::Verbose, __VA_ARGS__)
