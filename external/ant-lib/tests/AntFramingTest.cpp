// ANT message framing: the bytes written for messages, the receiver's resynchronisation, the
// conversions of received bursts, the transfer engines' packets and the command responses.

#include "AntTestSupport.h"
#include "software/serial/device_management/QRVFramerANT.h"

#include <functional>
#include <gtest/gtest.h>

using anttest::CaptureSerial;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes frame(uint8_t id, const Bytes& data) {
  Bytes out(data.size() + kAntFrameOverhead);
  out.resize(AntBuildFrame(id, data.data(), static_cast<uint8_t>(data.size()), out.data()) - 2);
  return out;
}

struct FramerFixture : ::testing::Test {
  QRVManualClock clock;
  CaptureSerial serial;
  QRVFramerANT framer{&serial, clock};
  void SetUp() override {
    framer.Init(&serial);
    serial.SetCallback(&framer);
  }
  ANT_MESSAGE Next(uint16_t& size) {
    ANT_MESSAGE message;
    size = framer.GetMessage(message);
    return message;
  }
};

}  // namespace

TEST_F(FramerFixture, WritesFramesWithChecksumAndPadding) {
  EXPECT_TRUE(framer.ResetSystem(0));
  ASSERT_EQ(serial.Writes().size(), 1u);
  EXPECT_EQ(serial.Writes()[0], (Bytes{0xA4, 0x01, 0x4A, 0x00, 0xEF, 0x00, 0x00}));

  ANT_MESSAGE message;
  message.ucMessageID = 0x4E;
  EXPECT_TRUE(framer.WriteMessage(message, 41));
  EXPECT_EQ(serial.Writes().back().size(), 47u);
  EXPECT_FALSE(framer.WriteMessage(message, 42));
  EXPECT_EQ(serial.Writes().size(), 2u);
}

TEST_F(FramerFixture, ResynchronisesAfterNoiseBadChecksumAndOverlongLength) {
  Bytes stream = {0x00, 0x13, 0x37};  // noise before the sync byte
  const Bytes first = frame(0x54, {8, 3, 0, 0xBA});
  stream.insert(stream.end(), first.begin(), first.end());
  Bytes broken = frame(0x4E, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  broken.back() ^= 0x01;  // wrong checksum
  stream.insert(stream.end(), broken.begin(), broken.end());
  stream.insert(stream.end(), {0xA4, 0x50, 0x01, 0x02});  // no frame holds 80 data bytes
  const Bytes last = frame(0x6F, {0x20});
  stream.insert(stream.end(), last.begin(), last.end());
  serial.Deliver(stream);

  uint16_t size = 0;
  ANT_MESSAGE message = Next(size);
  // The error is reported first, once, and then the queue reads normally.
  EXPECT_EQ(size, kAntFramerErrorSize);
  EXPECT_EQ(message.ucMessageID, static_cast<uint8_t>(AntFramerError::Transport));
  EXPECT_EQ(message.aucData[0], static_cast<uint8_t>(AntTransportError::BadChecksum));
  message = Next(size);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(message.ucMessageID, 0x54);
  message = Next(size);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(message.ucMessageID, 0x6F);
  Next(size);
  EXPECT_EQ(size, kAntNoMessage);
}

TEST_F(FramerFixture, SinglePacketBurstBecomesAcknowledgedAndAdvancedBurstsSplit) {
  framer.SetSplitAdvBursts(true);
  Bytes stream = frame(0x50, {0x80 | 0x02, 1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes start = frame(0x50, {0x02, 9, 9, 9, 9, 9, 9, 9, 9});
  stream.insert(stream.end(), start.begin(), start.end());
  Bytes advanced = {0x80 | 0x02};
  for (uint8_t i = 0; i < 24; ++i) advanced.push_back(i);
  const Bytes advancedFrame = frame(0x72, advanced);
  stream.insert(stream.end(), advancedFrame.begin(), advancedFrame.end());
  serial.Deliver(stream);

  uint16_t size = 0;
  ANT_MESSAGE message = Next(size);
  EXPECT_EQ(message.ucMessageID, 0x4F);
  EXPECT_EQ(message.aucData[0], 0x02);
  EXPECT_EQ(Next(size).ucMessageID, 0x50);  // the burst's first packet
  const uint8_t expected[3] = {0x22, 0x42, 0x62 | 0x80};
  for (int piece = 0; piece < 3; ++piece) {
    message = Next(size);
    EXPECT_EQ(message.ucMessageID, 0x50);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(message.aucData[0], expected[piece]);
    EXPECT_EQ(message.aucData[1], 8 * piece);
  }
}

TEST_F(FramerFixture, BurstEnginesCutPackets) {
  Bytes data(20);
  for (uint8_t i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(framer.SendTransfer(1, data.data(), 20, 0), AntTransferResult::Passed);
  auto writes = serial.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0][3], 0x01);  // channel 1, sequence 0
  EXPECT_EQ(writes[1][3], 0x21);
  EXPECT_EQ(writes[2][3], 0x41 | 0x80);  // last packet
  EXPECT_EQ(Bytes(writes[2].begin() + 4, writes[2].begin() + 12), (Bytes{17, 18, 19, 20, 0, 0, 0, 0}));

  serial.writes.clear();
  EXPECT_EQ(framer.SendAdvancedTransfer(1, data.data(), 20, 3, 0), AntTransferResult::Passed);
  writes = serial.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][1], 25u);  // one packet of 8 x 3 + 1 bytes
  EXPECT_EQ(framer.SetupBurstDataTransfer(0x50, 1, data.data(), 20, 42, 0), AntTransferResult::InvalidParameter);
}

