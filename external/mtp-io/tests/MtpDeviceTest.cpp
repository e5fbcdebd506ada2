// Our MTP initiator against usbsim's music watch in process: the session, storages and listings,
// transfers byte-exact at every size around a USB packet, the maker's vendor operations, renames,
// tracks, the clock, and the faults a device shows: another program holding it, a locked screen,
// an unplug in the middle of a send, an object gone between its listing and its transfer.

#include "SimMtpBackend.h"
#include "mtp-io/MtpDevice.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using usbsim::SimMtpBackend;
using usbsim::SimMtpDevice;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + seed + (i >> 9));
  return bytes;
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ptp::Fill fillFrom(const std::vector<uint8_t>& bytes) {
  auto offset = std::make_shared<size_t>(0);
  return [&bytes, offset](uint8_t* out, size_t room) {
    const size_t n = std::min(room, bytes.size() - *offset);
    std::memcpy(out, bytes.data() + *offset, n);
    *offset += n;
    return n;
  };
}

class MtpDeviceTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kInternal = 0x00010001;
  static constexpr uint32_t kCard = 0x00020001;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / ("mtp-io-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(root);
    writeFile(root / "internal" / "Dodoze" / "DodozeDevice.xml", "<Device/>");
    writeFile(root / "internal" / "Dodoze" / "Hidden.bin", "hidden");
    writeFile(root / "internal" / "Music" / "Artist" / "Album" / "song.mp3", std::string(3000, 's'));
    writeFile(root / "internal" / "cpyright.txt", "(c)");
    fs::create_directories(root / "card");
    data.storages = {{kInternal, 3, "Internal Storage", "", (root / "internal").string(), 64ull << 20},
                     {kCard, 4, "SD Card", "", (root / "card").string(), 8ull << 20}};
    data.tags["internal/Music/Artist/Album/song.mp3"] = {"Song", "Artist", "Album", "Pop", 3, 201000};
    data.hidden.insert("internal/Dodoze/Hidden.bin");
    Make();
  }
  void TearDown() override {
    backend.reset();
    device.reset();
    fs::remove_all(root);
  }
  void Make() {
    device = std::make_shared<SimMtpDevice>(data);
    backend = std::make_shared<SimMtpBackend>(device);
  }
  std::unique_ptr<mtp::Device> Open(mtp::ErrorEntry* why = nullptr) {
    const auto records = backend->ListDevices();
    if (records.empty()) return nullptr;
    mtp::Device::Options options;
    options.timeouts = {2000, 5000};
    return mtp::Device::Open(*backend, records.front(), why, options);
  }
  static std::optional<mtp::File> named(const std::vector<mtp::File>& files, const std::string& name) {
    for (const mtp::File& file : files)
      if (file.name == name) return file;
    return std::nullopt;
  }

  fs::path root;
  usbsim::SimMtpDeviceData data;
  std::shared_ptr<SimMtpDevice> device;
  std::shared_ptr<SimMtpBackend> backend;
};

TEST_F(MtpDeviceTest, OpensAndListsStoragesAndFolders) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  EXPECT_EQ(mtp->Info().serialNumber, data.serial);
  ASSERT_EQ(mtp->Storages().size(), 2u);
  EXPECT_EQ(mtp->Storages()[0].type, ptp::storage::FixedRam);
  EXPECT_EQ(mtp->Storages()[1].type, ptp::storage::RemovableRam);
  EXPECT_EQ(mtp->Storages()[1].description, "SD Card");
  EXPECT_EQ(mtp->Storages()[0].freeSpace, (64ull << 20) - 3000 - 9 - 6 - 3);

  const auto rootFiles = mtp->GetFilesAndFolders(kInternal, ptp::kRootParent);
  ASSERT_EQ(rootFiles.size(), 3u) << (mtp->ErrorStack().empty() ? "" : mtp->ErrorStack().back().text);
  const auto music = named(rootFiles, "Music");
  ASSERT_TRUE(music);
  EXPECT_EQ(music->kind(), mtp::FileKind::Folder);
  EXPECT_EQ(music->parentId, 0u);
  const auto dodoze = named(rootFiles, "Dodoze");
  ASSERT_TRUE(dodoze);
  // The plain listing leaves the hidden object out; the vendor listing names every handle.
  const auto inside = mtp->GetFilesAndFolders(kInternal, dodoze->itemId);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].name, "DodozeDevice.xml");
  std::vector<uint8_t> handles;
  ASSERT_EQ(mtp->GetGenericData(ptp::op::DodozeGetAllHandles, handles, {kInternal, dodoze->itemId}), 0);
  EXPECT_EQ(handles.size(), 8u);
}

