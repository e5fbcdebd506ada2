#include "FakeUsbBackend.h"

#include "software/USB/usb_driver/Termios2.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace antsim {

struct FakeUsbBackend::Slot {
  int id = 0;
  std::shared_ptr<SimStick> stick;
  SimStickForm form = SimStickForm::Direct;
  UsbDeviceRecord record;
  std::atomic<bool> plugged{true};
  std::atomic<bool> stuck{false};
  std::atomic<bool> uartEnabled{false};
  mutable std::mutex mutex;  // controls, watchers
  std::vector<ControlRequest> controls;
  std::map<int, std::function<void()>> watchers;
  int nextWatcher = 1;
  // Serial form.
  int master = -1;
  int slave = -1;
  std::string ttyPath;
  std::thread pump;
  std::atomic<bool> stopPump{false};

  void Pump(QRVClock& clock) {
    uint8_t buffer[256];
    while (!stopPump.load()) {
      pollfd pfd{master, POLLIN, 0};
      if (::poll(&pfd, 1, 1) > 0 && (pfd.revents & POLLIN)) {
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count > 0) stick->HostWrite(buffer, static_cast<size_t>(count));
      }
      const size_t out = stick->HostRead(buffer, sizeof buffer, clock, 0, [] { return true; });
      for (size_t written = 0; written < out;) {
        const ssize_t count = ::write(master, buffer + written, out - written);
        if (count <= 0) break;
        written += static_cast<size_t>(count);
      }
    }
  }
};

namespace {

class FakeDeviceIo : public UsbDeviceIo {
 public:
  FakeDeviceIo(std::shared_ptr<FakeUsbBackend::Slot> slot, QRVClock& clock) : mSlot(std::move(slot)), mClock(clock) {}
  int ClaimInterface(int number) override { return number > 31 ? toInt(UsbError::InvalidParam) : 0; }
  int ReleaseInterface(int) override { return 0; }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) override {
    *transferred = 0;
    if (!mSlot->plugged) return toInt(UsbError::NoDevice);
    if (mCancelled) return toInt(UsbError::Timeout);
    if (!(endpoint & 0x80)) {
      // A bridge whose UART is off passes nothing on.
      if (mSlot->form != SimStickForm::Bridge || mSlot->uartEnabled) mSlot->stick->HostWrite(data, size_t(length));
      *transferred = length;
      return 0;
    }
    const size_t count = mSlot->stick->HostRead(data, size_t(length), mClock, timeoutMs,
                                                [this] { return mCancelled.load() || !mSlot->plugged.load(); });
    *transferred = static_cast<int>(count);
    if (!mSlot->plugged) return toInt(UsbError::NoDevice);
    return count ? 0 : toInt(UsbError::Timeout);
  }
  int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, uint32_t) override {
    if (!mSlot->plugged) return toInt(UsbError::NoDevice);
    std::lock_guard lock(mSlot->mutex);
    mSlot->controls.push_back(
        {requestType, request, value, index, std::vector<uint8_t>(data, data + (data ? length : 0))});
    if (request == 0x00) mSlot->uartEnabled = value != 0;
    return length;
  }
  int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) override {
    if (!mSlot->plugged) return toInt(UsbError::NoDevice);
    if (index != mSlot->record.serialIndex || length <= 0) return toInt(UsbError::Pipe);
    const std::string serial = mSlot->stick->SerialString();
    const int count = std::min<int>(static_cast<int>(serial.size()), length - 1);
    std::copy_n(serial.begin(), count, buffer);
    buffer[count] = 0;
    return count;
  }
  void CancelTransfers() override {
    mCancelled = true;
    mSlot->stick->WakeReaders();
  }

 private:
  std::shared_ptr<FakeUsbBackend::Slot> mSlot;
  QRVClock& mClock;
  std::atomic<bool> mCancelled{false};
};

class FakeRemovalWatch : public UsbRemovalWatch {
 public:
  FakeRemovalWatch(std::shared_ptr<FakeUsbBackend::Slot> slot, int id) : mSlot(std::move(slot)), mId(id) {}
  ~FakeRemovalWatch() override {
    std::lock_guard lock(mSlot->mutex);
    mSlot->watchers.erase(mId);
  }

 private:
  std::shared_ptr<FakeUsbBackend::Slot> mSlot;
  int mId;
};

}  // namespace

FakeUsbBackend::FakeUsbBackend(QRVClock& clock) : mClock(clock) {}

FakeUsbBackend::~FakeUsbBackend() {
  std::vector<int> ids;
  {
    std::lock_guard lock(mMutex);
    for (const auto& [id, slot] : mSlots) ids.push_back(id);
  }
  for (int id : ids) Unplug(id);
}

