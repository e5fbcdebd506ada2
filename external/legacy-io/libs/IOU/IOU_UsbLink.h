#pragma once
// The packet protocol over USB: a session with one device in packet-protocol mode, named by its
// port path (the bus and the chain of hub ports, stable across a re-enumeration), over the USB
// seam of external/usb-io. The device has an interrupt in-pipe, on which it reports that data
// waits, a bulk in-pipe and a bulk out-pipe; every frame travels in a 12-byte USB packet header.
//
// All I/O is asynchronous; completions run only while the thread that opened the session waits
// inside a send, a wait or a receive of the session (UsbDeviceIo::HandleEvents). Nothing here
// makes a thread, and nothing here takes a lock: a session belongs to the thread that made it.

#include "GLO/GLO_Base.h"
#include "IOL/IOL_Link.h"
#include "usb-io/UsbBackend.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {
class DebugServer_t;
}

namespace iou {

// ---- Configuration: where sessions find their devices.

struct UsbConfig_t {
  // The maker's USB vendor id an opened device must carry (the service passes its setting
  // "dodoze_usb_vendor_id"); product 0x0003, release 0x0001.
  uint16_t vendorId = 0x2AD4;
  // Null: libusb for that vendor, made on first use.
  std::shared_ptr<UsbBackend> backend;
};
inline constexpr uint16_t gcPacketProductId = 0x0003;
inline constexpr uint16_t gcPacketRelease = 0x0001;

void SetUsbConfig(UsbConfig_t config);
UsbConfig_t UsbConfig();
// The configured backend (made on first use when none was given); null when libusb cannot start.
std::shared_ptr<UsbBackend> UsbBackendForLinks();

// The USB transport's trace, "IouUsbDebug", on when the setting "ShowUsbDebug" is true.
win::DebugServer_t& UsbDebug();

// ---- USB packets.

enum Layer_t : uint8_t { eUsbProtocolLayer = 0, eApplicationLayer = 20 };

// Packets of the USB protocol layer.
enum UsbPacketId_t : uint16_t {
  eDataAvailable = 2,
  eStartSession = 5,
  eSessionStarted = 6,
  ePacketSizeRequest = 16,
  ePacketSizeReply = 17,
};

inline constexpr size_t gcUsbHeaderSize = 12;
inline constexpr size_t gcReadBufferSize = 4096;

struct UsbPacket_t {
  uint8_t layer = 0;
  uint16_t id = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;  // inside the buffer it was made from
};

// The header of a received buffer: at least 12 bytes, layer 0 or 20, and a data size equal to the
// bytes that follow the header; nothing otherwise (the reason goes to the trace).
std::optional<UsbPacket_t> MakeUsbPacket(const std::vector<uint8_t>& buffer);
// Header and data of one packet.
std::vector<uint8_t> BuildUsbPacket(Layer_t layer, uint16_t id, const uint8_t* data, uint32_t size);

// ---- Errors.

class Exception_t : public glo::CommunicationsError_t {
 public:
  Exception_t(const char* file, uint16_t line, const std::wstring& message = {})
      : glo::CommunicationsError_t(file, line, message) {}
};

// The session recorded a failure: it names the unit and line that reported it.
class BadUsbDevice_t : public Exception_t {
 public:
  BadUsbDevice_t(const char* file, uint16_t line, std::string unit, uint16_t unitLine)
      : Exception_t(file, line), mUnit(std::move(unit)), mUnitLine(unitLine) {}
  const std::string& Unit() const { return mUnit; }
  uint16_t UnitLine() const { return mUnitLine; }

 private:
  std::string mUnit;
  uint16_t mUnitLine;
};

class Session_t;

class InPipe_t : public glo::NonCopyable_t {
 public:
  // The first in-pipe of the transfer type; an interrupt pipe makes the bulk in-pipe it serves.
  InPipe_t(Session_t& session, UsbTransferType type, const UsbInterfaceInfo& interface);
  ~InPipe_t();
  bool Found() const { return mFound; }
  void ReadAsync();
  void AbortPipe();
  const char* Name() const { return mName; }

 private:
  void Completed(int result, const uint8_t* data, int length);

  Session_t& mSession;
  UsbTransferType mType;
  uint8_t mEndpoint = 0;
  uint16_t mMaxPacketSize = 0;
  bool mFound = false;
  bool mReading = false;
  bool mClosing = false;
  std::unique_ptr<InPipe_t> mBulk;
  std::vector<uint8_t> mAccumulated;
  const char* mName;
};

class OutPipe_t : public glo::NonCopyable_t {
 public:
  OutPipe_t(Session_t& session, UsbTransferType type, const UsbInterfaceInfo& interface);
  ~OutPipe_t();
  bool Found() const { return mFound; }
  // Writes the bytes; a write whose length is a non-zero multiple of the pipe's packet size is
  // ended with a zero-length packet before it counts as complete.
  void WriteAsync(std::vector<uint8_t> bytes);
  void AbortPipe();
  uint16_t MaxPacketSize() const { return mMaxPacketSize; }

