#include "IOU/IOU_UsbLink.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_HexDump.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Registry.h"
#include "usb-io/LibusbBackend.h"

#include <chrono>
#include <cstring>
#include <mutex>

namespace iou {

namespace {

// The largest packet the session builds or assembles: a device that claims more gets this much.
constexpr uint32_t kMaxPacketSizeCap = 0x10000;
constexpr size_t kMaxAssembled = 1u << 20;
constexpr uint64_t kOneYearMs = 31'536'000ull * 1000;

struct ConfigHolder {
  std::mutex mutex;
  UsbConfig_t config;
  std::shared_ptr<UsbBackend> made;  // the libusb backend made for `madeFor`
  uint16_t madeFor = 0;
};

ConfigHolder& holder() {
  static ConfigHolder instance;
  return instance;
}

uint64_t nowMs() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint64_t deadlineAfter(win::Duration_t duration) {
  return nowMs() + (duration == win::gcDurationInfinite ? kOneYearMs : duration);
}

template <typename T>
void trace(T value) {
  UsbDebug().PrintData(value);
}

void trace(const char* text) { UsbDebug().PrintStr(text); }

}  // namespace

void SetUsbConfig(UsbConfig_t config) {
  std::lock_guard lock(holder().mutex);
  holder().config = std::move(config);
}

UsbConfig_t UsbConfig() {
  std::lock_guard lock(holder().mutex);
  return holder().config;
}

std::shared_ptr<UsbBackend> UsbBackendForLinks() {
  ConfigHolder& h = holder();
  std::lock_guard lock(h.mutex);
  if (h.config.backend) return h.config.backend;
  if (!h.made || h.madeFor != h.config.vendorId) {
    h.made = LibusbBackend::Create(h.config.vendorId);
    h.madeFor = h.config.vendorId;
  }
  return h.made;
}

win::DebugServer_t& UsbDebug() {
  static win::DebugServer_t server(L"IouUsbDebug", [] {
    const auto& value = win::Registry().ShowUsbDebug;
    return value.IsPresent() && value.Get();
  }());
  return server;
}

double ConvertDurationToAbsoluteTime(win::Duration_t duration) {
  return win::AbsoluteTimeNow() + (duration == win::gcDurationInfinite ? 31'536'000.0 : duration / 1000.0);
}

// ---- USB packets.

std::optional<UsbPacket_t> MakeUsbPacket(const std::vector<uint8_t>& buffer) {
  if (buffer.size() < gcUsbHeaderSize) {
    trace("Failed to make packet!\n");
    trace("Buffer size: ");
    trace(buffer.size());
    trace(", packet size: ");
    trace(gcUsbHeaderSize);
    trace("\n");
  } else {
    bin::stringstream header(buffer.data(), gcUsbHeaderSize);
    UsbPacket_t packet;
    uint8_t reserved8[3];
    uint16_t reserved16 = 0;
    header >> packet.layer;
    header.read(reserved8, sizeof reserved8);
    header >> packet.id >> reserved16 >> packet.size;
    glo::Assert(header.good(), __FILE__, __LINE__);
    const size_t dataSize = buffer.size() - gcUsbHeaderSize;
    if (packet.layer != eUsbProtocolLayer && packet.layer != eApplicationLayer) {
      trace("Packet discarded!\n");
      trace("Bad layer: ");
      trace(packet.layer);
      trace("\n");
    } else if (packet.size != dataSize) {
      trace("Packet discarded!\n");
      trace("Bad size - packet: ");
      trace(packet.size);
      trace(", buffer: ");
      trace(dataSize);
      trace("\n");
    } else {
      packet.data = buffer.data() + gcUsbHeaderSize;
      return packet;
    }
  }
  if (UsbDebug().IsOn()) {
    trace("Bad packet:\n");
    trace(utl::HexDump(buffer.data(), buffer.size()).c_str());
  }
  return std::nullopt;
}

std::vector<uint8_t> BuildUsbPacket(Layer_t layer, uint16_t id, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> packet(gcUsbHeaderSize + size);
  packet[0] = layer;
  packet[4] = uint8_t(id), packet[5] = uint8_t(id >> 8);
  for (int i = 0; i < 4; ++i) packet[8 + i] = uint8_t(size >> (8 * i));
  if (size) std::memcpy(packet.data() + gcUsbHeaderSize, data, size);
  return packet;
}

// ---- Pipes.

namespace {

const UsbEndpointInfo* findEndpoint(const UsbInterfaceInfo& interface, UsbTransferType type, bool in) {
  for (const UsbEndpointInfo& endpoint : interface.endpoints)
    if (endpoint.type == type && endpoint.In() == in) return &endpoint;
  return nullptr;
}

}  // namespace

InPipe_t::InPipe_t(Session_t& session, UsbTransferType type, const UsbInterfaceInfo& interface)
    : mSession(session), mType(type), mName(type == UsbTransferType::Interrupt ? "Interrupt" : "Bulk") {
  const UsbEndpointInfo* endpoint = findEndpoint(interface, type, true);
  if (!endpoint) {
    mSession.ReportError("InPipe_t", __LINE__);
    return;
  }
  mEndpoint = endpoint->address;
  mMaxPacketSize = endpoint->maxPacketSize;
  mFound = true;
  if (type == UsbTransferType::Interrupt) {
    mBulk = std::make_unique<InPipe_t>(session, UsbTransferType::Bulk, interface);
    if (!mBulk->Found()) mFound = false;
  }
}

InPipe_t::~InPipe_t() { AbortPipe(); }

void InPipe_t::ReadAsync() {
  UsbDeviceIo* io = mSession.Io();
  if (!io || mClosing) return;
  mReading = true;
  const int result =
      io->SubmitTransfer(mEndpoint, mType, {}, int(gcReadBufferSize),
                         [this](int status, const uint8_t* data, int length) { Completed(status, data, length); });
  if (UsbDebug().IsOn()) {
    trace(mName);
    trace(" ReadPipeAsync IOResult: ");
    trace(result);
    trace("\n");
  }
  if (result != 0) {
    mReading = false;
    mSession.ReportErrorWithCode(result, "InPipe_t", __LINE__);
  }
}

void InPipe_t::Completed(int result, const uint8_t* data, int length) {
  mReading = false;
  if (UsbDebug().IsOn()) {
    trace(mName);
    trace(" CompleteReadOfSize Bytes: ");
    trace(length);
    trace(" IOResult: ");
    trace(result);
    trace("\n");
  }
  // An aborted read ends the pipe's reading: only closing the device aborts a pipe.
  if (mClosing || result == toInt(UsbError::Interrupted)) return;
  if (result != 0) {
    mSession.ReportErrorWithCode(result, "InPipe_t", __LINE__);
    return;
  }
  if (data && length > 0) mAccumulated.insert(mAccumulated.end(), data, data + length);
  if (size_t(length) == gcReadBufferSize) {
    if (mAccumulated.size() <= kMaxAssembled) {
      ReadAsync();  // the packet goes on in the next read
      return;
    }
    trace("Packet discarded!\n");  // longer than any packet a device sends
    mAccumulated.clear();
    ReadAsync();
    return;
  }
  if (mAccumulated.empty()) {
    // An empty read: the interrupt pipe listens on, a burst on the bulk pipe is over.
    if (mType == UsbTransferType::Interrupt) ReadAsync();
    return;
  }
  if (const auto packet = MakeUsbPacket(mAccumulated)) {
    if (packet->layer == eUsbProtocolLayer && packet->id == eDataAvailable) {
      // On the interrupt pipe it starts a burst on the bulk pipe (unless one runs); on the bulk
      // pipe, which serves no further pipe, it means nothing.
      if (mBulk && !mBulk->mReading) mBulk->ReadAsync();
    } else {
      mSession.SavePacket(std::move(mAccumulated));
    }
  }
  mAccumulated.clear();
  ReadAsync();
}

void InPipe_t::AbortPipe() {
  if (mClosing) return;
  mClosing = true;
  if (UsbDebug().IsOn()) {
    trace(mName);
    trace(" AbortPipe\n");
  }
  if (UsbDeviceIo* io = mSession.Io(); io && mFound) io->AbortEndpoint(mEndpoint);
  if (mBulk) mBulk->AbortPipe();
}

OutPipe_t::OutPipe_t(Session_t& session, UsbTransferType type, const UsbInterfaceInfo& interface) : mSession(session) {
  trace("Constructing Out Pipe.\n");
  const UsbEndpointInfo* endpoint = findEndpoint(interface, type, false);
  if (!endpoint) {
    mSession.ReportError("OutPipe_t", __LINE__);
    return;
  }
  mEndpoint = endpoint->address;
  mMaxPacketSize = endpoint->maxPacketSize;
  mFound = true;
  trace("Out Pipe Constructed.\n");
}

OutPipe_t::~OutPipe_t() {
  AbortPipe();
  trace("Out Pipe Destructed.\n");
}

void OutPipe_t::WriteAsync(std::vector<uint8_t> bytes) {
  UsbDeviceIo* io = mSession.Io();
  if (!io) {
    mSession.ReportError("OutPipe_t", __LINE__);
    return;
  }
  const size_t count = bytes.size();
  const bool zeroLength = count == 0;
  const int result = io->SubmitTransfer(
      mEndpoint, UsbTransferType::Bulk, std::move(bytes), 0,
      [this, zeroLength](int status, const uint8_t*, int length) { Completed(status, length, zeroLength); });
  if (UsbDebug().IsOn()) {
    trace("Out WriteAsync Bytes: ");
    trace(count);
    trace(" IOResult: ");
    trace(result);
    trace("\n");
  }
  if (result != 0) mSession.ReportErrorWithCode(result, "OutPipe_t", __LINE__);
}

void OutPipe_t::Completed(int result, int length, bool zeroLength) {
  if (UsbDebug().IsOn()) {
    trace("Out CompleteWriteAsyncOfSize Bytes: ");
    trace(length);
    trace(" IOReturn: ");
    trace(result);
    trace("\n");
  }
  if (mClosing || result == toInt(UsbError::Interrupted)) return;
  if (result != 0) {
    mSession.ReportErrorWithCode(result, "OutPipe_t", __LINE__);
    return;
  }
  // A pipe that reports no packet size needs no end marker.
  if (zeroLength || length == 0 || mMaxPacketSize == 0 || length % mMaxPacketSize != 0) {
    mSession.CompleteWrite();
    return;
  }
  WriteAsync({});
}

void OutPipe_t::AbortPipe() {
  if (mClosing) return;
  mClosing = true;
  trace("Out AbortPipe\n");
  if (UsbDeviceIo* io = mSession.Io(); io && mFound) io->AbortEndpoint(mEndpoint);
}

// ---- Device.

Device_t::Device_t(const std::string& path, Session_t& session) : mSession(session) {
  mBackend = UsbBackendForLinks();
  if (!mBackend) {
    mSession.ReportError("Device_t", __LINE__);
    return;
  }
  const UsbDeviceRecord record = FindByPortPath(*mBackend, path);
  if (record.key.empty()) {
    mSession.ReportErrorWithCode(toInt(UsbError::NoDevice), "Device_t", __LINE__);
    return;
  }
  std::unique_ptr<UsbDeviceIo> io;
  if (const int result = mBackend->OpenAsync(record, io); result != 0 || !io) {
    mSession.ReportErrorWithCode(result, "Device_t", __LINE__);
    return;
  }
  mIo = std::move(io);
  mSession.SetIo(mIo.get());
  UsbConfigInfo config;
  if (const int result = mIo->GetConfigDescriptor(0, config); result != 0) {
    mSession.ReportErrorWithCode(result, "Device_t", __LINE__);
    Cleanup();
    return;
  }
  if (const int result = mIo->SetConfiguration(config.value); result != 0) {
    mSession.ReportErrorWithCode(result, "Device_t", __LINE__);
    Cleanup();
    return;
  }
  if (record.vendorId != UsbConfig().vendorId || record.productId != gcPacketProductId ||
      record.release != gcPacketRelease) {
    mSession.ReportErrorWithCode(0, "Device_t", __LINE__);
    Cleanup();
    return;
  }
  if (config.interfaces.empty()) {
    mSession.ReportError("Device_t", __LINE__);
    Cleanup();
    return;
  }
  const UsbInterfaceInfo& interface = config.interfaces.front();
  if (const int result = mIo->ClaimInterface(interface.number); result != 0) {
    mSession.ReportErrorWithCode(result, "Device_t", __LINE__);
    Cleanup();
    return;
  }
  mClaimed = interface.number;
  mInterruptPipe = std::make_unique<InPipe_t>(mSession, UsbTransferType::Interrupt, interface);
  mOutPipe = std::make_unique<OutPipe_t>(mSession, UsbTransferType::Bulk, interface);
  if (!mInterruptPipe->Found() || !mOutPipe->Found()) {
    Cleanup();
    return;
  }
  mInterruptPipe->ReadAsync();
}

Device_t::~Device_t() { Cleanup(); }

void Device_t::Cleanup() {
  if (mOutPipe) mOutPipe->AbortPipe();
  if (mInterruptPipe) mInterruptPipe->AbortPipe();
  if (mIo && mClaimed >= 0) mIo->ReleaseInterface(mClaimed);
  mClaimed = -1;
  // Closing the device ends what is still out without calling the pipes.
  mSession.SetIo(nullptr);
  mIo.reset();
  mOutPipe.reset();
  mInterruptPipe.reset();
}

void Device_t::WriteAsync(std::vector<uint8_t> bytes) {
  if (!mOutPipe) {
    mSession.ReportError("Device_t", __LINE__);
    return;
  }
  mOutPipe->WriteAsync(std::move(bytes));
}

// ---- Session.

Session_t::Session_t(const std::string& path, win::Duration_t timeout) {
  trace("Constructing Session\n");
  const uint64_t deadline = deadlineAfter(timeout);
  try {
    mDevice = std::make_unique<Device_t>(path, *this);
    CheckForError();
    bool started = false;
    do {
      try {
        SendFrameWithTimeout(iol::Frame_t(eStartSession), eUsbProtocolLayer, 500);
      } catch (const glo::Timeout_t&) {}
      WaitForFrameWithTimeout(500);
      if (auto oldest = TakeOldest()) {
        const auto packet = MakeUsbPacket(*oldest);
        if (packet && packet->layer == eUsbProtocolLayer && packet->id == eSessionStarted && packet->size == 4) {
          bin::stringstream data(packet->data, 4);
          data >> mUnitId;
          started = true;
        }
      }
    } while (!started && nowMs() < deadline);
    if (!started) {
      trace("iou::Session_t::Session_t timed out waiting for start session response\n");
      throw glo::Timeout_t(__FILE__, __LINE__);
    }
    SendFrameWithTimeout(iol::Frame_t(ePacketSizeRequest), eUsbProtocolLayer, timeout);
    WaitForFrameWithTimeout(timeout);
    if (auto oldest = TakeOldest()) {
      const auto packet = MakeUsbPacket(*oldest);
      if (packet && packet->layer == eUsbProtocolLayer && packet->id == ePacketSizeReply && packet->size == 4) {
        bin::stringstream data(packet->data, 4);
        uint32_t size = 0;
        data >> size;
        // The size counts the header; a reply that leaves no data is taken as none.
        if (size > gcUsbHeaderSize) mMaxPacketSize = std::min(size - uint32_t(gcUsbHeaderSize), kMaxPacketSizeCap);
      }
    }
    if (mMaxPacketSize == 0) mMaxPacketSize = 255;
  } catch (...) {
    trace("iou::Session_t::Session_t - Failed\n");
    mDevice.reset();
    throw;
  }
  trace("Session constructed.\n");
}

Session_t::~Session_t() {
  mDevice.reset();
  trace("Session ended.\n");
}

void Session_t::ReportErrorWithCode(int code, const char* unit, uint16_t line) {
  mErrorOccurred = true;
  mErrorCode = code;
  mErrorUnit = unit;
  mErrorLine = line;
}

void Session_t::CheckForError() const {
  if (mErrorOccurred) throw BadUsbDevice_t(__FILE__, __LINE__, mErrorUnit, mErrorLine);
}

template <typename Condition>
void Session_t::Wait(win::Duration_t timeout, Condition condition) {
  // At least one pass, so a wait of 0 still takes the completions that are due.
  const uint64_t deadline = deadlineAfter(timeout);
  while (condition()) {
    UsbDeviceIo* io = Io();
    if (!io) return;
    const uint64_t now = nowMs();
    const int result = io->HandleEvents(uint32_t(std::min<uint64_t>(200, now < deadline ? deadline - now : 0)));
    if (result != 0) {
      ReportErrorWithCode(result, "Session_t", __LINE__);
      return;
    }
    if (nowMs() >= deadline) return;
  }
}

void Session_t::SendFrameWithTimeout(const iol::Frame_t& frame, Layer_t layer, win::Duration_t timeout) {
  CheckForError();
  mWritePending = true;
  mDevice->WriteAsync(BuildUsbPacket(layer, frame.Id(), frame.Data(), frame.Size()));
  Wait(timeout, [this] { return !mErrorOccurred && mWritePending; });
  CheckForError();
  if (mWritePending) {
    trace("iou::Session_t::SendFrameWithTimeout - Timed out waiting to send frame\n");
    throw glo::Timeout_t(__FILE__, __LINE__);
  }
  if (UsbDebug().IsOn()) {
    trace("SendFrameWithTimeout complete. Layer: ");
    trace(int(layer));
    trace(" Id: ");
    trace(frame.Id());
    trace(" Size: ");
    trace(frame.Size());
    trace("\n");
  }
}

void Session_t::WaitForFrameWithTimeout(win::Duration_t timeout) {
  Wait(timeout, [this] { return !mErrorOccurred && mInbox.empty(); });
  CheckForError();
}

iol::Frame_t Session_t::GetFrameWithTimeout(win::Duration_t timeout) {
  WaitForFrameWithTimeout(timeout);
  auto oldest = TakeOldest();
  if (!oldest) {
    trace("Session_t::GetFrameWithTimeout - Timed out waiting to receive frame\n");
    throw glo::Timeout_t(UsbDebug(), __FILE__, __LINE__);
  }
  return FrameOf(*oldest);
}

std::optional<iol::Frame_t> Session_t::PollFrame() {
  WaitForFrameWithTimeout(0);
  auto oldest = TakeOldest();
  if (!oldest) return std::nullopt;
  return FrameOf(*oldest);
}

iol::Frame_t Session_t::FrameOf(const std::vector<uint8_t>& bytes) {
  const auto packet = MakeUsbPacket(bytes);
  glo::Assert(packet.has_value(), __FILE__, __LINE__);  // only whole packets enter the inbox
  iol::Frame_t frame(packet->id, packet->data, packet->size);
  if (UsbDebug().IsOn()) {
    trace("GetFrameWithTimeout complete. Id: ");
    trace(frame.Id());
    trace(" Size: ");
    trace(frame.Size());
    trace("\n");
  }
  return frame;
}

std::optional<std::vector<uint8_t>> Session_t::TakeOldest() {
  if (mInbox.empty()) return std::nullopt;
  std::vector<uint8_t> oldest = std::move(mInbox.front());
  mInbox.pop_front();
  return oldest;
}

// ---- Link.

UsbLink_t::UsbLink_t(thr::CancelRequested_t& cancel, const std::string& path, PacketCheckingMode_t,
                     win::Duration_t timeout)
    : iol::Link_t(cancel, timeout), mImpl(std::make_unique<UsbLinkImpl_t>(path, timeout)) {}

UsbLink_t::~UsbLink_t() = default;

iol::Frame_t UsbLink_t::GetFrameWithTimeout(win::Duration_t timeout) {
  return mImpl->Session().GetFrameWithTimeout(timeout);
}

void UsbLink_t::SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t timeout) {
  mImpl->Session().SendFrameWithTimeout(frame, eApplicationLayer, timeout);
}

uint32_t UsbLink_t::MaxPacketSize() const { return mImpl->Session().MaxPacketSize(); }

std::optional<iol::Frame_t> UsbLink_t::PollFrame() { return mImpl->Session().PollFrame(); }

uint32_t UsbLink_t::UnitId() const { return mImpl->Session().UnitId(); }

}  // namespace iou
