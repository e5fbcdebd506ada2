// The head unit's software operation: which child it makes, how it mirrors the child's barriers
// and progress, that a child's failure or cancel ends it and its success records the update,
// and that the operation service queues it for a head unit without pending map updates.

#include "FirmwareTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/DuzoraSoftwareOperation.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <QTemporaryDir>

using namespace fwtest;
using namespace ostrel::test;

namespace {

class DuzoraSoftwareTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(files.isValid());
    simulator = std::make_unique<Simulator>(files.path());
    payload = namedPayload(16 * 1024);
    file = regionFile(payload);
    writeFile(files.path() + QStringLiteral("/software/files/fw.rgn"), file);
    io = std::make_shared<ScriptedDeviceIO>();
    io->acceptWithoutFacade = true;
    recorder = std::make_shared<RecordingRecorder>();
    services.agents = io->agents();
    services.recorder = recorder;
    services.cacheRoot = files.path() + QStringLiteral("/cache");
    device = valueDevice(std::make_shared<TypedMountPoint>(kMountTypeMassStorage, true), {}, {},
                         Capabilities(kMarketSegmentDuzora, false, kMountTypeMassStorage));
  }
  MutableFirmwareUpdate update(bool restart, const QString& file = QStringLiteral("fw.rgn")) const {
    MutableFirmwareUpdate u =
        firmwareUpdate(simulator->url(QStringLiteral("/files/software/files/") + file), this->file);
    u.setRequiresRestart(restart);
    return u;
  }

  QTemporaryDir files;
  std::unique_ptr<Simulator> simulator;
  QByteArray payload;
  QByteArray file;
  std::shared_ptr<ScriptedDeviceIO> io;
  std::shared_ptr<RecordingRecorder> recorder;
  FirmwareServices services;
  XMLDevicePtr device;
};

}  // namespace

TEST_F(DuzoraSoftwareTest, TheChildAndTheTypeFollowTheRestart) {
  const auto withRestart = std::make_shared<DuzoraSoftwareOperation>(update(true), device, services);
  EXPECT_EQ(withRestart->token().identifier(), QStringLiteral("DuzoraSoftwareOperation-3912345678"));
  EXPECT_EQ(withRestart->token().operationType(), kOperationTypeRequiredSoftwareUpdate);
  EXPECT_NE(std::dynamic_pointer_cast<RequiredSoftwareOperation>(withRestart->softwareOp()), nullptr);
  const auto without = std::make_shared<DuzoraSoftwareOperation>(update(false), device, services);
  EXPECT_EQ(without->token().operationType(), kOperationTypeSoftwareUpdate);
  EXPECT_NE(std::dynamic_pointer_cast<SoftwareOperation>(without->softwareOp()), nullptr);
}

