#include "usb-io/SocketUsbBackend.h"

#include "usb-io/UsbSocketProtocol.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace usbsocket {

void WriteRecord(Writer& w, const UsbDeviceRecord& r) {
  w.str(r.key).u8(r.busNumber).u8(r.address).u16(r.vendorId).u16(r.productId).u8(r.serialIndex);
  w.str(r.product).str(r.serial).u32(r.locationId).u8(r.kernelDriverActive ? 1 : 0);
  w.u16(r.release).str(r.portPath);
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
  d.release = r.u16();
  d.portPath = r.str();
  return d;
}

void WriteConfig(Writer& w, const UsbConfigInfo& config) {
  w.u8(config.value).u32(uint32_t(config.interfaces.size()));
  for (const UsbInterfaceInfo& i : config.interfaces) {
    w.u8(i.number).u8(i.alternate).u8(i.interfaceClass).u8(i.subClass).u8(i.protocol);
    w.u32(uint32_t(i.endpoints.size()));
    for (const UsbEndpointInfo& e : i.endpoints) w.u8(e.address).u8(uint8_t(e.type)).u16(e.maxPacketSize);
  }
}

UsbConfigInfo ReadConfig(Reader& r) {
  UsbConfigInfo config;
  config.value = r.u8();
  const uint32_t interfaces = r.u32();
  for (uint32_t n = 0; n < interfaces && r.ok(); ++n) {
    UsbInterfaceInfo i;
    i.number = r.u8();
    i.alternate = r.u8();
    i.interfaceClass = r.u8();
    i.subClass = r.u8();
    i.protocol = r.u8();
    const uint32_t endpoints = r.u32();
    for (uint32_t e = 0; e < endpoints && r.ok(); ++e) {
      UsbEndpointInfo endpoint;
      endpoint.address = r.u8();
      endpoint.type = UsbTransferType(r.u8() & 3);
      endpoint.maxPacketSize = r.u16();
      i.endpoints.push_back(endpoint);
    }
    config.interfaces.push_back(std::move(i));
  }
  return config;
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
  // Length and body in one call, so that the reader wakes once for the whole message.
  iovec parts[2] = {{length, sizeof length}, {const_cast<uint8_t*>(body.data()), body.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  if (sent < 0) return false;
  // What a short send left goes after it.
  size_t done = size_t(sent);
  if (done < sizeof length && !writeAll(fd, length + done, sizeof length - done)) return false;
  done = done > sizeof length ? done - sizeof length : 0;
  return writeAll(fd, body.data() + done, body.size() - done);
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

// The asynchronous transfers of one device over its events connection. Completions are read in
// HandleEvents, on the caller's thread, one a call; a connection that ends completes every
// transfer still out with UsbError::NoDevice.
//
// Reads on a bulk-in endpoint whose packet size is known (BulkInPacketSize) are read ahead: a read
// of a whole number of packets, at most a sixteenth of kReadAhead, asks the device for up to
// kReadAhead bytes at once, and the reads after it are served from what came, in order, while it
// lasts. Each read gets what it would have got from the device itself: the device's transfer ends
// at a short packet; a read takes its length of a transfer that goes on, or the rest of one that
// ends; and the zero-length packet that ends a transfer of whole packets goes to the read after
// the one that took its last bytes full. So a packet of 4096 bytes and its end marker cost one
// message each way instead of two. Reads of other sizes go to the device as they are.
class EventConnection {
 public:
  static constexpr int kReadAhead = 65536;

  EventConnection(const std::string& path, uint32_t id) : mFd(ConnectTo(path)) {
    if (mFd >= 0 && !SendMessage(mFd, Writer().u8(uint8_t(Op::Events)).u32(id).Bytes())) closeFd();
  }
  ~EventConnection() { closeFd(); }
  bool ok() const { return mFd >= 0; }

  // The packet size of a bulk-in endpoint, from the configuration: its reads may be read ahead.
  void BulkInPacketSize(uint8_t endpoint, uint16_t size) {
    if ((endpoint & 0x80) && size > 0) mStreams[endpoint].packetSize = size;
  }

  int Submit(uint8_t endpoint, UsbTransferType type, const std::vector<uint8_t>& data, int length,
             UsbTransferDone done) {
    if (mFd < 0) return toInt(UsbError::NoDevice);
    if (const auto found = mStreams.find(endpoint); type == UsbTransferType::Bulk && found != mStreams.end()) {
      Stream& stream = found->second;
      // A read behind others waits its turn, whatever its size.
      if (stream.ReadsAhead(length) || stream.Busy()) {
        stream.waiting.push_back({std::max(length, 0), std::move(done)});
        const bool alone = stream.waiting.size() == 1;
        const int result = Pump(endpoint, stream);
        if (result != 0 && alone && !stream.waiting.empty()) stream.waiting.pop_back();  // never started
        return alone ? result : 0;
      }
    }
    return Send(endpoint, type, data, length, Kind::Direct, std::move(done));
  }

  void Abort(uint8_t endpoint) {
    if (mFd >= 0 && !SendMessage(mFd, Writer().u8(uint8_t(Op::Abort)).u8(endpoint).Bytes())) closeFd();
    const auto found = mStreams.find(endpoint);
    if (found == mStreams.end()) return;
    // What was read ahead is dropped with the pipe's reads: the one whose transfer is out ends
    // as the device ends it, the others as aborted.
    Stream& stream = found->second;
    stream.Clear();
    std::deque<Waiting> waiting = std::exchange(stream.waiting, {});
    if (stream.out && !waiting.empty()) {
      stream.waiting.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    for (Waiting& read : waiting) mLocal.push_back({std::move(read.done), toInt(UsbError::Interrupted), {}});
  }

  int HandleEvents(uint32_t timeoutMs) {
    if (DeliverLocal()) return 0;
    if (mFd < 0) return failAll();
    pollfd pfd{mFd, POLLIN, 0};
    if (::poll(&pfd, 1, int(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF))) <= 0) return 0;
    auto message = ReceiveMessage(mFd);
    if (!message) {
      closeFd();
      return failAll();
    }
    Reader r(*message);
    const auto op = Op(r.u8());
    const uint32_t transfer = r.u32();
    const int result = r.i32();
    const int moved = r.i32();
    std::vector<uint8_t> bytes = r.bytes();
    auto it = mPending.find(transfer);
    if (op == Op::Completion && r.ok() && it != mPending.end()) {
      Pending pending = std::move(it->second);
      mPending.erase(it);
      if (pending.kind != Kind::Direct) {
        Ended(pending.endpoint, pending.kind, result, std::move(bytes));
        DeliverLocal();
      } else if (pending.done) {
        if (pending.in) pending.done(result, bytes.data(), int(bytes.size()));
        else pending.done(result, nullptr, moved);
      }
    }
    // One completion a call: the caller looks at its condition between two.
    return 0;
  }

 private:
  // What a transfer out is for: a caller's own (Direct), or the oldest waiting read of a stream:
  // read ahead, sent as it is (Plain), or the rest of one that took the last bytes read ahead
  // (Continuation).
  enum class Kind { Direct, ReadAhead, Plain, Continuation };
  struct Pending {
    bool in = false;
    Kind kind = Kind::Direct;
    uint8_t endpoint = 0;
    UsbTransferDone done;
  };
  struct Waiting {
    int length = 0;
    UsbTransferDone done;
  };
  struct Local {
    UsbTransferDone done;
    int result = 0;
    std::vector<uint8_t> bytes;
  };
  // A bulk-in endpoint's reads in order, and what was read ahead of them.
  struct Stream {
    uint16_t packetSize = 0;
    std::deque<Waiting> waiting;  // the oldest is served first
    bool out = false;             // a transfer for the oldest waiting read is out
    std::vector<uint8_t> bytes;   // read ahead, from `at` on
    size_t at = 0;
    bool ended = false;          // the device's transfer ended with the last of `bytes`
    bool zeroLength = false;     // ... with a zero-length packet after them
    bool marker = false;         // that zero-length packet is the next read's
    std::vector<uint8_t> carry;  // what the continuation's read already holds

    bool ReadsAhead(int length) const { return length > 0 && length % packetSize == 0 && length <= kReadAhead / 16; }
    bool Busy() const { return out || at < bytes.size() || marker || !waiting.empty(); }
    void Clear() {
      bytes.clear();
      at = 0;
      ended = zeroLength = marker = false;
      carry.clear();
    }
  };

  int Send(uint8_t endpoint, UsbTransferType type, const std::vector<uint8_t>& data, int length, Kind kind,
           UsbTransferDone done) {
    const uint32_t transfer = mNext++;
    Writer w;
    w.u8(uint8_t(Op::Submit)).u32(transfer).u8(endpoint).u8(uint8_t(type)).u32(uint32_t(std::max(length, 0)));
    w.bytes(data.data(), data.size());
    if (!SendMessage(mFd, w.Bytes())) {
      closeFd();
      return toInt(UsbError::NoDevice);
    }
    mPending.emplace(transfer, Pending{bool(endpoint & 0x80), kind, endpoint, std::move(done)});
    return 0;
  }

  void Serve(Stream& stream, int result, std::vector<uint8_t> bytes) {
    mLocal.push_back({std::move(stream.waiting.front().done), result, std::move(bytes)});
    stream.waiting.pop_front();
  }

  // Serves the waiting reads from what was read ahead, and sends a transfer for the oldest read
  // left once nothing is.
  int Pump(uint8_t endpoint, Stream& stream) {
    while (!stream.waiting.empty() && !stream.out) {
      const size_t length = size_t(stream.waiting.front().length);
      const size_t left = stream.bytes.size() - stream.at;
      if (left > 0) {
        const auto from = stream.bytes.begin() + long(stream.at);
        if (left < length && !stream.ended) {
          // The transfer goes on beyond what came: the read takes the rest and then the device's
          // next bytes, as a read of its own length would.
          stream.carry.assign(from, stream.bytes.end());
          stream.bytes.clear();
          stream.at = 0;
          const int result = Send(endpoint, UsbTransferType::Bulk, {}, int(length - left), Kind::Continuation, {});
          stream.out = result == 0;
          return result;
        }
        const size_t count = std::min(left, length);
        std::vector<uint8_t> served(from, from + long(count));
        stream.at += count;
        if (stream.at == stream.bytes.size()) {
          // A read that took the last bytes full leaves the end marker to the next one.
          stream.marker = stream.zeroLength && count == length;
          stream.bytes.clear();
          stream.at = 0;
        }
        Serve(stream, 0, std::move(served));
        continue;
      }
      if (stream.marker) {
        stream.marker = false;
        Serve(stream, 0, {});
        continue;
      }
      const bool ahead = stream.ReadsAhead(int(length));
      const int result = Send(endpoint, UsbTransferType::Bulk, {}, ahead ? kReadAhead : int(length),
                              ahead ? Kind::ReadAhead : Kind::Plain, {});
      stream.out = result == 0;
      return result;
    }
    return 0;
  }

  // A stream's transfer ended: its oldest waiting read is served, the others after it.
  void Ended(uint8_t endpoint, Kind kind, int result, std::vector<uint8_t> bytes) {
    Stream& stream = mStreams[endpoint];
    stream.out = false;
    if (stream.waiting.empty()) {
      stream.carry.clear();  // aborted and taken back
      return;
    }
    if (kind == Kind::Continuation) {
      std::vector<uint8_t> whole = std::exchange(stream.carry, {});
      whole.insert(whole.end(), bytes.begin(), bytes.end());
      Serve(stream, result, std::move(whole));
    } else if (kind == Kind::Plain || result != 0) {
      Serve(stream, result, std::move(bytes));
    } else {
      // Less than asked for: the device's transfer ended, at a short packet or, after whole
      // packets, a zero-length one; nothing at all is that zero-length packet itself.
      stream.ended = bytes.size() < size_t(kReadAhead);
      stream.zeroLength = stream.ended && bytes.size() % stream.packetSize == 0;
      stream.marker = bytes.empty();
      stream.bytes = std::move(bytes);
      stream.at = 0;
    }
    if (Pump(endpoint, stream) != 0)
      for (Waiting& read : std::exchange(stream.waiting, {}))
        mLocal.push_back({std::move(read.done), toInt(UsbError::NoDevice), {}});
  }

  bool DeliverLocal() {
    if (mLocal.empty()) return false;
    Local local = std::move(mLocal.front());
    mLocal.pop_front();
    if (local.done) local.done(local.result, local.bytes.data(), int(local.bytes.size()));
    return true;
  }

  int failAll() {
    // What was served already comes first.
    while (DeliverLocal()) {}
    auto pending = std::move(mPending);
    mPending.clear();
    for (auto& [id, transfer] : pending)
      if (transfer.done) transfer.done(toInt(UsbError::NoDevice), nullptr, 0);
    for (auto& [endpoint, stream] : mStreams) {
      stream.Clear();
      stream.out = false;
      for (Waiting& read : std::exchange(stream.waiting, {}))
        if (read.done) read.done(toInt(UsbError::NoDevice), nullptr, 0);
    }
    return toInt(UsbError::NoDevice);
  }
  void closeFd() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }
  int mFd;
  uint32_t mNext = 1;
  std::map<uint32_t, Pending> mPending;
  std::map<uint8_t, Stream> mStreams;
  std::deque<Local> mLocal;  // completions made here, delivered before the connection's
};

class SocketDeviceIo : public UsbDeviceIo {
 public:
  SocketDeviceIo(SocketUsbBackend& backend, const std::string& path, uint32_t id, bool async)
      : mBackend(backend), mIn(path), mOut(path), mId(id) {
    if (async) mEvents = std::make_unique<EventConnection>(path, id);
  }
  ~SocketDeviceIo() override {
    mEvents.reset();
    mBackend.Call(Writer().u8(uint8_t(Op::Close)).u32(mId).Bytes());
  }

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

  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& config) override {
    auto answer = mOut.Call(Writer().u8(uint8_t(Op::ConfigDescriptor)).u32(mId).u8(index));
    if (!answer) return toInt(UsbError::NoDevice);
    Reader reader(*answer);
    const int result = reader.i32();
    if (result != 0) return result;
    config = ReadConfig(reader);
    if (!reader.ok()) return toInt(UsbError::Other);
    if (mEvents)
      for (const UsbInterfaceInfo& interface : config.interfaces)
        for (const UsbEndpointInfo& endpoint : interface.endpoints)
          if (endpoint.type == UsbTransferType::Bulk && endpoint.In())
            mEvents->BulkInPacketSize(endpoint.address, endpoint.maxPacketSize);
    return 0;
  }
  int SetConfiguration(int value) override { return Simple(Op::SetConfiguration, value); }
  int SubmitTransfer(uint8_t endpoint, UsbTransferType type, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    if (!mEvents) return toInt(UsbError::NotSupported);
    return mEvents->Submit(endpoint, type, data, length, std::move(done));
  }
  void AbortEndpoint(uint8_t endpoint) override {
    if (mEvents) mEvents->Abort(endpoint);
  }
  int HandleEvents(uint32_t timeoutMs) override {
    return mEvents ? mEvents->HandleEvents(timeoutMs) : toInt(UsbError::NotSupported);
  }
  bool ok() const { return mIn.ok() && mOut.ok() && (!mEvents || mEvents->ok()); }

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
  std::unique_ptr<EventConnection> mEvents;
};

// Attach and detach messages of the server. Once the server is gone the descriptor is one that
// never becomes readable.
class SocketHotplugMonitor : public UsbHotplugMonitor {
 public:
  explicit SocketHotplugMonitor(int fd) : mFd(fd) {}
  ~SocketHotplugMonitor() override {
    if (mFd >= 0) ::close(mFd);
    if (mIdle[0] >= 0) ::close(mIdle[0]);
    if (mIdle[1] >= 0) ::close(mIdle[1]);
  }
  int Fd() const override { return mFd >= 0 ? mFd : mIdle[0]; }
  std::vector<UsbHotplugEvent> Receive() override {
    std::vector<UsbHotplugEvent> events;
    while (mFd >= 0) {
      pollfd pfd{mFd, POLLIN, 0};
      if (::poll(&pfd, 1, 0) <= 0) break;
      auto message = ReceiveMessage(mFd);
      if (!message) {
        ::close(mFd);
        mFd = -1;
        if (::pipe2(mIdle, O_CLOEXEC) != 0) mIdle[0] = mIdle[1] = -1;
        break;
      }
      Reader r(*message);
      if (Op(r.u8()) != Op::HotplugEvent) continue;
      UsbHotplugEvent event;
      event.attached = r.u8() != 0;
      event.device = ReadRecord(r);
      if (r.ok()) events.push_back(std::move(event));
    }
    return events;
  }

 private:
  int mFd;
  int mIdle[2] = {-1, -1};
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
  auto socketIo = std::make_unique<SocketDeviceIo>(*this, mPath, id, false);
  if (!socketIo->ok()) return toInt(UsbError::NoDevice);
  io = std::move(socketIo);
  return 0;
}

int SocketUsbBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  auto answer = Call(Writer().u8(uint8_t(Op::OpenAsync)).str(device.key).Bytes());
  if (!answer) return toInt(UsbError::NoDevice);
  Reader reader(*answer);
  const int result = reader.i32();
  const uint32_t id = reader.u32();
  if (!reader.ok()) return toInt(UsbError::Other);
  if (result != 0) return result;
  auto socketIo = std::make_unique<SocketDeviceIo>(*this, mPath, id, true);
  if (!socketIo->ok()) return toInt(UsbError::NoDevice);
  io = std::move(socketIo);
  return 0;
}

std::unique_ptr<UsbHotplugMonitor> SocketUsbBackend::MonitorHotplug() {
  const int fd = ConnectTo(mPath);
  if (fd < 0) return nullptr;
  // The server answers once it watches: no event after this call is missed.
  pollfd pfd{fd, POLLIN, 0};
  std::optional<std::vector<uint8_t>> ready;
  if (SendMessage(fd, Writer().u8(uint8_t(Op::Hotplug)).Bytes()) && ::poll(&pfd, 1, 5000) > 0)
    ready = ReceiveMessage(fd);
  if (!ready || ready->empty() || Op((*ready)[0]) != Op::Hotplug) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SocketHotplugMonitor>(fd);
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