TEST_F(MtpDeviceTest, TransfersAreByteExactAtEverySizeAroundAPacket) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  // 12 header bytes: 500 and 1012 end the data container on a whole packet.
  for (const size_t size : {size_t(0), size_t(1), size_t(499), size_t(500), size_t(511), size_t(512), size_t(1012),
                            size_t(1024), size_t(300 * 1024 + 7), size_t(5 * ptp::UsbPtpTransport::kChunk - 12)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = pattern(size, uint8_t(size));
    mtp::File file;
    file.storageId = kCard;
    file.parentId = ptp::kRootParent;
    file.name = "f" + std::to_string(size) + ".bin";
    file.size = size;
    uint64_t lastProgress = 0;
    ASSERT_EQ(mtp->SendFile(file, fillFrom(bytes), [&](uint64_t sent, uint64_t) { lastProgress = sent; }), 0)
        << mtp->ErrorStack().back().text;
    EXPECT_NE(file.itemId, 0u);
    EXPECT_EQ(lastProgress, size);
    EXPECT_EQ(readFile(root / "card" / file.name), bytes);
    std::vector<uint8_t> back;
    ASSERT_EQ(mtp->GetFile(file.itemId,
                           [&](const uint8_t* d, size_t n) {
                             back.insert(back.end(), d, d + n);
                             return true;
                           },
                           {}),
              0);
    EXPECT_EQ(back, bytes);
    const auto meta = mtp->GetFileMetadata(file.itemId);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->size, size);
  }
  // The session still answers after every size.
  EXPECT_EQ(mtp->GetStorage(), 0);
}

TEST_F(MtpDeviceTest, VendorVersionAndProtectedDelete) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  std::vector<uint8_t> version;
  ASSERT_EQ(mtp->GetGenericData(ptp::op::DodozeGetVersion, version), 0);
  // An MTP string: a count, UTF-16LE units, a terminator.
  EXPECT_EQ(version, (std::vector<uint8_t>{5, '1', 0, '.', 0, '1', 0, '2', 0, 0, 0}));
  const auto copyright = named(mtp->GetFilesAndFolders(kInternal, ptp::kRootParent), "cpyright.txt");
  ASSERT_TRUE(copyright);
  EXPECT_NE(mtp->DeleteObject(copyright->itemId), 0);
  EXPECT_NE(mtp->ErrorStack().back().text.find("ObjectWriteProtected"), std::string::npos);
  ASSERT_EQ(mtp->CustomOperation(ptp::op::DodozeProtectedDelete, {copyright->itemId}), 0);
  EXPECT_FALSE(fs::exists(root / "internal" / "cpyright.txt"));
}

TEST_F(MtpDeviceTest, OlderVendorVersionsOfferNoProtectedDelete) {
  data.vendorVersion = "1.11";
  Make();
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  EXPECT_FALSE(mtp->Info().Supports(ptp::op::DodozeProtectedDelete));
  EXPECT_NE(mtp->CustomOperation(ptp::op::DodozeProtectedDelete, {1}), 0);
  EXPECT_NE(mtp->ErrorStack().back().text.find("OperationNotSupported"), std::string::npos);
}

