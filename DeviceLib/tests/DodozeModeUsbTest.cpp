// Packet-protocol devices on USB against the simulated device of tools/usbsim, in process: the
// kind's mount point, reader and agent speak the real bytes over simulated USB pipes.

#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "DeviceTestSupport.h"
#include "DodozeModeUsbDevice.h"
#include "FDB/FDB_Creator.h"
#include "FDB/FDB_Duration.h"
#include "FDB/FDB_Step.h"
#include "FDB/FDB_Target.h"
#include "FDB/FDB_WorkoutData.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <gtest/gtest.h>

using usbsim::SimPacketDevice;
using usbsim::SimPacketDeviceData;
using usbsim::SimUsbBackend;

namespace {

constexpr const char* kFitnessProtocols =
    "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003 A1005 D1005 A1016 D1016 "
    "A1018 D1006 A1007 D1007 A1008 D1012 A1013 D1014 A1014 D1017 A1050 A1051 A918 D918";

usbsim::SimTrackpoint point(int32_t lat, uint32_t time) {
  usbsim::SimTrackpoint p;
  p.position = usbsim::SimPosition{lat, -lat};
  p.time = time;
  p.altitude = 100.0f;
  p.distance = float(time % 1000);
  p.heartRate = 140;
  return p;
}

usbsim::SimWorkout workout(const std::string& name) {
  usbsim::SimWorkout w;
  w.name = name;
  w.steps.push_back({"Warm up", 0, 0, 600, 0, 0, 2, 0});
  return w;
}

// A watch with two runs (three laps, two tracks), two workouts and their limits, and an inventory.
SimPacketDeviceData fitnessWatch() {
  SimPacketDeviceData data;
  data.protocols = kFitnessProtocols;
  data.inventory = {{12, 320, 0x08, "006-B0484-00", "006-B0484-00", "Forelan 305 System"},
                    {3, 1234, 0x01 | 0x02, "006-B0485-00", "006-B0485-00", "Forelan 305 GPS"}};
  usbsim::SimFitnessData& f = data.fitness;
  usbsim::SimRun first;
  first.trackIndex = 0;
  first.firstLap = 0;
  first.lastLap = 1;
  usbsim::SimRun second;
  second.trackIndex = 1;
  second.firstLap = 2;
  second.lastLap = 2;
  second.sport = 1;
  f.runs = {first, second};
  for (uint16_t i = 0; i < 3; ++i) {
    usbsim::SimLap lap;
    lap.index = i;
    lap.start = i < 2 ? 1000000000 + i * 60 : 1000090000;
    lap.totalTime = 6000;
    lap.distance = 500.0f;
    lap.calories = 40;
    f.laps.push_back(lap);
  }
  usbsim::SimTrack morning{0, {}};
  for (uint32_t i = 0; i < 120; ++i) morning.points.push_back(point(int32_t(i * 100), 1000000000 + i));
  usbsim::SimTrack evening{1, {}};
  for (uint32_t i = 0; i < 30; ++i) evening.points.push_back(point(int32_t(i * 100), 1000090000 + i));
  f.tracks = {morning, evening};
  f.workouts = {workout("Tempo"), workout("Easy")};
  f.occurrences = {{"Tempo", 1000086400}};
  f.workoutLimits = {100, 20, 200};
  f.courseLimits = {50, 500, 200, 10000};
  return data;
}

bool holdsText(const std::vector<uint8_t>& payload, const std::string& text) {
  return std::search(payload.begin(), payload.end(), text.begin(), text.end()) != payload.end();
}

class DodozeModeUsb : public ::testing::Test, public DodozeModeUsbDevice {
 protected:
  void SetUp() override { Start(fitnessWatch()); }
  std::vector<std::vector<uint8_t>> receivedOf(uint16_t id) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [got, payload] : device->Received())
      if (got == id) out.push_back(payload);
    return out;
  }
  QString tempFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(name);
    ostrel::test::writeFile(path, bytes);
    return path;
  }
};

