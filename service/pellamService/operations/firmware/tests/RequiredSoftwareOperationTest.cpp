// The required-software operation: the install order, one pass on ANT devices, and on a mass-
// storage device the whole road with the device manager watching a mount table of its own and the
// device stand-in restarting the sample device once its software file is written: the operation
// waits for the restart, ignores a return with the old software, succeeds when the new software
// shows, ends canceled when canceled in the wait and fails once the restart limit has passed.

#include "FirmwareTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/tests/OperationTestSupport.h"

using namespace fwtest;
using namespace ostrel::test;

namespace {

MutableFirmwareUpdate ordered(const char* part, bool primary, bool restart, qint32 severity, qint64 order,
                              quint64 size = 10) {
  MutableFirmwareUpdate u(FirmwareUpdateKey(QString::fromLatin1(part), QStringLiteral("1")));
  u.setIsPrimaryFirmware(primary);
  u.setRequiresRestart(restart);
  u.setSeverity(severity);
  u.setInstallationOrder(order);
  u.setSize(size);
  return u;
}

QStringList partsOf(QList<FirmwareUpdate> updates, bool bySize) {
  std::stable_sort(
      updates.begin(), updates.end(),
      bySize ? RequiredSoftwareOperation::installsBeforeBySize : RequiredSoftwareOperation::installsBefore);
  QStringList parts;
  for (const auto& u : updates) parts << u.updateKey().partNumber();
  return parts;
}

class RequiredSoftwareTest : public RestartRoadFixture {
 protected:
  std::shared_ptr<RequiredSoftwareOperation> startOn(const XMLDevicePtr& device) {
    return RestartRoadFixture::startOn(device, statuses);
  }
  bool sawBarrier(quint64 barrier) const {
    for (const auto& p : statuses->statusList()) {
      if (p.hasBarrier(barrier)) return true;
    }
    return false;
  }

  std::shared_ptr<RecordingOpDelegate> statuses = std::make_shared<RecordingOpDelegate>();
};

}  // namespace

TEST(RequiredSoftwareOrder, PrimaryThenRestartThenSeverityThenOrder) {
  // The primary firmware first, wherever it comes.
  EXPECT_EQ(partsOf({ordered("A", false, false, 1, 0), ordered("P", true, false, 3, 9)}, false),
            (QStringList{QStringLiteral("P"), QStringLiteral("A")}));
  // Severities 0, 3 and 1: 1, 3, then the unspecified one, whatever the order they came in.
  for (const QList<FirmwareUpdate>& arrival :
       {QList<FirmwareUpdate>{ordered("S0", false, false, 0, 0), ordered("S3", false, false, 3, 0),
                              ordered("S1", false, false, 1, 0)},
        QList<FirmwareUpdate>{ordered("S1", false, false, 1, 0), ordered("S0", false, false, 0, 0),
                              ordered("S3", false, false, 3, 0)}}) {
    EXPECT_EQ(partsOf(arrival, false), (QStringList{QStringLiteral("S1"), QStringLiteral("S3"), QStringLiteral("S0")}));
  }
  EXPECT_EQ(partsOf({ordered("N", false, false, 2, 0), ordered("R", false, true, 2, 5)}, false),
            (QStringList{QStringLiteral("R"), QStringLiteral("N")}));
  EXPECT_EQ(partsOf({ordered("B", false, false, 2, 7), ordered("A", false, false, 2, 3)}, false),
            (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // On a tie the smaller file first, for the single pass of ANT devices.
  EXPECT_EQ(partsOf({ordered("BIG", false, false, 2, 1, 900), ordered("SMALL", false, false, 2, 1, 100)}, true),
            (QStringList{QStringLiteral("SMALL"), QStringLiteral("BIG")}));
}

TEST_F(RequiredSoftwareTest, AntDevicesGetOnePassWithoutARestartWait) {
  auto io = std::make_shared<ScriptedDeviceIO>();
  io->acceptWithoutFacade = true;
  services.agents = io->agents();
  const auto device = valueDevice(std::make_shared<TypedMountPoint>(kMountTypeAntFS, true));
  auto op = std::make_shared<RequiredSoftwareOperation>(QList<FirmwareUpdate>{update()}, device, DeviceOperationList{},
                                                        services);
  EXPECT_EQ(op->token().identifier(), QStringLiteral("RequiredSoftware-3912345678"));
  EXPECT_EQ(op->token().operationType(), kOperationTypeRequiredSoftwareUpdate);
  EXPECT_EQ(op->progress().barriers(), kBarrierDownloadPending | kBarrierNoDeviceAccess);
  ASSERT_TRUE(runAlone(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(op->hasBarrier(kBarrierDeviceRestart));
  ASSERT_EQ(io->transferList().size(), 1);
  EXPECT_EQ(io->transferList().first().destinationPath(), QStringLiteral("FIRMWARE_14"));
  EXPECT_EQ(op->successfulUpdateKeys(), (QList<FirmwareUpdateKey>{update().updateKey()}));
}

TEST_F(RequiredSoftwareTest, WaitsForTheRestartIgnoresTheOldSoftwareAndEndsWithTheNew) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->softwareVersion(), QStringLiteral("290"));
  startStandIn({QStringLiteral("--old-version-first")});
  const auto op = startOn(device);

  // Back with the old software: the operation keeps waiting.
  ASSERT_TRUE(waitUntil([&] { return said(QStringLiteral("plugged in")) >= 1; }, std::chrono::seconds(30)))
      << standIn.output().toStdString();
  EXPECT_FALSE(op->isComplete());
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30))) << standIn.output().toStdString();
  EXPECT_EQ(said(QStringLiteral("plugged in")), 2);
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  EXPECT_EQ(manager->getManagedDevice(sample_device::kUnitId)->softwareVersion(), QStringLiteral("300"));
  EXPECT_EQ(op->successfulUpdateKeys(), (QList<FirmwareUpdateKey>{update().updateKey()}));
  waitUntil([] { return false; }, std::chrono::milliseconds(100));  // the last reports arrive
  EXPECT_TRUE(sawBarrier(kBarrierDeviceRestart | kBarrierWaitingForReconnection));
  // The device consumed its software file.
  EXPECT_FALSE(QFileInfo::exists(volume + QLatin1Char('/') + kFirmwarePath));
}

