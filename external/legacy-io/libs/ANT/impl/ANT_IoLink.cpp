#include "ANT/ANT_IoLink.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_HexDump.h"
#include "IOA/IOA_Records.h"
#include "THR/THR_Port.h"
#include "WIN/WIN_Debug.h"

#include <chrono>
#include <sstream>

namespace ant {

namespace {

uint64_t nowMs() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The id and the data a packet's header announces; nothing when the header itself is missing.
struct AntPacket_t {
  uint16_t id = 0;
  uint16_t size = 0;
};

std::optional<AntPacket_t> header(const iol::RawBytes_t& packet) {
  if (packet.Bytes().size() < gcAntHeaderSize) return std::nullopt;
  bin::stringstream stream(packet.Bytes().data(), gcAntHeaderSize);
  AntPacket_t out;
  stream >> out.id >> out.size;
  if (!stream.good()) return std::nullopt;
  return out;
}

}  // namespace

const std::set<uint16_t>& PacketIdsForAckChecking() {
  static const std::set<uint16_t> ids = {19,  27,  29,  30,   34,   35,   36,   45,   75,   98,   99,  149,
                                         991, 992, 993, 1061, 1062, 1063, 1064, 1065, 1509, 1510, 1511};
  return ids;
}

// ---- Queue.

TransferQueue_t::TransferQueue_t() { AddReference(std::make_unique<TransferQueueRef_t>(*this)); }

TransferQueue_t::~TransferQueue_t() = default;

void TransferQueue_t::Cancel() { RequestCancel(); }

void TransferQueue_t::Push(thr::Stack_t& stack) const { PushOnStack(stack); }

void TransferQueue_t::Pop(thr::Stack_t&) { glo::Assert(false, __FILE__, __LINE__); }

void TransferQueue_t::QueuePacket(const glo::SmartPtr_t<iol::RawBytes_t>& packet) {
  {
    std::lock_guard lock(mMutex);
    mPackets.push_back(packet);
  }
  mArrived.notify_all();
}

void TransferQueue_t::Status(TransferState_t state) {
  std::lock_guard lock(mMutex);
  mState = state;
}

TransferState_t TransferQueue_t::GetStatus() const {
  std::lock_guard lock(mMutex);
  return mState;
}

void TransferQueue_t::GetPacket(glo::SmartPtr_t<iol::RawBytes_t>& packet) {
  std::lock_guard lock(mMutex);
  packet.reset();
  if (mPackets.empty()) return;
  packet = std::move(mPackets.front());
  mPackets.pop_front();
}

bool TransferQueue_t::HasPackets() const {
  std::lock_guard lock(mMutex);
  return !mPackets.empty();
}

void TransferQueue_t::PurgeReceiveQueue() {
  std::lock_guard lock(mMutex);
  mPackets.clear();
}

glo::SmartPtr_t<iol::RawBytes_t> TransferQueue_t::WaitForPacket(uint64_t deadlineMs,
                                                                const thr::CancelRequested_t& cancel) {
  std::unique_lock lock(mMutex);
  for (;;) {
    if (!mPackets.empty()) {
      glo::SmartPtr_t<iol::RawBytes_t> packet = std::move(mPackets.front());
      mPackets.pop_front();
      return packet;
    }
    const uint64_t now = nowMs();
    if (now >= deadlineMs) return {};
    lock.unlock();
    const bool cancelled = cancel();
    lock.lock();
    if (cancelled) return {};
    // The cancel request has no condition of its own: it is looked at again at least every 20 ms.
    mArrived.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(20, deadlineMs - now)));
  }
}

void TransferQueueRef_t::Call(const thr::Function_t& function, thr::Stack_t& stack) {
  auto leftOver = [&] {
    if (!stack.Empty()) throw thr::Exception_t(__FILE__, __LINE__, L"Arguments left on the stack");
  };
  switch (function) {
    case eGetPacket: {
      leftOver();
      glo::SmartPtr_t<iol::RawBytes_t> packet;
      mQueue.GetPacket(packet);
      stack << packet;
      break;
    }
    case eGetStatus:
      leftOver();
      stack << uint8_t(mQueue.GetStatus());
      break;
    case eQueuePacket: {
      glo::SmartPtr_t<iol::RawBytes_t> packet;
      stack >> packet;
      leftOver();
      mQueue.QueuePacket(packet);
      break;
    }
    case eStatus: {
      uint8_t state = 0;
      stack >> state;
      leftOver();
      mQueue.Status(TransferState_t(state));
      break;
    }
    default: throw thr::Exception_t(__FILE__, __LINE__, L"Unknown function");
  }
}

// ---- Link.