 private:
  void Completed(int result, int length, bool zeroLength);

  Session_t& mSession;
  uint8_t mEndpoint = 0;
  uint16_t mMaxPacketSize = 0;
  bool mFound = false;
  bool mClosing = false;
};

class Device_t : public glo::NonCopyable_t {
 public:
  // Opens the device on the port path; a failing step is recorded on the session and the
  // constructor returns normally (the session's next check throws).
  Device_t(const std::string& path, Session_t& session);
  ~Device_t();
  void Cleanup();
  UsbDeviceIo* Io() { return mIo.get(); }
  void WriteAsync(std::vector<uint8_t> bytes);

 private:
  Session_t& mSession;
  std::shared_ptr<UsbBackend> mBackend;
  std::unique_ptr<InPipe_t> mInterruptPipe;
  std::unique_ptr<OutPipe_t> mOutPipe;
  int mClaimed = -1;
  // Last, so it goes first: no completion reaches the pipes once they are gone.
  std::unique_ptr<UsbDeviceIo> mIo;
};

class Session_t : public glo::NonCopyable_t {
 public:
  // Opens the device and starts the session (unit id, largest packet) within the time-out.
  Session_t(const std::string& path, win::Duration_t timeout);
  ~Session_t();

  void SendFrameWithTimeout(const iol::Frame_t& frame, Layer_t layer, win::Duration_t timeout);
  void WaitForFrameWithTimeout(win::Duration_t timeout);
  iol::Frame_t GetFrameWithTimeout(win::Duration_t timeout);
  // The oldest frame once the completions that are due have run; nothing when the inbox is empty.
  std::optional<iol::Frame_t> PollFrame();

  uint32_t UnitId() const { return mUnitId; }
  uint32_t MaxPacketSize() const { return mMaxPacketSize; }

  void CheckForError() const;
  bool ErrorOccurred() const { return mErrorOccurred; }
  int ErrorCode() const { return mErrorCode; }
  void ReportError(const char* unit, uint16_t line) { ReportErrorWithCode(0, unit, line); }
  void ReportErrorWithCode(int code, const char* unit, uint16_t line);
  void SavePacket(std::vector<uint8_t> packet) { mInbox.push_back(std::move(packet)); }
  void CompleteWrite() { mWritePending = false; }
  // The open device's I/O, while there is one (the device sets it once opened, clears it at close).
  UsbDeviceIo* Io() { return mIo; }
  void SetIo(UsbDeviceIo* io) { mIo = io; }

 private:
  // Runs the device's events in slices of 200 ms while the condition holds, until the time-out
  // (one year for the endless duration).
  template <typename Condition>
  void Wait(win::Duration_t timeout, Condition condition);
  std::optional<std::vector<uint8_t>> TakeOldest();
  iol::Frame_t FrameOf(const std::vector<uint8_t>& packet);

  uint32_t mMaxPacketSize = 0;
  uint32_t mUnitId = 0;
  std::deque<std::vector<uint8_t>> mInbox;
  bool mWritePending = false;
  bool mErrorOccurred = false;
  int mErrorCode = 0;
  uint16_t mErrorLine = 0;
  std::string mErrorUnit;
  UsbDeviceIo* mIo = nullptr;
  std::unique_ptr<Device_t> mDevice;
};

class UsbLinkImpl_t : public glo::NonCopyable_t {
 public:
  UsbLinkImpl_t(const std::string& path, win::Duration_t timeout) : mSession(path, timeout) {}
  virtual ~UsbLinkImpl_t() = default;
  Session_t& Session() { return mSession; }

 private:
  Session_t mSession;
};

// The link of a USB packet-protocol device. The cancel request is kept for the link's users; the
// USB waits themselves do not look at it.
class UsbLink_t : public iol::Link_t, public glo::NonCopyable_t {
 public:
  enum PacketCheckingMode_t { eNoPacketChecking = 0 };

  // Starts a session with the device on the port path; the session start's failure ends it.
  UsbLink_t(thr::CancelRequested_t& cancel, const std::string& path, PacketCheckingMode_t mode = eNoPacketChecking,
            win::Duration_t timeout = iol::gcDefaultTimeout);
  ~UsbLink_t() override;

  iol::Frame_t GetFrameWithTimeout(win::Duration_t timeout) override;
  void SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t timeout) override;
  uint32_t MaxPacketSize() const override;
  std::optional<iol::Frame_t> PollFrame() override;
  uint32_t UnitId() const;

 private:
  std::unique_ptr<UsbLinkImpl_t> mImpl;
};

// now + the duration in seconds; one year for the endless duration.
double ConvertDurationToAbsoluteTime(win::Duration_t duration);

}  // namespace iou
