#pragma once
// The local-socket form of the USB interface: requests and answers are length-prefixed messages
// of little-endian fields, read through a bounds-checked reader. The simulated stick and device
// programs serve their backends this way (UsbBackendServer); SocketUsbBackend is the client.
//
// A connection carries requests and their answers, except two kinds that a new connection starts
// with: Events (the asynchronous transfers of one open device: Submit and Abort go to the server,
// Completion messages come back when transfers end) and Hotplug (attach and detach messages come
// from the server as they happen, after one Hotplug message that says the server watches).

#include "usb-io/UsbBackend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace usbsocket {

enum class Op : uint8_t {
  ListDevices = 1,
  ListSerialPorts = 2,
  Open = 3,
  Close = 4,
  Reset = 5,
  Claim = 6,
  Release = 7,
  Bulk = 8,
  Control = 9,
  StringDescriptor = 10,
  Cancel = 11,
  OpenAsync = 12,
  Events = 13,
  Hotplug = 14,
  Submit = 15,
  Abort = 16,
  ConfigDescriptor = 17,
  SetConfiguration = 18,
  Completion = 19,
  HotplugEvent = 20,
};

// A message is at most this long; anything longer is refused.
inline constexpr uint32_t kMaxMessage = 1u << 20;

class Writer {
 public:
  Writer& u8(uint8_t v) {
    mBytes.push_back(v);
    return *this;
  }
  Writer& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Writer& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Writer& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Writer& bytes(const uint8_t* data, size_t count) {
    u32(static_cast<uint32_t>(count));
    mBytes.insert(mBytes.end(), data, data + count);
    return *this;
  }
  Writer& str(const std::string& s) { return bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}
  bool ok() const { return mOk; }
  uint8_t u8() { return take(1) ? mBytes[mPos - 1] : 0; }
  uint16_t u16() {
    uint16_t lo = u8();
    return uint16_t(lo | (u8() << 8));
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  std::vector<uint8_t> bytes() {
    const uint32_t count = u32();
    if (!take(count)) return {};
    return std::vector<uint8_t>(mBytes.begin() + long(mPos - count), mBytes.begin() + long(mPos));
  }
  std::string str() {
    auto b = bytes();
    return std::string(b.begin(), b.end());
  }

 private:
  bool take(size_t count) {
    if (!mOk || mBytes.size() - mPos < count) {
      mOk = false;
      return false;
    }
    mPos += count;
    return true;
  }
  const std::vector<uint8_t>& mBytes;
  size_t mPos = 0;
  bool mOk = true;
};

void WriteRecord(Writer& w, const UsbDeviceRecord& r);
UsbDeviceRecord ReadRecord(Reader& r);
void WriteConfig(Writer& w, const UsbConfigInfo& config);
UsbConfigInfo ReadConfig(Reader& r);
void WritePort(Writer& w, const SerialPortRecord& p);
SerialPortRecord ReadPort(Reader& r);

// Whole messages over a stream socket; false when the peer went away or sent nonsense.
bool SendMessage(int fd, const std::vector<uint8_t>& body);
std::optional<std::vector<uint8_t>> ReceiveMessage(int fd);
// A connected client socket for `path`, or -1.
int ConnectTo(const std::string& path);

}  // namespace usbsocket