TEST_F(MtpDeviceTest, TracksKeepTheirPropertiesAndObjectsTheirNewNames) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  const std::vector<uint8_t> bytes = pattern(4096, 9);
  mtp::Track track;
  track.storageId = kInternal;
  track.parentId = ptp::kRootParent;
  track.name = "Track#1.mp3";
  track.size = bytes.size();
  track.title = "Thunder";
  track.artist = "AC/DC";
  track.album = "Live";
  track.genre = "Rock";
  track.trackNumber = 7;
  track.duration = 292000;
  ASSERT_EQ(mtp->SendTrack(track, fillFrom(bytes), {}), 0);
  const auto back = mtp->GetTrackMetadata(track.itemId);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "Thunder");
  EXPECT_EQ(back->artist, "AC/DC");
  EXPECT_EQ(back->trackNumber, 7);
  EXPECT_EQ(back->duration, 292000u);
  EXPECT_EQ(back->kind(), mtp::FileKind::Track);
  // The listed track of the device folder has its tags too.
  ASSERT_EQ(mtp->SetObjectFilename(track.itemId, "Renamed.mp3"), 0);
  EXPECT_TRUE(fs::exists(root / "internal" / "Renamed.mp3"));
  EXPECT_EQ(device->TagsOf("internal/Renamed.mp3")->album, "Live");
  const auto created = mtp->GetStringFromObject(track.itemId, ptp::prop::DateCreated);
  ASSERT_TRUE(created);
  int64_t seconds = 0;
  EXPECT_TRUE(ptp::ParseDateTime(*created, &seconds));
}

TEST_F(MtpDeviceTest, TheClockTextReachesTheDevice) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  ASSERT_EQ(mtp->SetDeviceDateTime("20240301T101500.0+0530"), 0);
  EXPECT_NE(mtp->SetDeviceDateTime("yesterday"), 0);
  EXPECT_EQ(device->ClockTexts(), std::vector<std::string>{"20240301T101500.0+0530"});
}

TEST_F(MtpDeviceTest, ADeviceAnotherProgramHoldsFailsAtOnce) {
  auto holder = Open();
  ASSERT_TRUE(holder);
  mtp::ErrorEntry why;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Open(&why));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(why.number, mtp::ErrorNumber::Connecting);
  EXPECT_NE(why.text.find("in use by another program"), std::string::npos) << why.text;
  holder.reset();
  device->SetFault(usbsim::SimMtpFault::InterfaceBusy);
  EXPECT_FALSE(Open(&why));
  device->SetFault(usbsim::SimMtpFault::InterfaceBusy, false);
  EXPECT_TRUE(Open());
}

TEST_F(MtpDeviceTest, ALockedDeviceListsNoStorage) {
  device->SetFault(usbsim::SimMtpFault::Locked);
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  EXPECT_TRUE(mtp->Storages().empty());
}

TEST_F(MtpDeviceTest, AnUnplugInTheMiddleOfASendLeavesNoObject) {
  const size_t size = 600 * 1024;
  const std::vector<uint8_t> bytes = pattern(size, 3);
  for (const uint64_t at : {uint64_t(0), uint64_t(size / 2), uint64_t(size * 99 / 100)}) {
    SCOPED_TRACE(at);
    backend->Plug();
    auto mtp = Open();
    ASSERT_TRUE(mtp);
    device->UnplugDuringSendAfter(at);
    mtp::File file;
    file.storageId = kCard;
    file.parentId = ptp::kRootParent;
    file.name = "big.bin";
    file.size = size;
    EXPECT_NE(mtp->SendFile(file, fillFrom(bytes), {}), 0);
    EXPECT_EQ(mtp->ErrorStack().back().number, mtp::ErrorNumber::NoDeviceAttached) << mtp->ErrorStack().back().text;
    EXPECT_FALSE(mtp->Alive());
    EXPECT_TRUE(fs::is_empty(root / "card"));
    backend->Plug();
    auto again = Open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->GetFilesAndFolders(kCard, ptp::kRootParent).empty());
    backend->Unplug();
  }
}

TEST_F(MtpDeviceTest, AnObjectGoneBetweenListingAndTransferIsAnError) {
  auto mtp = Open();
  ASSERT_TRUE(mtp);
  const auto music = named(mtp->GetFilesAndFolders(kInternal, ptp::kRootParent), "cpyright.txt");
  ASSERT_TRUE(music);
  ASSERT_TRUE(device->RemoveObject("internal/cpyright.txt"));
  EXPECT_NE(mtp->GetFile(music->itemId, {}, {}), 0);
  EXPECT_EQ(mtp->ErrorStack().back().number, mtp::ErrorNumber::PtpLayer);
  EXPECT_NE(mtp->ErrorStack().back().text.find("InvalidObjectHandle"), std::string::npos);
  EXPECT_TRUE(mtp->Alive());
}

}  // namespace