TEST_F(FramerFixture, CommandsSucceedOnlyOnAZeroResponse) {
  uint8_t code = 0;
  serial.onWrite = [&](const Bytes& written) { serial.Deliver(frame(0x40, {written[3], written[2], code})); };
  EXPECT_TRUE(framer.OpenChannel(0, 1000));
  code = 0x15;
  EXPECT_FALSE(framer.OpenChannel(0, 1000));
  serial.onWrite = nullptr;
  // No answer: false once the response time has passed on the clock.
  EXPECT_FALSE(anttest::RunWhileAdvancing(clock, 100, [&] { return framer.OpenChannel(0, 1000); }));
}

TEST_F(FramerFixture, AntfsTransferNeedsATrackingChannel) {
  uint8_t status = 0x02;  // searching
  serial.onWrite = [&](const Bytes& written) {
    if (written[2] == 0x4D && written[4] == 0x52) serial.Deliver(frame(0x52, {0, status}));
  };
  const uint8_t header[8] = {0x44, 0x09};
  EXPECT_EQ(framer.SendANTFSTransfer(0, header, nullptr, header, 8, 1000, nullptr), AntTransferResult::Failed);
  EXPECT_EQ(serial.Writes().size(), 1u);  // only the status request

  status = 0x03;
  std::atomic<uint32_t> progress{0};
  serial.onWrite = [&](const Bytes& written) {
    if (written[2] == 0x4D) serial.Deliver(frame(0x52, {0, status}));
    if (written[2] == 0x50) serial.Deliver(frame(0x4E, {0, 0x43, 0, 0, 0, 0, 0, 0, 0}));
    if (written[2] == 0x50 && (written[3] & 0x80)) serial.Deliver(frame(0x40, {0, 0x01, 0x05}));
  };
  EXPECT_EQ(framer.SendANTFSTransfer(0, header, nullptr, header, 8, 1000, &progress), AntTransferResult::Passed);
  EXPECT_EQ(progress.load(), 16u);
}

