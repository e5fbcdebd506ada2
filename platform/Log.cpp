#include "platform/Log.h"

#include <QtGlobal>
#include <mutex>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace dlog {

std::atomic<unsigned> gMask{Error | Warning | Info};

namespace {

std::mutex& loggerMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<spdlog::logger>& loggerSlot() {
  static std::shared_ptr<spdlog::logger> slot;
  return slot;
}

spdlog::level::level_enum levelFor(Flag flag) {
  switch (flag) {
    case Error: return spdlog::level::err;
    case Warning: return spdlog::level::warn;
    case Info: return spdlog::level::info;
    case Debug: return spdlog::level::debug;
    default: return spdlog::level::trace;
  }
}

}  // namespace

void setMask(unsigned mask) { gMask.store(mask, std::memory_order_relaxed); }

std::shared_ptr<spdlog::logger> logger() {
  std::lock_guard lock(loggerMutex());
  auto& slot = loggerSlot();
  if (!slot) {
    slot = std::make_shared<spdlog::logger>("dodoze", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    slot->set_level(spdlog::level::trace);
    slot->flush_on(spdlog::level::err);
  }
  return slot;
}

void setLogger(std::shared_ptr<spdlog::logger> newLogger) {
  std::lock_guard lock(loggerMutex());
  loggerSlot() = std::move(newLogger);
}

std::string escapeControlCharacters(std::string_view message) {
  auto isBreak = [&](size_t i) -> int {  // the length of a Unicode line break starting at i
    const auto at = [&](size_t k) { return static_cast<unsigned char>(message[k]); };
    if (at(i) == 0xC2 && i + 1 < message.size() && at(i + 1) == 0x85) return 2;  // NEL
    if (at(i) == 0xE2 && i + 2 < message.size() && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9))
      return 3;  // line and paragraph separators
    return 0;
  };
  auto needsEscape = [&](size_t i) {
    const auto c = static_cast<unsigned char>(message[i]);
    return (c < 0x20 && c != '\t') || c == 0x7F || isBreak(i) != 0;
  };
  size_t first = 0;
  while (first < message.size() && !needsEscape(first)) ++first;
  if (first == message.size()) return std::string(message);
  std::string out(message.substr(0, first));
  out.reserve(message.size() + 16);
  for (size_t i = first; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (const int length = isBreak(i)) {
      out += length == 2 ? "\\u0085" : static_cast<unsigned char>(message[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += size_t(length - 1);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string lineOf(std::string_view message) {
  // Escaping makes a byte at most four wide: what is past the width is never read.
  std::string line = escapeControlCharacters(message.substr(0, kMaximumLineWidth));
  if (line.size() <= kMaximumLineWidth && message.size() <= kMaximumLineWidth) return line;
  const std::string note = " [cut: " + std::to_string(message.size()) + " bytes]";
  size_t cut = kMaximumLineWidth - note.size();
  // Back to the start of a character, so the line stays valid UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  return line + note;
}

void write(Flag flag, std::string_view message) {
  auto l = logger();
  l->log(levelFor(flag), "{}", lineOf(message));
  if (flag == Error) l->flush();
}

namespace {
void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  switch (type) {
    case QtDebugMsg: DLOG_DEBUG("Qt: {}", message); break;
    case QtInfoMsg: DLOG_INFO("Qt: {}", message); break;
    case QtWarningMsg: DLOG_WARN("Qt: {}", message); break;
    case QtCriticalMsg:
    case QtFatalMsg: DLOG_ERROR("Qt: {}", message); break;
  }
}
}  // namespace

void installQtMessageHandler() { qInstallMessageHandler(qtMessageHandler); }

}  // namespace dlog
