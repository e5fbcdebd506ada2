#pragma once
// A volume that stopped answering, for as long as this object lives: the reads of device files
// (device_reads) whose paths `blocks` picks wait in the read hook, as a read blocked inside the
// kernel would, and the reads' time limit is `limit`. When it goes, the blocked reads go on and
// it waits until every read's thread has ended, so none runs into the next test.

#include "DeviceLib/DeviceIO/DeviceReads.h"
#include "tests/support/TestEnv.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace ostrel::test {

class BlockedDeviceReads {
 public:
  BlockedDeviceReads(std::function<bool(const QString& devicePath)> blocks, std::chrono::milliseconds limit)
      : mGate(std::make_shared<Gate>()), mOwnLimit(device_reads::timeLimit()) {
    device_reads::setReadHookForTests([gate = mGate, blocks = std::move(blocks)](const QString& path) {
      if (!blocks(path)) return;
      ++gate->held;
      std::unique_lock lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->open; });
    });
    device_reads::setTimeLimit(limit);
  }
  ~BlockedDeviceReads() {
    device_reads::setReadHookForTests({});
    device_reads::setTimeLimit(mOwnLimit);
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
  // The reads' time limit back to the program's own while the blocked reads still block.
  void restoreTimeLimit() { device_reads::setTimeLimit(mOwnLimit); }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> held{0};
  };
  std::shared_ptr<Gate> mGate;
  const std::chrono::milliseconds mOwnLimit;
};

}  // namespace ostrel::test
