#include "SimMtpBackend.h"

#include "SimUsbParts.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <sys/epoll.h>
#include <unistd.h>

namespace usbsim {

namespace {
class MtpIo;
}  // namespace

struct SimMtpBackend::State {
  std::mutex mutex;
  std::condition_variable cond;
  SimMtpUsbConfig config;
  std::shared_ptr<SimMtpDevice> device;
  bool plugged = true;
  uint8_t address = 7;
  uint64_t generation = 1;
  std::vector<MtpIo*> ios;
  MtpIo* claimedBy = nullptr;
  SimHotplugHub hotplug;

  UsbDeviceRecord Record() const {
    UsbDeviceRecord record =
        SimDeviceRecord("simmtp", config.bus, config.port, address, device->Data().vendorId, device->Data().productId);
    record.release = 0x0100;
    record.serialIndex = 3;
    record.product = device->Data().model;
    record.serial = device->Data().serial;
    return record;
  }
  void PostHotplug(bool attached) { hotplug.Post({attached, Record()}); }
  void Service();
  void UnplugLocked();
};

namespace {

class MtpIo : public UsbDeviceIo {
 public:
  MtpIo(std::shared_ptr<SimMtpBackend::State> state, uint64_t generation)
      : mState(std::move(state)), mGeneration(generation) {
    mState->ios.push_back(this);
  }
  ~MtpIo() override {
    std::lock_guard lock(mState->mutex);
    auto& ios = mState->ios;
    ios.erase(std::remove(ios.begin(), ios.end(), this), ios.end());
    if (mState->claimedBy == this) {
      mState->claimedBy = nullptr;
      if (Alive()) mState->device->Disconnected();  // the session's pipes go with their program
    }
  }

  int ClaimInterface(int number) override {
    std::lock_guard lock(mState->mutex);
    if (number != 0) return toInt(UsbError::NotFound);
    if (!Alive()) return toInt(UsbError::NoDevice);
    if (mState->device->HasFault(SimMtpFault::InterfaceBusy)) return toInt(UsbError::Busy);
    if (mState->claimedBy && mState->claimedBy != this) return toInt(UsbError::Busy);
    mState->claimedBy = this;
    return 0;
  }
  int ReleaseInterface(int) override {
    std::lock_guard lock(mState->mutex);
    if (mState->claimedBy == this) mState->claimedBy = nullptr;
    return 0;
  }
  int BulkTransfer(uint8_t, uint8_t*, int, int* transferred, uint32_t) override {
    if (transferred) *transferred = 0;
    return toInt(UsbError::NotSupported);
  }
  int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, uint32_t) override {
    std::lock_guard lock(mState->mutex);
    if (!Alive()) return toInt(UsbError::NoDevice);
    std::vector<uint8_t> bytes(data ? data : nullptr, data ? data + length : nullptr);
    bytes.resize(length);
    const int result = mState->device->Control(requestType, request, value, index, bytes);
    if (result > 0 && (requestType & 0x80) && data) std::copy(bytes.begin(), bytes.begin() + result, data);
    mState->Service();
    return result;
  }
  int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) override {
    std::lock_guard lock(mState->mutex);
    if (!Alive()) return toInt(UsbError::NoDevice);
    std::vector<uint8_t> bytes(255);
    const int result = mState->device->Control(0x80, 6, uint16_t(0x0300 | index), 0x0409, bytes);
    if (result < 2) return toInt(UsbError::Pipe);
    int written = 0;
    for (int i = 2; i + 1 < result && written < length - 1; i += 2) buffer[written++] = char(bytes[size_t(i)]);
    buffer[written] = 0;
    return written;
  }
  void CancelTransfers() override {}

  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& config) override {
    if (index != 0) return toInt(UsbError::NotFound);
    config = SimMtpBackend::Configuration();
    std::lock_guard lock(mState->mutex);
    return Alive() ? 0 : toInt(UsbError::NoDevice);
  }
  int SetConfiguration(int value) override { return value == 1 ? 0 : toInt(UsbError::NotFound); }

  int SubmitTransfer(uint8_t endpoint, UsbTransferType, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    std::lock_guard lock(mState->mutex);
    if (!Alive()) return toInt(UsbError::NoDevice);
    if (endpoint == kMtpBulkOut) {
      if (mState->claimedBy != this) return toInt(UsbError::Io);
      const int count = int(data.size());
      mState->device->BulkOut(data.data(), data.size());
      if (mState->device->TakeUnplugRequest()) {
        // The device left while it took this transfer: it ends as every transfer of a gone device.
        mState->UnplugLocked();
        Complete({std::move(done), toInt(UsbError::NoDevice), {}, 0, false});
        return 0;
      }
      Complete({std::move(done), 0, {}, count, false});
    } else if (endpoint == kMtpBulkIn || endpoint == kMtpInterruptIn) {
      mTransfers.Read(endpoint, length, std::move(done));
    } else {
      return toInt(UsbError::NotFound);
    }
    mState->Service();
    return 0;
  }

  void AbortEndpoint(uint8_t endpoint) override {
    std::lock_guard lock(mState->mutex);
    mTransfers.Abort(endpoint, mState->cond);
  }

  int HandleEvents(uint32_t timeoutMs) override {
    mTransfers.Handle(mState->mutex, mState->cond, timeoutMs);
    return 0;
  }

  // ---- Under the state's lock.
  bool Alive() const { return mState->plugged && mState->generation == mGeneration; }
  void Complete(SimCompletion completion) { mTransfers.Complete(std::move(completion), mState->cond); }
  std::deque<SimRead>& Reads() { return mTransfers.Reads(); }
  void FailAll() { mTransfers.FailAll(mState->cond); }

 private:
  std::shared_ptr<SimMtpBackend::State> mState;
  uint64_t mGeneration;
  SimTransfers mTransfers;
};

}  // namespace

