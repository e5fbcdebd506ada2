#pragma once
// The lines the program logs while a LogCapture lives, each as its message alone (no time,
// program or level) or in a pattern of spdlog's ("%l %v": the level before it), in place of the
// program's own log. Other threads may log while the test reads: the lines are kept by the sink
// itself, under its lock, so neither a read during a write nor a write after the capture ended
// touches freed or half-written text.

#include "platform/Log.h"

#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace ostrel::test {

class LogCapture {
 public:
  explicit LogCapture(const char* pattern = "%v") : mPrevious(dlog::logger()), mSink(std::make_shared<Sink>()) {
    auto capture = std::make_shared<spdlog::logger>("capture", mSink);
    capture->set_pattern(pattern);
    dlog::setLogger(std::move(capture));
  }
  ~LogCapture() { dlog::setLogger(mPrevious); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return mSink->text(); }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::string text() {
      const std::lock_guard<std::mutex> lock(mutex_);
      return mText;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      spdlog::memory_buf_t formatted;
      formatter_->format(message, formatted);
      mText.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

   private:
    std::string mText;
  };

  std::shared_ptr<spdlog::logger> mPrevious;
  std::shared_ptr<Sink> mSink;
};

}  // namespace ostrel::test