TEST_F(FramerFixture, AcknowledgedTransferEndsOnEventsCancelAndTimeOut) {
  std::atomic<uint8_t> cancel{0};
  framer.SetCancelParameter(&cancel);
  const uint8_t payload[8] = {};
  uint8_t event = 0x05;
  serial.onWrite = [&](const Bytes&) { serial.Deliver(frame(0x40, {0, 0x01, event})); };
  EXPECT_EQ(framer.SendAcknowledgedData(0, payload, 1000), AntTransferResult::Passed);
  event = 0x06;
  EXPECT_EQ(framer.SendAcknowledgedData(0, payload, 1000), AntTransferResult::Failed);
  serial.onWrite = nullptr;
  EXPECT_EQ(anttest::RunWhileAdvancing(clock, 100, [&] { return framer.SendAcknowledgedData(0, payload, 3000); }),
            AntTransferResult::TimedOut);
  cancel = 1;
  EXPECT_EQ(framer.SendAcknowledgedData(0, payload, 3000), AntTransferResult::Cancelled);
}

TEST(AntFramer, ChannelOfMessages) {
  ANT_MESSAGE message;
  message.ucMessageID = 0x4E;
  message.aucData[0] = 0x25;
  EXPECT_EQ(QRVFramerANT::GetChannelNumber(message), 5);
  message.ucMessageID = 0x54;
  EXPECT_EQ(QRVFramerANT::GetChannelNumber(message), 0xFF);
  message.ucMessageID = 0x40;
  message.aucData[1] = 0x46;  // answer to the network key
  EXPECT_EQ(QRVFramerANT::GetChannelNumber(message), 0xFF);
}