TEST_F(DodozeModeUsb, MountPointReadsTheUnitIdAndTheReaderDescribesTheDevice) {
  ASSERT_TRUE(mountPoint->connected());
  EXPECT_EQ(std::static_pointer_cast<USBDodozeModeMountPoint>(mountPoint)->deviceID(), kSimUnitId);

  Error error;
  const DeviceReaderPtr reader = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->describe(mountPoint, {}, &error);
  ASSERT_TRUE(reader) << error.localizedDescription().toStdString();
  quint32 unit = 0;
  quint16 manufacturer = 0;
  QString model, version, part, xml;
  EXPECT_TRUE(reader->getUnitID(&unit, nullptr));
  EXPECT_EQ(unit, kSimUnitId);
  EXPECT_TRUE(reader->getManufacturerID(&manufacturer, nullptr));
  EXPECT_EQ(manufacturer, 0xFFFF);
  EXPECT_TRUE(reader->getModel(&model, nullptr));
  EXPECT_EQ(model, QStringLiteral("Forelan 305"));
  EXPECT_TRUE(reader->getSoftwareVersion(&version, nullptr));
  EXPECT_EQ(version, QStringLiteral("260"));
  EXPECT_TRUE(reader->getSoftwarePartNumber(&part, nullptr));
  EXPECT_TRUE(part.startsWith(QStringLiteral("006-B0484"))) << part.toStdString();

  DataTypesByName types;
  EXPECT_TRUE(reader->getSupportedDataTypes(&types, nullptr));
  EXPECT_TRUE(types.contains(QStringLiteral("FitnessHistory")));
  ASSERT_TRUE(types.contains(QStringLiteral("FitnessWorkouts")));
  const QList<DeviceDataType> workouts = types.value(QStringLiteral("FitnessWorkouts")).files();
  ASSERT_FALSE(workouts.isEmpty());
  ASSERT_TRUE(workouts.first().extension());
  EXPECT_EQ(workouts.first().extension()->items().value(QStringLiteral("MaxUnscheduledWorkouts")),
            QStringLiteral("20"));
  // The erased region gives no update file; the other keeps its version in two parts.
  UpdateFilesByPart updates;
  EXPECT_TRUE(reader->getUpdateFiles(&updates, nullptr));
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates.value(QStringLiteral("006-B0484-00")).first().versionMajor(), 3);
  EXPECT_TRUE(reader->getDodozeDeviceXML(&xml, nullptr));
  EXPECT_TRUE(xml.contains(QStringLiteral("3456789012")));
}

TEST_F(DodozeModeUsb, DeviceThatDoesNotAnswerGivesAnUnconnectedMountPointAndNoReader) {
  const auto gone = std::make_shared<USBDodozeModeMountPoint>(USBRegistryInfo{18, QStringLiteral("9-9"), 1});
  EXPECT_FALSE(gone->connected());
  Error error;
  EXPECT_FALSE(DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->describe(gone, {}, &error));
  EXPECT_EQ(error.code(), kDeviceErrorNoLink);
}

TEST_F(DodozeModeUsb, HistoryIsDownloadedAsTcxFilesAndErased) {
  DeviceAgentPtr agent;
  QStringList listed;
  ASSERT_NO_FATAL_FAILURE(listHistory(agent, listed));
  ASSERT_EQ(listed.size(), 2) << listed.join(QLatin1Char(' ')).toStdString();
  // Named by the start in UTC (device seconds from 1989-12-31).
  EXPECT_EQ(listed.first(), QStringLiteral("History/2021-09-08-014640.TCX"));
  Error error;
  const auto bytes = agent->readFileAtStorageLocation(kStorageLocationInternal, listed.first(), &error);
  ASSERT_TRUE(bytes);
  EXPECT_GE(bytes->count("<Trackpoint>"), 120);
  EXPECT_EQ(bytes->count("<Lap "), 2);
  EXPECT_TRUE(bytes->contains("Forelan 305"));

  EXPECT_TRUE(agent->deleteFileAtStorageLocation(kStorageLocationInternal, listed.first(), &error));
  EXPECT_TRUE(device->FitnessRecords().runs.empty());
}

TEST_F(DodozeModeUsb, HistoryWithoutAFolderIsRefusedBeforeTheDeviceIsAsked) {
  UsbDodozeModeIoLink link(kSimUnitId, QString::fromStdString(backend->PortPath()));
  const size_t before = device->Received().size();
  Error error;
  EXPECT_FALSE(link.transferFitnessHistoryFromDeviceTo(QString(), nullptr, &error));
  EXPECT_EQ(error.code(), kDeviceErrorInvalidPath);
  EXPECT_EQ(device->Received().size(), before);
}