int FakeUsbBackend::Plug(std::shared_ptr<SimStick> stick, SimStickForm form, uint16_t productId) {
  auto slot = std::make_shared<Slot>();
  slot->stick = std::move(stick);
  slot->form = form;
  std::lock_guard lock(mMutex);
  slot->id = mNextSlot++;
  UsbDeviceRecord& r = slot->record;
  r.busNumber = 3;
  r.address = static_cast<uint8_t>(10 + slot->id);
  r.key = "sim-" + std::to_string(slot->id);
  r.vendorId = kAntVendorId;
  r.productId = productId ? productId : (form == SimStickForm::Direct ? 0x1008 : 0x1004);
  r.serialIndex = 3;
  r.product = form == SimStickForm::Direct ? "ANT USB-m Stick" : "ANT USB Stick";
  r.serial = slot->stick->SerialString();
  r.locationId = (uint32_t{r.busNumber} << 24) | r.address;
  r.kernelDriverActive = form == SimStickForm::Tty;
  if (form == SimStickForm::Tty) {
    char name[256] = {};
    if (::openpty(&slot->master, &slot->slave, name, nullptr, nullptr) == 0) {
      slot->ttyPath = name;
      Termios2SetRaw(slot->slave, 115'200, false);
      ::fcntl(slot->master, F_SETFL, ::fcntl(slot->master, F_GETFL) | O_NONBLOCK);
      Slot* raw = slot.get();
      slot->pump = std::thread([raw, this] { raw->Pump(mClock); });
    }
  }
  mSlots[slot->id] = slot;
  return slot->id;
}

void FakeUsbBackend::Unplug(int id) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(mMutex);
    auto it = mSlots.find(id);
    if (it == mSlots.end()) return;
    slot = it->second;
    mSlots.erase(it);
  }
  slot->plugged = false;
  slot->stick->WakeReaders();
  std::map<int, std::function<void()>> watchers;
  {
    std::lock_guard lock(slot->mutex);
    watchers = slot->watchers;
  }
  for (auto& [watchId, removed] : watchers) removed();
  if (slot->pump.joinable()) {
    slot->stopPump = true;
    slot->pump.join();
  }
  if (slot->master >= 0) ::close(slot->master);
  if (slot->slave >= 0) ::close(slot->slave);
  slot->master = slot->slave = -1;
}

std::shared_ptr<FakeUsbBackend::Slot> FakeUsbBackend::Find(int id) const {
  std::lock_guard lock(mMutex);
  auto it = mSlots.find(id);
  return it == mSlots.end() ? nullptr : it->second;
}

void FakeUsbBackend::SetStuck(int id, bool stuck) {
  if (auto slot = Find(id)) slot->stuck = stuck;
}

std::vector<ControlRequest> FakeUsbBackend::ControlRequests(int id) const {
  auto slot = Find(id);
  if (!slot) return {};
  std::lock_guard lock(slot->mutex);
  return slot->controls;
}

int FakeUsbBackend::TtySlaveFd(int id) const {
  auto slot = Find(id);
  return slot ? slot->slave : -1;
}

std::vector<UsbDeviceRecord> FakeUsbBackend::ListDevices() {
  std::lock_guard lock(mMutex);
  std::vector<UsbDeviceRecord> records;
  for (const auto& [id, slot] : mSlots) records.push_back(slot->record);
  return records;
}

int FakeUsbBackend::Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  std::lock_guard lock(mMutex);
  for (const auto& [id, slot] : mSlots) {
    if (slot->record.key != device.key) continue;
    if (slot->stuck || slot->form == SimStickForm::Tty) return toInt(UsbError::Access);
    io = std::make_unique<FakeDeviceIo>(slot, mClock);
    return 0;
  }
  return toInt(UsbError::NoDevice);
}

int FakeUsbBackend::ResetDevice(const UsbDeviceRecord&) {
  ++mResets;
  return 0;
}

std::vector<SerialPortRecord> FakeUsbBackend::ListSerialPorts() {
  std::lock_guard lock(mMutex);
  std::vector<SerialPortRecord> ports;
  for (const auto& [id, slot] : mSlots) {
    if (slot->form != SimStickForm::Tty || slot->ttyPath.empty()) continue;
    SerialPortRecord port;
    port.devnode = slot->ttyPath;
    port.vendorId = slot->record.vendorId;
    port.productId = slot->record.productId;
    port.product = slot->record.product;
    port.serial = std::to_string(slot->stick->SerialNumber());
    port.locationId = slot->record.locationId;
    ports.push_back(port);
  }
  return ports;
}

std::unique_ptr<UsbRemovalWatch> FakeUsbBackend::WatchRemoval(const SerialPortRecord& port,
                                                              std::function<void()> removed) {
  std::lock_guard lock(mMutex);
  for (const auto& [id, slot] : mSlots) {
    if (slot->ttyPath != port.devnode) continue;
    std::lock_guard slotLock(slot->mutex);
    const int watchId = slot->nextWatcher++;
    slot->watchers[watchId] = std::move(removed);
    return std::make_unique<FakeRemovalWatch>(slot, watchId);
  }
  return nullptr;
}

}  // namespace antsim
