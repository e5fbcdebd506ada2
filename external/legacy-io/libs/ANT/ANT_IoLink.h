#pragma once
// The packet protocol through the ANT stick. Each outgoing frame travels as one ANT-FS manual
// transfer that a device manager performs (the bridge to the ANT manager); the packets of the
// device's reply land in a transfer queue together with the outcome of the transfer, and the link
// reads incoming frames from there. On top the link acknowledges every packet it receives (other
// than acknowledgements), checks that uploads of some packet ids were acknowledged, and resends a
// frame up to 30 times.
//
// ANT packet bytes: packet id (u16), data size (u16), data, little-endian.

#include "GLO/GLO_Exception.h"
#include "IOL/IOL_Link.h"
#include "THR/THR_Object.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace win {
class DebugServer_t;
}

namespace ant {

enum class TransferState_t : uint32_t {
  Pending = 0,
  DataUploaded = 1,
  NoResponse = 2,
  TransmitFailed = 3,
  Failed = 4,
  Aborted = 5,
  Timeout = 6,
  AuthenticationRejected = 7,
};

inline constexpr uint32_t gcMaxPacketData = 3072;
inline constexpr size_t gcAntHeaderSize = 4;
inline constexpr size_t gcMaxChunk = gcMaxPacketData + gcAntHeaderSize;
inline constexpr uint32_t gcMaxResends = 30;

// The packet ids whose uploads must be acknowledged.
const std::set<uint16_t>& PacketIdsForAckChecking();

class Exception_t : public glo::CommunicationsError_t {
 public:
  Exception_t(const char* file, uint16_t line) : glo::CommunicationsError_t(file, line) {}
};

class AntLinkUploadFailure_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

class AuthenticateReject_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

class TransferQueueIntf_t : public thr::Interface_t {
 public:
  virtual void QueuePacket(const glo::SmartPtr_t<iol::RawBytes_t>& packet) = 0;
  virtual void Status(TransferState_t state) = 0;
  virtual TransferState_t GetStatus() const = 0;
  // Moves the first packet into `packet`, or empties it when there is none; does not wait.
  virtual void GetPacket(glo::SmartPtr_t<iol::RawBytes_t>& packet) = 0;
};

// The queue: its state and its packets, first in first out. The device manager fills it on the
// link's thread during a send, or from another thread through the queue's local reference; the
// link's wait for a packet sleeps on the queue's condition.
class TransferQueue_t : public TransferQueueIntf_t, public thr::Object_t {
 public:
  TransferQueue_t();
  ~TransferQueue_t() override;

  void Cancel() override;
  void Push(thr::Stack_t& stack) const override;
  // A queue cannot be taken from a marshalling stack.
  void Pop(thr::Stack_t& stack) override;
  void QueuePacket(const glo::SmartPtr_t<iol::RawBytes_t>& packet) override;
  void Status(TransferState_t state) override;
  TransferState_t GetStatus() const override;
  void GetPacket(glo::SmartPtr_t<iol::RawBytes_t>& packet) override;

  bool HasPackets() const;
  void PurgeReceiveQueue();
  // The first packet, waiting until one comes, the cancel request is set or the deadline passes
  // (steady-clock milliseconds); empty when none came.
  glo::SmartPtr_t<iol::RawBytes_t> WaitForPacket(uint64_t deadlineMs, const thr::CancelRequested_t& cancel);

 private:
  mutable std::mutex mMutex;
  std::condition_variable mArrived;
  TransferState_t mState = TransferState_t::Pending;
  std::deque<glo::SmartPtr_t<iol::RawBytes_t>> mPackets;
};

// The queue's handler of calls from other threads: 4 GetPacket, 5 GetStatus, 6 QueuePacket,
// 7 Status. A stack with bytes left over, or an unknown function, is refused (thr::Exception_t).
class TransferQueueRef_t : public thr::LocalReference_t {
 public:
  enum Function_t : thr::Function_t { eGetPacket = 4, eGetStatus = 5, eQueuePacket = 6, eStatus = 7 };
  explicit TransferQueueRef_t(TransferQueue_t& queue) : thr::LocalReference_t(queue), mQueue(queue) {}
  void Call(const thr::Function_t& function, thr::Stack_t& stack) override;
  const char* Name() const override { return "ant::TransferQueueRef_t"; }

 private:
  TransferQueue_t& mQueue;
};

class DeviceManager_t {
 public:
  virtual ~DeviceManager_t() = default;
  // Performs one manual transfer of the bytes; returns when it is over, with the outcome and the
  // reply packets in the queue.
  virtual void SendDodozePacket(glo::SmartPtr_t<iol::RawBytes_t> packet,
                                glo::SmartPtr_t<TransferQueueIntf_t> queue) = 0;
};

class IoLink_t : public iol::Link_t, public glo::NonCopyable_t {
 public:
  IoLink_t(DeviceManager_t& manager, thr::CancelRequested_t& cancel, win::DebugServer_t& debug);
  ~IoLink_t() override;

  iol::Frame_t GetFrameWithTimeout(win::Duration_t timeout) override;
  void SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t timeout) override;
  uint32_t MaxPacketSize() const override { return gcMaxPacketData; }
  win::DebugServer_t& DebugServer() const { return mDebug; }
  TransferQueue_t& Queue() const { return *mQueue; }

 private:
  // Whether the queue holds the acknowledgement of the id; the packets before it are dropped.
  bool AckReceived(uint16_t id);

  DeviceManager_t& mManager;
  thr::CancelRequested_t& mCancel;
  glo::SmartPtr_t<TransferQueue_t> mQueue;
  win::DebugServer_t& mDebug;
};

}  // namespace ant
