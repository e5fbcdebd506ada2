#include "usb-io/UsbBackendServer.h"

#include "usb-io/UsbSocketProtocol.h"

#include <chrono>
#include <cstring>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
  std::vector<uint32_t> opened;
  while (!mStop.load()) {
    auto request = ReceiveMessage(fd);
    if (!request) break;
    Reader first(*request);
    const auto op = static_cast<Op>(first.u8());
    if (op == Op::Events) {
      ServeEvents(fd, first.u32());
      break;
    }
    if (op == Op::Hotplug) {
      ServeHotplug(fd);
      break;
    }
    if (!SendMessage(fd, Answer(*request, opened))) break;
  }
  // The program that opened them went (or closed its connection): so do its devices.
  for (const uint32_t id : opened) Close(id);
  ::close(fd);
}

void UsbBackendServer::Close(uint32_t id) {
  std::shared_ptr<UsbDeviceIo> device;
  {
    std::lock_guard lock(mMutex);
    auto it = mDevices.find(id);
    if (it == mDevices.end()) return;
    device = it->second;
    mDevices.erase(it);
  }
  device->CancelTransfers();
}

void UsbBackendServer::ServeEvents(int fd, uint32_t id) {
  auto device = Device(id);
  if (!device) return;
  std::mutex writeMutex;
  std::atomic<bool> stop{false};
  std::set<uint8_t> endpoints;
  std::thread pump([&] {
    while (!stop.load() && !mStop.load())
      if (device->HandleEvents(100) == toInt(UsbError::NoDevice))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!mStop.load()) {
    // Waiting in poll rather than in the read: a read's wait also wakes each time the client
    // takes a completion off this connection.
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) == 0) continue;
    auto message = ReceiveMessage(fd);
    if (!message) break;
    Reader in(*message);
    const auto op = static_cast<Op>(in.u8());
    if (op == Op::Abort) {
      device->AbortEndpoint(in.u8());
      continue;
    }
    if (op != Op::Submit) continue;
    const uint32_t transfer = in.u32();
    const uint8_t endpoint = in.u8();
    const auto type = UsbTransferType(in.u8() & 3);
    const uint32_t length = std::min<uint32_t>(in.u32(), kMaxMessage / 2);
    std::vector<uint8_t> data = in.bytes();
    if (!in.ok()) break;
    endpoints.insert(endpoint);
    auto done = [fd, transfer, &writeMutex](int result, const uint8_t* bytes, int count) {
      Writer out;
      out.u8(uint8_t(Op::Completion)).u32(transfer).i32(result).i32(count);
      out.bytes(bytes, bytes && count > 0 ? size_t(count) : 0);
      std::lock_guard lock(writeMutex);
      SendMessage(fd, out.Bytes());
    };
    const int result = device->SubmitTransfer(endpoint, type, std::move(data), int(length), done);
    if (result != 0) done(result, nullptr, 0);
  }
  // Transfers still out end here, and their completions run before the connection closes.
  for (uint8_t endpoint : endpoints) device->AbortEndpoint(endpoint);
  stop = true;
  pump.join();
  device->HandleEvents(0);
}

void UsbBackendServer::ServeHotplug(int fd) {
  std::unique_ptr<UsbHotplugMonitor> monitor = mBackend->MonitorHotplug();
  if (!monitor) return;
  // Events from here on reach the client; it waits for this before it goes on.
  if (!SendMessage(fd, Writer().u8(uint8_t(Op::Hotplug)).Bytes())) return;
  while (!mStop.load()) {
    pollfd fds[2] = {{monitor->Fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    if (fds[1].revents) break;  // the client went away (it sends nothing on this connection)
    if (!(fds[0].revents & POLLIN)) continue;
    for (const UsbHotplugEvent& event : monitor->Receive()) {
      Writer out;
      out.u8(uint8_t(Op::HotplugEvent)).u8(event.attached ? 1 : 0);
      WriteRecord(out, event.device);
      if (!SendMessage(fd, out.Bytes())) return;
    }
  }
}

std::shared_ptr<UsbDeviceIo> UsbBackendServer::Device(uint32_t id) {
  std::lock_guard lock(mMutex);
  auto it = mDevices.find(id);
  return it == mDevices.end() ? nullptr : it->second;
}

std::vector<uint8_t> UsbBackendServer::Answer(const std::vector<uint8_t>& request, std::vector<uint32_t>& opened) {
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
    case Op::OpenAsync:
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
      const int result = op == Op::OpenAsync ? mBackend->OpenAsync(record, io) : mBackend->Open(record, io);
      uint32_t id = 0;
      if (result == 0) {
        std::lock_guard lock(mMutex);
        id = mNextId++;
        mDevices[id] = std::move(io);
        opened.push_back(id);
      }
      out.i32(result).u32(id);
      break;
    }
    case Op::Close: {
      Close(in.u32());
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
        case Op::SetConfiguration: out.i32(device->SetConfiguration(int(in.u32()))); break;
        case Op::ConfigDescriptor: {
          UsbConfigInfo config;
          const int result = device->GetConfigDescriptor(in.u8(), config);
          out.i32(result);
          if (result == 0) WriteConfig(out, config);
          break;
        }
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