void SimMtpBackend::State::Service() {
  for (MtpIo* io : ios) {
    if (!io->Alive() || io != claimedBy) continue;
    auto& reads = io->Reads();
    // Bulk reads are answered in the order they were submitted; interrupt reads wait (no events).
    for (auto it = reads.begin(); it != reads.end();) {
      if (it->endpoint != kMtpBulkIn) {
        ++it;
        continue;
      }
      int status = 0;
      std::optional<std::vector<uint8_t>> bytes = device->BulkIn(size_t(std::max(it->length, 0)), &status);
      if (!bytes) break;
      io->Complete({std::move(it->done), status, std::move(*bytes), 0, true});
      it = reads.erase(it);
    }
  }
}

void SimMtpBackend::State::UnplugLocked() {
  if (!plugged) return;
  plugged = false;
  for (MtpIo* io : ios) io->FailAll();
  claimedBy = nullptr;
  device->Disconnected();
  PostHotplug(false);
}

SimMtpBackend::SimMtpBackend(std::shared_ptr<SimMtpDevice> device, SimMtpUsbConfig config)
    : mDevice(std::move(device)), mState(std::make_shared<State>()) {
  mState->config = config;
  mState->device = mDevice;
}

SimMtpBackend::~SimMtpBackend() = default;

void SimMtpBackend::Plug() {
  std::lock_guard lock(mState->mutex);
  if (mState->plugged) return;
  mState->plugged = true;
  ++mState->address;
  ++mState->generation;
  mState->PostHotplug(true);
}

void SimMtpBackend::Unplug() {
  std::lock_guard lock(mState->mutex);
  mState->UnplugLocked();
}

bool SimMtpBackend::Plugged() const {
  std::lock_guard lock(mState->mutex);
  return mState->plugged;
}

std::string SimMtpBackend::PortPath() const {
  std::lock_guard lock(mState->mutex);
  return mState->Record().portPath;
}

UsbConfigInfo SimMtpBackend::Configuration() {
  UsbConfigInfo config;
  config.value = 1;
  UsbInterfaceInfo interface;
  interface.number = 0;
  interface.interfaceClass = 6;
  interface.subClass = 1;
  interface.protocol = 1;
  interface.endpoints = {{kMtpBulkIn, UsbTransferType::Bulk, kMtpPacket},
                         {kMtpBulkOut, UsbTransferType::Bulk, kMtpPacket},
                         {kMtpInterruptIn, UsbTransferType::Interrupt, 64}};
  config.interfaces.push_back(interface);
  return config;
}

