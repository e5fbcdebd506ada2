#pragma once
// The transport-neutral bottom of the packet protocol: a frame is a 16-bit packet id and its
// bytes; a packet record turns itself into a frame and reads itself back from one; a link sends
// frames and receives them. The USB link (IOU) and the ANT link (ANT) are the transports; the
// application channel (IOA) sits on top. The link adds no acknowledgement, retry or checksum.
//
// Every record reads its frame through one bounds-checked reader, the frame stream (a binary
// memory stream: little-endian numbers in their own widths, `long` fields 8 bytes of which the low
// 32 bits count, texts zero-terminated in the record's encoding). A read past the end fails the
// stream, and a record whose stream failed refuses the frame with iol::BadFrame_t; bytes after
// the last field are ignored.

#include "BIN/BIN_Stream.h"
#include "GLO/GLO_Base.h"
#include "GLO/GLO_Constants.h"
#include "GLO/GLO_Exception.h"
#include "THR/THR_Object.h"
#include "THR/THR_Stack.h"
#include "WIN/WIN_Timer.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace win {
class DebugServer_t;
}

namespace iol {

// gcDefaultTimeout, the link's time-out unless its users set another, is in GLO_Constants.h.

class FrameStream_t;

class Frame_t {
 public:
  // The bytes, shared by the copies of a frame.
  class Data_t : public glo::RefCounter_t {
   public:
    std::vector<uint8_t> mBytes;
  };

  explicit Frame_t(uint16_t id = 0);
  Frame_t(uint16_t id, const void* data, uint32_t length);
  Frame_t(uint16_t id, std::vector<uint8_t> bytes);
  // Takes every byte the stream has not read yet; more than 32 bits of length is refused.
  Frame_t(uint16_t id, FrameStream_t& stream);

  uint16_t Id() const { return mId; }
  uint32_t Size() const { return uint32_t(mData->mBytes.size()); }
  const uint8_t* Data() const { return mData->mBytes.data(); }
  const std::vector<uint8_t>& Bytes() const { return mData->mBytes; }

  // "Frame: (ID,DATA)\n", "ID: <id>\n", then the hex dump of the bytes with the character column.
  void Write(std::wostream& out) const;
  std::wstring Dump() const;

 private:
  uint16_t mId;
  glo::SmartPtr_t<Data_t> mData;
};

// The stream a record reads or writes its fields through: over a copy of a frame's bytes, or
// empty for writing.
class FrameStream_t : public bin::stringstream {
 public:
  FrameStream_t() = default;
  explicit FrameStream_t(const Frame_t& frame) : bin::stringstream(frame.Bytes()) {}
  uint64_t Unread() { return mBuffer.size() - std::min<uint64_t>(tellg(), mBuffer.size()); }
  // The bytes written, handed over whole (the stream is empty afterwards); for a stream nothing
  // has been read from.
  std::vector<uint8_t> TakeBytes() {
    mPut = 0;
    return std::move(mBuffer);
  }
};

// ---- Errors.

class Exception_t : public glo::CommunicationsError_t {
 public:
  Exception_t(const char* file, uint16_t line, const std::wstring& message = {})
      : glo::CommunicationsError_t(file, line, message) {}
};

// A record could not read the frame; the message is the frame's dump.
class BadFrame_t : public Exception_t {
 public:
  BadFrame_t(const char* file, uint16_t line, const Frame_t& frame) : Exception_t(file, line, frame.Dump()) {}
};

// A transfer given up by the peer or by this side.
class Abort_t : public Exception_t {
 public:
  enum Cause_t : uint32_t {
    eLocalFileUnreadable = 0,  // the data to send could not be read
    ePeerStatusInData = 1,     // the peer sent a status or error packet in the middle of the data
    ePeerRefused = 2,          // the peer answered the request with a non-zero status
  };
  Abort_t(const char* file, uint16_t line, Cause_t cause) : Exception_t(file, line), mCause(cause) {}
  Cause_t Cause() const { return mCause; }

