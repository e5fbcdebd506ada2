#include "software/USB/usb_driver/SocketUsbBackend.h"

#include "software/USB/usb_driver/UsbSocketProtocol.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace usbsocket {

void WriteRecord(Writer& w, const UsbDeviceRecord& r) {
  w.str(r.key).u8(r.busNumber).u8(r.address).u16(r.vendorId).u16(r.productId).u8(r.serialIndex);
  w.str(r.product).str(r.serial).u32(r.locationId).u8(r.kernelDriverActive ? 1 : 0);
}

UsbDeviceRecord ReadRecord(Reader& r) {
  UsbDeviceRecord d;
  d.key = r.str();
  d.busNumber = r.u8();
  d.address = r.u8();
  d.vendorId = r.u16();
  d.productId = r.u16();
  d.serialIndex = r.u8();
  d.product = r.str();
  d.serial = r.str();
  d.locationId = r.u32();
  d.kernelDriverActive = r.u8() != 0;
  return d;
}

void WritePort(Writer& w, const SerialPortRecord& p) {
  w.str(p.devnode).u16(p.vendorId).u16(p.productId).str(p.product).str(p.serial).u32(p.locationId);
}

SerialPortRecord ReadPort(Reader& r) {
  SerialPortRecord p;
  p.devnode = r.str();
  p.vendorId = r.u16();
  p.productId = r.u16();
  p.product = r.str();
  p.serial = r.str();
  p.locationId = r.u32();
  return p;
}

namespace {
bool writeAll(int fd, const uint8_t* data, size_t count) {
  while (count) {
    const ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
bool readAll(int fd, uint8_t* data, size_t count) {
  while (count) {
    const ssize_t n = ::recv(fd, data, count, 0);
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool SendMessage(int fd, const std::vector<uint8_t>& body) {
  uint8_t length[4];
  for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(body.size() >> (8 * i));
  return writeAll(fd, length, 4) && writeAll(fd, body.data(), body.size());
}

std::optional<std::vector<uint8_t>> ReceiveMessage(int fd) {
  uint8_t length[4];
  if (!readAll(fd, length, 4)) return std::nullopt;
  const uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (uint32_t(length[3]) << 24);
  if (size > kMaxMessage) return std::nullopt;
  std::vector<uint8_t> body(size);
  if (!readAll(fd, body.data(), size)) return std::nullopt;
  return body;
}

int ConnectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace usbsocket

using namespace usbsocket;

namespace {

// One connection of an open device; transfers in each direction get their own.
class Connection {
 public:
  explicit Connection(const std::string& path) : mFd(ConnectTo(path)) {}
  ~Connection() {
    if (mFd >= 0) ::close(mFd);
  }
  std::optional<std::vector<uint8_t>> Call(const Writer& request) {
    std::lock_guard lock(mMutex);
    if (mFd < 0 || !SendMessage(mFd, request.Bytes())) return std::nullopt;
    return ReceiveMessage(mFd);
  }
  bool ok() const { return mFd >= 0; }

 private:
  int mFd;
  std::mutex mMutex;
};

class SocketDeviceIo : public UsbDeviceIo {
 public:
  SocketDeviceIo(SocketUsbBackend& backend, const std::string& path, uint32_t id)
      : mBackend(backend), mIn(path), mOut(path), mId(id) {}
  ~SocketDeviceIo() override { mBackend.Call(Writer().u8(uint8_t(Op::Close)).u32(mId).Bytes()); }

  int ClaimInterface(int number) override { return Simple(Op::Claim, number); }
  int ReleaseInterface(int number) override { return Simple(Op::Release, number); }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) override {
    *transferred = 0;
    const bool in = endpoint & 0x80;
    Writer request;
    request.u8(uint8_t(Op::Bulk)).u32(mId).u8(endpoint).u32(uint32_t(length)).u32(timeoutMs);
    if (!in) request.bytes(data, size_t(length));
    auto answer = (in ? mIn : mOut).Call(request);
    if (!answer) return toInt(UsbError::NoDevice);
    Reader reader(*answer);
    const int result = reader.i32();
    const int32_t moved = reader.i32();
    if (in) {
      const auto bytes = reader.bytes();
      const size_t count = std::min<size_t>(bytes.size(), size_t(length));
      std::copy_n(bytes.begin(), count, data);
      *transferred = static_cast<int>(count);
    } else {
      *transferred = std::min(moved, length);
    }
    return reader.ok() ? result : toInt(UsbError::Other);
  }
  int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, uint32_t timeoutMs) override {
    Writer w;
    w.u8(uint8_t(Op::Control)).u32(mId).u8(requestType).u8(request).u16(value).u16(index).u16(length).u32(timeoutMs);
    const bool in = requestType & 0x80;
    if (!in) w.bytes(data, data ? length : 0);
    auto answer = mOut.Call(w);
    if (!answer) return toInt(UsbError::NoDevice);
    Reader reader(*answer);
    const int result = reader.i32();
    const auto bytes = reader.bytes();
    if (in && data) std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), length), data);
    return reader.ok() ? result : toInt(UsbError::Other);
  }
  int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) override {
    if (length <= 0) return toInt(UsbError::InvalidParam);
    auto answer = mOut.Call(Writer().u8(uint8_t(Op::StringDescriptor)).u32(mId).u8(index).u32(uint32_t(length)));
    if (!answer) return toInt(UsbError::NoDevice);
    Reader reader(*answer);
    const int result = reader.i32();
    const auto bytes = reader.bytes();
    const size_t count = std::min<size_t>(bytes.size(), size_t(length - 1));
    std::copy_n(bytes.begin(), count, buffer);
    buffer[count] = 0;
    return reader.ok() ? result : toInt(UsbError::Other);
  }
  void CancelTransfers() override { mOut.Call(Writer().u8(uint8_t(Op::Cancel)).u32(mId)); }
  bool ok() const { return mIn.ok() && mOut.ok(); }