std::vector<uint8_t> SimMtpBackend::DescriptorBytes(const SimMtpDeviceData& data) {
  return {// device: USB 2.0, class per interface, 64-byte control pipe, one configuration, strings 1 to 3
          18, 1, 0x00, 0x02, 0, 0, 0, 64, uint8_t(data.vendorId), uint8_t(data.vendorId >> 8), uint8_t(data.productId),
          uint8_t(data.productId >> 8), 0x00, 0x01, 1, 2, 3, 1,
          // configuration 1: one interface of three endpoints
          9, 2, 39, 0, 1, 1, 0, 0xC0, 50,
          // interface 0: still image, PTP, its name in string 4 ("MTP")
          9, 4, 0, 0, 3, 6, 1, 1, 4,
          // bulk in 0x81 and bulk out 0x02 of 512 bytes, interrupt in 0x83 of 64 bytes
          7, 5, kMtpBulkIn, 2, 0x00, 0x02, 0, 7, 5, kMtpBulkOut, 2, 0x00, 0x02, 0, 7, 5, kMtpInterruptIn, 3, 64, 0, 6};
}

std::vector<UsbDeviceRecord> SimMtpBackend::ListDevices() {
  std::lock_guard lock(mState->mutex);
  if (mState->plugged) return {mState->Record()};
  return {};
}

int SimMtpBackend::Open(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) { return toInt(UsbError::NotSupported); }

int SimMtpBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  std::lock_guard lock(mState->mutex);
  if (!mState->plugged || device.key != mState->Record().key) return toInt(UsbError::NoDevice);
  io = std::make_unique<MtpIo>(mState, mState->generation);
  return 0;
}

int SimMtpBackend::ResetDevice(const UsbDeviceRecord&) {
  std::lock_guard lock(mState->mutex);
  mDevice->Disconnected();
  return 0;
}

std::unique_ptr<UsbHotplugMonitor> SimMtpBackend::MonitorHotplug() { return mState->hotplug.Monitor(); }

// ---- SimCompositeBackend ----

std::vector<UsbDeviceRecord> SimCompositeBackend::ListDevices() {
  std::vector<UsbDeviceRecord> all;
  for (const auto& backend : mBackends) {
    auto records = backend->ListDevices();
    all.insert(all.end(), records.begin(), records.end());
  }
  return all;
}

UsbBackend* SimCompositeBackend::OwnerOf(const UsbDeviceRecord& device) {
  for (const auto& backend : mBackends)
    for (const UsbDeviceRecord& record : backend->ListDevices())
      if (record.key == device.key) return backend.get();
  return nullptr;
}

int SimCompositeBackend::Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  UsbBackend* owner = OwnerOf(device);
  return owner ? owner->Open(device, io) : toInt(UsbError::NoDevice);
}

int SimCompositeBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  UsbBackend* owner = OwnerOf(device);
  return owner ? owner->OpenAsync(device, io) : toInt(UsbError::NoDevice);
}

int SimCompositeBackend::ResetDevice(const UsbDeviceRecord& device) {
  UsbBackend* owner = OwnerOf(device);
  return owner ? owner->ResetDevice(device) : toInt(UsbError::NoDevice);
}

namespace {
// The events of several monitors through one descriptor (an epoll set of theirs).
class MergedMonitor : public UsbHotplugMonitor {
 public:
  explicit MergedMonitor(std::vector<std::unique_ptr<UsbHotplugMonitor>> monitors)
      : mMonitors(std::move(monitors)), mEpoll(::epoll_create1(EPOLL_CLOEXEC)) {
    for (const auto& monitor : mMonitors) {
      epoll_event event{};
      event.events = EPOLLIN;
      ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, monitor->Fd(), &event);
    }
  }
  ~MergedMonitor() override {
    if (mEpoll >= 0) ::close(mEpoll);
  }
  int Fd() const override { return mEpoll; }
  std::vector<UsbHotplugEvent> Receive() override {
    std::vector<UsbHotplugEvent> all;
    for (const auto& monitor : mMonitors) {
      auto events = monitor->Receive();
      all.insert(all.end(), events.begin(), events.end());
    }
    return all;
  }

 private:
  std::vector<std::unique_ptr<UsbHotplugMonitor>> mMonitors;
  int mEpoll;
};
}  // namespace

std::unique_ptr<UsbHotplugMonitor> SimCompositeBackend::MonitorHotplug() {
  std::vector<std::unique_ptr<UsbHotplugMonitor>> monitors;
  for (const auto& backend : mBackends)
    if (auto monitor = backend->MonitorHotplug()) monitors.push_back(std::move(monitor));
  return std::make_unique<MergedMonitor>(std::move(monitors));
}

}  // namespace usbsim
