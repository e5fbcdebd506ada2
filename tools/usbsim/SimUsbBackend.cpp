#include "SimUsbBackend.h"

#include "SimUsbParts.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unistd.h>
#include <utility>

namespace usbsim {

namespace {

class SimDeviceIo;

}  // namespace

struct SimUsbBackend::State {
  std::mutex mutex;
  std::condition_variable cond;
  SimUsbConfig config;
  std::shared_ptr<SimPacketDevice> device;
  bool plugged = true;
  uint8_t address = 5;
  uint64_t generation = 1;
  // Device to computer.
  std::deque<std::vector<uint8_t>> interruptQueue;
  std::deque<std::vector<uint8_t>> bulkQueue;
  std::vector<uint8_t> bulkCurrent;
  size_t bulkOffset = 0;
  bool bulkZeroLength = false;
  int failNextBulk = 0;
  // Computer to device.
  std::vector<uint8_t> outAccumulated;
  std::vector<int> outTransfers;
  std::vector<std::vector<uint8_t>> sent;
  uint64_t sentBytes = 0;
  bool reenumerate = false;
  bool leaveAfterDelivery = false;
  // When a re-enumerating device comes back; `stopping` ends the thread that brings it. That
  // thread waits on a condition of its own, which the transfers' completions leave alone.
  std::optional<std::chrono::steady_clock::time_point> returnAt;
  bool stopping = false;
  std::condition_variable returnChanged;
  std::vector<SimDeviceIo*> ios;
  SimHotplugHub hotplug;

  UsbDeviceRecord Record() const {
    UsbDeviceRecord record =
        SimDeviceRecord("sim", config.bus, config.port, address, config.vendorId, config.productId);
    record.release = config.release;
    record.product = "Dodoze packet-protocol device";
    record.serial = std::to_string(device->Data().unitId);
    return record;
  }
  void PostHotplug(bool attached) { hotplug.Post({attached, Record()}); }
  // The device's answers go out: interrupt packets as they are, bulk ones announced by a
  // data-available packet on the interrupt pipe.
  void Enqueue(std::vector<std::vector<uint8_t>>& interrupt, std::vector<std::vector<uint8_t>>& bulk) {
    for (auto& packet : interrupt) interruptQueue.push_back(std::move(packet));
    if (!bulk.empty()) {
      for (auto& packet : bulk) bulkQueue.push_back(std::move(packet));
      interruptQueue.push_back(UsbPacket(0, 2, {}));
    }
  }
  void Service();
  void UnplugLocked();
  void PlugLocked();
};

namespace {

class SimDeviceIo : public UsbDeviceIo {
 public:
  SimDeviceIo(std::shared_ptr<SimUsbBackend::State> state, uint64_t generation)
      : mState(std::move(state)), mGeneration(generation) {
    mState->ios.push_back(this);
  }
  ~SimDeviceIo() override {
    std::lock_guard lock(mState->mutex);
    auto& ios = mState->ios;
    ios.erase(std::remove(ios.begin(), ios.end(), this), ios.end());
  }

  int ClaimInterface(int number) override { return number == 0 ? Live() : toInt(UsbError::NotFound); }
  int ReleaseInterface(int) override { return 0; }
  int BulkTransfer(uint8_t, uint8_t*, int, int* transferred, uint32_t) override {
    if (transferred) *transferred = 0;
    return toInt(UsbError::NotSupported);
  }
  int ControlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, uint32_t) override {
    return toInt(UsbError::NotSupported);
  }
  int GetStringDescriptorAscii(uint8_t, char*, int) override { return toInt(UsbError::NotSupported); }
  void CancelTransfers() override {}

  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& config) override {
    if (index != 0) return toInt(UsbError::NotFound);
    config = UsbConfigInfo{};
    config.value = 1;
    UsbInterfaceInfo interface;
    interface.interfaceClass = 0xFF;
    interface.endpoints = {{kInterruptIn, UsbTransferType::Interrupt, kInterruptPacket},
                           {kBulkIn, UsbTransferType::Bulk, kBulkPacket},
                           {kBulkOut, UsbTransferType::Bulk, kBulkPacket}};
    config.interfaces.push_back(interface);
    return Live();
  }
  int SetConfiguration(int value) override { return value == 1 ? Live() : toInt(UsbError::NotFound); }