TEST_F(FramerFixture, CommandLayouts) {
  struct Case {
    const char* name;
    std::function<bool()> send;
    Bytes idAndData;
  };
  const uint8_t key[8] = {0xA8, 0xA4, 0x23, 0xB9, 0xF5, 0x5E, 0x63, 0xC1};
  const uint8_t types[3] = {0x10, 0x01, 0x08};
  const uint8_t name[3] = {'A', 'N', 'T'};
  uint8_t sixteen[16], nineteen[19], longName[40];
  for (uint8_t i = 0; i < 40; ++i) {
    if (i < 16) sixteen[i] = uint8_t(0x30 + i);
    if (i < 19) nineteen[i] = uint8_t(0x50 + i);
    longName[i] = uint8_t('a' + i % 26);
  }
  auto withBytes = [](Bytes head, const uint8_t* tail, size_t size) {
    head.insert(head.end(), tail, tail + size);
    return head;
  };
  const std::vector<Case> cases = {
      {"channel id", [&] { return framer.SetChannelID(1, 0x1234, 1, 5, 0); }, {0x51, 1, 0x34, 0x12, 1, 5}},
      {"network key",
       [&] { return framer.SetNetworkKey(0, key, 0); },
       {0x46, 0, 0xA8, 0xA4, 0x23, 0xB9, 0xF5, 0x5E, 0x63, 0xC1}},
      {"channel period", [&] { return framer.SetChannelPeriod(0, 4096, 0); }, {0x43, 0, 0x00, 0x10}},
      {"add channel id", [&] { return framer.AddChannelID(2, 0xBEEF, 3, 4, 1, 0); }, {0x59, 2, 0xEF, 0xBE, 3, 4, 1}},
      {"advanced burst",
       [&] { return framer.ConfigAdvancedBurst(true, 3, 0x010203, 0x040506, 0); },
       {0x78, 0, 1, 3, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04}},
      {"request", [&] { return framer.RequestMessage(0, 0x54); }, {0x4D, 0, 0x54}},
      {"user nvm request",
       [&] { return framer.SendUserNvmRequest(0x7C, 1, nullptr, 0x1234, 16, 0); },
       {0x4D, 1, 0x7C, 0x34, 0x12, 16}},
      {"assign ext", [&] { return framer.AssignChannelExt(1, types, 3, 2, 0); }, {0x42, 1, 0x10, 2, 0x01, 0x08}},
      {"script write", [&] { return framer.ScriptWrite(key, 3, 0); }, {0x56, 0xA8, 0xA4, 0x23}},
      {"script default sector", [&] { return framer.ScriptSetDefaultSector(7, 0); }, {0x57, 0, 2, 7}},
      {"script lock", [&] { return framer.ScriptLock(0); }, {0x57, 0, 5, 0}},
      {"run script", [&] { return framer.RunScript(4, 0); }, {0x6C, 0, 4}},
      {"add crypto id", [&] { return framer.AddCryptoID(2, key, 1, 0); }, {0x59, 2, 0xA8, 0xA4, 0x23, 0xB9, 1}},
      {"event buffer", [&] { return framer.ConfigEventBuffer(1, 0x0102, 0x0304, 0); }, {0x74, 0, 1, 2, 1, 4, 3}},
      {"advanced burst ext",
       [&] { return framer.ConfigAdvancedBurst_ext(true, 3, 1, 2, 0x0506, 7, 0); },
       {0x78, 0, 1, 3, 1, 0, 0, 2, 0, 0, 6, 5, 7}},
      {"crypto id", [&] { return framer.SetCryptoInfo(9, key, 0); }, {0x7F, 0, 0xA8, 0xA4, 0x23, 0xB9}},
      {"crypto rng seed", [&] { return framer.SetCryptoRNGSeed(sixteen, 0); }, withBytes({0x7F, 2}, sixteen, 16)},
      {"crypto user info", [&] { return framer.SetCryptoUserInfo(nineteen, 0); }, withBytes({0x7F, 1}, nineteen, 19)},
      {"crypto key", [&] { return framer.SetCryptoKey(1, sixteen, 0); }, withBytes({0x7E, 1}, sixteen, 16)},
      {"load nvm key", [&] { return framer.CryptoKeyNVMOp(0, 3, key, 0); }, {0x83, 0, 3, 0xA8}},
      {"store nvm key", [&] { return framer.CryptoKeyNVMOp(1, 3, sixteen, 0); }, withBytes({0x83, 1, 3}, sixteen, 16)},
      {"usb serial string",
       [&] { return framer.SetUSBDescriptorString(3, name, 3, 0); },
       {0xC7, 3, 'A', 'N', 'T', 0, 4}},
      {"usb language id", [&] { return framer.SetUSBDescriptorString(0, name, 2, 0); }, {0xC7, 0, 'A', 'N', 2}},
      {"usb long string", [&] { return framer.SetUSBDescriptorString(2, longName, 39, 0); },
       [&] {
         Bytes b = withBytes({0xC7, 2}, longName, 39);
         b[40] = 0;  // no room for a terminator: the last byte becomes it
         b.push_back(39);
         return b;
       }()},
      {"ext broadcast", [&] { return framer.SendExtBroadcastData(1, sixteen); }, withBytes({0x5D, 1}, sixteen, 12)},
      {"advanced burst packet", [&] { return framer.SendAdvancedBurstDataPacket(1, sixteen, 2); },
       withBytes({0x72, 1}, sixteen, 16)},
  };
  for (const Case& c : cases) {
    serial.writes.clear();
    EXPECT_TRUE(c.send()) << c.name;
    ASSERT_EQ(serial.Writes().size(), 1u) << c.name;
    const Bytes written = serial.Writes()[0];
    EXPECT_EQ(Bytes(written.begin() + 2, written.end() - 3), c.idAndData) << c.name;
    EXPECT_EQ(written[1], c.idAndData.size() - 1) << c.name;
  }
  uint8_t nvm[39] = {};
  EXPECT_FALSE(framer.ConfigUserNVM(0, nvm, 39, 0));
  EXPECT_TRUE(framer.ConfigUserNVM(0, nvm, 38, 0));
  // Refused before anything is written: too long, missing or empty.
  serial.writes.clear();
  EXPECT_FALSE(framer.SetUSBDescriptorString(1, longName, 40, 0));
  EXPECT_FALSE(framer.AssignChannelExt(1, nullptr, 2, 0, 0));
  EXPECT_FALSE(framer.AssignChannelExt(1, types, 0, 0, 0));
  EXPECT_FALSE(framer.SendAdvancedBurstDataPacket(1, sixteen, 6));
  EXPECT_FALSE(framer.ScriptWrite(nvm, 0, 0));
  EXPECT_TRUE(serial.Writes().empty());
}