TEST_F(DodozeModeUsb, WorkoutFileIsMergedWithTheDevicesWorkouts) {
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr);
  ASSERT_TRUE(agent);
  const QString file = QStringLiteral(TCX_FIXTURES "workouts.tcx");
  Error error;
  EXPECT_TRUE(agent->transferFiles(
      {TransferObject::transferObjectWithSource(file, QStringLiteral("Workouts/plan.tcx"), kStorageLocationInternal)},
      nullptr, &error))
      << error.localizedDescription().toStdString();
  const auto workouts = device->FitnessRecords().workouts;
  const auto named = [&](const std::string& name) {
    return std::any_of(workouts.begin(), workouts.end(), [&](const auto& w) { return holdsText(w, name); });
  };
  EXPECT_TRUE(named("Power hour"));
  EXPECT_TRUE(named("Tempo"));
  EXPECT_TRUE(named("Easy"));
  EXPECT_TRUE(device->FitnessRecords().occurrences.size() >= 1u);
}

// The link's send of workouts already read: a repeat until a duration comes only from the
// program's own stored workouts, never from a file, so the test hands the workouts over itself.
class WorkoutSendingLink : public UsbDodozeModeIoLink {
 public:
  using DodozeModeIoLink::sendWorkouts;
  using UsbDodozeModeIoLink::UsbDodozeModeIoLink;
};

fdb::Workout_t repeating(const std::wstring& name, bool untilADuration) {
  auto repeat = untilADuration ? std::make_unique<fdb::RepeatStep_t>(3, std::make_unique<fdb::DurationTime_t>(600))
                               : std::make_unique<fdb::RepeatStep_t>(3);
  repeat->Children().Append(std::make_unique<fdb::LeafStep_t>(
      std::make_unique<fdb::DurationTime_t>(60), std::make_unique<fdb::TargetOpen_t>(), false, std::wstring(L"Hard")));
  fdb::Steps_t steps;
  steps.Append(std::move(repeat));
  fdb::Workout_t workout(steps, fdb::UnknownCreator(), {});
  workout.Name(name);
  return workout;
}

TEST_F(DodozeModeUsb, AWorkoutRepeatingUntilADurationIsNamedInTheErrorWhileTheOthersGo) {
  WorkoutSendingLink link(kSimUnitId, QString::fromStdString(backend->PortPath()));
  fdb::WorkoutData_t workouts;
  workouts.Insert(repeating(L"Hill sprints", true), ftx::eRunning);
  workouts.Insert(repeating(L"Track fours", false), ftx::eRunning);
  Error error;
  EXPECT_FALSE(link.sendWorkouts(workouts, nullptr, &error));
  EXPECT_EQ(error.code(), kDeviceErrorWriteUnknown);
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("1 of the workouts could not be sent")))
      << error.localizedDescription().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Hill sprints")));
  const auto sent = device->FitnessRecords().workouts;
  const auto named = [&](const std::string& name) {
    return std::any_of(sent.begin(), sent.end(), [&](const auto& w) { return holdsText(w, name); });
  };
  EXPECT_TRUE(named("Track fours"));
  EXPECT_FALSE(named("Hill sprints"));
  EXPECT_TRUE(named("Tempo"));  // the device's own, merged

  // Without such a repeat the same send succeeds.
  fdb::WorkoutData_t plain;
  plain.Insert(repeating(L"Track fours", false), ftx::eRunning);
  Error none;
  EXPECT_TRUE(link.sendWorkouts(plain, nullptr, &none)) << none.localizedDescription().toStdString();
}

TEST_F(DodozeModeUsb, UnreadableFileSetsTheErrorAndSendsNothing) {
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr);
  const size_t before = device->Received().size();
  for (const QString& folder : {QStringLiteral("Workouts"), QStringLiteral("Courses"), QStringLiteral("Goals")}) {
    Error error;
    const QString bad = tempFile(QStringLiteral("bad.tcx"), "not a document");
    EXPECT_FALSE(agent->transferFiles(
        {TransferObject::transferObjectWithSource(bad, folder + QStringLiteral("/x.tcx"), kStorageLocationInternal)},
        nullptr, &error));
    EXPECT_NE(error.code(), 0) << folder.toStdString();
  }
  // The merge queries read the device's capabilities once; nothing was sent.
  EXPECT_TRUE(receivedOf(991).empty());
  EXPECT_TRUE(receivedOf(1061).empty());
  EXPECT_GE(device->Received().size(), before);
}

TEST_F(DodozeModeUsb, ClockIsSetAndTheDeviceIsAskedToRemount) {
  const auto agent = std::dynamic_pointer_cast<UsbDodozeModeDeviceAgent>(
      DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr));
  ASSERT_TRUE(agent);
  EXPECT_TRUE(agent->supportsSetTime());
  EXPECT_TRUE(agent->supportsRemountToMassStorage());
  const QDateTime now(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
  EXPECT_TRUE(agent->setTime(now, nullptr));
  EXPECT_TRUE(agent->remountToMassStorage(nullptr));
  const auto clock = receivedOf(6724);
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(clock[0].data()), qsizetype(clock[0].size())),
            UsbDodozeModeDeviceAgent::setTimeRecord(now, QTimeZone::systemTimeZone()));
  ASSERT_EQ(receivedOf(1071).size(), 1u);
  EXPECT_TRUE(receivedOf(1071)[0].empty());
}

