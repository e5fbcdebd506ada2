#pragma once
// Pieces the packet-protocol tests share: a link scripted with the frames the device sends, and
// byte builders for frames written out in the test.

#include "IOA/IOA_Channel.h"
#include "IOL/IOL_Link.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace packettest {

// Little-endian bytes for building payloads in a test.
class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    mBytes.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& text(const std::string& s) {
    mBytes.insert(mBytes.end(), s.begin(), s.end());
    return u8(0);
  }
  Bytes& raw(const std::vector<uint8_t>& b) {
    mBytes.insert(mBytes.end(), b.begin(), b.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    mBytes.insert(mBytes.end(), n, 0);
    return *this;
  }
  operator std::vector<uint8_t>() const { return mBytes; }  // NOLINT: a builder
  const std::vector<uint8_t>& get() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

// A link whose incoming frames are a script; what is sent is kept. `onSend` may add frames (the
// device's answer). A receive with nothing scripted times out at once.
class ScriptedLink : public iol::Link_t {
 public:
  explicit ScriptedLink(thr::CancelRequested_t& cancel, uint32_t maxPacket = 250)
      : iol::Link_t(cancel), mMaxPacket(maxPacket) {}
  // Like a real link's wait, it ends with glo::Terminate_t while the cancel request is set.
  iol::Frame_t GetFrameWithTimeout(win::Duration_t) override {
    ++receives;
    if (CancelRequest()()) throw glo::Terminate_t(__FILE__, __LINE__);
    if (incoming.empty()) throw glo::Timeout_t(__FILE__, __LINE__);
    iol::Frame_t frame = incoming.front();
    incoming.pop_front();
    return frame;
  }
  void SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t) override {
    sent.push_back(frame);
    if (onSend) onSend(frame, *this);
  }
  uint32_t MaxPacketSize() const override { return mMaxPacket; }

  void Add(uint16_t id, const std::vector<uint8_t>& payload = {}) { incoming.emplace_back(id, payload); }
  std::vector<uint16_t> SentIds() const {
    std::vector<uint16_t> ids;
    for (const auto& frame : sent) ids.push_back(frame.Id());
    return ids;
  }

  std::deque<iol::Frame_t> incoming;
  std::vector<iol::Frame_t> sent;
  std::function<void(const iol::Frame_t&, ScriptedLink&)> onSend;
  int receives = 0;

 private:
  uint32_t mMaxPacket;
};

// The payload of a protocol array from tokens ("L001 A010 ...").
std::vector<uint8_t> ProtocolPayload(const std::string& tokens);
// The tokens of an array ("L001 A010 ..."), for comparing.
std::string Tokens(const ioa::Protocols_t& protocols);

}  // namespace packettest
