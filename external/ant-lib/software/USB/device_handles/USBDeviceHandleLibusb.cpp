#include "software/USB/device_handles/USBDeviceHandleLibusb.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint8_t kEndpointOut = 0x01;
constexpr uint8_t kEndpointIn = 0x81;
constexpr uint32_t kReadTimeoutMs = 60'000;
constexpr uint32_t kWriteTimeoutMs = 1'000;
constexpr uint32_t kStopBoundMs = 3'000;

// Results after which the receive loop reads again.
bool transient(int result) {
  switch (static_cast<UsbError>(result)) {
    case UsbError::Io:
    case UsbError::Busy:
    case UsbError::Timeout:
    case UsbError::Pipe:
    case UsbError::Interrupted: return true;
    default: return false;
  }
}

}  // namespace

USBDeviceHandleLibusb::USBDeviceHandleLibusb(UsbBackend& backend, const USBDeviceLibusb& device)
    : mBackend(backend), mDevice(device), mQueue(backend.Clock()) {
  // The bridge form opens from its own constructor, once its request hooks exist.
  if (device.GetDeviceType() == AntUsbDeviceType::Direct) mOpened = Open();
}

USBDeviceHandleLibusb::~USBDeviceHandleLibusb() { USBDeviceHandleLibusb::Close(false); }

bool USBDeviceHandleLibusb::TryOpen(UsbBackend& backend, const USBDeviceLibusb& device) {
  std::unique_ptr<UsbDeviceIo> io;
  return backend.Open(device.Record(), io) == 0;
}

bool USBDeviceHandleLibusb::Open() {
  if (mBackend.Open(mDevice.Record(), mIo) != 0 || !mIo) return false;
  mClosed = false;
  if (!PrepareStream()) {
    Close(false);
    return false;
  }
  if (mDevice.Record().serialIndex) {
    char serial[255] = {};
    if (mIo->GetStringDescriptorAscii(mDevice.Record().serialIndex, serial, sizeof serial) >= 0)
      mDevice.UpdateSerialString(reinterpret_cast<const uint8_t*>(serial), sizeof serial);
  }
  if (mIo->ClaimInterface(0) != 0) {
    Close(false);
    return false;
  }
  mInterfaceClaimed = true;
  if (!mReceiver.Start([this] { ReceiveLoop(); })) {
    Close(false);
    return false;
  }
  return true;
}

void USBDeviceHandleLibusb::ReceiveLoop() {
  uint8_t buffer[255];
  while (!mReceiver.StopRequested()) {
    int count = 0;
    const int result = mIo->BulkTransfer(kEndpointIn, buffer, sizeof buffer, &count, kReadTimeoutMs);
    if (result == 0) {
      if (count > 0) mQueue.PushArray(buffer, static_cast<size_t>(count));
      continue;
    }
    if (!transient(result)) break;
    // An error that comes back at once must not turn into a busy loop.
    if (result != toInt(UsbError::Timeout)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  mClosed = true;
  mQueue.Wake();
}

UsbHandleResult USBDeviceHandleLibusb::Write(const uint8_t* buffer, uint32_t length, uint32_t& written) {
  written = 0;
  if (mClosed) return UsbHandleResult::Closed;
  if (!buffer) return UsbHandleResult::NoBuffer;
  std::vector<uint8_t> copy(buffer, buffer + length);
  int count = 0;
  const int result = mIo->BulkTransfer(kEndpointOut, copy.data(), static_cast<int>(length), &count, kWriteTimeoutMs);
  written = static_cast<uint32_t>(count < 0 ? 0 : count);
  if (result == toInt(UsbError::NoDevice)) return UsbHandleResult::Closed;
  return (result != 0 || written != length) ? UsbHandleResult::Failed : UsbHandleResult::Done;
}

UsbHandleResult USBDeviceHandleLibusb::Read(uint8_t* buffer, uint32_t length, uint32_t& read, uint32_t timeoutMs) {
  read = 0;
  if (mClosed) return UsbHandleResult::Closed;
  if (!buffer) return UsbHandleResult::NoBuffer;
  read = static_cast<uint32_t>(mQueue.PopArray(buffer, length, timeoutMs, [this] { return mClosed.load(); }));
  if (read) return UsbHandleResult::Done;
  return mClosed ? UsbHandleResult::Closed : UsbHandleResult::NothingReceived;
}

void USBDeviceHandleLibusb::Close(bool /*reset*/) {
  if (mIo) EndStream();
  mClosed = true;
  mReceiver.Stop(
      [this] {
        if (mIo) mIo->CancelTransfers();
      },
      kStopBoundMs);
  if (mIo && mInterfaceClaimed) mIo->ReleaseInterface(0);
  mInterfaceClaimed = false;
  mIo.reset();
  mQueue.Wake();
}

// ---- the CP210x bridge --------------------------------------------------------------------

namespace cp210x {
constexpr uint8_t kRequestType = 0x40;  // host to device, vendor, interface
constexpr uint8_t kIfcEnable = 0x00;
constexpr uint8_t kSetBaudDiv = 0x01;
constexpr uint8_t kSetLineCtl = 0x03;
constexpr uint8_t kPurge = 0x12;
constexpr uint8_t kSetFlow = 0x13;
constexpr uint32_t kTimeoutMs = 1000;

// Control handshake: CTS handshake; flow replace: RTS held active; no Xon/Xoff limits.
void flowBytes(uint8_t (&bytes)[16]) {
  std::memset(bytes, 0, sizeof bytes);
  bytes[0] = 0x08;
  bytes[4] = 0x40;
}
}  // namespace cp210x

USBDeviceHandleSILibusb::USBDeviceHandleSILibusb(UsbBackend& backend, const USBDeviceLibusb& device, uint32_t baudRate)
    : USBDeviceHandleLibusb(backend, device), mBaudRate(baudRate) {
  mOpened = Open();
}

USBDeviceHandleSILibusb::~USBDeviceHandleSILibusb() { Close(false); }

UsbHandleResult USBDeviceHandleSILibusb::Request(uint8_t request, uint16_t value, uint8_t* data, uint16_t length) {
  if (mClosed || !mIo) return UsbHandleResult::Closed;
  const int result = mIo->ControlTransfer(cp210x::kRequestType, request, value, 0, data, length, cp210x::kTimeoutMs);
  return (result < 0 || result != length) ? UsbHandleResult::Failed : UsbHandleResult::Done;
}

bool USBDeviceHandleSILibusb::PrepareStream() {
  uint8_t flow[16];
  cp210x::flowBytes(flow);
  return Request(cp210x::kIfcEnable, 0xFFFF, nullptr, 0) == UsbHandleResult::Done &&
         Request(cp210x::kSetBaudDiv, Cp210xBaudDivisor(mBaudRate), nullptr, 0) == UsbHandleResult::Done &&
         Request(cp210x::kSetLineCtl, 0x0800, nullptr, 0) == UsbHandleResult::Done &&
         Request(cp210x::kSetFlow, 0, flow, sizeof flow) == UsbHandleResult::Done &&
         Request(cp210x::kPurge, 0x000C, nullptr, 0) == UsbHandleResult::Done;
}

void USBDeviceHandleSILibusb::EndStream() {
  if (mClosed) return;
  uint8_t flow[16];
  cp210x::flowBytes(flow);
  Request(cp210x::kSetFlow, 0, flow, sizeof flow);
  Request(cp210x::kPurge, 0x000C, nullptr, 0);
  Request(cp210x::kIfcEnable, 0, nullptr, 0);
}
