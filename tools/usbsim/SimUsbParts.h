#pragma once
// What the simulated USB backends share: the record of a device on its port, the attach and
// detach events their monitors hear
// (an eventfd per monitor, readable while events wait), and the completions of a device's
// asynchronous transfers, handed to their callbacks only inside HandleEvents on the caller's
// thread.

#include "usb-io/UsbBackend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbsim {

// The record of a simulated device at an address of its bus, on a port of its own: its key
// ("<kind>-<bus>-<address>"), ids, location and port path; the backend adds its release, name
// and serial number.
UsbDeviceRecord SimDeviceRecord(const std::string& kind, uint8_t bus, uint8_t port, uint8_t address, uint16_t vendorId,
                                uint16_t productId);

// The monitors of one backend's attach and detach events.
class SimHotplugHub {
 public:
  // A new monitor; null when no eventfd can be made.
  std::unique_ptr<UsbHotplugMonitor> Monitor();
  // Tells every monitor still alive.
  void Post(const UsbHotplugEvent& event);

  struct Queue;

 private:
  std::mutex mMutex;
  std::vector<std::weak_ptr<Queue>> mQueues;
};

struct SimCompletion {
  UsbTransferDone done;
  int result = 0;
  std::vector<uint8_t> data;  // what an in-transfer brought
  int length = 0;             // bytes an out-transfer moved
  bool in = false;
};

struct SimRead {
  uint8_t endpoint = 0;
  int length = 0;
  UsbTransferDone done;
};

// The reads waiting on one open device and its completions, guarded by its backend's lock and
// condition: a read completes when the device answers it, when its endpoint is aborted
// (Interrupted) or when the device leaves (NoDevice).
class SimTransfers {
 public:
  // ---- Under the backend's lock.
  void Read(uint8_t endpoint, int length, UsbTransferDone done) {
    mReads.push_back({endpoint, length, std::move(done)});
  }
  std::deque<SimRead>& Reads() { return mReads; }
  void Complete(SimCompletion completion, std::condition_variable& cond) {
    mReady.push_back(std::move(completion));
    cond.notify_all();
  }
  void Abort(uint8_t endpoint, std::condition_variable& cond) {
    for (auto it = mReads.begin(); it != mReads.end();) {
      if (it->endpoint == endpoint) {
        Complete({std::move(it->done), toInt(UsbError::Interrupted), {}, 0, true}, cond);
        it = mReads.erase(it);
      } else {
        ++it;
      }
    }
  }
  void FailAll(std::condition_variable& cond) {
    for (SimRead& read : mReads) Complete({std::move(read.done), toInt(UsbError::NoDevice), {}, 0, true}, cond);
    mReads.clear();
  }

  // Waits up to `timeoutMs` for completions and runs them, outside the lock; how many ran.
  size_t Handle(std::mutex& mutex, std::condition_variable& cond, uint32_t timeoutMs) {
    std::vector<SimCompletion> ready;
    {
      std::unique_lock lock(mutex);
      cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !mReady.empty(); });
      ready.assign(std::make_move_iterator(mReady.begin()), std::make_move_iterator(mReady.end()));
      mReady.clear();
    }
    for (SimCompletion& completion : ready) {
      if (!completion.done) continue;
      if (completion.in) completion.done(completion.result, completion.data.data(), int(completion.data.size()));
      else completion.done(completion.result, nullptr, completion.length);
    }
    return ready.size();
  }

 private:
  std::deque<SimRead> mReads;
  std::deque<SimCompletion> mReady;
};

}  // namespace usbsim
