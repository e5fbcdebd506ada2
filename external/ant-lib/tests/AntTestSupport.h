#pragma once
// Helpers of the ANT tests: a serial port that records what is written and can answer it, and a
// way to run a blocking call while a manual clock is moved on.

#include "software/serial/QRVSerial.h"
#include "usb-io/QRVClock.h"

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace anttest {

class CaptureSerial : public QRVSerial {
 public:
  bool AutoInit() override { return true; }
  bool Init(uint32_t, uint8_t) override { return true; }
  uint32_t GetDeviceSerialNumber() override { return 0; }
  bool Open() override { return true; }
  void Close(bool) override {}
  uint8_t GetDeviceNumber() override { return 0; }
  bool WriteBytes(const void* bytes, uint16_t count) override {
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> frame(p, p + count);
    std::function<void(const std::vector<uint8_t>&)> answer;
    {
      std::lock_guard lock(mutex);
      writes.push_back(frame);
      answer = onWrite;
    }
    if (answer) answer(frame);
    return !failWrites;
  }
  // Feeds bytes as if the stick had sent them.
  void Deliver(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) mCallback.load()->ProcessByte(byte);
  }
  std::vector<std::vector<uint8_t>> Writes() {
    std::lock_guard lock(mutex);
    return writes;
  }

  std::mutex mutex;
  std::vector<std::vector<uint8_t>> writes;
  std::function<void(const std::vector<uint8_t>&)> onWrite;
  bool failWrites = false;
};

// Runs `call` on a thread and moves `clock` on in steps of `stepMs` until it returns.
template <typename Call>
auto RunWhileAdvancing(QRVManualClock& clock, uint32_t stepMs, Call call) {
  auto future = std::async(std::launch::async, call);
  while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) clock.Advance(stepMs);
  return future.get();
}

// Polls `done` (real time, a safety net only: the tests do not measure time) for at most 20 s.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 20'000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace anttest
