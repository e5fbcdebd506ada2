#include "IOL/IOL_Link.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_HexDump.h"
#include "WIN/WIN_Debug.h"

#include <sstream>

namespace iol {

Frame_t::Frame_t(uint16_t id) : mId(id), mData(new Data_t) {}

Frame_t::Frame_t(uint16_t id, const void* data, uint32_t length) : Frame_t(id) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (length) mData->mBytes.assign(bytes, bytes + length);
}

Frame_t::Frame_t(uint16_t id, std::vector<uint8_t> bytes) : Frame_t(id) {
  if (bytes.size() > 0xFFFFFFFFull) throw Exception_t(__FILE__, __LINE__);
  mData->mBytes = std::move(bytes);
}

Frame_t::Frame_t(uint16_t id, FrameStream_t& stream) : Frame_t(id) {
  const uint64_t unread = stream.Unread();
  if (unread > 0xFFFFFFFFull) throw Exception_t(__FILE__, __LINE__);
  if (stream.tellg() == 0) {
    mData->mBytes = stream.TakeBytes();  // a record's frame: the written bytes, not copied again
    return;
  }
  mData->mBytes.resize(size_t(unread));
  if (unread) stream.read(mData->mBytes.data(), unread);
}

void Frame_t::Write(std::wostream& out) const {
  out << L"Frame: (ID,DATA)\n" << L"ID: " << mId << L"\n";
  glo::HexValueDump(Data(), Data() + Size(), out, true);
}

std::wstring Frame_t::Dump() const {
  std::wostringstream out;
  Write(out);
  return out.str();
}

void Packet_t::AcceptFrame(const Frame_t& frame) { glo::Assert(frame.Id() == mPacketId, __FILE__, __LINE__); }

Frame_t Packet_t::ProduceFrame() const { return Frame_t(mPacketId); }

FrameStream_t Packet_t::Open(const Frame_t& frame) const {
  glo::Assert(frame.Id() == mPacketId, __FILE__, __LINE__);
  return FrameStream_t(frame);
}

void Packet_t::Check(bin::istream& stream, const Frame_t& frame, const char* file, uint16_t line) {
  if (!stream.good()) throw BadFrame_t(file, line, frame);
}

Frame_t Packet_t::Close(FrameStream_t& stream) const {
  glo::Assert(stream.good(), __FILE__, __LINE__);
  stream.seekg(0);
  return Frame_t(mPacketId, stream);
}

win::DebugServer_t& LinkDebug() {
  static win::DebugServer_t server(L"IoLinkDebug.txt", win::DefaultDebugToOn());
  return server;
}

std::optional<Frame_t> Link_t::PollFrame() {
  try {
    return GetFrameWithTimeout(0);
  } catch (const glo::Timeout_t&) {
    return std::nullopt;
  }
}

void Link_t::SendPacket(const Packet_t& packet, win::Duration_t timeout) {
  SendFrameWithTimeout(packet.ProduceFrame(), timeout);
}

void Link_t::GetPacket(Packet_t& packet, win::Duration_t timeout) {
  GetPacket(std::vector<Packet_t*>{&packet}, timeout);
}

size_t Link_t::GetPacket(const std::vector<Packet_t*>& packets, win::Duration_t timeout) {
  glo::Assert(!packets.empty(), __FILE__, __LINE__);
  for (const Packet_t* packet : packets) glo::Assert(packet != nullptr, __FILE__, __LINE__);
  win::DebugServer_t& debug = LinkDebug();
  const bool trace = debug.IsOn();
  if (trace) {
    debug.PrintStr("\n");
    debug.PrintStr("iol::Link_t: Entering Get Packet looking for packet id: ");
    debug.PrintData(packets.front()->PacketId());
    debug.PrintStr(": Timeout = ");
    debug.PrintData(timeout);
    debug.PrintStr("\n");
  }
  win::Timer_t timer;
  for (;;) {
    if (timeout != win::gcDurationInfinite && timer.ElapsedTime() > timeout) {
      debug.PrintStr("iol::Link_t: Timed out trying to get packet ");
      debug.PrintData(timer.ElapsedTime());
      debug.PrintStr("\n");
      throw glo::Timeout_t(__FILE__, __LINE__);
    }
    if (trace) {
      debug.PrintStr("iol::Link_t: Start receive frame loop at time: ");
      debug.PrintData(timer.ElapsedTime());
      debug.PrintStr("\n");
      debug.PrintStr("iol::Link_t: Start GetFrame with timeout at time ");
      debug.PrintData(timer.ElapsedTime());
      debug.PrintStr("\n");
    }
    const Frame_t frame = GetFrameWithTimeout(timeout);
    if (trace) {
      debug.PrintStr("iol::Link_t: End GetFrame with timeout at time ");
      debug.PrintData(timer.ElapsedTime());
      debug.PrintStr(" found Frame id: ");
      debug.PrintData(frame.Id());
      debug.PrintStr("\n");
    }
    for (size_t i = 0; i < packets.size(); ++i) {
      if (packets[i]->PacketId() != frame.Id()) continue;
      if (trace) debug.PrintStr("iol::Link_t: Found the frame we were looking for start accept frame\n");
      packets[i]->AcceptFrame(frame);
      if (trace) debug.PrintStr("iol::Link_t: End accept frame\n");
      return i;
    }
    if (trace) debug.PrintStr("iol::Link_t: Wrong frame repeat loop\n");
  }
}

void RawBytes_t::Push(thr::Stack_t& stack) const {
  // The bytes go in reverse so that they pop in order.
  for (size_t i = mData.size(); i-- > 0;) stack << mData[i];
  stack << uint64_t(mData.size());
  stack << uint32_t(mChunkSize) << uint32_t(mLength) << uint32_t(mCapacity);
}

void RawBytes_t::Pop(thr::Stack_t& stack) {
  uint32_t capacity = 0, length = 0, chunk = 0;
  uint64_t count = 0;
  stack >> capacity >> length >> chunk >> count;
  if (count > stack.Size()) stack.ReportPopError(size_t(count), __FILE__, __LINE__);
  mData.assign(size_t(count), 0);
  for (uint64_t i = 0; i < count; ++i) stack >> mData[size_t(i)];
  mCapacity = capacity;
  mLength = length;
  mChunkSize = chunk;
  // The array holds exactly the bytes in use.
  mData.resize(std::min<size_t>(mData.size(), length));
}

thr::Stack_t& operator<<(thr::Stack_t& stack, const glo::SmartPtr_t<RawBytes_t>& bytes) {
  if (bytes) bytes->Push(stack);
  stack << uint8_t(bytes ? 1 : 0);
  return stack;
}

thr::Stack_t& operator>>(thr::Stack_t& stack, glo::SmartPtr_t<RawBytes_t>& bytes) {
  uint8_t present = 0;
  stack >> present;
  if (!present) {
    bytes.reset();
    return stack;
  }
  if (!bytes) bytes = new RawBytes_t;
  bytes->Pop(stack);
  return stack;
}

}  // namespace iol
