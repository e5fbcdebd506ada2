// The ANT packet link against a device manager whose manual transfers are scripted: what each
// transfer leaves in the queue (its state and the reply packets) is set by the test.

#include "ANT/ANT_IoLink.h"
#include "IOA/IOA_Records.h"
#include "PacketTestSupport.h"
#include "WIN/WIN_Debug.h"

#include <functional>
#include <gtest/gtest.h>

using namespace packettest;

namespace {

std::vector<uint8_t> antPacket(uint16_t id, const std::vector<uint8_t>& data) {
  return Bytes().u16(id).u16(uint16_t(data.size())).raw(data);
}

// One manual transfer's outcome.
struct Reply {
  ant::TransferState_t state = ant::TransferState_t::DataUploaded;
  std::vector<std::vector<uint8_t>> packets;
};

class FakeManager : public ant::DeviceManager_t {
 public:
  void SendDodozePacket(glo::SmartPtr_t<iol::RawBytes_t> packet,
                        glo::SmartPtr_t<ant::TransferQueueIntf_t> queue) override {
    transfers.push_back(packet->Bytes());
    Reply reply = script ? script(packet->Bytes()) : Reply{ant::TransferState_t::NoResponse, {}};
    for (auto& bytes : reply.packets) queue->QueuePacket(glo::SmartPtr_t<iol::RawBytes_t>(new iol::RawBytes_t(bytes)));
    queue->Status(reply.state);
  }
  std::vector<std::vector<uint8_t>> transfers;
  std::function<Reply(const std::vector<uint8_t>&)> script;
};

class AntLinkTest : public ::testing::Test {
 protected:
  thr::CancelRequestedFunctor_t cancel;
  win::DebugServer_t debug{L"AntLinkTest", false};
  FakeManager manager;
  ant::IoLink_t link{manager, cancel, debug};
};

TEST_F(AntLinkTest, ReceivedPacketsAreAcknowledgedExceptAcknowledgements) {
  link.Queue().QueuePacket(new iol::RawBytes_t(antPacket(38, Bytes().u32(99))));
  link.Queue().QueuePacket(new iol::RawBytes_t(antPacket(ioa::eAck, Bytes().u16(27))));
  link.Queue().QueuePacket(new iol::RawBytes_t(antPacket(ioa::eNak, Bytes().u16(27))));
  EXPECT_EQ(link.GetFrameWithTimeout(100).Id(), 38);
  EXPECT_EQ(link.GetFrameWithTimeout(100).Id(), ioa::eAck);
  EXPECT_EQ(link.GetFrameWithTimeout(100).Id(), ioa::eNak);
  ASSERT_EQ(manager.transfers.size(), 1u);
  EXPECT_EQ(manager.transfers[0], antPacket(ioa::eAck, Bytes().u16(38)));
  EXPECT_THROW(link.GetFrameWithTimeout(10), glo::Timeout_t);
}

TEST_F(AntLinkTest, PacketAnnouncingMoreThanItHoldsFails) {
  link.Queue().QueuePacket(new iol::RawBytes_t(Bytes().u16(38).u16(10).u32(1)));
  EXPECT_THROW(link.GetFrameWithTimeout(100), glo::CommunicationsError_t);
  link.Queue().QueuePacket(new iol::RawBytes_t(Bytes().u8(1)));
  EXPECT_THROW(link.GetFrameWithTimeout(100), glo::CommunicationsError_t);
}

TEST_F(AntLinkTest, UploadNeedsItsOwnAcknowledgement) {
  manager.script = [](const std::vector<uint8_t>&) {
    return Reply{ant::TransferState_t::DataUploaded, {antPacket(ioa::eAck, Bytes().u16(1062))}};
  };
  link.SendFrameWithTimeout(iol::Frame_t(1062, {1, 2}), 1000);
  EXPECT_EQ(manager.transfers.size(), 1u);
  EXPECT_EQ(manager.transfers[0], antPacket(1062, {1, 2}));

  // An acknowledgement of another id does not count: 30 resends, then the upload fails.
  manager.transfers.clear();
  manager.script = [](const std::vector<uint8_t>&) {
    return Reply{ant::TransferState_t::DataUploaded, {antPacket(ioa::eAck, Bytes().u16(1061))}};
  };
  EXPECT_THROW(link.SendFrameWithTimeout(iol::Frame_t(1062, {1, 2}), 1000), ant::AntLinkUploadFailure_t);
  EXPECT_EQ(manager.transfers.size(), 31u);
  EXPECT_FALSE(link.Queue().HasPackets());
}

TEST_F(AntLinkTest, ReplyToAnUncheckedFrameWaitsForTheNextReceive) {
  manager.script = [](const std::vector<uint8_t>&) {
    return Reply{ant::TransferState_t::DataUploaded, {antPacket(38, Bytes().u32(7))}};
  };
  link.SendFrameWithTimeout(iol::Frame_t(ioa::eCommand, Bytes().u16(14)), 1000);
  manager.script = nullptr;  // the acknowledgement of the reply gets no answer
  const iol::Frame_t frame = link.GetFrameWithTimeout(100);
  EXPECT_EQ(frame.Id(), 38);
  EXPECT_EQ(frame.Bytes(), Bytes().u32(7).get());
}

TEST_F(AntLinkTest, TransferStates) {
  auto send = [&] { link.SendFrameWithTimeout(iol::Frame_t(ioa::eCommand, Bytes().u16(14)), 1000); };
  const std::vector<std::pair<ant::TransferState_t, std::function<void()>>> cases = {
      {ant::TransferState_t::NoResponse, [&] { EXPECT_NO_THROW(send()); }},
      {ant::TransferState_t::Failed, [&] { EXPECT_THROW(send(), ant::AntLinkUploadFailure_t); }},
      {ant::TransferState_t::Aborted, [&] { EXPECT_THROW(send(), glo::Terminate_t); }},
      {ant::TransferState_t::Timeout, [&] { EXPECT_THROW(send(), glo::Timeout_t); }},
      {ant::TransferState_t::AuthenticationRejected, [&] { EXPECT_THROW(send(), ant::AuthenticateReject_t); }},
      {ant::TransferState_t::Pending, [&] { EXPECT_THROW(send(), glo::Assert_t); }},
  };
  for (const auto& [state, expect] : cases) {
    manager.transfers.clear();
    const ant::TransferState_t s = state;
    manager.script = [s](const std::vector<uint8_t>&) { return Reply{s, {}}; };
    expect();
    EXPECT_EQ(manager.transfers.size(), 1u) << int(state);
  }
}

TEST_F(AntLinkTest, TransmitFailureResendsWithoutEmptyingTheQueue) {
  int calls = 0;
  manager.script = [&](const std::vector<uint8_t>&) {
    return ++calls == 1 ? Reply{ant::TransferState_t::TransmitFailed, {antPacket(38, Bytes().u32(1))}}
                        : Reply{ant::TransferState_t::NoResponse, {}};
  };
  link.SendFrameWithTimeout(iol::Frame_t(ioa::eCommand, Bytes().u16(14)), 1000);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(link.Queue().HasPackets());
}

TEST_F(AntLinkTest, SendWhileCancelledIsPartOfTheCancel) {
  cancel.Set();
  EXPECT_THROW(link.SendFrameWithTimeout(iol::Frame_t(ioa::eCommand, Bytes().u16(14)), 1000), glo::Terminate_t);
  EXPECT_TRUE(manager.transfers.empty());
  EXPECT_THROW(link.GetFrameWithTimeout(1000), iol::Abort_t);
}

TEST_F(AntLinkTest, QueueServesCallsOfOtherThreads) {
  ant::TransferQueue_t& queue = link.Queue();
  ant::TransferQueueRef_t reference(queue);
  thr::Stack_t stack;
  stack << uint8_t(ant::TransferState_t::Timeout);
  reference.Call(ant::TransferQueueRef_t::eStatus, stack);
  EXPECT_EQ(queue.GetStatus(), ant::TransferState_t::Timeout);
  stack << glo::SmartPtr_t<iol::RawBytes_t>(new iol::RawBytes_t(antPacket(38, {})));
  reference.Call(ant::TransferQueueRef_t::eQueuePacket, stack);
  EXPECT_TRUE(queue.HasPackets());
  reference.Call(ant::TransferQueueRef_t::eGetPacket, stack);
  glo::SmartPtr_t<iol::RawBytes_t> packet;
  stack >> packet;
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->Bytes(), antPacket(38, {}));
  stack << uint8_t(1) << uint8_t(ant::TransferState_t::Failed);
  EXPECT_THROW(reference.Call(ant::TransferQueueRef_t::eStatus, stack), thr::Exception_t);
  stack.Clear();
  EXPECT_THROW(reference.Call(99, stack), thr::Exception_t);
  EXPECT_THROW(queue.Pop(stack), glo::Assert_t);
}

}  // namespace
