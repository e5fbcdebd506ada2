// The operation service: one queue per device and per SD card, status to the client proxy,
// the started and complete notifications, look-ups, cancels and the status-bar hint.

#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/util/DodozeBundles.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"

using namespace ostrel::test;

namespace {

class RecordingToolTip : public ToolTipPresenter {
 public:
  void showToolTip(const QString& text) override { shown.append(text); }
  QStringList shown;
};

class ServiceTest : public OperationTest {
 protected:
  std::shared_ptr<TestOperation> enqueue(quint32 unitID, const QString& identifier, quint64 type) {
    auto op = TestOperation::make(std::make_shared<FakeDevice>(unitID), identifier, type);
    const auto token = service->enqueueOperation(op, unitID);
    EXPECT_TRUE(token.hasValue());
    return op;
  }

  std::shared_ptr<RecordingProgressDelegate> proxy = std::make_shared<RecordingProgressDelegate>();
  std::unique_ptr<OperationService> service = std::make_unique<OperationService>(proxy, nullptr, nullptr, nullptr);
};

QVariantMap objectOf(const platform::Notification& n) { return n.object.toMap(); }

}  // namespace

TEST_F(ServiceTest, FirstOperationGetsTheDeviceAndTheNextWaitsForIt) {
  NotificationRecorder started(kOperationStartedNotification);
  NotificationRecorder complete(kOperationCompleteNotification);
  auto device = std::make_shared<FakeDevice>(42);
  auto first = TestOperation::make(device, QStringLiteral("Backup-42"));
  const auto token = service->enqueueOperation(first, 42);
  ASSERT_TRUE(token.hasValue());
  EXPECT_EQ(*token, first->token());
  EXPECT_EQ(first->grants.load(), 1);
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(objectOf(started.all()[0]).value(kNotificationUnitIDKey).toUInt(), 42u);
  EXPECT_EQ(objectOf(started.all()[0]).value(kNotificationProgressKey).value<DeviceOpProgress>().token(),
            first->token());

  auto second = enqueue(42, QStringLiteral("Restore-x-42"), kOperationTypeRestore);
  EXPECT_TRUE(second->hasBarrier(kBarrierNoDeviceAccess));
  EXPECT_TRUE(service->isRunning());

  first->changePhase(kPhaseSucceeded);
  EXPECT_EQ(second->grants.load(), 1);
  drainMainQueue();
  ASSERT_FALSE(proxy->statusesOf(first->token()).isEmpty());
  EXPECT_EQ(proxy->statusesOf(first->token()).first().queue, QStringLiteral("42"));
  EXPECT_TRUE(proxy->sawPhase(first->token(), kPhaseSucceeded));
  ASSERT_EQ(complete.count(), 1);
  EXPECT_EQ(objectOf(complete.all()[0]).value(kNotificationUnitIDKey).toUInt(), 42u);
  EXPECT_EQ(objectOf(complete.all()[0]).value(kNotificationProgressKey).value<DeviceOpProgress>().phase(),
            kPhaseSucceeded);
}

TEST_F(ServiceTest, CardOperationsReportUnderTheCardsUniqueId) {
  NotificationRecorder complete(kOperationCompleteNotification);
  auto card = std::make_shared<FakeCard>(QStringLiteral("card-9"));
  auto op =
      std::make_shared<TestOperation>(card, OperationToken(QStringLiteral("UpdatableSdCardMapUpdateOperation-card-9-u"),
                                                           kOperationTypeUpdatableSdCardMapUpdate));
  ASSERT_TRUE(service->enqueueOperation(op, QStringLiteral("card-9")).hasValue());
  EXPECT_EQ(op->grants.load(), 1);
  op->setProgressPercent(0.5);
  op->changePhase(kPhaseSucceeded);
  drainMainQueue();

  EXPECT_EQ(proxy->statusesOf(op->token()).first().queue, QStringLiteral("card-9"));
  EXPECT_EQ(proxy->progressesOf(op->token()).first().queue, QStringLiteral("card-9"));
  ASSERT_EQ(complete.count(), 1);
  const QVariantMap object = objectOf(complete.all()[0]);
  EXPECT_EQ(object.value(kNotificationUniqueIDKey).toString(), QStringLiteral("card-9"));
  EXPECT_FALSE(object.contains(kNotificationUnitIDKey));
}

TEST_F(ServiceTest, CancelAllOperationsReachesEveryTypeBit) {
  auto software = enqueue(1, QStringLiteral("Software-x-1"), kOperationTypeSoftwareUpdate);
  auto trueUp = enqueue(1, QStringLiteral("TrueUpOperation-1-g"), kOperationTypeTrueUp);
  auto albumArt = enqueue(2, QStringLiteral("LoadDeviceAlbumArtOperation-2-g"), kOperationTypeReadAlbumArt);
  auto cardOp =
      std::make_shared<TestOperation>(std::make_shared<FakeCard>(QStringLiteral("c")),
                                      OperationToken(QStringLiteral("Card-c"), kOperationTypeUpdatableSdCardMapUpdate));
  ASSERT_TRUE(service->enqueueOperation(cardOp, QStringLiteral("c")).hasValue());

  EXPECT_EQ(service->runningOperationTypesForDevice(1), kOperationTypeSoftwareUpdate | kOperationTypeTrueUp);
  EXPECT_EQ(service->getRunningOperationsCount(kOperationTypeAll), 4);
  EXPECT_EQ(service->getRunningOperationsCount(kOperationTypeTrueUp), 1);

  service->cancelAllOperations();
  for (const auto& op : {software, trueUp, albumArt, cardOp}) EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_FALSE(service->isRunning());
}

