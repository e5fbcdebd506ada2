// Packet-protocol devices over ANT against the simulated stick of tools/antsim with a watch in
// packet-protocol mode, in process: every frame is an ANT-FS manual transfer, answered by the same
// device model as usbsim's packet device.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/AntDodozeMode.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "FakeUsbBackend.h"
#include "SimPacketMode.h"
#include "SimStick.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

constexpr const char* kWatchProtocols =
    "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003 A1005 D1005 A1016 D1016 "
    "A1018 D1006 A1007 D1007 A1008 D1012 A918 D918";

usbsim::SimPacketDeviceData packetWatch() {
  usbsim::SimPacketDeviceData data;
  data.unitId = 3901234567u;
  data.protocols = kWatchProtocols;
  data.descriptions = {"Forelan 405 Software Version 2.60"};
  data.inventory = {{14, 260, 0x08, "006-B0717-00", "006-B0717-00", "Forelan 405 System"}};
  usbsim::SimFitnessData& f = data.fitness;
  usbsim::SimRun run;
  run.firstLap = 0;
  run.lastLap = 0;
  f.runs = {run};
  usbsim::SimLap lap;
  lap.start = 1000000000;
  lap.totalTime = 30000;
  lap.distance = 1000.0f;
  f.laps = {lap};
  usbsim::SimTrack track{0, {}};
  // More points than one ANT packet holds: the track comes in several packets.
  for (uint32_t i = 0; i < 300; ++i) {
    usbsim::SimTrackpoint p;
    p.position = usbsim::SimPosition{int32_t(i * 50), int32_t(i * 70)};
    p.time = 1000000000 + i;
    p.heartRate = 130;
    track.points.push_back(p);
  }
  f.tracks = {track};
  f.workoutLimits = {100, 20, 200};
  return data;
}

class DodozeModeAnt : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<usbsim::SimPacketDevice>(packetWatch());
    stick = std::make_shared<antsim::SimStick>(antsim::SimStickConfig{});
    stick->AddDevice(std::make_shared<antsim::SimAntfsDevice>(antsim::PacketModeWatch(device)));
    backend->Plug(stick, antsim::SimStickForm::Direct);
    AntManagerConfig config;
    auto b = backend;
    config.makeBackend = [b] { return std::shared_ptr<UsbBackend>(b); };
    manager = std::make_shared<AntManager>(config);
    AntManager::setSharedInstance(manager);
    registerDodozeModeDevices();
  }
  void TearDown() override {
    DeviceKinds::registerKind(kMountTypeDodozeModeUSB, nullptr);
    DeviceKinds::registerKind(kMountTypeDodozeModeANT, nullptr);
    USBDodozeModeMountPoint::setUnitIdReader(nullptr);
    manager.reset();
    AntManager::setSharedInstance(nullptr);
  }
  // The watch as the search finds it.
  MountPointPtr found() {
    Error error;
    const auto seen = manager->searchForDeviceWithWhitelist({}, {}, 0, &error);
    EXPECT_TRUE(seen) << error.localizedDescription().toStdString();
    return seen ? seen->mountPoint() : nullptr;
  }

  std::shared_ptr<antsim::FakeUsbBackend> backend = std::make_shared<antsim::FakeUsbBackend>();
  std::shared_ptr<antsim::SimStick> stick;
  std::shared_ptr<usbsim::SimPacketDevice> device;
  std::shared_ptr<AntManager> manager;
};