IoLink_t::IoLink_t(DeviceManager_t& manager, thr::CancelRequested_t& cancel, win::DebugServer_t& debug)
    : iol::Link_t(cancel, iol::gcDefaultTimeout),
      mManager(manager),
      mCancel(cancel),
      mQueue(new TransferQueue_t),
      mDebug(debug) {}

IoLink_t::~IoLink_t() = default;

iol::Frame_t IoLink_t::GetFrameWithTimeout(win::Duration_t timeout) {
  mDebug.PrintStr("AntIoLink start GetFrame with Timeout: ");
  mDebug.PrintData(timeout);
  mDebug.PrintStr("\n");
  const uint64_t deadline = nowMs() + (timeout == win::gcDurationInfinite ? 31'536'000'000ull : timeout);
  glo::SmartPtr_t<iol::RawBytes_t> packet = mQueue->WaitForPacket(deadline, mCancel);
  if (mCancel()) throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::eLocalFileUnreadable);
  if (!packet) {
    mDebug.PrintStr("Timeout occurred\n");
    mDebug.PrintStr(" No packet in queue\n");
    throw glo::Timeout_t(__FILE__, __LINE__);
  }
  const auto announced = header(*packet);
  if (!announced) {
    mDebug.PrintStr(" Received invalid sized packet \n");
    throw glo::CommunicationsError_t(__FILE__, __LINE__);
  }
  mDebug.PrintStr("Got a Dodoze Packet: ");
  mDebug.PrintData(announced->id);
  mDebug.PrintStr("\n");
  if (announced->id != ioa::eAck && announced->id != ioa::eNak) {
    mDebug.PrintStr("Sending Ack:");
    mDebug.PrintData(announced->id);
    mDebug.PrintStr("\n");
    SendFrameWithTimeout(ioa::Ack_t(announced->id).ProduceFrame(), iol::gcDefaultTimeout);
    mDebug.PrintStr("Done Sending Ack\n");
  }
  const size_t length = packet->Bytes().size();
  if (size_t(announced->size) + gcAntHeaderSize > length) {
    mDebug.PrintStr(" Data size from the raw packet: ");
    mDebug.PrintData(length);
    mDebug.PrintStr("\n");
    mDebug.PrintStr(" Data size from the PacketHeader: ");
    mDebug.PrintData(announced->size);
    mDebug.PrintStr("\n");
    mDebug.PrintStr(" Received invalid sized packet \n");
    throw glo::CommunicationsError_t(__FILE__, __LINE__);
  }
  return iol::Frame_t(announced->id, packet->Bytes().data() + gcAntHeaderSize, announced->size);
}

bool IoLink_t::AckReceived(uint16_t id) {
  uint32_t dropped = 0;
  for (;;) {
    glo::SmartPtr_t<iol::RawBytes_t> packet;
    mQueue->GetPacket(packet);
    if (!packet) return false;
    mDebug.PrintStr("DataUploaded: Got a packet in the queue, iteration: ");
    mDebug.PrintData(dropped);
    mDebug.PrintStr("\n");
    const auto announced = header(*packet);
    if (announced && size_t(announced->size) + gcAntHeaderSize <= packet->Bytes().size()) {
      mDebug.PrintStr("DataUploaded: Got a Dodoze Frame: ");
      mDebug.PrintData(announced->id);
      mDebug.PrintStr("\n");
      if (announced->id == ioa::eAck) {
        ioa::Ack_t ack;
        try {
          ack.AcceptFrame(iol::Frame_t(announced->id, packet->Bytes().data() + gcAntHeaderSize, announced->size));
        } catch (const iol::BadFrame_t&) {
          mDebug.PrintStr("DataUploaded: Failed reading Ack Packet Id\n");
          throw AntLinkUploadFailure_t(__FILE__, __LINE__);
        }
        mDebug.PrintStr("DataUploaded: Got an Ack for Packet Id: ");
        mDebug.PrintData(ack.Acknowledged());
        mDebug.PrintStr("\n");
        if (ack.Acknowledged() == id) {
          mDebug.PrintStr("DataUploaded: Got an Ack for the current Frame, exiting check loop.\n");
          return true;
        }
      }
    }
    ++dropped;
  }
}

