#include "UsbBackendServer.h"

#include "software/USB/usb_driver/UsbSocketProtocol.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace antsim {

using namespace usbsocket;

UsbBackendServer::UsbBackendServer(std::shared_ptr<UsbBackend> backend, std::string path)
    : mBackend(std::move(backend)), mPath(std::move(path)) {}

UsbBackendServer::~UsbBackendServer() {
  mStop = true;
  if (mAcceptor.joinable()) mAcceptor.join();
  {
    std::lock_guard lock(mMutex);
    for (int fd : mClientFds) ::shutdown(fd, SHUT_RDWR);
    for (auto& [id, device] : mDevices) device->CancelTransfers();
  }
  for (std::thread& client : mClients) client.join();
  if (mListen >= 0) {
    ::close(mListen);
    ::unlink(mPath.c_str());
  }
}

bool UsbBackendServer::Start() {
  mListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (mListen < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (mPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, mPath.c_str(), mPath.size() + 1);
  ::unlink(mPath.c_str());
  if (::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(mListen, 8) != 0)
    return false;
  mAcceptor = std::thread([this] { Accept(); });
  return true;
}

void UsbBackendServer::Accept() {
  while (!mStop.load()) {
    pollfd pfd{mListen, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mMutex);
    mClientFds.push_back(fd);
    mClients.emplace_back([this, fd] { Serve(fd); });
  }
}

void UsbBackendServer::Serve(int fd) {
  while (!mStop.load()) {
    auto request = ReceiveMessage(fd);
    if (!request || !SendMessage(fd, Answer(*request))) break;
  }
  ::close(fd);
}

std::shared_ptr<UsbDeviceIo> UsbBackendServer::Device(uint32_t id) {
  std::lock_guard lock(mMutex);
  auto it = mDevices.find(id);
  return it == mDevices.end() ? nullptr : it->second;
}

std::vector<uint8_t> UsbBackendServer::Answer(const std::vector<uint8_t>& request) {
  Reader in(request);
  Writer out;
  const auto op = static_cast<Op>(in.u8());
  switch (op) {
    case Op::ListDevices: {
      const auto records = mBackend->ListDevices();
      out.u32(uint32_t(records.size()));
      for (const auto& record : records) WriteRecord(out, record);
      break;
    }
    case Op::ListSerialPorts: {
      const auto ports = mBackend->ListSerialPorts();
      out.u32(uint32_t(ports.size()));
      for (const auto& port : ports) WritePort(out, port);
      break;
    }
    case Op::Open:
    case Op::Reset: {
      const std::string key = in.str();
      UsbDeviceRecord record;
      for (const auto& listed : mBackend->ListDevices())
        if (listed.key == key) record = listed;
      if (record.key.empty()) {
        out.i32(toInt(UsbError::NoDevice)).u32(0);
        break;
      }
      if (op == Op::Reset) {
        out.i32(mBackend->ResetDevice(record));
        break;
      }
      std::unique_ptr<UsbDeviceIo> io;
      const int result = mBackend->Open(record, io);
      uint32_t id = 0;
      if (result == 0) {
        std::lock_guard lock(mMutex);
        id = mNextId++;
        mDevices[id] = std::move(io);
      }
      out.i32(result).u32(id);
      break;
    }
    case Op::Close: {
      const uint32_t id = in.u32();
      std::shared_ptr<UsbDeviceIo> device;
      {
        std::lock_guard lock(mMutex);
        auto it = mDevices.find(id);
        if (it != mDevices.end()) {
          device = it->second;
          mDevices.erase(it);
        }
      }
      if (device) device->CancelTransfers();
      out.i32(0);
      break;
    }
    default: {
      const uint32_t id = in.u32();
      auto device = Device(id);
      if (!device) {
        out.i32(toInt(UsbError::NoDevice)).i32(0).u32(0);
        break;
      }
      switch (op) {
        case Op::Claim: out.i32(device->ClaimInterface(int(in.u32()))); break;
        case Op::Release: out.i32(device->ReleaseInterface(int(in.u32()))); break;
        case Op::Cancel:
          device->CancelTransfers();
          out.i32(0);
          break;
        case Op::Bulk: {
          const uint8_t endpoint = in.u8();
          const uint32_t length = std::min<uint32_t>(in.u32(), kMaxMessage / 2);
          const uint32_t timeout = in.u32();
          std::vector<uint8_t> data = (endpoint & 0x80) ? std::vector<uint8_t>(length) : in.bytes();
          int moved = 0;
          const int result = device->BulkTransfer(endpoint, data.data(), int(data.size()), &moved, timeout);
          out.i32(result).i32(moved);
          if (endpoint & 0x80) out.bytes(data.data(), size_t(std::max(moved, 0)));
          break;
        }
        case Op::Control: {
          const uint8_t type = in.u8(), number = in.u8();
          const uint16_t value = in.u16(), index = in.u16(), length = in.u16();
          const uint32_t timeout = in.u32();
          std::vector<uint8_t> data = (type & 0x80) ? std::vector<uint8_t>(length) : in.bytes();
          const int result = device->ControlTransfer(type, number, value, index, data.empty() ? nullptr : data.data(),
                                                     uint16_t(data.size()), timeout);
          out.i32(result).bytes(data.data(), (type & 0x80) && result > 0 ? size_t(result) : 0);
          break;
        }
        case Op::StringDescriptor: {
          const uint8_t index = in.u8();
          const uint32_t length = std::min<uint32_t>(in.u32(), 256);
          std::vector<char> buffer(std::max<uint32_t>(length, 1));
          const int result = device->GetStringDescriptorAscii(index, buffer.data(), int(buffer.size()));
          out.i32(result).bytes(reinterpret_cast<const uint8_t*>(buffer.data()), result > 0 ? size_t(result) : 0);
          break;
        }
        default: out.i32(toInt(UsbError::InvalidParam)); break;
      }
    }
  }
  return out.Bytes();
}

}  // namespace antsim
