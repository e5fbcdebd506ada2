// The USB link, the channel and the transfers against the simulated packet-protocol device of
// tools/usbsim, in process: the device speaks the real bytes over simulated USB pipes.

#include "IOA/IOA_Channel.h"
#include "IOU/IOU_RgnPkgSender.h"
#include "LegacyTestEnv.h"
#include "PacketTestSupport.h"
#include "SimUsbBackend.h"
#include "usb-io/RecordingUsbBackend.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace packettest;
using usbsim::SimFault;
using usbsim::SimPacketDevice;
using usbsim::SimPacketDeviceData;
using usbsim::SimUsbBackend;

namespace {

class UsbDeviceTest : public ::testing::Test {
 protected:
  void Start(SimPacketDeviceData data = {}, usbsim::SimUsbConfig config = {}) {
    device = std::make_shared<SimPacketDevice>(std::move(data));
    backend = std::make_shared<SimUsbBackend>(device, config);
    iou::SetUsbConfig({0x2AD4, backend});
  }
  void TearDown() override { iou::SetUsbConfig({}); }
  std::unique_ptr<iou::UsbLink_t> Open(win::Duration_t timeout = 3000) {
    return std::make_unique<iou::UsbLink_t>(cancel, backend->PortPath(), iou::UsbLink_t::eNoPacketChecking, timeout);
  }
  // The application packets of an id the device got, in order.
  std::vector<std::vector<uint8_t>> ReceivedOf(uint16_t id) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [got, payload] : device->Received())
      if (got == id) out.push_back(payload);
    return out;
  }

  thr::CancelRequestedFunctor_t cancel;
  std::shared_ptr<SimPacketDevice> device;
  std::shared_ptr<SimUsbBackend> backend;
  ioa::TransferProgress_t progress;
};

// ---- Session.

TEST_F(UsbDeviceTest, SessionStartGivesTheUnitIdAndThePacketSize) {
  Start();
  auto link = Open();
  EXPECT_EQ(link->UnitId(), 3456789012u);
  EXPECT_EQ(link->MaxPacketSize(), 4096u);  // a reply of 4108 less the header
  const std::vector<uint8_t> started = {0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                        0x04, 0x00, 0x00, 0x00, 0x14, 0x6A, 0x0A, 0xCE};
  EXPECT_EQ(backend->Sent().front(), started);
}

TEST_F(UsbDeviceTest, MissingPacketSizeReplyGives255) {
  Start();
  device->SetFault(SimFault::NoPacketSizeReply);
  EXPECT_EQ(Open(300)->MaxPacketSize(), 255u);
}

TEST_F(UsbDeviceTest, AnotherReleaseIsRefused) {
  usbsim::SimUsbConfig config;
  config.release = 0x0002;
  Start({}, config);
  EXPECT_THROW(Open(), iou::BadUsbDevice_t);
  EXPECT_TRUE(backend->OutTransfers().empty());  // nothing was sent to it
}

TEST_F(UsbDeviceTest, NoDeviceOnThePortFailsTheSession) {
  Start();
  backend->Unplug();
  EXPECT_THROW(Open(), iou::BadUsbDevice_t);
}

TEST_F(UsbDeviceTest, MalformedPacketsAreDropped) {
  Start();
  device->SetFault(SimFault::MalformedBeforeReply);
  auto link = Open();
  ioa::Channel_t channel(*link);
  EXPECT_EQ(channel.ProductData().ProductId(), 484);
  EXPECT_EQ(channel.GetUnitID(), 3456789012u);
}

TEST_F(UsbDeviceTest, WriteOfWholePacketsEndsWithAZeroLengthPacket) {
  Start();
  auto link = Open();
  const size_t before = backend->OutTransfers().size();
  // 12 header bytes and 500 data bytes fill exactly one 512-byte packet.
  link->SendFrameWithTimeout(iol::Frame_t(1071, std::vector<uint8_t>(500, 7)), 1000);
  link->SendFrameWithTimeout(iol::Frame_t(6724), 1000);
  const std::vector<int> all = backend->OutTransfers();
  const std::vector<int> writes(all.begin() + long(before), all.end());
  EXPECT_EQ(writes, (std::vector<int>{512, 0, 12}));
  EXPECT_EQ(ReceivedOf(1071).front().size(), 500u);
  EXPECT_EQ(ReceivedOf(6724).size(), 1u);
}

