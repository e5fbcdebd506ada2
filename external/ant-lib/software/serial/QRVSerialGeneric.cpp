#include "software/serial/QRVSerialGeneric.h"

#include <cstring>

namespace {
constexpr uint32_t kReadSliceMs = 1'000;
constexpr uint32_t kStopBoundMs = 3'000;
}  // namespace

QRVSerialGeneric::QRVSerialGeneric(std::shared_ptr<UsbBackend> backend) : mBackend(std::move(backend)) {}

QRVSerialGeneric::~QRVSerialGeneric() { Close(false); }

bool QRVSerialGeneric::AutoInit() {
  Close(false);
  mChosen.reset();
  mDeviceNumber = 255;
  USBDeviceList sticks = USBDeviceHandle::GetAvailableDevices(*mBackend);
  if (!sticks.empty()) {
    USBDeviceHandle::CopyANTDevice(mChosen, sticks.front().get());
    mDeviceNumber = 0;
    mBaudRate = mChosen->GetPid() == 0x1004 ? 50'000 : 57'600;
    return true;
  }
  const int64_t now = static_cast<int64_t>(mBackend->Clock().NowMs());
  const int64_t last = mBackend->lastStickResetMs.load();
  if (last < 0 || now - last >= kResetIntervalMs) {
    mBackend->lastStickResetMs.store(now);
    USBReset();
  }
  return false;
}

bool QRVSerialGeneric::Init(uint32_t baudRate, uint8_t deviceNumber) {
  Close(false);
  mChosen.reset();
  mBaudRate = baudRate;
  mDeviceNumber = deviceNumber;
  return true;
}

bool QRVSerialGeneric::Init(uint32_t baudRate, uint8_t deviceNumber, const USBDevice& device) {
  Init(baudRate, deviceNumber);
  mChosen = device.Clone();
  return true;
}

void QRVSerialGeneric::USBReset() {
  if (mChosen) {
    mChosen->USBReset(*mBackend);
    return;
  }
  // No stick could be opened: reset the ones that are there but do not answer.
  USBDeviceList all = USBDeviceHandle::GetAllDevices(*mBackend);
  if (mDeviceNumber != 255) {
    if (mDeviceNumber < all.size()) all[mDeviceNumber]->USBReset(*mBackend);
    return;
  }
  for (const auto& device : all) device->USBReset(*mBackend);
}

bool QRVSerialGeneric::Open() {
  Close(false);
  if (!mCallback.load()) return false;
  std::unique_ptr<USBDevice> listed;
  const USBDevice* device = mChosen.get();
  if (!device) {
    USBDeviceList all = USBDeviceHandle::GetAllDevices(*mBackend);
    if (mDeviceNumber >= all.size()) return false;
    listed = std::move(all[mDeviceNumber]);
    device = listed.get();
  }
  std::unique_ptr<USBDeviceHandle> handle = USBDeviceHandle::Open(*mBackend, *device, mBaudRate);
  if (!handle) return false;
  {
    std::lock_guard lock(mHandleMutex);
    mHandle = std::move(handle);
  }
  if (!mReceiver.Start([this] { ReceiveLoop(); })) {
    Close(false);
    return false;
  }
  return true;
}

void QRVSerialGeneric::ReceiveLoop() {
  USBDeviceHandle* handle = nullptr;
  {
    std::lock_guard lock(mHandleMutex);
    handle = mHandle.get();
  }
  uint8_t buffer[255];
  while (!mReceiver.StopRequested()) {
    uint32_t count = 0;
    const UsbHandleResult result = handle->Read(buffer, sizeof buffer, count, kReadSliceMs);
    if (result == UsbHandleResult::NothingReceived) continue;
    QRVSerialCallback* callback = mCallback.load();
    if (result != UsbHandleResult::Done) {
      // A handle closed by our own Close is no failure.
      if (!mReceiver.StopRequested() && callback) {
        callback->Error(static_cast<uint8_t>(result == UsbHandleResult::Closed ? AntTransportError::DeviceGone
                                                                               : AntTransportError::ReadFailed));
      }
      return;
    }
    for (uint32_t i = 0; i < count && callback; ++i) callback->ProcessByte(buffer[i]);
  }
}

void QRVSerialGeneric::Close(bool reset) {
  {
    std::lock_guard lock(mHandleMutex);
    if (!mHandle) return;
  }
  // The handle's close ends the pending read, so the receive thread sees its stop flag at once.
  mReceiver.Stop(
      [this, reset] {
        std::lock_guard lock(mHandleMutex);
        if (mHandle) mHandle->Close(reset);
      },
      kStopBoundMs);
  std::lock_guard lock(mHandleMutex);
  mHandle.reset();
}

bool QRVSerialGeneric::WriteBytes(const void* bytes, uint16_t count) {
  if (!bytes) return false;
  UsbHandleResult result;
  {
    std::lock_guard lock(mHandleMutex);
    if (!mHandle) return false;
    uint32_t written = 0;
    result = mHandle->Write(static_cast<const uint8_t*>(bytes), count, written);
  }
  if (result == UsbHandleResult::Done) return true;
  if (QRVSerialCallback* callback = mCallback.load())
    callback->Error(static_cast<uint8_t>(AntTransportError::WriteFailed));
  return false;
}

uint32_t QRVSerialGeneric::GetDeviceSerialNumber() {
  std::lock_guard lock(mHandleMutex);
  return mHandle ? mHandle->GetDevice().GetSerialNumber() : 0;
}

bool QRVSerialGeneric::GetDevicePID(uint16_t& pid) {
  std::lock_guard lock(mHandleMutex);
  if (!mHandle) return false;
  pid = mHandle->GetDevice().GetPid();
  return true;
}

bool QRVSerialGeneric::GetDeviceVID(uint16_t& vid) {
  std::lock_guard lock(mHandleMutex);
  if (!mHandle) return false;
  vid = mHandle->GetDevice().GetVid();
  return true;
}

bool QRVSerialGeneric::GetDeviceSerialString(uint8_t* buffer, size_t size) {
  std::lock_guard lock(mHandleMutex);
  if (!mHandle || !buffer) return false;
  uint8_t field[kUsbStringFieldSize];
  mHandle->GetDevice().GetSerialString(field, sizeof field);
  std::memcpy(buffer, field, std::min(size, sizeof field));
  return true;
}

bool QRVSerialGeneric::GetDeviceUSBInfo(uint8_t deviceNumber, uint8_t* product, uint8_t* serial, size_t size) {
  USBDeviceList all = USBDeviceHandle::GetAllDevices(*mBackend);
  if (deviceNumber >= all.size()) return false;
  return all[deviceNumber]->GetProductDescription(product, size) && all[deviceNumber]->GetSerialString(serial, size);
}