  int SubmitTransfer(uint8_t endpoint, UsbTransferType, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    std::lock_guard lock(mState->mutex);
    if (!Alive()) return toInt(UsbError::NoDevice);
    if (endpoint == kBulkOut) {
      const int count = int(data.size());
      mState->outTransfers.push_back(count);
      mState->outAccumulated.insert(mState->outAccumulated.end(), data.begin(), data.end());
      Complete({std::move(done), 0, {}, count, false});
      // A short packet (or a zero-length one) ends the USB packet the computer sent.
      if (count % kBulkPacket != 0 || count == 0) {
        std::vector<uint8_t> packet = std::exchange(mState->outAccumulated, {});
        std::vector<std::vector<uint8_t>> interrupt, bulk;
        mState->device->Receive(packet, interrupt, bulk);
        mState->Enqueue(interrupt, bulk);
        // A device that re-enumerates takes the request, and leaves once the computer has seen it go.
        if (std::exchange(mState->reenumerate, false)) mState->leaveAfterDelivery = true;
      }
    } else if (endpoint == kInterruptIn || endpoint == kBulkIn) {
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
    if (mTransfers.Handle(mState->mutex, mState->cond, timeoutMs) > 0) {
      std::lock_guard lock(mState->mutex);
      if (std::exchange(mState->leaveAfterDelivery, false)) {
        mState->UnplugLocked();
        mState->returnAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(mState->config.reenumerateMs);
        mState->cond.notify_all();
        mState->returnChanged.notify_all();
      }
    }
    return 0;
  }

  // ---- Under the state's lock.
  bool Alive() const { return mState->plugged && mState->generation == mGeneration; }
  int Live() const { return Alive() ? 0 : toInt(UsbError::NoDevice); }
  void Complete(SimCompletion completion) { mTransfers.Complete(std::move(completion), mState->cond); }
  std::deque<SimRead>& Reads() { return mTransfers.Reads(); }
  void FailAll() { mTransfers.FailAll(mState->cond); }

 private:
  std::shared_ptr<SimUsbBackend::State> mState;
  uint64_t mGeneration;
  SimTransfers mTransfers;
};

}  // namespace

void SimUsbBackend::State::Service() {
  for (SimDeviceIo* io : ios) {
    if (!io->Alive()) continue;
    auto& reads = io->Reads();
    for (auto it = reads.begin(); it != reads.end();) {
      if (it->endpoint == kInterruptIn) {
        if (interruptQueue.empty()) {
          ++it;
          continue;
        }
        std::vector<uint8_t> packet = std::move(interruptQueue.front());
        interruptQueue.pop_front();
        packet.resize(std::min<size_t>(packet.size(), size_t(it->length)));
        sentBytes += packet.size();
        sent.push_back(packet);
        io->Complete({std::move(it->done), 0, std::move(packet), 0, true});
        it = reads.erase(it);
        continue;
      }
      // The bulk pipe answers at once: data, the zero-length packet after a full transfer, or an
      // empty read when the burst is over.
      if (failNextBulk) {
        io->Complete({std::move(it->done), std::exchange(failNextBulk, 0), {}, 0, true});
      } else if (bulkZeroLength) {
        bulkZeroLength = false;
        io->Complete({std::move(it->done), 0, {}, 0, true});
      } else {
        if (bulkOffset >= bulkCurrent.size() && !bulkQueue.empty()) {
          bulkCurrent = std::move(bulkQueue.front());
          bulkQueue.pop_front();
          bulkOffset = 0;
          sentBytes += bulkCurrent.size();
          sent.push_back(bulkCurrent);
        }
        std::vector<uint8_t> chunk;
        if (bulkOffset < bulkCurrent.size()) {
          const size_t count = std::min(bulkCurrent.size() - bulkOffset, size_t(it->length));
          chunk.assign(bulkCurrent.begin() + long(bulkOffset), bulkCurrent.begin() + long(bulkOffset + count));
          bulkOffset += count;
          if (bulkOffset == bulkCurrent.size()) {
            if (count == size_t(it->length) && bulkCurrent.size() % kBulkPacket == 0) bulkZeroLength = true;
            bulkCurrent.clear();
            bulkOffset = 0;
          }
        }
        io->Complete({std::move(it->done), 0, std::move(chunk), 0, true});
      }
      it = reads.erase(it);
    }
  }
}