TEST_F(UsbDeviceTest, PipeErrorIsSticky) {
  Start();
  auto link = Open();
  backend->FailNextBulkRead(toInt(UsbError::Pipe));
  EXPECT_THROW(ioa::Channel_t channel(*link), iou::BadUsbDevice_t);
  EXPECT_THROW(link->SendFrameWithTimeout(iol::Frame_t(ioa::eProductRqst), 1000), iou::BadUsbDevice_t);
  EXPECT_THROW(link->GetFrameWithTimeout(0), iou::BadUsbDevice_t);
}

TEST_F(UsbDeviceTest, PacketLongerThanOneReadIsAssembled) {
  SimPacketDeviceData data;
  data.protocols = "L001 A010 A918 D918";
  for (int i = 0; i < 150; ++i)
    data.inventory.push_back({uint8_t(i), uint16_t(100 + i), 8, "006-B0484-00", "006-B0484-00", "Region"});
  Start(data);
  auto link = Open();
  ioa::Channel_t channel(*link);
  ASSERT_TRUE(channel.Protocols().SupportsProductInventory());
  ioa::ProductInventory_t inventory;
  channel.GetProductInventory(inventory);
  ASSERT_EQ(inventory.Regions().size(), 150u);  // about 6,000 bytes: two reads of the bulk pipe
  EXPECT_EQ(inventory.Regions()[149].Version(), 249);
}

TEST_F(UsbDeviceTest, VanishAndReturn) {
  Start();
  auto link = Open();
  backend->Unplug();
  EXPECT_THROW(link->GetFrameWithTimeout(1000), iou::BadUsbDevice_t);
  link.reset();
  backend->Plug();
  EXPECT_EQ(Open()->UnitId(), 3456789012u);
}

// ---- Channel.

TEST_F(UsbDeviceTest, ChannelReadsIdentityAndAppendsA001) {
  Start();
  auto link = Open();
  ioa::Channel_t channel(*link);
  EXPECT_EQ(channel.ProductData().SoftwareVersion(), 260);
  EXPECT_EQ(channel.ProductData().DisplayName(), L"Forelan 305");
  EXPECT_EQ(Tokens(channel.Protocols()).substr(Tokens(channel.Protocols()).size() - 4), "A001");
  EXPECT_EQ(channel.ProductDataExt().Strings(), (std::vector<std::wstring>{L"SQA", L"ETR"}));
  EXPECT_EQ(ReceivedOf(ioa::eDataRqst).front(), Bytes().u16(0).get());
}

TEST_F(UsbDeviceTest, SilentDeviceOpensAfterTwoWaitsWithCandidateProtocols) {
  SimPacketDeviceData data;
  data.productId = 7;
  data.softwareVersion = 0;
  Start(data);
  device->SetFault(SimFault::SilentAfterProductData);
  auto link = Open();
  // The two waits (protocol array, extended product data) each end with the link's time-out.
  ioa::Channel_t channel(*link);
  EXPECT_EQ(Tokens(channel.Protocols()), "L001 A010 A100 D100 A200 D200 D100 A500 D500 P000 A000 A600 D600 A700 D700");
  EXPECT_TRUE(channel.ProductDataExt().Strings().empty());
}

TEST_F(UsbDeviceTest, DeviceWithoutProtocolsOrCandidatesIsRefused) {
  SimPacketDeviceData data;
  data.productId = 999;
  data.protocols.reset();
  Start(data);
  auto link = Open();
  EXPECT_THROW(ioa::Channel_t channel(*link), ioa::InvalidProtocolInformation_t);
}