TEST(DuzoraProgress, HalfOfEachRatesAveragedOnlyWithAChildRateAndNothingOnceDone) {
  const OperationToken token(QStringLiteral("DuzoraSoftwareOperation-1"), kOperationTypeSoftwareUpdate);
  struct Case {
    double childPercent, childRate, childRemaining;
    bool childComplete;
    double ownPercent, ownSpeed, ownRemaining;
    double percent, rate, remaining;
  };
  const QList<Case> cases{
      {0.6, 0, 10, false, 0, 50, 5, 0.3, 0, 15},
      {0.6, 100, 10, false, 0.2, 50, 5, 0.4, 75, 15},
      {1.0, 100, 10, true, 1.0, 50, 5, 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    MutableDeviceOpProgress child(token);
    child.setPercentComplete(c.childPercent);
    child.setCurrentTransferRate(c.childRate);
    child.setTimeRemaining(c.childRemaining);
    child.setPhase(c.childComplete ? kPhaseSucceeded : kPhaseCopying);
    const DeviceOpProgress p =
        DuzoraSoftwareOperation::combinedProgress(token, child, c.ownPercent, c.ownSpeed, c.ownRemaining);
    EXPECT_DOUBLE_EQ(p.percentComplete(), c.percent);
    EXPECT_DOUBLE_EQ(p.currentTransferRate(), c.rate);
    EXPECT_DOUBLE_EQ(p.timeRemaining(), c.remaining);
  }
}

TEST_F(DuzoraSoftwareTest, MirrorsTheChildsDownloadBarrierOnlyFromReportsWithoutIt) {
  const auto op = std::make_shared<DuzoraSoftwareOperation>(update(false), device, services);
  ASSERT_TRUE(op->softwareOp()->hasBarrier(kBarrierDownloadPending));
  MutableDeviceOpProgress report(op->softwareOp()->token());
  report.setBarriers(kBarrierDownloadPending);
  op->operationStatusChanged(report);
  EXPECT_FALSE(op->hasBarrier(kBarrierDownloadPending));  // a report that carries it changes nothing
  report.setBarriers(0);
  op->operationStatusChanged(report);
  EXPECT_TRUE(op->hasBarrier(kBarrierDownloadPending));  // the child's own state is taken over
}

TEST_F(DuzoraSoftwareTest, InstallsThroughItsChildAndRecordsTheUpdate) {
  const auto op = std::make_shared<DuzoraSoftwareOperation>(update(false), device, services);
  ASSERT_TRUE(runAlone(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded)
      << failureOf(*op).value_or(Error()).localizedDescription().toStdString();
  EXPECT_EQ(op->softwareOp()->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(op->hasBarrier(kBarrierDownloadPending | DuzoraSoftwareOperation::kBarrierChildRunning));
  ASSERT_EQ(io->transferList().size(), 1);
  // Recorded by the child and again by the head-unit operation (the second record may come just
  // after the phase change is seen).
  ASSERT_TRUE(waitUntil([&] { return recorder->all().size() >= 2; }));
  const auto records = recorder->all();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.last().second, update(false).updateKey());
  EXPECT_EQ(records.last().first, device->unitID());
}

TEST_F(DuzoraSoftwareTest, AChildThatFailsInItsDownloadFailsItBeforeDeviceAccess) {
  const auto op =
      std::make_shared<DuzoraSoftwareOperation>(update(false, QStringLiteral("missing.rgn")), device, services);
  ASSERT_TRUE(runAlone(op, false));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  ASSERT_TRUE(failureOf(*op));
  EXPECT_TRUE(io->transferList().isEmpty());
  EXPECT_TRUE(recorder->all().isEmpty());
}

TEST_F(DuzoraSoftwareTest, ACancelReachesTheChild) {
  const auto op = std::make_shared<DuzoraSoftwareOperation>(update(true), device, services);
  op->startWithCompletionHandler({});
  // The child has its file and waits for the device.
  ASSERT_TRUE(waitUntil([&] {
    return op->hasBarrier(DuzoraSoftwareOperation::kBarrierChildRunning) && op->softwareOp()->started() &&
           !op->softwareOp()->hasBarrier(kBarrierDownloadPending);
  }));
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return op->softwareOp()->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->softwareOp()->progress().phase(), kPhaseCanceled);
}

TEST_F(DuzoraSoftwareTest, TheServiceQueuesItForAHeadUnitsPrimaryFirmware) {
  auto proxy = std::make_shared<RecordingProgressDelegate>();
  OperationService service(proxy, &DeviceIO::sharedInstance(), nullptr, nullptr);
  service.setFirmwareServices(services);
  // Another operation holds the device: the head-unit operation only downloads.
  auto holder = TestOperation::make(device, QStringLiteral("Backup-holder"));
  ASSERT_TRUE(service.enqueueOperation(holder, device->unitID()).hasValue());
  MutableFirmwareUpdate other = update(false);
  other.setUpdateKey(FirmwareUpdateKey(QStringLiteral("006-B3011-00"), QStringLiteral("320")));
  other.setIsPrimaryFirmware(false);
  const auto token =
      service.queueImportantSoftware(UpdateImportantSoftwareRequest(device->unitID(), {other, update(true)}), device);
  ASSERT_TRUE(token.hasValue());
  EXPECT_EQ(token->identifier(), QStringLiteral("DuzoraSoftwareOperation-3912345678"));
  const auto op = std::dynamic_pointer_cast<DuzoraSoftwareOperation>(service.getOperation(*token, device->unitID()));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->update().updateKey(), update(true).updateKey());
  service.cancelAllOperations();
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
}