 private:
  int Simple(Op op, int number) {
    auto answer = mOut.Call(Writer().u8(uint8_t(op)).u32(mId).u32(uint32_t(number)));
    if (!answer) return toInt(UsbError::NoDevice);
    Reader reader(*answer);
    return reader.i32();
  }
  SocketUsbBackend& mBackend;
  Connection mIn, mOut;
  uint32_t mId;
};

class NoRemovalWatch : public UsbRemovalWatch {};

}  // namespace

SocketUsbBackend::~SocketUsbBackend() {
  if (mFd >= 0) ::close(mFd);
}

std::optional<std::vector<uint8_t>> SocketUsbBackend::Call(const std::vector<uint8_t>& request) {
  std::lock_guard lock(mMutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mFd < 0) mFd = ConnectTo(mPath);
    if (mFd < 0) return std::nullopt;
    if (SendMessage(mFd, request))
      if (auto answer = ReceiveMessage(mFd)) return answer;
    // The server restarted: connect again once.
    ::close(mFd);
    mFd = -1;
  }
  return std::nullopt;
}

std::vector<UsbDeviceRecord> SocketUsbBackend::ListDevices() {
  std::vector<UsbDeviceRecord> records;
  auto answer = Call(Writer().u8(uint8_t(Op::ListDevices)).Bytes());
  if (!answer) return records;
  Reader reader(*answer);
  const uint32_t count = reader.u32();
  for (uint32_t i = 0; i < count && reader.ok(); ++i) records.push_back(ReadRecord(reader));
  if (!reader.ok()) records.clear();
  return records;
}

std::vector<SerialPortRecord> SocketUsbBackend::ListSerialPorts() {
  std::vector<SerialPortRecord> ports;
  auto answer = Call(Writer().u8(uint8_t(Op::ListSerialPorts)).Bytes());
  if (!answer) return ports;
  Reader reader(*answer);
  const uint32_t count = reader.u32();
  for (uint32_t i = 0; i < count && reader.ok(); ++i) ports.push_back(ReadPort(reader));
  if (!reader.ok()) ports.clear();
  return ports;
}

int SocketUsbBackend::Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  auto answer = Call(Writer().u8(uint8_t(Op::Open)).str(device.key).Bytes());
  if (!answer) return toInt(UsbError::NoDevice);
  Reader reader(*answer);
  const int result = reader.i32();
  const uint32_t id = reader.u32();
  if (!reader.ok()) return toInt(UsbError::Other);
  if (result != 0) return result;
  auto socketIo = std::make_unique<SocketDeviceIo>(*this, mPath, id);
  if (!socketIo->ok()) return toInt(UsbError::NoDevice);
  io = std::move(socketIo);
  return 0;
}

int SocketUsbBackend::ResetDevice(const UsbDeviceRecord& device) {
  auto answer = Call(Writer().u8(uint8_t(Op::Reset)).str(device.key).Bytes());
  if (!answer) return toInt(UsbError::NoDevice);
  Reader reader(*answer);
  return reader.i32();
}

std::unique_ptr<UsbRemovalWatch> SocketUsbBackend::WatchRemoval(const SerialPortRecord&, std::function<void()>) {
  // The simulated serial port ends with a hang-up when its stick is unplugged.
  return std::make_unique<NoRemovalWatch>();
}
