#pragma once
// A volume that stopped answering, for as long as this object lives: the reads of device files
// (device_reads) whose paths `blocks` picks wait in the read hook, as a read blocked inside the
// kernel would, and their callers give them up at once, as once the time limit had passed (no
// test waits on the clock for it; the other reads keep the program's own limit). When it goes,
// the blocked reads go on and it waits until every read's thread has ended, so none runs into the
// next test.

#include "DeviceLib/DeviceIO/DeviceReads.h"
#include "tests/support/TestEnv.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace ostrel::test {

class BlockedDeviceReads {
 public:
  explicit BlockedDeviceReads(std::function<bool(const QString& devicePath)> blocks) : mGate(std::make_shared<Gate>()) {
    device_reads::setReadHookForTests(
        [gate = mGate, blocks = std::move(blocks)](const QString& path, const std::function<void()>& limitPassed) {
          if (!blocks(path)) return;
          ++gate->held;
          limitPassed();
          std::unique_lock lock(gate->mutex);
          gate->opened.wait(lock, [&] { return gate->open; });
        });
  }
  ~BlockedDeviceReads() {
    device_reads::setReadHookForTests({});
    {
      std::lock_guard lock(mGate->mutex);
      mGate->open = true;
    }
    mGate->opened.notify_all();
    EXPECT_TRUE(waitUntil([] { return device_reads::pending() == 0; }));
  }
  BlockedDeviceReads(const BlockedDeviceReads&) = delete;
  BlockedDeviceReads& operator=(const BlockedDeviceReads&) = delete;

  // The reads that have blocked so far.
  int held() const { return mGate->held.load(); }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> held{0};
  };
  std::shared_ptr<Gate> mGate;
};

}  // namespace ostrel::test
