// The ANT-FS host end to end: the host facade on a simulated stick with simulated ANT-FS devices.
// Search and blackout lists, link with the frequency hop, each authentication outcome, downloads
// with a corrupted block, uploads resumed by CRC, erase, the command pipe, cancel and serial failure.

#include "AntTestSupport.h"
#include "FakeUsbBackend.h"
#include "common/AntfsDirectory.h"
#include "software/ANTFS/ANTFSHost.h"
#include "usb-io/SocketUsbBackend.h"
#include "usb-io/UsbBackendServer.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <unistd.h>

using namespace antsim;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

SimDeviceData watch(uint32_t serial = 3'900'123'456u, uint16_t manufacturer = 1) {
  SimDeviceData data;
  data.serialNumber = serial;
  data.manufacturer = manufacturer;
  data.files[1] = SimFile{0x80, 4, 1, 0, 0x80, 1000, randomBytes(40'000, 1)};
  data.files[2] = SimFile{0x80, 4, 2, 0, 0x90, 2000, randomBytes(100, 2)};
  data.files[7] = SimFile{0x80, 1, 7, 0, 0x00, 3000, randomBytes(12, 3)};
  data.pipe = [](const Bytes& request) -> std::optional<Bytes> {
    if (request.empty() || request[0] != 0x01) return std::nullopt;
    return Bytes(request.rbegin(), request.rend());
  };
  return data;
}

struct HostFixture : ::testing::Test {
  std::shared_ptr<FakeUsbBackend> backend = std::make_shared<FakeUsbBackend>();
  std::shared_ptr<SimStick> stick;
  std::vector<std::shared_ptr<SimAntfsDevice>> devices;
  std::unique_ptr<ANTFSHost> host;
  int slot = 0;

  void TearDown() override { host.reset(); }

  void Start(std::vector<SimDeviceData> data, SimStickForm form = SimStickForm::Direct) {
    stick = std::make_shared<SimStick>();
    for (auto& d : data) {
      devices.push_back(std::make_shared<SimAntfsDevice>(std::move(d)));
      stick->AddDevice(devices.back());
    }
    slot = backend->Plug(stick, form);
    host = std::make_unique<ANTFSHost>(backend);
    ASSERT_TRUE(host->Init());
    ASSERT_EQ(Await(), antfs::kOpenPass);
    EXPECT_EQ(host->GetStatus(), AntfsHostStatus::Open);
  }

  // The next response; the real-time limit is only a safety net.
  uint32_t Await() {
    for (int i = 0; i < 300; ++i)
      if (const uint32_t response = host->WaitForResponse(100)) return response;
    return 0;
  }

  // Waits for the stick to be open again after a serial failure; the cancel the failure caused
  // and the failure itself may be reported around it.
  void AwaitReopened() {
    uint32_t response = Await();
    while (response == antfs::kCancelDone || response == antfs::kSerialFailure) response = Await();
    EXPECT_EQ(response, antfs::kOpenPass);
    EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Open; }));
    while (const uint32_t late = host->WaitForResponse(20)) EXPECT_EQ(late, antfs::kCancelDone);
  }

  void Connect() {
    ASSERT_EQ(host->SearchForDevice(50, 255, 0, false), antfs::kRequestAccepted);
    ASSERT_EQ(Await(), antfs::kConnectPass);
    EXPECT_EQ(host->GetStatus(), AntfsHostStatus::Connected);
  }

  void Authenticate(const Bytes& passkey = {1, 2, 3, 4, 5, 6, 7, 8}) {
    uint8_t answer[64];
    uint8_t size = sizeof answer;
    ASSERT_EQ(host->Authenticate(antfs::kAuthPasskey, passkey.data(), static_cast<uint8_t>(passkey.size()), answer,
                                 &size, 5000),
              antfs::kRequestAccepted);
    ASSERT_EQ(Await(), antfs::kAuthenticatePass);
    EXPECT_EQ(host->GetStatus(), AntfsHostStatus::Transport);
  }

  Bytes Download(uint16_t index, uint32_t* response) {
    EXPECT_EQ(host->Download(index, 0, 0, 0), antfs::kRequestAccepted);
    *response = Await();
    return TransferData();
  }

  // The data the last download or command-pipe answer brought; empty when there is none.
  Bytes TransferData() {
    uint32_t size = 0;
    if (!host->GetTransferData(&size, nullptr)) return {};
    Bytes data(size);
    host->GetTransferData(&size, data.data());
    return data;
  }
};

}  // namespace