void IoLink_t::SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t timeout) {
  // A send while the operation is being cancelled is part of the cancelled operation.
  if (mCancel()) {
    mDebug.PrintStr("External cancel request\n");
    throw glo::Terminate_t(__FILE__, __LINE__);
  }
  if (frame.Size() > 0xFFFF) throw iol::Exception_t(__FILE__, __LINE__);
  mDebug.PrintStr("Start AntIoLink Send Frame: ");
  mDebug.PrintData(frame.Id());
  mDebug.PrintStr("\n");
  mDebug.PrintStr(" with Timeout Value: ");
  mDebug.PrintData(timeout);
  mDebug.PrintStr("\n");
  bin::stringstream encoded;
  encoded << frame.Id() << uint16_t(frame.Size());
  if (frame.Size()) encoded.write(frame.Data(), frame.Size());
  const std::vector<uint8_t>& bytes = encoded.Buffer();
  const uint64_t deadline = nowMs() + (timeout == win::gcDurationInfinite ? 31'536'000'000ull : timeout);
  const bool checkAck = PacketIdsForAckChecking().count(frame.Id()) != 0;
  uint32_t resends = 0;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const size_t count = std::min(gcMaxChunk, bytes.size() - sent);
    glo::SmartPtr_t<iol::RawBytes_t> chunk(
        new iol::RawBytes_t(std::vector<uint8_t>(bytes.begin() + long(sent), bytes.begin() + long(sent + count))));
    chunk->ChunkSize(count);
    for (;;) {
      mDebug.PrintStr("Start Manual Transfer\n");
      if (mDebug.IsOn()) {
        mDebug.PrintStr("Bytes Remaining: ");
        mDebug.PrintData(bytes.size() - sent);
        mDebug.PrintStr("\n");
        mDebug.PrintStr("Bytes to Send: ");
        mDebug.PrintData(count);
        mDebug.PrintStr("\n");
        std::wostringstream dump;
        glo::HexValueDump(chunk->Bytes().data(), chunk->Bytes().data() + count, dump, false);
        mDebug.PrintStr("  Buffer Contents:\n");
        mDebug.PrintStr(dump.str());
      }
      mQueue->Status(TransferState_t::Pending);
      mManager.SendDodozePacket(chunk, glo::SmartPtr_t<TransferQueueIntf_t>(mQueue.get()));
      if (mCancel()) {
        mDebug.PrintStr("External cancel request\n");
        throw glo::Terminate_t(__FILE__, __LINE__);
      }
      bool resend = false;
      switch (mQueue->GetStatus()) {
        case TransferState_t::Pending:
          if (nowMs() >= deadline) {
            mDebug.PrintStr("IoLink Timeout\n");
            throw glo::Timeout_t(__FILE__, __LINE__);
          }
          glo::Assert(false, __FILE__, __LINE__);  // a device manager always sets an outcome
          break;
        case TransferState_t::DataUploaded:
          mDebug.PrintStr("Wait Object: Data Uploaded\n");
          mDebug.PrintStr("DataUploaded: Frame Id: ");
          mDebug.PrintData(frame.Id());
          if (!checkAck) {
            mDebug.PrintStr(" does not require Ack checking, continue to next Frame\n");
            break;
          }
          mDebug.PrintStr(" needs Ack Checking\n");
          if (AckReceived(frame.Id())) {
            mDebug.PrintStr("DataUploaded: Got the Ack we were looking for, continue to next Frame\n");
            break;
          }
          mQueue->PurgeReceiveQueue();
          mDebug.PrintStr("No Ack for Frame Id: ");
          mDebug.PrintData(frame.Id());
          mDebug.PrintStr(" start attempt to resend\n");
          resend = true;
          break;
        case TransferState_t::NoResponse: mDebug.PrintStr("Packet Sent, no response packet\n"); break;
        case TransferState_t::TransmitFailed:
          mDebug.PrintStr("Send Direct Transmit Fail Event occurred\n");
          resend = true;
          break;
        case TransferState_t::Failed:
          mDebug.PrintStr("Failure returned from SendDodozePacket\n");
          throw AntLinkUploadFailure_t(__FILE__, __LINE__);
        case TransferState_t::Aborted: mDebug.PrintStr("Upload Aborted\n"); throw glo::Terminate_t(__FILE__, __LINE__);
        case TransferState_t::Timeout:
          mDebug.PrintStr("Timeout in SendDodozePacket\n");
          throw glo::Timeout_t(__FILE__, __LINE__);
        case TransferState_t::AuthenticationRejected:
          mDebug.PrintStr("Authentication rejected in SendDodozePacket\n");
          throw AuthenticateReject_t(__FILE__, __LINE__);
        default: glo::Assert(false, __FILE__, __LINE__);
      }
      if (!resend) break;
      if (resends == gcMaxResends) {
        mDebug.PrintStr("Exceeded Max Resends, Upload Failure\n");
        throw AntLinkUploadFailure_t(__FILE__, __LINE__);
      }
      ++resends;
      mDebug.PrintStr("Attempting to Resend # ");
      mDebug.PrintData(resends);
      mDebug.PrintStr("\n");
    }
    sent += count;
    if (nowMs() >= deadline) break;
  }
  mDebug.PrintStr("Done Sending Frame\n");
}

}  // namespace ant