TEST_F(RequiredSoftwareTest, CancelInTheRestartWaitEndsInPhaseTen) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  startStandIn({QStringLiteral("--never-return")});
  const auto op = startOn(device);
  ASSERT_TRUE(
      waitUntil([&] { return op->hasBarrier(kBarrierDeviceRestart) && said(QStringLiteral("staying away")) > 0; },
                std::chrono::seconds(30)));
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->progress().barriers(), 0u);
  for (const auto& child : op->children()) EXPECT_TRUE(child->isComplete());
}

TEST_F(RequiredSoftwareTest, TheRestartWaitEndsAtItsLimit) {
  services.restartTimeoutSeconds = 2;
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_NE(device, nullptr);
  startStandIn({QStringLiteral("--never-return")});
  const auto op = startOn(device);
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(failureOf(*op));
  EXPECT_EQ(failureOf(*op)->code(), kVastelDeviceRestartTimeoutError);
  EXPECT_TRUE(said(QStringLiteral("staying away")) > 0);
}

TEST_F(RequiredSoftwareTest, AChildThatFailsFailsTheOperationAndCancelsTheOthers) {
  auto io = std::make_shared<ScriptedDeviceIO>();
  io->acceptWithoutFacade = true;
  services.agents = io->agents();
  MutableFirmwareUpdate broken = update();
  broken.setUpdateKey(FirmwareUpdateKey(QStringLiteral("006-B3011-00"), QStringLiteral("320")));
  broken.setIsPrimaryFirmware(false);
  broken.setURL(simulator->url(QStringLiteral("/files/software/files/missing.rgn")));
  const auto device = valueDevice(std::make_shared<TypedMountPoint>(kMountTypeMassStorage, true));
  auto op = std::make_shared<RequiredSoftwareOperation>(QList<FirmwareUpdate>{broken, update()}, device,
                                                        DeviceOperationList{}, services);
  // Held back from the device: the failure comes while the operation waits for downloads.
  op->startWithCompletionHandler({});
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& child : op->children()) {
      if (!child->isComplete()) return false;
    }
    return true;
  }));
  EXPECT_EQ(op->childFor(broken.updateKey())->progress().phase(), kPhaseFailed);
  EXPECT_EQ(op->childFor(update().updateKey())->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(io->transferList().isEmpty());
}