TEST_F(HostFixture, SearchLinksOnATransportFrequencyAndFindsTheDevice) {
  Start({watch()});
  Connect();
  ANTFS_DEVICE_PARAMETERS found;
  uint8_t name[32];
  uint8_t capacity = sizeof name;
  ASSERT_TRUE(host->Channel().GetFoundDeviceParameters(&found, name, &capacity));
  EXPECT_EQ(found.ulDeviceID, 3'900'123'456u);
  EXPECT_EQ(found.usManufacturerID, 1);
  EXPECT_EQ(found.usDeviceType, 1'001);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), capacity), "Forelan 245");
  uint16_t number = 0;
  ASSERT_TRUE(host->Channel().GetFoundDeviceChannelID(&number, nullptr, nullptr));
  EXPECT_EQ(number, static_cast<uint16_t>(3'900'123'456u));
  // The device left the search frequency for one of the transport table's.
  const auto table = host->Channel().TransportFrequencies();
  EXPECT_NE(std::find(table.begin(), table.end(), devices[0]->Frequency()), table.end());
  Bytes sorted(table.begin(), table.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Bytes{3, 7, 15, 20, 25, 29, 34, 40, 45, 49, 54, 60, 65, 70, 75, 80}));
  // A request posted while another is pending is refused; a download needs authentication.
  EXPECT_EQ(host->Download(1, 0, 0, 0), antfs::kRequestRefused);
}

TEST_F(HostFixture, BlackedOutAndUnlistedDevicesAreSkipped) {
  Start({watch(1'001, 1), watch(1'002, 2), watch(1'003, 3)});
  ASSERT_TRUE(host->Channel().Blackout(1'001, 1, 1'001, 30));
  ANTFS_DEVICE_PARAMETERS mask{}, wanted{};
  mask.usManufacturerID = 0xFFFF;
  wanted.usManufacturerID = 3;
  EXPECT_EQ(host->Channel().AddSearchDevice(mask, wanted), 1);
  Connect();
  ANTFS_DEVICE_PARAMETERS found;
  ASSERT_TRUE(host->Channel().GetFoundDeviceParameters(&found, nullptr, nullptr));
  EXPECT_EQ(found.ulDeviceID, 1'003u);
  EXPECT_TRUE(host->Channel().RemoveBlackout(1'001, 1, 1'001));
  EXPECT_FALSE(host->Channel().RemoveBlackout(1'001, 1, 1'001));
}

TEST_F(HostFixture, AuthenticationOutcomes) {
  struct Case {
    PairingOutcome pairing;
    uint8_t type;
    Bytes string;
    uint32_t response;
    Bytes answer;
  };
  const Bytes passkey = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<Case> cases = {
      {PairingOutcome::Accept, antfs::kAuthPairing, {}, antfs::kAuthenticatePass, passkey},
      {PairingOutcome::Reject, antfs::kAuthPairing, {}, antfs::kAuthenticateReject, {}},
      {PairingOutcome::Fail, antfs::kAuthPairing, {}, antfs::kAuthenticateFail, {}},
      {PairingOutcome::Accept, antfs::kAuthPasskey, {9, 9, 9}, antfs::kAuthenticateReject, {}},
      {PairingOutcome::Accept, antfs::kAuthPasskey, passkey, antfs::kAuthenticatePass, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    host.reset();
    devices.clear();
    backend = std::make_shared<FakeUsbBackend>();
    SimDeviceData data = watch();
    data.pairing = c.pairing;
    Start({data});
    Connect();
    uint8_t answer[64];
    uint8_t size = sizeof answer;
    ASSERT_EQ(host->Authenticate(c.type, c.string.data(), static_cast<uint8_t>(c.string.size()), answer, &size, 5000),
              antfs::kRequestAccepted);
    EXPECT_EQ(Await(), c.response);
    if (!c.answer.empty()) {
      EXPECT_EQ(Bytes(answer, answer + size), c.answer);
    }
  }
}

TEST_F(HostFixture, DirectoryAndCorruptedBlockFetchedAgain) {
  Start({watch()});
  Connect();
  Authenticate();
  uint32_t response = 0;
  const Bytes dir = Download(0, &response);
  ASSERT_EQ(response, antfs::kDownloadPass);
  uint32_t entries = 0;
  ASSERT_TRUE(ANTFSDir_GetNumberOfFileEntries(dir.data(), dir.size(), &entries));
  EXPECT_EQ(entries, 3u);
  uint16_t fresh[3];
  uint16_t count = 0;
  ASSERT_TRUE(ANTFSDir_GetNewFileList(dir.data(), dir.size(), fresh, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(fresh[0], 1);

  devices[0]->CorruptNextDownloadBlock();
  const Bytes file = Download(1, &response);
  ASSERT_EQ(response, antfs::kDownloadPass);
  EXPECT_EQ(file, devices[0]->FileData(1));
  // 40,000 bytes in blocks of 16 KiB: the first block was damaged and the download began again.
  const auto requests = devices[0]->DownloadRequests();
  ASSERT_GE(requests.size(), 5u);
  const auto& first = requests[requests.size() - 4];
  EXPECT_EQ(first, std::make_pair(0u, true));
  EXPECT_EQ(requests.back().first, 32u * 1024);
  uint32_t done = 0, total = 0;
  EXPECT_TRUE(host->GetDownloadStatus(&done, &total));
  EXPECT_EQ(done, 40'000u);
}

TEST_F(HostFixture, RejectedDownloadsGiveTheirReasons) {
  Start({watch()});
  Connect();
  Authenticate();
  devices[0]->RejectDownload(2, 4);
  devices[0]->RejectDownload(7, 3);
  const std::vector<std::pair<uint16_t, uint32_t>> cases = {
      {99, antfs::kDownloadInvalidIndex}, {2, antfs::kDownloadReject}, {7, antfs::kDownloadNotReady}};
  for (const auto& [index, expected] : cases) {
    uint32_t response = 0;
    Download(index, &response);
    EXPECT_EQ(response, expected) << index;
  }
}

TEST_F(HostFixture, OlderDeviceFamilyUsesTheShortDownload) {
  SimDeviceData data = watch();
  data.manufacturer = 1;
  data.deviceType = 782;
  Start({data});
  Connect();
  Authenticate();
  uint32_t response = 0;
  EXPECT_EQ(Download(2, &response), devices[0]->FileData(2));
  EXPECT_EQ(response, antfs::kDownloadPass);
  ASSERT_EQ(devices[0]->DownloadRequests().size(), 1u);
  EXPECT_FALSE(devices[0]->DownloadRequests()[0].second);  // the short request has no initial flag
}

TEST_F(HostFixture, DeviceThatLeavesTheSessionIsAConnectionLoss) {
  Start({watch()});
  Connect();
  Authenticate();
  devices[0]->ReturnToLink();
  EXPECT_EQ(Await(), antfs::kConnectionLost);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Open; }));
  Connect();
}

TEST_F(HostFixture, LinkBeaconsDuringTransportDropTheConnection) {
  Start({watch()});
  Connect();
  Authenticate();
  // The device beacons "link" on the session's frequency: after two such beacons the host gives up.
  devices[0]->ReturnToLink(true);
  EXPECT_EQ(Await(), antfs::kConnectionLost);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Open; }));
}

TEST_F(HostFixture, UploadResumesWhereTheDeviceCopyEndsWhenItsCrcMatches) {
  Start({watch()});
  Connect();
  Authenticate();
  const Bytes file = randomBytes(20'000, 9);
  devices[0]->SetPartialUpload(9, Bytes(file.begin(), file.begin() + 10'000));
  ASSERT_EQ(host->Upload(9, 0, static_cast<uint32_t>(file.size()), file.data(), false, 0), antfs::kRequestAccepted);
  ASSERT_EQ(Await(), antfs::kUploadPass);
  EXPECT_EQ(devices[0]->FileData(9), file);
  auto offsets = devices[0]->UploadDataOffsets();
  ASSERT_FALSE(offsets.empty());
  EXPECT_EQ(offsets.front(), 10'000u);

  // A device copy that does not match starts over from the beginning.
  Bytes other = randomBytes(20'000, 10);
  Bytes damaged(other.begin(), other.begin() + 5'000);
  damaged[100] ^= 0xFF;
  devices[0]->SetPartialUpload(10, damaged);
  ASSERT_EQ(host->Upload(10, 0, static_cast<uint32_t>(other.size()), other.data(), false, 0), antfs::kRequestAccepted);
  ASSERT_EQ(Await(), antfs::kUploadPass);
  EXPECT_EQ(devices[0]->FileData(10), other);
  offsets = devices[0]->UploadDataOffsets();
  EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0u), 1);
}

TEST_F(HostFixture, EraseAndCommandPipe) {
  Start({watch()});
  Connect();
  Authenticate();
  ASSERT_EQ(host->EraseData(2), antfs::kRequestAccepted);
  EXPECT_EQ(Await(), antfs::kErasePass);
  EXPECT_FALSE(devices[0]->HasFile(2));
  ASSERT_EQ(host->EraseData(2), antfs::kRequestAccepted);
  EXPECT_EQ(Await(), antfs::kEraseFail);

  const Bytes request = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  ASSERT_EQ(host->ManualTransfer(0xFFFE, 0, static_cast<uint32_t>(request.size()), request.data()),
            antfs::kRequestAccepted);
  ASSERT_EQ(Await(), antfs::kManualTransferPass);
  const Bytes answer = TransferData();
  Bytes padded = request;
  padded.resize(16, 0);
  EXPECT_EQ(answer, Bytes(padded.rbegin(), padded.rend()));

  const Bytes refused = {0x02};
  ASSERT_EQ(host->ManualTransfer(0xFFFE, 0, 1, refused.data()), antfs::kRequestAccepted);
  EXPECT_EQ(Await(), antfs::kManualTransferReject);
  EXPECT_EQ(host->ManualTransfer(0xFFFE, 0, 0, refused.data()), antfs::kRequestRefused);
  EXPECT_EQ(host->ManualTransfer(0xFFFE, 0, 524'289, refused.data()), antfs::kRequestRefused);
}

// A request that takes its time to reach the device (a slow link, a busy computer): the beacons
// that came meanwhile are no sign that the device will not answer, and its answer is read.
TEST_F(HostFixture, APipeRequestSlowToReachTheDeviceIsAnswered) {
  Start({watch()});
  Connect();
  Authenticate();
  const Bytes request = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  stick->HoldNextHostBurst(3);
  ASSERT_EQ(host->ManualTransfer(0xFFFE, 0, static_cast<uint32_t>(request.size()), request.data()),
            antfs::kRequestAccepted);
  ASSERT_EQ(Await(), antfs::kManualTransferPass);
  EXPECT_EQ(TransferData(), Bytes(request.rbegin(), request.rend()));
}

TEST_F(HostFixture, CancelEndsASearch) {
  Start({});
  ASSERT_EQ(host->SearchForDevice(50, 255, 0, false), antfs::kRequestAccepted);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Searching; }));
  host->Cancel();
  EXPECT_EQ(Await(), antfs::kCancelDone);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Open; }));
  // Closed, the host can be opened again.
  host->Close();
  EXPECT_EQ(host->GetStatus(), AntfsHostStatus::Closed);
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(Await(), antfs::kOpenPass);
}

TEST_F(HostFixture, SerialFailureIsReportedAndTheStickReopened) {
  Start({});
  ASSERT_EQ(host->SearchForDevice(50, 255, 0, false), antfs::kRequestAccepted);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Searching; }));
  backend->Unplug(slot);
  std::vector<uint32_t> seen;
  uint32_t response = Await();
  for (; response && response != antfs::kSerialFailure; response = Await()) seen.push_back(response);
  EXPECT_EQ(response, antfs::kSerialFailure);
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Opening; }));
  stick = std::make_shared<SimStick>();
  slot = backend->Plug(stick, SimStickForm::Direct);
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](uint32_t r) { return r == antfs::kCancelDone; }));
  AwaitReopened();
  EXPECT_TRUE(anttest::Eventually([&] { return host->GetStatus() == AntfsHostStatus::Open; }));
}