TEST_F(DodozeModeAnt, WatchIsFoundPairedReadAndItsHistoryDownloaded) {
  const MountPointPtr mountPoint = found();
  ASSERT_TRUE(mountPoint);
  ASSERT_EQ(mountPoint->mountType(), kMountTypeDodozeModeANT);
  EXPECT_EQ(std::static_pointer_cast<AntDodozeModeMountPoint>(mountPoint)->deviceID(), 3901234567u);

  const DeviceKindPtr kind = DeviceKinds::kindFor(kMountTypeDodozeModeANT);
  Error error;
  const DeviceAgentPtr agent = kind->connect(mountPoint, &error);
  ASSERT_TRUE(agent);
  EXPECT_TRUE(agent->authenticate(&error)) << error.localizedDescription().toStdString();
  const DeviceReaderPtr reader = kind->describe(mountPoint, {}, &error);
  ASSERT_TRUE(reader) << error.localizedDescription().toStdString();
  QString model, version;
  quint16 manufacturer = 0;
  EXPECT_TRUE(reader->getModel(&model, nullptr));
  EXPECT_EQ(model, QStringLiteral("Forelan 405"));
  EXPECT_TRUE(reader->getManufacturerID(&manufacturer, nullptr));
  EXPECT_EQ(manufacturer, 2);
  EXPECT_TRUE(reader->getSoftwareVersion(&version, nullptr));
  EXPECT_EQ(version, QStringLiteral("260"));
  UpdateFilesByPart updates;
  EXPECT_TRUE(reader->getUpdateFiles(&updates, nullptr));
  EXPECT_TRUE(updates.contains(QStringLiteral("006-B0717-00")));

  ostrel::test::emptyFolder(AbstractDodozeModeDeviceAgent::deviceCachePathFor(3901234567u));
  const auto listed =
      agent->enumerateStorageLocation(kStorageLocationInternal, QStringLiteral("History"), false, nullptr, &error);
  ASSERT_TRUE(listed) << error.localizedDescription().toStdString();
  ASSERT_EQ(listed->size(), 1);
  const auto bytes = agent->readFileAtStorageLocation(kStorageLocationInternal, listed->first(), &error);
  ASSERT_TRUE(bytes);
  EXPECT_GE(bytes->count("<Trackpoint>"), 300);
  EXPECT_TRUE(bytes->contains("Forelan 405"));
}

TEST_F(DodozeModeAnt, FirmwareRegionIsSentFromThePayloadOffset) {
  const MountPointPtr mountPoint = found();
  ASSERT_TRUE(mountPoint);
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeANT)->connect(mountPoint, nullptr);
  ASSERT_TRUE(agent);
  // A header the device never sees, then the region's data.
  QByteArray file(100, 'H');
  QByteArray region;
  for (int i = 0; i < 7000; ++i) region.append(char(i * 13));
  file += region;
  const QString path =
      QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("fw.bin"));
  ostrel::test::writeFile(path, file);
  TransferObject object =
      TransferObject::transferObjectWithSource(path, QStringLiteral("FIRMWARE_14"), kStorageLocationInternal);
  object.setSourceOffset(100);
  Error error;
  ASSERT_TRUE(agent->transferFile(object, nullptr, &error)) << error.localizedDescription().toStdString();
  EXPECT_TRUE(device->RegionComplete(14));
  EXPECT_EQ(device->Region(14), std::vector<uint8_t>(region.begin(), region.end()));
}

TEST_F(DodozeModeAnt, WorkoutFileIsSentAndTheHistoryErased) {
  const MountPointPtr mountPoint = found();
  ASSERT_TRUE(mountPoint);
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeANT)->connect(mountPoint, nullptr);
  ASSERT_TRUE(agent);
  Error error;
  ASSERT_TRUE(agent->transferFile(
      TransferObject::transferObjectWithSource(QStringLiteral(TCX_FIXTURES "workouts.tcx"),
                                               QStringLiteral("Workouts/plan.tcx"), kStorageLocationInternal),
      nullptr, &error))
      << error.localizedDescription().toStdString();
  const auto workouts = device->FitnessRecords().workouts;
  const std::string name = "Power hour";
  EXPECT_TRUE(std::any_of(workouts.begin(), workouts.end(), [&](const auto& w) {
    return std::search(w.begin(), w.end(), name.begin(), name.end()) != w.end();
  }));
  EXPECT_TRUE(agent->deleteFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/a.TCX"), &error));
  EXPECT_TRUE(device->FitnessRecords().runs.empty());
}

}  // namespace