TEST_F(UsbDeviceTest, TimeNameIopAndPosition) {
  SimPacketDeviceData data;
  data.protocols = "L001 A010 A600 D600 A601 A800 D800";
  data.unitName = "Trail";
  data.month = 6, data.day = 15, data.year = 2024, data.hour = 8, data.minute = 30, data.second = 5;
  usbsim::SimPvt pvt;
  pvt.fix = 6;  // product 111 up to 2.64 reports one too high
  pvt.timeOfWeek = 0.5;
  pvt.days = 7;
  data.pvt = pvt;
  data.productId = 111;
  data.softwareVersion = 264;
  Start(data);
  auto link = Open();
  ioa::Channel_t channel(*link);
  // The position the device streams once its asynchronous data is off: taken before any other
  // receive drops it.
  const ioa::PvtData_t position = channel.GetPvt();
  EXPECT_EQ(position.Fix(), 5);
  EXPECT_EQ(position.Time().StrUtc(), L"1990-01-07T00:00:01Z");
  EXPECT_EQ(channel.DisplayName(L"USB"), L"Trail");
  ioa::TimeData_t time = channel.GetTimeData();
  EXPECT_EQ(time.mYear, 2024);
  EXPECT_EQ(time.mMinute, 30);
  time.mYear = 2025;
  channel.SetTimeData(time);
  channel.SendIopCommand(1071, {1, 2, 3});
  EXPECT_EQ(channel.GetUnitID(), 3456789012u);
  EXPECT_EQ(device->Data().year, 2025);
  EXPECT_EQ(ReceivedOf(ioa::eTimeSet).front(), Bytes().u16(0).get());
  EXPECT_EQ(ReceivedOf(1071).front(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(UsbDeviceTest, AlmanacLayoutsOfTheDevice) {
  for (const char* layout : {"D500", "D501", "D550", "D551"}) {
    SimPacketDeviceData data;
    data.protocols = std::string("L001 A010 A500 ") + layout;
    for (uint8_t slot : {4, 9}) {
      usbsim::SimAlmanacEntry entry;
      entry.satellite = slot;
      entry.week = int16_t(900 + slot);
      entry.parameters[9] = 1.5f;
      data.almanac.push_back(entry);
    }
    Start(data);
    auto link = Open();
    ioa::Channel_t channel(*link);
    ioa::Almanac_t almanac;
    channel.GetAlmanac(almanac);
    const bool bySatellite = layout[1] == '5' && layout[2] == '5';
    EXPECT_EQ(almanac[bySatellite ? 9 : 1].mWeekNumber, 909) << layout;
    EXPECT_EQ(almanac[bySatellite ? 9 : 1].mParameters[9], 1.5f) << layout;
  }
}

// ---- Region upload.

std::vector<uint8_t> pattern(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

TEST_F(UsbDeviceTest, RegionUploadChunksAtThePacketSizeAndSplitsAt64KiB) {
  Start();
  auto link = Open();
  ioa::Channel_t channel(*link);
  const std::vector<uint8_t> image = pattern(70000);
  bin::stringstream stream(image);
  channel.SetRegion(14, uint32_t(image.size()), stream, progress);
  EXPECT_EQ(device->Region(14), image);
  EXPECT_TRUE(device->RegionComplete(14));
  const auto records = device->DataRecords();
  EXPECT_EQ(records.front(), (std::pair<uint32_t, uint32_t>{0, 4092}));
  // The chunk at 16 × 4,092 crosses into the second 64 KiB block.
  const std::pair<uint32_t, uint32_t> before{65472, 64}, after{65536, 4028};
  EXPECT_NE(std::find(records.begin(), records.end(), before), records.end());
  EXPECT_NE(std::find(records.begin(), records.end(), after), records.end());
  EXPECT_EQ(progress.CompletedCount(), 70000u);
  EXPECT_EQ(channel.GetRgnSize(14).Value(), 70000u);
  EXPECT_FALSE(channel.GetRgnSize(99).IsValid());
  EXPECT_THROW(channel.GetRgnSize(256), glo::OutOfRange_t);
  uint32_t sum = 0;
  for (uint8_t b : image) sum += b;
  EXPECT_EQ(channel.GetRgnChecksum(14, uint32_t(image.size()), progress), sum);
}

TEST_F(UsbDeviceTest, ChunkAt65000IsSplitAt65536) {
  Start();
  auto link = Open();
  ioa::FileSender_t sender(*link);
  sender.InitializeSend(3);
  sender.WaitForResponse(3, progress);
  const std::vector<uint8_t> chunk = pattern(4092);
  sender.SendData(65000, chunk.data(), uint32_t(chunk.size()));
  EXPECT_EQ(device->DataRecords(), (std::vector<std::pair<uint32_t, uint32_t>>{{65000, 536}, {65536, 3556}}));
  // A chunk that ends at the boundary stays whole.
  sender.SendData(65536 - 4092, chunk.data(), uint32_t(chunk.size()));
  EXPECT_EQ(device->DataRecords().back(), (std::pair<uint32_t, uint32_t>{65536 - 4092, 4092}));
}

TEST_F(UsbDeviceTest, RegionUploadRefusalsAndEarlyEnds) {
  struct Case {
    const char* name;
    int16_t status;
    bool statusInData;
    size_t streamBytes;  // of 9,000 announced
    iol::Abort_t::Cause_t cause;
  } cases[] = {
      {"refused", 3, false, 9000, iol::Abort_t::ePeerRefused},
      {"status in data", 0, true, 9000, iol::Abort_t::ePeerStatusInData},
      {"ends inside a chunk", 0, false, 5000, iol::Abort_t::eLocalFileUnreadable},
      {"ends at a chunk boundary", 0, false, 4092, iol::Abort_t::eLocalFileUnreadable},
  };
  for (const Case& c : cases) {
    SimPacketDeviceData data;
    data.regionStatus[5] = c.status;
    Start(data);
    device->SetFault(SimFault::StatusInData, c.statusInData);
    auto link = Open();
    const std::vector<uint8_t> image = pattern(c.streamBytes);
    bin::stringstream stream(image);
    try {
      ioa::FileSender_t(*link).Send(5, 9000, stream, progress);
      ADD_FAILURE() << c.name << ": reported as sent";
    } catch (const iol::Abort_t& abort) {
      EXPECT_EQ(abort.Cause(), c.cause) << c.name;
    }
    // The device's transfer is closed in every case.
    EXPECT_EQ(ReceivedOf(ioa::eRgnCmplt).size(), 1u) << c.name;
  }
}

// ---- Region package.

std::vector<uint8_t> package(const std::vector<std::tuple<char, uint16_t, uint32_t, std::vector<uint8_t>>>& records,
                             bool dataVersionFirst = true) {
  Bytes file;
  file.u32(0x747A7748).u16(100);
  if (dataVersionFirst) file.u32(2).u8('D').u16(100);
  for (const auto& [type, region, delay, bytes] : records) {
    if (type == 'R') {
      file.u32(uint32_t(10 + bytes.size())).u8('R').u16(region).u32(delay).u32(uint32_t(bytes.size())).raw(bytes);
    } else {
      file.u32(uint32_t(bytes.size())).u8(uint8_t(type)).raw(bytes);
    }
  }
  return file;
}

TEST_F(UsbDeviceTest, RegionPackageContinuesOnANewLinkAfterReenumeration) {
  SimPacketDeviceData data;
  data.reenumerateOnUpload = true;
  Start(data);
  const std::vector<uint8_t> twelve = pattern(5000), three = pattern(300);
  const std::string path = legacytest::MakeFolder("package") + "/fw.rgn";
  legacytest::WriteBytes(
      path, package({{'R', 0, 25, pattern(10)}, {'X', 0, 0, {1, 2, 3}}, {'R', 12, 40, twelve}, {'R', 3, 0, three}}));
  std::vector<uint32_t> sleeps;
  iou::RgnPkgSender_t sender(backend->PortPath());
  sender.SetSleep([&](uint32_t ms) { sleeps.push_back(ms); });
  bin::ifstream file(legacytest::Wide(path));
  sender.SendRegions(file, progress, cancel);
  EXPECT_EQ(device->RegionOrder(), (std::vector<uint16_t>{12, 3}));
  EXPECT_EQ(device->Region(12), twelve);
  EXPECT_EQ(device->Region(3), three);
  EXPECT_EQ(ReceivedOf(ioa::eRgnStart).size(), 2u);  // no second request after a re-enumeration
  // Region 0 sends nothing but its delay is kept; each region waits once before the device answers.
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{25, 1000, 3000, 40, 1000, 3000}));
  EXPECT_EQ(progress.CurrentPhase(), thr::TransferPhase_t::eComplete);
}

TEST_F(UsbDeviceTest, RegionPackageWithoutDataVersionIsRefusedBeforeSending) {
  Start();
  const std::string folder = legacytest::MakeFolder("bad-package");
  legacytest::WriteBytes(folder + "/a.rgn", package({{'R', 12, 0, pattern(10)}}, false));
  legacytest::WriteBytes(folder + "/b.rgn", Bytes().text("not a package"));
  iou::RgnPkgSender_t sender(backend->PortPath());
  bin::ifstream a(legacytest::Wide(folder + "/a.rgn"));
  EXPECT_THROW(sender.SendRegions(a, progress, cancel), glo::Exception_t);
  bin::ifstream b(legacytest::Wide(folder + "/b.rgn"));
  EXPECT_THROW(sender.SendRegions(b, progress, cancel), iou::Exception_t);
  EXPECT_TRUE(backend->OutTransfers().empty());
}

// ---- Qftp.

TEST_F(UsbDeviceTest, QftpBothWaysWithSequenceWrap) {
  SimPacketDeviceData data;
  const std::vector<uint8_t> small = pattern(300), large = pattern(256 * 254 + 10);
  data.files["Logs/small.txt"] = small;
  data.files["Logs/large.bin"] = large;
  Start(data);
  auto link = Open();
  ioa::Channel_t channel(*link);
  const std::string folder = legacytest::MakeFolder("qftp");
  channel.QftpRead({0, 0, L"Logs/small.txt"}, legacytest::Wide(folder + "/small.txt"));
  EXPECT_EQ(legacytest::ReadBytes(folder + "/small.txt"), small);
  channel.QftpRead({0, 0, L"Logs/large.bin"}, legacytest::Wide(folder + "/large.bin"));
  EXPECT_EQ(legacytest::ReadBytes(folder + "/large.bin"), large);
  try {
    channel.QftpRead({0, 0, L"missing"}, legacytest::Wide(folder + "/missing"));
    ADD_FAILURE() << "a missing file was read";
  } catch (const ioa::QftpTransferError_t& error) {
    EXPECT_STREQ(error.what(), "Code: 3, No such file");
  }

  legacytest::WriteBytes(folder + "/up.bin", large);
  channel.QftpWrite({1, 2, L"New/up.bin"}, legacytest::Wide(folder + "/up.bin"));
  EXPECT_EQ(device->Data().files["New/up.bin"], large);
  const auto blocks = ReceivedOf(ioa::eQftpData);
  ASSERT_EQ(blocks.size(), 257u);
  EXPECT_EQ(blocks[255][0], 255);
  EXPECT_EQ(blocks[256][0], 0);  // the 257th block starts the numbers again
  EXPECT_THROW(channel.QftpWrite({1, 0, L"x"}, legacytest::Wide(folder + "/absent")), ioa::QftpLocalFileError_t);
}

TEST_F(UsbDeviceTest, QftpServerAnswersFromItsFolderOnly) {
  Start();
  auto link = Open();
  ioa::Channel_t channel(*link);
  const std::string folder = legacytest::MakeFolder("served");
  const std::vector<uint8_t> bytes = pattern(600);
  legacytest::WriteBytes(folder + "/a.bin", bytes);
  auto refused = [&] {
    for (const auto& [id, payload] : device->Received())
      if (id == ioa::eQftpError && payload.size() >= 2 && payload[0] == 2) return true;
    return false;
  };
  auto waitFor = [](auto done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // The device asks one thing after the other and leaves at the end, which ends the serving.
  std::thread device_([&] {
    device->StartQftpRequest(0, "a.bin", {});
    waitFor([&] { return device->QftpReceived("a.bin").has_value(); });
    device->StartQftpRequest(0, "../a.bin", {});
    waitFor(refused);
    device->StartQftpRequest(1, "sub/b.bin", pattern(100));
    waitFor([&] { return std::filesystem::exists(folder + "/sub/b.bin"); });
    backend->Unplug();
  });
  std::filesystem::create_directories(folder + "/sub");
  EXPECT_THROW(channel.QftpServer(legacytest::Wide(folder)), iou::BadUsbDevice_t);
  device_.join();
  EXPECT_EQ(device->QftpReceived("a.bin").value_or(std::vector<uint8_t>()), bytes);
  EXPECT_TRUE(refused());
  EXPECT_EQ(legacytest::ReadBytes(folder + "/sub/b.bin"), pattern(100));
}

// ---- Recording and replay.

TEST_F(UsbDeviceTest, RecordedSessionReplaysWithoutTheDevice) {
  Start();
  auto recorder = std::make_shared<RecordingUsbBackend>(backend);
  iou::SetUsbConfig({0x2AD4, recorder});
  {
    auto link = Open();
    ioa::Channel_t channel(*link);
    EXPECT_EQ(channel.GetUnitID(), 3456789012u);
  }
  const std::string notes = legacytest::MakeFolder("recording") + "/session.json";
  ASSERT_TRUE(recorder->Save(notes));

  std::string error;
  auto replay = ReplayUsbBackend::Load(notes, &error);
  ASSERT_TRUE(replay) << error;
  iou::SetUsbConfig({0x2AD4, replay});
  {
    auto link = Open();
    ioa::Channel_t channel(*link);
    EXPECT_EQ(channel.ProductData().ProductId(), 484);
    EXPECT_EQ(channel.GetUnitID(), 3456789012u);
  }
  EXPECT_TRUE(replay->Finished()) << replay->Mismatch();
}

}  // namespace