TEST_F(HostFixture, StickSerialErrorMessageReopensTheStick) {
  Start({watch()});
  Connect();
  stick->InjectSerialError();
  AwaitReopened();
  Connect();
}

TEST_F(HostFixture, LostPacketsAndBadChecksumsAreRecoveredFrom) {
  Start({watch()});
  Connect();
  Authenticate();
  // A burst packet lost on air: the block arrives short and is asked for again.
  stick->LoseNextBurstPacket();
  uint32_t response = 0;
  EXPECT_EQ(Download(1, &response), devices[0]->FileData(1));
  EXPECT_EQ(response, antfs::kDownloadPass);
  EXPECT_EQ(devices[0]->DownloadRequests().size(), 4u);  // three blocks, one of them twice
  // An acknowledged message that fails is sent again.
  stick->FailNextAcknowledged();
  ASSERT_EQ(host->EraseData(7), antfs::kRequestAccepted);
  EXPECT_EQ(Await(), antfs::kErasePass);
  // A frame with a wrong checksum is a serial failure: the stick is opened again.
  stick->InjectBadChecksum();
  AwaitReopened();
  Connect();
}

TEST_F(HostFixture, FactoryPairingTableOfTheStick) {
  stick = std::make_shared<SimStick>(SimStickConfig{4'012'345u, {{0x0101, 3'900'123'456u}, {0x0202, 77u}}});
  slot = backend->Plug(stick, SimStickForm::Direct);
  host = std::make_unique<ANTFSHost>(backend);
  uint16_t value = 0;
  uint32_t id = 0;
  EXPECT_FALSE(host->getFactorySavedPairingInfo(0, &value, &id));  // not open yet
  ASSERT_TRUE(host->Init());
  ASSERT_EQ(Await(), antfs::kOpenPass);
  ASSERT_TRUE(host->getFactorySavedPairingInfo(1, &value, &id));
  EXPECT_EQ(value, 0x0202);
  EXPECT_EQ(id, 77u);
  EXPECT_FALSE(host->getFactorySavedPairingInfo(2, &value, &id));
  EXPECT_EQ(host->StickSerialNumber(), 4'012'345u);
}

TEST_F(HostFixture, BridgeAndSerialFormsCarryASession) {
  for (SimStickForm form : {SimStickForm::Bridge, SimStickForm::Tty}) {
    host.reset();
    devices.clear();
    backend = std::make_shared<FakeUsbBackend>();
    Start({watch()}, form);
    Connect();
    Authenticate();
    uint32_t response = 0;
    EXPECT_EQ(Download(2, &response), devices[0]->FileData(2));
    EXPECT_EQ(response, antfs::kDownloadPass);
  }
}

TEST_F(HostFixture, SessionOverTheLocalSocket) {
  stick = std::make_shared<SimStick>();
  devices.push_back(std::make_shared<SimAntfsDevice>(watch()));
  stick->AddDevice(devices.back());
  backend->Plug(stick, SimStickForm::Direct);
  const std::string path = ::testing::TempDir() + "antsim-" + std::to_string(::getpid()) + ".sock";
  UsbBackendServer server(backend, path);
  ASSERT_TRUE(server.Start());
  host = std::make_unique<ANTFSHost>(std::make_shared<SocketUsbBackend>(path));
  ASSERT_TRUE(host->Init());
  ASSERT_EQ(Await(), antfs::kOpenPass);
  Connect();
  Authenticate();
  uint32_t response = 0;
  EXPECT_EQ(Download(1, &response), devices[0]->FileData(1));
  EXPECT_EQ(response, antfs::kDownloadPass);
  host.reset();
}

TEST(AntfsHostChannel, VersionSearchListAndIdleResults) {
  ANTFSHostChannel channel;
  uint8_t version[4];
  EXPECT_EQ(channel.GetVersion(version, sizeof version), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(version), "ZEZ");

  ANTFS_DEVICE_PARAMETERS garmin{}, other{};
  garmin.usManufacturerID = 1;
  other.usManufacturerID = 2;
  EXPECT_TRUE(channel.IsDeviceMatched(other, false));  // an empty list takes every device
  ANTFS_DEVICE_PARAMETERS mask{};
  const uint16_t any = channel.AddSearchDevice(mask, garmin);
  EXPECT_TRUE(channel.IsDeviceMatched(other, false));
  channel.RemoveSearchDevice(any);
  mask.usManufacturerID = 0xFFFF;
  EXPECT_EQ(channel.AddSearchDevice(mask, garmin), 1);  // the freed handle is given again
  EXPECT_TRUE(channel.IsDeviceMatched(garmin, false));
  EXPECT_FALSE(channel.IsDeviceMatched(other, false));

  // The same answers through the host interface a session driver holds.
  ANTFSHostInterface& host = channel;
  uint32_t done = 1, total = 0;
  EXPECT_FALSE(host.GetDownloadStatus(&done, &total));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(total, 10u);
  EXPECT_EQ(host.Download(1, 0, 0, 0), antfs::kRequestRefused);  // not connected
  EXPECT_EQ(host.GetStatus(), channel.GetStatus());
  EXPECT_FALSE(host.Blackout(5, 1, 1, 0));
  EXPECT_TRUE(host.Blackout(0x10005, 1, 1, 0xFFFF));
  EXPECT_TRUE(channel.IsBlackedOut(5, 1, 1));  // keyed by the ANT device number
}

namespace {
// Records what the ANT device hands a channel's processor.
struct RecordingProcessor : QRVANTMessageProcessor {
  std::atomic<int> messages{0}, failures{0};
  bool Init(QRVFramerANT*, uint8_t channel) override {
    mChannel = channel;
    return true;
  }
  void Close() override {}
  void ProcessMessage(const ANT_MESSAGE&, uint16_t) override { ++messages; }
  void ProcessDeviceNotification(AntDeviceNotification notification) override {
    if (notification == AntDeviceNotification::SerialFailure) ++failures;
  }
  bool GetEnabled() override { return true; }
};
}  // namespace

TEST(AntDevice, ProcessorsPerChannelAndTheStickSerialError) {
  auto backend = std::make_shared<FakeUsbBackend>();
  auto stick = std::make_shared<SimStick>();
  backend->Plug(stick, SimStickForm::Direct);
  QRVANTDevicePolling device(backend);
  RecordingProcessor zero, five, other;
  EXPECT_TRUE(device.AddMessageProcessor(0, &zero));
  EXPECT_FALSE(device.AddMessageProcessor(0, &other));
  EXPECT_FALSE(device.AddMessageProcessor(8, &other));
  EXPECT_TRUE(device.AddMessageProcessor(5, &five));
  ASSERT_TRUE(device.Open());
  ASSERT_EQ(device.WaitForResponse(20'000), kAntDeviceResponseOpened);
  EXPECT_EQ(device.GetStatus(), AntDeviceStatus::Open);
  EXPECT_EQ(device.GetSerialNumber(), stick->SerialNumber());

  // A channel response for channel 5 reaches its processor only.
  device.Framer().SetChannelPeriod(5, 4096, 1000);
  EXPECT_TRUE(anttest::Eventually([&] { return five.messages.load() == 1; }));
  EXPECT_EQ(zero.messages.load(), 0);

  stick->InjectSerialError();
  EXPECT_TRUE(anttest::Eventually([&] { return zero.failures.load() == 1 && five.failures.load() == 1; }));
  EXPECT_EQ(device.WaitForResponse(20'000), kAntDeviceResponseOpened);  // opened again
  EXPECT_TRUE(device.RemoveMessageProcessor(&five));
  EXPECT_FALSE(device.RemoveMessageProcessor(&five));
  device.Close();
  EXPECT_EQ(device.GetStatus(), AntDeviceStatus::Closed);
}
