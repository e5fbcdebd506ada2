#include "SimUsbParts.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace usbsim {

UsbDeviceRecord SimDeviceRecord(const std::string& kind, uint8_t bus, uint8_t port, uint8_t address, uint16_t vendorId,
                                uint16_t productId) {
  UsbDeviceRecord record;
  record.busNumber = bus;
  record.address = address;
  record.key = kind + "-" + std::to_string(bus) + "-" + std::to_string(address);
  record.vendorId = vendorId;
  record.productId = productId;
  record.locationId = uint32_t(bus) << 24 | address;
  record.portPath = std::to_string(bus) + "-" + std::to_string(port);
  return record;
}

struct SimHotplugHub::Queue {
  int fd = -1;
  std::mutex mutex;
  std::deque<UsbHotplugEvent> events;
  ~Queue() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

class QueueMonitor : public UsbHotplugMonitor {
 public:
  explicit QueueMonitor(std::shared_ptr<SimHotplugHub::Queue> queue) : mQueue(std::move(queue)) {}
  int Fd() const override { return mQueue->fd; }
  std::vector<UsbHotplugEvent> Receive() override {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(mQueue->fd, &count, sizeof count);
    std::lock_guard lock(mQueue->mutex);
    std::vector<UsbHotplugEvent> out(mQueue->events.begin(), mQueue->events.end());
    mQueue->events.clear();
    return out;
  }

 private:
  std::shared_ptr<SimHotplugHub::Queue> mQueue;
};

}  // namespace

std::unique_ptr<UsbHotplugMonitor> SimHotplugHub::Monitor() {
  auto queue = std::make_shared<Queue>();
  queue->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (queue->fd < 0) return nullptr;
  {
    std::lock_guard lock(mMutex);
    mQueues.push_back(queue);
  }
  return std::make_unique<QueueMonitor>(queue);
}

void SimHotplugHub::Post(const UsbHotplugEvent& event) {
  std::lock_guard lock(mMutex);
  for (auto it = mQueues.begin(); it != mQueues.end();) {
    if (auto queue = it->lock()) {
      {
        std::lock_guard events(queue->mutex);
        queue->events.push_back(event);
      }
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(queue->fd, &one, sizeof one);
      ++it;
    } else {
      it = mQueues.erase(it);
    }
  }
}

}  // namespace usbsim