TEST_F(ServiceTest, CancelsByTokenAndByTypeTouchOnlyWhatTheySelect) {
  auto backup = enqueue(3, QStringLiteral("Backup-3"), kOperationTypeBackup);
  auto download = enqueue(3, QStringLiteral("SyncDownload-3"), kOperationTypeSyncDownload);
  auto upload = enqueue(3, QStringLiteral("SyncUpload-3"), kOperationTypeSyncUpload);

  service->cancelOperation(OperationToken(QStringLiteral("Backup-3"), kOperationTypeRestore), 3);
  service->cancelOperation(backup->token(), 4);  // other device
  EXPECT_FALSE(backup->isComplete());
  ASSERT_TRUE(service->progressOfOperation(backup->token(), 3).has_value());
  EXPECT_EQ(service->progressOfOperation(backup->token(), 3)->phase(), kPhasePreparing);
  EXPECT_FALSE(service->progressOfOperation(backup->token(), 4).has_value());

  service->cancelOperationsOfType(kOperationSyncMask, 3);
  EXPECT_TRUE(download->isCanceled());
  EXPECT_TRUE(upload->isCanceled());
  EXPECT_FALSE(backup->isComplete());
  service->cancelOperation(backup->token(), 3);
  EXPECT_TRUE(backup->isCanceled());
}

TEST_F(ServiceTest, RefusedOperationsAreNotAnnounced) {
  NotificationRecorder started(kOperationStartedNotification);
  auto device = std::make_shared<FakeDevice>(6);
  enqueue(6, QStringLiteral("Backup-6"), kOperationTypeBackup);
  const auto duplicate = service->enqueueOperation(TestOperation::make(device, QStringLiteral("Backup-6")), 6);
  ASSERT_FALSE(duplicate.hasValue());
  EXPECT_TRUE(duplicate.error().is(QLatin1String(kOperationServiceErrorDomain), kOperationDuplicateTokenError));
  EXPECT_EQ(started.count(), 1);

  // A device-attached operation runs once per device, for the manager's device records only.
  EXPECT_TRUE(service->queueDeviceAttached(device).error().is(QLatin1String(kOperationServiceErrorDomain),
                                                              kOperationNothingToQueueError));
  enqueue(6, QStringLiteral("DeviceAttached-6"), kOperationTypeDeviceAttached);
  EXPECT_TRUE(service->queueDeviceAttached(device).error().is(QLatin1String(kOperationServiceErrorDomain),
                                                              kOperationAlreadyRunningError));
}

TEST_F(ServiceTest, EntryPointsWithoutTheirOperationClassAnswerNotAvailable) {
  auto device = std::make_shared<FakeDevice>(8);
  // The marine operations write only to the root of a detected removable volume.
  for (const auto& result : {service->queueMarineBulkSoftwareUpdateOperation(QStringLiteral("/tmp")),
                             service->queueChartSubscriptionUpdateOperation(QStringLiteral("/tmp"), ChartSubscription(),
                                                                            QStringLiteral("guid"))}) {
    ASSERT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().is(QLatin1String(kOperationServiceErrorDomain), kOperationRefusedDestinationError));
  }
  // The firmware, language-pack, device file and media operations run for the manager's device
  // records only.
  EXPECT_TRUE(service->queueReadMediaFilesOperationForDevice(device).error().is(
      QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_TRUE(service->queuePrepareGolf(PrepareGolfMapsRequest(), device)
                  .error()
                  .is(QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_TRUE(service->queueSaveSettingsForDevice(device, {})
                  .error()
                  .is(QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_TRUE(service->queueReadFileOperationForPath(QStringLiteral("Dodoze/x.fit"), device)
                  .error()
                  .is(QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_TRUE(service->queueSoftware(UpdateSoftwareRequest(8, FirmwareUpdate(), false), device)
                  .error()
                  .is(QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_TRUE(service->queueLanguagePack(InstallLanguagePackRequest(8, LanguagePackUpdate()), device)
                  .error()
                  .is(QLatin1String(kOperationServiceErrorDomain), kOperationNothingToQueueError));
  EXPECT_FALSE(service->isRunning());
}

TEST_F(ServiceTest, StatusItemShowsUpdatingOrSyncingByTheFirstBusyQueue) {
  auto toolTip = std::make_shared<RecordingToolTip>();
  service->setToolTipPresenter(toolTip);
  const QString updating = DodozeBundles::getClientLocalizedString(QStringLiteral("Updating"));
  const QString syncing = DodozeBundles::getClientLocalizedString(QStringLiteral("Syncing"));

  auto map = enqueue(1, QStringLiteral("MapUpdate-k-1"), kOperationTypeDeviceMapUpdate);
  drainMainQueue();
  EXPECT_EQ(toolTip->shown, QStringList{updating});
  map->changePhase(kPhaseSucceeded);
  drainMainQueue();
  EXPECT_EQ(toolTip->shown.last(), QString());  // cleared once nothing updates or syncs

  // Queue 1 is idle; queue 2 (made before queue 3) only syncs and wins over queue 3's update.
  enqueue(2, QStringLiteral("SyncUpload-2"), kOperationTypeSyncUpload);
  enqueue(3, QStringLiteral("Software-x-3"), kOperationTypeSoftwareUpdate);
  drainMainQueue();
  EXPECT_EQ(toolTip->shown.last(), syncing);
}
