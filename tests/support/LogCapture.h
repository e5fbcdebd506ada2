#pragma once
// The lines the program logs while a LogCapture lives, each as its message alone (no time,
// program or level) or in a pattern of spdlog's ("%l %v": the level before it), in place of the
// program's own log.

#include "platform/Log.h"

#include <memory>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <string>

namespace ostrel::test {

class LogCapture {
 public:
  explicit LogCapture(const char* pattern = "%v") : mPrevious(dlog::logger()) {
    auto capture =
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(mLines));
    capture->set_pattern(pattern);
    dlog::setLogger(std::move(capture));
  }
  ~LogCapture() { dlog::setLogger(mPrevious); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return mLines.str(); }

 private:
  std::ostringstream mLines;
  std::shared_ptr<spdlog::logger> mPrevious;
};

}  // namespace ostrel::test
