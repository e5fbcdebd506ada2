// Frames, the link's receive loop and the records of the application layer, against byte tables
// written out here and a scripted link.

#include "GLO/GLO_HexDump.h"
#include "IOA/IOA_Channel.h"
#include "PacketTestSupport.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace packettest;

namespace packettest {

std::vector<uint8_t> ProtocolPayload(const std::string& tokens) {
  Bytes out;
  std::istringstream in(tokens);
  std::string token;
  while (in >> token) out.u8(uint8_t(token[0])).u16(uint16_t(std::stoul(token.substr(1))));
  return out;
}

std::string Tokens(const ioa::Protocols_t& protocols) {
  std::string out;
  for (const ioa::Protocol_t& p : protocols) {
    char token[16];
    std::snprintf(token, sizeof token, "%c%03u", p.tag, unsigned(p.number));
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

}  // namespace packettest

namespace {

// ---- Frames and the link.

TEST(PacketFrame, DumpOfEmptyFrameEndsWithALineOfTwoBlanks) {
  EXPECT_EQ(iol::Frame_t(7).Dump(), L"Frame: (ID,DATA)\nID: 7\n  \n");
}

TEST(PacketFrame, DumpOfSeventeenBytesPadsTheSecondLine) {
  std::vector<uint8_t> bytes(17);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t('A' + i);
  const std::wstring dump = iol::Frame_t(300, bytes).Dump();
  EXPECT_EQ(dump,
            L"Frame: (ID,DATA)\nID: 300\n"
            L"0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP\n"
            L"0010: 51 " +
                std::wstring(45, L' ') + L"  Q\n");
}

TEST(PacketFrame, NarrowDumpClosesOnlyAPartialLine) {
  const std::vector<uint8_t> sixteen(16, 0x01);
  EXPECT_EQ(utl::HexDump(sixteen.data(), sixteen.size()),
            "0000: 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01   ................\n");
}

TEST(PacketLink, ReceiveDropsFramesOfOtherIdsForGood) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  link.Add(99, {1});
  link.Add(ioa::eUnitId, Bytes().u32(42));
  ioa::UnitIdPacket_t unit;
  link.GetPacket(unit, 1000);
  EXPECT_EQ(unit.Value(), 42u);
  EXPECT_TRUE(link.incoming.empty());  // the frame 99 is not seen again
  EXPECT_THROW(link.GetPacket(unit, 1000), glo::Timeout_t);
}

TEST(PacketLink, ListReceiveAnswersThePositionOfTheMatchingPacket) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  link.Add(ioa::eQftpError, Bytes().u16(3).text("busy"));
  ioa::QftpAccept_t accept;
  ioa::QftpError_t error;
  EXPECT_EQ(link.GetPacket({&accept, &error}, 1000), 1u);
  EXPECT_EQ(error.Type(), 3u);
  EXPECT_EQ(error.Message(), L"busy");
  EXPECT_THROW(link.GetPacket(std::vector<iol::Packet_t*>{}, 1000), glo::Assert_t);
  EXPECT_THROW(link.GetPacket({&accept, nullptr}, 1000), glo::Assert_t);
}

TEST(PacketLink, RecordsAcceptLongerFramesAndRefuseShorterOnes) {
  ioa::UnitIdPacket_t unit;
  EXPECT_NO_THROW(unit.AcceptFrame(iol::Frame_t(ioa::eUnitId, Bytes().u32(5).u8(9))));
  EXPECT_EQ(unit.Value(), 5u);
  EXPECT_THROW(unit.AcceptFrame(iol::Frame_t(ioa::eUnitId, Bytes().u16(5))), iol::BadFrame_t);
  // A record without fields takes any payload of its id and sends none.
  iol::Packet_t plain(ioa::eProductRqst);
  EXPECT_NO_THROW(plain.AcceptFrame(iol::Frame_t(ioa::eProductRqst, Bytes().u32(1))));
  EXPECT_EQ(plain.ProduceFrame().Size(), 0u);
  EXPECT_THROW(plain.AcceptFrame(iol::Frame_t(1)), glo::Assert_t);
}

TEST(PacketLink, RawBytesCrossThreadsAsMarshalledBytes) {
  glo::SmartPtr_t<iol::RawBytes_t> out(new iol::RawBytes_t({1, 2, 3, 4, 5}));
  out->ChunkSize(77);
  thr::Stack_t stack;
  stack << out;
  glo::SmartPtr_t<iol::RawBytes_t> in;
  stack >> in;
  ASSERT_TRUE(in);
  EXPECT_TRUE(stack.Empty());
  EXPECT_EQ(in->Bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(in->ChunkSize(), 77u);

  glo::SmartPtr_t<iol::RawBytes_t> empty(new iol::RawBytes_t), back;
  stack << empty;
  stack >> back;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Length(), 0u);
  glo::SmartPtr_t<iol::RawBytes_t> none;
  stack << none;
  stack >> back;
  EXPECT_FALSE(back);
}

// ---- Identity records.

TEST(PacketRecords, ProductDataDisplayNameAndDescriptions) {
  struct Case {
    std::string first;
    std::wstring name;
  } cases[] = {
      {"Forelan 305 Beta Software Version 2.60", L"Forelan 305 Beta"},
      {"Forelan software 2", L"Forelan"},
      {"Forelan", L"Forelan"},
  };
  for (const Case& c : cases) {
    ioa::ProductData_t product;
    product.AcceptFrame(iol::Frame_t(ioa::eProductData, Bytes().u16(484).u16(260).text(c.first).text("x")));
    EXPECT_EQ(product.DisplayName(), c.name) << c.first;
    EXPECT_EQ(product.Descriptions().size(), 2u);
  }
  ioa::ProductData_t bare;
  bare.AcceptFrame(iol::Frame_t(ioa::eProductData, Bytes().u16(7).u16(100)));
  EXPECT_TRUE(bare.Descriptions().empty());
  EXPECT_EQ(bare.DisplayName(), L"");
  ioa::ProductData_t unterminated;
  unterminated.AcceptFrame(iol::Frame_t(ioa::eProductData, Bytes().u16(7).u16(100).text("a").u8('b')));
  EXPECT_EQ(unterminated.Descriptions(), std::vector<std::wstring>{L"a"});
  EXPECT_THROW(ioa::ProductData_t().AcceptFrame(iol::Frame_t(ioa::eProductData, Bytes().u16(7).u8(1))),
               iol::BadFrame_t);
}

TEST(PacketRecords, PartNumberHasFourDigitsAtLeast) {
  EXPECT_EQ(ioa::DodozePartNumberString(7), L"006-B0007-00");
  EXPECT_EQ(ioa::DodozePartNumberString(12345), L"006-B12345-00");
}

std::vector<uint8_t> inventoryRecord(uint8_t id, uint16_t version, uint32_t flags, const std::string& expected,
                                     const std::string& current, const std::string& description) {
  Bytes b;
  b.u8(id).u8(0xEE).u16(version).u32(flags);
  std::string e = expected, c = current;
  e.resize(13, '\0');
  c.resize(13, '\0');
  for (char ch : e) b.u8(uint8_t(ch));
  for (char ch : c) b.u8(uint8_t(ch));
  return b.text(description);
}

TEST(PacketRecords, InventoryReadsCompleteRegionsAndTheirStates) {
  Bytes payload;
  payload.raw(inventoryRecord(14, 260, 0x21, "006-B0484-00", "006-B0484-01", "Firmware"));
  payload.raw(inventoryRecord(3, 101, 0x18, "ABCDEFGHIJKLM", "X", "Maps"));
  payload.raw(Bytes().u8(5).zeros(33));  // 34 bytes without the description's zero: dropped
  ioa::ProductInventory_t inventory;
  inventory.AcceptFrame(iol::Frame_t(ioa::eProductInventory, payload));
  ASSERT_EQ(inventory.Regions().size(), 2u);
  const auto& first = inventory.Regions()[0];
  EXPECT_EQ(first.RegionId(), 14);
  EXPECT_EQ(first.Version(), 260);
  EXPECT_EQ(first.States(), std::vector<ioa::RegionInfo_t::InventoryType_t>{ioa::RegionInfo_t::eErased});
  EXPECT_EQ(first.ExpectedPartNumber(), L"006-B0484-00");
  EXPECT_EQ(first.CurrentPartNumber(), L"006-B0484-01");
  EXPECT_EQ(first.Description(), L"Firmware");
  const auto& second = inventory.Regions()[1];
  EXPECT_EQ(second.States(), (std::vector<ioa::RegionInfo_t::InventoryType_t>{ioa::RegionInfo_t::eUserUpdateable,
                                                                              ioa::RegionInfo_t::eInProgress}));
  EXPECT_EQ(second.ExpectedPartNumber(), L"ABCDEFGHIJKL");

  // What the record writes, it reads back.
  ioa::ProductInventory_t again;
  again.AcceptFrame(inventory.ProduceFrame());
  ASSERT_EQ(again.Regions().size(), 2u);
  EXPECT_EQ(again.Regions()[1].Description(), L"Maps");
}

TEST(PacketRecords, AviationInfoNeedsItsTwentyBytes) {
  const auto& legacy = ioa::LegacyAvdProducts();
  ASSERT_EQ(legacy.size(), 8u);
  const ioa::UnitAVDInfo_t& row = legacy.at(48);
  ioa::UnitAVDInfo_t read;
  read.AcceptFrame(row.ProduceFrame());
  EXPECT_EQ(read.Second(), 62u);
  EXPECT_EQ(read.Fourth(), 35u);
  EXPECT_EQ(read.PartNumber(), row.PartNumber());
  EXPECT_FALSE(read.Flag());
  std::vector<uint8_t> shortPayload = row.ProduceFrame().Bytes();
  shortPayload.pop_back();
  EXPECT_THROW(ioa::UnitAVDInfo_t().AcceptFrame(iol::Frame_t(ioa::eUnitId, shortPayload)), iol::BadFrame_t);
  EXPECT_THROW(ioa::UnitAVDInfo_t(256, 0, 0, 0, std::vector<uint8_t>(7), ioa::UnitAVDInfo_t::eProtocol0, true),
               glo::Assert_t);
}

// ---- Protocol arrays.

ioa::Protocols_t array(const std::string& tokens) {
  ioa::Protocols_t protocols;
  protocols.AcceptFrame(iol::Frame_t(ioa::eProtocolArray, ProtocolPayload(tokens)));
  return protocols;
}

TEST(PacketProtocols, ArrayTakesWholeEntriesOnly) {
  std::vector<uint8_t> seven = ProtocolPayload("A100 D108");
  seven.push_back('A');
  EXPECT_EQ(seven.size(), 7u);
  ioa::Protocols_t protocols;
  protocols.AcceptFrame(iol::Frame_t(ioa::eProtocolArray, seven));
  EXPECT_EQ(Tokens(protocols), "A100 D108");
}

TEST(PacketProtocols, CapabilityQueries) {
  EXPECT_TRUE(array("L001 A100 D108").SupportsWaypointTransfer());
  EXPECT_FALSE(array("L001 A100 D200").SupportsWaypointTransfer());
  EXPECT_THROW(array("L001 A100").SupportsWaypointTransfer(), ioa::Exception_t);
  EXPECT_THROW(array("A100 A200 D201 D108").SupportsWaypointTransfer(), ioa::Exception_t);
  EXPECT_THROW(array("A201 D202 D110").SupportsRouteTransfer(), ioa::Exception_t);
  EXPECT_TRUE(array("A901 D902").SupportsAVDInfo());
  EXPECT_FALSE(array("A901 D901").SupportsTawsInfo());
  EXPECT_FALSE(array("D918").SupportsProductInventory());
  EXPECT_TRUE(array("A918 D918").SupportsProductInventory());
  const ioa::Protocols_t history = array("A1000 D1009 A906 D1015 A302 D311 D1018");
  EXPECT_TRUE(history.Supports405FitnessHistoryTransfer());
  EXPECT_TRUE(history.SupportsFitnessHistoryTransfer());
  EXPECT_FALSE(history.Supports305FitnessHistoryTransfer());
}

TEST(PacketProtocols, CandidateTables) {
  struct Case {
    uint16_t product;
    int16_t version;
    bool incomplete;
    const char* device;  // the device's own array, for the incomplete table
    std::string expected;
  } cases[] = {
      {7, 0, false, "", "L001 A010 A100 D100 A200 D200 D100 A500 D500 P000 A000 A600 D600 A700 D700"},
      {29, 399, false, "",
       "L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500 P000 A000 A600 D600 A700 D700"},
      {29, 400, false, "",
       "L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500 P000 A000 A600 D600 A700 D700"},
      {77, 360, false, "", "L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501 P000 A000 A600 D600 A700 D700"},
      {77, 361, false, "",
       "L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501 P000 A000 A600 D600 A700 D700"},
      {999, 100, false, "", ""},
      {67, 201, true, "L001 A010", "L001 A010 A001"},
      {67, 203, true, "L001 A010", "L001 A010 A900 A001"},
      {67, 203, true, "A001 A900", "A001 A900"},
      {67, 205, true, "L001", "L001 A001"},
  };
  for (const Case& c : cases) {
    const ioa::ProductData_t product(c.product, c.version);
    ioa::Protocols_t protocols = c.incomplete ? array(c.device) : ioa::Protocols_t();
    if (c.incomplete) ioa::AppendMissingProtocols(product, protocols);
    else ioa::SynthesizeMissingPcp(product, protocols);
    EXPECT_EQ(Tokens(protocols), c.expected) << c.product << " " << c.version;
  }
  ioa::Candidates_t::Candidate_t found;
  EXPECT_EQ(ioa::NoPcpCandidates().FindBest(999, 0, found), 1);
  EXPECT_EQ(ioa::IncompletePcpCandidates().FindBest(67, 100, found), 2);
}

// ---- Date, position, almanac.

std::vector<uint8_t> pvtPayload(uint16_t fix, double tow = 0, int16_t leap = 0, int32_t days = 0, float alt = 0,
                                float msl = 0) {
  Bytes b;
  auto f32 = [&](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    b.u32(bits);
  };
  auto f64 = [&](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    b.u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
  };
  f32(alt), f32(1), f32(2), f32(3);
  b.u16(fix);
  f64(tow), f64(0.5), f64(-1.0);
  f32(0), f32(0), f32(0), f32(msl);
  b.u16(uint16_t(leap)).u32(uint32_t(days));
  return b;
}

TEST(PacketRecords, PositionFixTypesAndTheirCorrection) {
  struct Case {
    uint16_t product;
    int16_t version;
    uint16_t fix;
    int expected;  // -1: refused
  } cases[] = {
      {111, 264, 6, 5}, {111, 265, 6, -1}, {500, 100, 6, -1}, {500, 100, 7, -1}, {126, 100, 0, -1}, {500, 100, 3, 3},
  };
  for (const Case& c : cases) {
    ioa::PvtData_t pvt(c.product, c.version);
    const iol::Frame_t frame(ioa::ePvt, pvtPayload(c.fix));
    if (c.expected < 0) {
      EXPECT_THROW(pvt.AcceptFrame(frame), iol::BadFrame_t) << c.product << "/" << c.version << "/" << c.fix;
    } else {
      pvt.AcceptFrame(frame);
      EXPECT_EQ(pvt.Fix(), c.expected);
    }
  }
  EXPECT_THROW(ioa::PvtData_t().AcceptFrame(iol::Frame_t(ioa::ePvt, std::vector<uint8_t>(63))), iol::BadFrame_t);
}

TEST(PacketRecords, PositionConversions) {
  ioa::PvtData_t pvt(500, 100);
  pvt.AcceptFrame(iol::Frame_t(ioa::ePvt, pvtPayload(3, 0.5, 0, 7, 100.5f, 20.25f)));
  EXPECT_EQ(pvt.Time().StrUtc(), L"1990-01-07T00:00:01Z");
  ASSERT_TRUE(pvt.Alt().IsValid());
  EXPECT_DOUBLE_EQ(pvt.Alt().Value(), 120.75);
  pvt.AcceptFrame(iol::Frame_t(ioa::ePvt, pvtPayload(2, 0.4, 0, 7)));
  EXPECT_EQ(pvt.Time().StrUtc(), L"1990-01-07T00:00:00Z");
  EXPECT_FALSE(pvt.Alt().IsValid());
  // Coordinates that are no numbers are refused as bad data.
  std::vector<uint8_t> nan = pvtPayload(3);
  for (int i = 26; i < 34; ++i) nan[size_t(i)] = 0xFF;
  pvt.AcceptFrame(iol::Frame_t(ioa::ePvt, nan));
  EXPECT_THROW(pvt.Position(), iol::BadFrame_t);
  // A latitude far beyond the circle is brought into it first, whatever its size.
  pvt.mLatitude = 1e120;
  pvt.mLongitude = -1.6e120;
  EXPECT_NO_FATAL_FAILURE({
    try {
      (void)pvt.Position();
    } catch (const glo::OutOfRange_t&) {}
  });
  // Without a fix the record's position is no data: refused as a bad record, not asserted.
  pvt.AcceptFrame(iol::Frame_t(ioa::ePvt, pvtPayload(1)));
  EXPECT_THROW(pvt.Position(), iol::BadFrame_t);
  EXPECT_THROW(pvt.Time(), iol::BadFrame_t);
}

TEST(PacketRecords, AlmanacLayoutFollowsTheArray) {
  EXPECT_FALSE(ioa::AlmanacEntry_t(array("A500 D551 D500")).mHasSatellite);
  const ioa::AlmanacEntry_t d550(array("A500 D550"));
  EXPECT_TRUE(d550.mHasSatellite);
  EXPECT_FALSE(d550.mHasTrailing);
  EXPECT_EQ(d550.ProduceFrame().Size(), 43u);
  EXPECT_THROW(ioa::AlmanacEntry_t(array("A500 D600")), ioa::ProtocolNotSupportedException_t);
  ioa::AlmanacEntry_t d501(array("A500 D501"));
  EXPECT_THROW(d501.AcceptFrame(iol::Frame_t(ioa::eAlmanacEntry, std::vector<uint8_t>(42))), iol::BadFrame_t);
}

TEST(PacketRecords, AlmanacWeeksCompareModulo1024) {
  struct Case {
    int16_t mine, other;
    int expected;
  } cases[] = {{1023, 1, 0}, {5, 1000, 1}, {600, 88, 1}, {88, 600, 0}, {7, 7, 2}};
  for (const Case& c : cases) {
    ioa::Almanac_t a, b;
    a[0].mWeekNumber = c.mine;
    b[0].mWeekNumber = c.other;
    EXPECT_EQ(a.ComparedTo(b), c.expected) << c.mine << " vs " << c.other;
  }
  ioa::Almanac_t almanac;
  EXPECT_THROW(almanac[32], glo::Assert_t);
}

// ---- Region and Qftp records.

TEST(PacketRecords, RegionRecordsAndTheirWordOrders) {
  EXPECT_THROW(ioa::RgnStatus_t().AcceptFrame(iol::Frame_t(ioa::eRgnStatus, Bytes().u16(12))), iol::BadFrame_t);
  EXPECT_THROW(ioa::RgnStatus_t().AcceptFrame(iol::Frame_t(ioa::eRgnStatus, Bytes().u16(0xFFFF))), iol::BadFrame_t);
  EXPECT_EQ(ioa::RgnChecksumRqst_t(5, 1000, 0x0000000100000002ull).ProduceFrame().Bytes(),
            Bytes().u8(5).u8(0).u16(1000).u32(2).u32(1).get());
  EXPECT_THROW(ioa::RgnChecksumRqst_t(256, 1000, 1).ProduceFrame(), glo::OutOfRange_t);
  ioa::RgnChecksum_t checksum;
  checksum.AcceptFrame(iol::Frame_t(ioa::eRgnChecksum, Bytes().u16(0).u8(5).u8(0).u32(1).u32(2).u32(9).u32(0xABCD)));
  EXPECT_EQ(checksum.mLength, 0x0000000100000002ull);
  EXPECT_EQ(checksum.mChecksum, 0xABCDu);
  EXPECT_THROW(ioa::RgnChecksum_t().AcceptFrame(
                   iol::Frame_t(ioa::eRgnChecksum, Bytes().u16(1).u8(5).u8(0).u32(1).u32(2).u32(9).u32(0xABCD))),
               ioa::ChecksumFailed_t);
  ioa::RgnSize_t size;
  size.AcceptFrame(iol::Frame_t(ioa::eRgnSize, Bytes().u32(70000).u32(0xFFFFFFFF).u8(0)));
  EXPECT_EQ(size.Size(), 70000u);  // the high word is not used
}

TEST(PacketRecords, QftpRecordsRefuseValuesOutsideTheirSets) {
  struct Case {
    uint16_t type, first, second;
    bool ok;
  } cases[] = {{0, 0, 0, true}, {1, 5, 10, true}, {2, 0, 0, false}, {0, 6, 0, false}, {0, 0, 4, false}};
  for (const Case& c : cases) {
    ioa::QftpRequest_t request;
    const iol::Frame_t frame(ioa::eQftpRequest, Bytes().u16(c.type).u16(c.first).u16(c.second).text("a/b"));
    if (c.ok) {
      EXPECT_NO_THROW(request.AcceptFrame(frame));
      EXPECT_EQ(request.Path(), L"a/b");
    } else {
      EXPECT_THROW(request.AcceptFrame(frame), iol::BadFrame_t);
    }
  }
  EXPECT_THROW(ioa::QftpError_t().AcceptFrame(iol::Frame_t(ioa::eQftpError, Bytes().u16(6).text(""))), iol::BadFrame_t);
  EXPECT_STREQ(ioa::QftpTransferError_t(__FILE__, __LINE__, 3, L"").what(), "Code: 3");
  EXPECT_STREQ(ioa::QftpTransferError_t(__FILE__, __LINE__, 4, L"full").what(), "Code: 4, full");
}

TEST(PacketRecords, QftpServingStaysInsideItsFolder) {
  struct Case {
    std::wstring requested;
    std::optional<std::wstring> local;
  } cases[] = {
      {L"a.bin", L"/dev/x/a.bin"},
      {L"sub/./b.bin", L"/dev/x/sub/b.bin"},
      {L"sub\\c.bin", L"/dev/x/sub/c.bin"},
      {L"/etc/passwd", std::nullopt},
      {L"../secret", std::nullopt},
      {L"a/../../b", std::nullopt},
      {L"", std::nullopt},
      {L"\\share", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ioa::Qftp_t::LocalPath(L"/dev/x", c.requested), c.local);
}

// ---- The channel against a scripted device.

void scriptSessionStart(ScriptedLink& link, const std::string& protocols) {
  link.onSend = [protocols](const iol::Frame_t& frame, ScriptedLink& l) {
    if (frame.Id() != ioa::eProductRqst) return;
    l.Add(ioa::eProductData, Bytes().u16(484).u16(260).text("Forelan 305 Software Version 2.60"));
    l.Add(ioa::eProtocolArray, ProtocolPayload(protocols));
    l.Add(ioa::eProductDataExt, Bytes().text("SQA"));
  };
}

TEST(PacketChannel, SessionStartReadsIdentityAndSwitchesAsynchronousDataOff) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  scriptSessionStart(link, "L001 A010 A500 D501");
  ioa::Channel_t channel(link);
  EXPECT_EQ(channel.ProductData().ProductId(), 484);
  EXPECT_EQ(Tokens(channel.Protocols()), "L001 A010 A500 D501 A001");
  EXPECT_EQ(channel.ProductDataExt().Strings(), std::vector<std::wstring>{L"SQA"});
  EXPECT_EQ(link.SentIds(), (std::vector<uint16_t>{ioa::eProductRqst, ioa::eDataRqst}));
  EXPECT_EQ(link.sent.back().Bytes(), Bytes().u16(0).get());
  EXPECT_EQ(channel.DisplayName(L"USB"), L"Forelan 305 (USB)");
}

TEST(PacketChannel, TransferCompleteMustNameTheCommand) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  scriptSessionStart(link, "L001 A010");
  ioa::Channel_t channel(link);
  link.onSend = nullptr;
  link.Add(ioa::eXferCmplt, Bytes().u16(450));
  EXPECT_THROW(channel.GetXferCmplt(451), ioa::Exception_t);
}

