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

void write(Flag flag, std::string_view message) {
  auto l = logger();
  l->log(levelFor(flag), "{}", message);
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