void SimUsbBackend::State::UnplugLocked() {
  if (!plugged) return;
  plugged = false;
  for (SimDeviceIo* io : ios) io->FailAll();
  interruptQueue.clear();
  bulkQueue.clear();
  bulkCurrent.clear();
  bulkOffset = 0;
  bulkZeroLength = false;
  outAccumulated.clear();
  PostHotplug(false);
}

void SimUsbBackend::State::PlugLocked() {
  if (plugged) return;
  plugged = true;
  ++address;
  ++generation;
  PostHotplug(true);
}

SimUsbBackend::SimUsbBackend(std::shared_ptr<SimPacketDevice> device, SimUsbConfig config)
    : mDevice(std::move(device)), mState(std::make_shared<State>()) {
  mState->config = config;
  mState->device = mDevice;
  std::weak_ptr<State> weak = mState;
  mDevice->OnReenumerate([weak] {
    if (auto state = weak.lock()) state->reenumerate = true;  // the backend's lock is held here
  });
  mDevice->OnQueued([this] { FlushQueued(); });
  mReturn = std::thread([state = mState] {
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
      if (!state->returnAt) {
        state->returnChanged.wait(lock);
        continue;
      }
      if (std::chrono::steady_clock::now() < *state->returnAt) {
        state->returnChanged.wait_until(lock, *state->returnAt);
        continue;
      }
      state->returnAt.reset();
      state->PlugLocked();
      state->cond.notify_all();
    }
  });
}

SimUsbBackend::~SimUsbBackend() {
  mDevice->OnQueued(nullptr);
  mDevice->OnReenumerate(nullptr);
  {
    std::lock_guard lock(mState->mutex);
    mState->stopping = true;
  }
  mState->cond.notify_all();
  mState->returnChanged.notify_all();
  mReturn.join();
}

void SimUsbBackend::Plug() {
  std::lock_guard lock(mState->mutex);
  mState->PlugLocked();
}

void SimUsbBackend::Unplug() {
  std::lock_guard lock(mState->mutex);
  mState->UnplugLocked();
}

bool SimUsbBackend::Plugged() const {
  std::lock_guard lock(mState->mutex);
  return mState->plugged;
}

void SimUsbBackend::FailNextBulkRead(int result) {
  std::lock_guard lock(mState->mutex);
  mState->failNextBulk = result;
}

std::vector<int> SimUsbBackend::OutTransfers() const {
  std::lock_guard lock(mState->mutex);
  return mState->outTransfers;
}

uint64_t SimUsbBackend::SentBytes() const {
  std::lock_guard lock(mState->mutex);
  return mState->sentBytes;
}

std::vector<std::vector<uint8_t>> SimUsbBackend::Sent() const {
  std::lock_guard lock(mState->mutex);
  return mState->sent;
}

std::string SimUsbBackend::PortPath() const {
  std::lock_guard lock(mState->mutex);
  return mState->Record().portPath;
}

void SimUsbBackend::FlushQueued() {
  std::lock_guard lock(mState->mutex);
  std::vector<std::vector<uint8_t>> interrupt, bulk = mDevice->TakeQueued();
  if (!mState->plugged) return;
  mState->Enqueue(interrupt, bulk);
  mState->Service();
}

std::vector<UsbDeviceRecord> SimUsbBackend::ListDevices() {
  std::lock_guard lock(mState->mutex);
  if (mState->plugged) return {mState->Record()};
  return {};
}

int SimUsbBackend::Open(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) { return toInt(UsbError::NotSupported); }

int SimUsbBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  std::lock_guard lock(mState->mutex);
  if (!mState->plugged || device.key != mState->Record().key) return toInt(UsbError::NoDevice);
  io = std::make_unique<SimDeviceIo>(mState, mState->generation);
  return 0;
}

int SimUsbBackend::ResetDevice(const UsbDeviceRecord&) { return toInt(UsbError::NotSupported); }

std::vector<SerialPortRecord> SimUsbBackend::ListSerialPorts() { return {}; }

std::unique_ptr<UsbRemovalWatch> SimUsbBackend::WatchRemoval(const SerialPortRecord&, std::function<void()>) {
  return nullptr;
}

std::unique_ptr<UsbHotplugMonitor> SimUsbBackend::MonitorHotplug() { return mState->hotplug.Monitor(); }

}  // namespace usbsim