TEST_F(DodozeModeUsb, DeviceWithoutRemountProtocolsIsNotAsked) {
  SimPacketDeviceData data = fitnessWatch();
  data.protocols = "P000 L001 A010 A100 D110";
  Start(data);
  const auto agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr);
  EXPECT_FALSE(agent->supportsRemountToMassStorage());
  EXPECT_FALSE(agent->supportsSetTime());
}

std::vector<uint8_t> regionPackage(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& regions) {
  std::vector<uint8_t> out;
  const auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
  const auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
  const auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
  u32(0x747A7748), u16(100);
  u32(2), u8('D'), u16(100);
  for (const auto& [region, bytes] : regions) {
    u32(uint32_t(10 + bytes.size())), u8('R'), u16(region), u32(0), u32(uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST_F(DodozeModeUsb, FirmwarePackageIsInstalledRegionByRegionAcrossAReenumeration) {
  SimPacketDeviceData data = fitnessWatch();
  data.reenumerateOnUpload = true;
  Start(data);
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr);
  std::vector<uint8_t> twelve(5000), three(300);
  for (size_t i = 0; i < twelve.size(); ++i) twelve[i] = uint8_t(i * 7);
  for (size_t i = 0; i < three.size(); ++i) three[i] = uint8_t(i * 3);
  const auto package = regionPackage({{12, twelve}, {3, three}});
  const QString file = tempFile(QStringLiteral("fw.rgn"),
                                QByteArray(reinterpret_cast<const char*>(package.data()), qsizetype(package.size())));
  Error error;
  // The region of the path does not matter on USB: the package names its regions.
  EXPECT_TRUE(agent->transferFiles(
      {TransferObject::transferObjectWithSource(file, QStringLiteral("FIRMWARE_12"), kStorageLocationInternal)},
      nullptr, &error))
      << error.localizedDescription().toStdString();
  EXPECT_EQ(device->RegionOrder(), (std::vector<uint16_t>{12, 3}));
  EXPECT_EQ(device->Region(12), twelve);
  EXPECT_EQ(device->Region(3), three);
}

TEST_F(DodozeModeUsb, DetectionAnnouncesTheDeviceWithItsIdentityAndItsRemoval) {
  // A device that could switch to mass storage is never announced in packet-protocol mode.
  SimPacketDeviceData data = fitnessWatch();
  data.protocols = "P000 L001 A010 A100 D110 A918 D918 A1000 D1009";
  Start(data);
  devicetest::TestVolumes volumes;
  const auto udev = std::make_shared<devicetest::FakeUdev>();
  const auto workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
  Workspace::setShared(workspace);
  std::shared_ptr<DeviceDetector> detector = DeviceDetector::create({}, workspace);
  const auto restore = qScopeGuard([&] {
    detector.reset();
    Workspace::setShared(nullptr);
  });
  // The detector points the packet link at the system's devices; the test's device instead.
  iou::SetUsbConfig({0x2AD4, backend});
  devicetest::EventRecorder recorder(detector->devices());
  ASSERT_NE(udev->monitor(), nullptr);
  const UsbDeviceEntry entry{
      QStringLiteral("/sys/devices/usb1/1-4"),    USBDodozeDeviceFinderUtils::dodozeVendorId(), 3, QString(), 1, 4,
      QString::fromStdString(backend->PortPath())};
  udev->monitor()->deliver({{UsbEvent::Attached, entry}});
  ASSERT_TRUE(recorder.waitFor("added"));
  const DodozeMountedDevice identity = recorder.named("added").first().device->identity();
  EXPECT_EQ(identity.unitID(), kSimUnitId);
  EXPECT_EQ(identity.model(), QStringLiteral("Forelan 305"));
  ASSERT_TRUE(identity.mountPoint());
  EXPECT_EQ(identity.mountPoint()->mountType(), kMountTypeDodozeModeUSB);
  ASSERT_NE(recorder.named("added").first().device->description(), nullptr);

  udev->monitor()->deliver({{UsbEvent::Detached, entry}});
  ASSERT_TRUE(recorder.waitFor("removed"));
  EXPECT_EQ(recorder.named("removed").first().device->unitID(), kSimUnitId);
}

}  // namespace