TEST(PacketChannel, AlmanacReceiveChecksCountAndSlots) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  scriptSessionStart(link, "L001 A010 A500 D550");
  ioa::Channel_t channel(link);
  link.onSend = nullptr;
  ioa::Almanac_t almanac;

  link.Add(ioa::eRecords, Bytes().u16(33));
  EXPECT_THROW(channel.GetAlmanac(almanac), ioa::Exception_t);
  link.incoming.clear();

  std::vector<uint8_t> entry = Bytes().u8(3).u16(1000).zeros(40);
  link.Add(ioa::eRecords, Bytes().u16(1));
  link.Add(ioa::eAlmanacEntry, entry);
  link.Add(ioa::eXferCmplt, Bytes().u16(1));
  channel.GetAlmanac(almanac);
  EXPECT_EQ(almanac[3].mWeekNumber, 1000);

  // A satellite beyond the table is bad data from the device.
  entry[0] = 40;
  link.Add(ioa::eRecords, Bytes().u16(1));
  link.Add(ioa::eAlmanacEntry, entry);
  EXPECT_THROW(channel.GetAlmanac(almanac), iol::BadFrame_t);
}

TEST(PacketChannel, CancelledAlmanacEndsTheTransferOnTheDevice) {
  thr::CancelRequestedFunctor_t cancel;
  ScriptedLink link(cancel);
  scriptSessionStart(link, "L001 A010 A500 D500");
  ioa::Channel_t channel(link);
  link.sent.clear();
  link.onSend = [&](const iol::Frame_t& frame, ScriptedLink&) {
    if (frame.Id() == ioa::eCommand && frame.Bytes() == Bytes().u16(ioa::eTransferAlmanac).get()) cancel.Set();
  };
  ioa::Almanac_t almanac;
  EXPECT_THROW(channel.GetAlmanac(almanac), glo::Terminate_t);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].Bytes(), Bytes().u16(ioa::eAbortTransfer).get());
  EXPECT_FALSE(cancel());
}

}  // namespace