 private:
  Cause_t mCause;
};

// ---- Records.

class Packet_t {
 public:
  explicit Packet_t(uint16_t id) : mPacketId(id) {}
  virtual ~Packet_t() = default;
  Packet_t(const Packet_t&) = default;
  Packet_t& operator=(const Packet_t&) = default;

  // The base asserts the id only, so a record without fields accepts any payload of its id.
  virtual void AcceptFrame(const Frame_t& frame);
  // The base gives the id and no bytes.
  virtual Frame_t ProduceFrame() const;

  uint16_t PacketId() const { return mPacketId; }

 protected:
  // The two ends of every derived record: the reading stream over the frame (after the id is
  // asserted), and the check that throws BadFrame_t when the stream failed.
  FrameStream_t Open(const Frame_t& frame) const;
  static void Check(bin::istream& stream, const Frame_t& frame, const char* file, uint16_t line);
  // A frame of the written stream; asserts the stream is still good.
  Frame_t Close(FrameStream_t& stream) const;

  uint16_t mPacketId;
};

// ---- The transport.

class Link_t {
 public:
  Link_t(thr::CancelRequested_t& cancel, win::Duration_t timeout = gcDefaultTimeout)
      : mCancel(cancel), mTimeout(timeout) {}
  virtual ~Link_t() = default;
  Link_t(const Link_t&) = delete;
  Link_t& operator=(const Link_t&) = delete;

  // The next frame, waiting at most the duration; glo::Timeout_t when none came.
  virtual Frame_t GetFrameWithTimeout(win::Duration_t timeout) = 0;
  // Hands one frame to the transport, waiting at most the duration for it to be taken.
  virtual void SendFrameWithTimeout(const Frame_t& frame, win::Duration_t timeout) = 0;
  // The largest payload one frame carries.
  virtual uint32_t MaxPacketSize() const = 0;
  // A frame that has arrived already, without waiting: what a receive with a time-out of 0 gives,
  // and nothing where it would time out. Transports may answer it without the time-out's exception.
  virtual std::optional<Frame_t> PollFrame();

  void SendPacket(const Packet_t& packet, win::Duration_t timeout);
  // Receives until a frame of the packet's id comes (other frames are dropped) and lets the
  // packet read it. Each wait of the transport is given the whole time-out.
  void GetPacket(Packet_t& packet, win::Duration_t timeout);
  // The same for the first listed packet whose id matches; returns its position.
  size_t GetPacket(const std::vector<Packet_t*>& packets, win::Duration_t timeout);

  win::Duration_t Timeout() const { return mTimeout; }
  void Timeout(win::Duration_t timeout) { mTimeout = timeout; }
  thr::CancelRequested_t& CancelRequest() const { return mCancel; }

 private:
  thr::CancelRequested_t& mCancel;
  win::Duration_t mTimeout;
};

// The link's trace, "IoLinkDebug.txt", on with the general debug setting.
win::DebugServer_t& LinkDebug();

// ---- Raw bytes handed between threads (the ANT link).

class RawBytes_t : public glo::ThreadSafeRefCounter_t {
 public:
  RawBytes_t() = default;
  explicit RawBytes_t(std::vector<uint8_t> bytes)
      : mCapacity(bytes.size()), mLength(bytes.size()), mData(std::move(bytes)) {}
  virtual void Push(thr::Stack_t& stack) const;
  virtual void Pop(thr::Stack_t& stack);

  uint64_t Capacity() const { return mCapacity; }
  uint64_t Length() const { return mLength; }
  uint64_t ChunkSize() const { return mChunkSize; }
  void ChunkSize(uint64_t size) { mChunkSize = size; }
  const std::vector<uint8_t>& Bytes() const { return mData; }

 private:
  uint64_t mCapacity = 0;
  uint64_t mLength = 0;
  uint64_t mChunkSize = 0;  // set by the ANT link, carried unchanged
  std::vector<uint8_t> mData;
};

thr::Stack_t& operator<<(thr::Stack_t& stack, const glo::SmartPtr_t<RawBytes_t>& bytes);
thr::Stack_t& operator>>(thr::Stack_t& stack, glo::SmartPtr_t<RawBytes_t>& bytes);

}  // namespace iol
