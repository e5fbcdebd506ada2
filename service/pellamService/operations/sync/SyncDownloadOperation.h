#pragma once
// The download sync: brings to a device what waits for it. It reads the device's message queue
// on the fitness web service, adds the settings and heart-rate zones of an ANT activity tracker
// whose set-up is incomplete and the files of the device's proxy folder, starts one child per
// file (SyncDownloadFileOperation), lets the children download side by side, then gives them
// the device one after another and ends with one verdict naming every file that failed.
//
// Watch apps take a branch of their own: with automatic app updates on, the store is asked to
// queue newer versions of the installed apps before the queue is read; each app is tested
// before it is written (a free slot, room for it); after apps were delivered the device's app
// settings are written again so that it lists them.
//
// A queued message that another download sync took as well (the sync started when the device is
// attached and a watch app's own install) is written by whichever has the device first; the other
// takes that file as delivered (SyncDownloadFileOperation).
//
// Threads: the steps run one after another on the shared pool (the queries answer on the
// request layer's background queue and only start the next step); the children report to it
// on the main thread. The fields of the watch-app steps are touched by one step at a time.

#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "service/pellamService/operations/sync/QueuedMessageDeliveries.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"

#include <QList>
#include <condition_variable>
#include <set>

// Verdicts of the watch-app fit test.
enum ZantrioAppFit : qint32 {
  kZantrioAppFits = 0,
  kZantrioAppNoSlot = 1,
  kZantrioAppNoRoom = 2,
  kZantrioAppSpaceUnknown = 3,
};

// Error user-info key of the watch apps that did not fit.
inline constexpr char kZantrioAppsFailedNamesKey[] = "ZantrioAppsFailedNames";

class SyncDownloadOperation : public AbstractDeviceOperation, public DeviceOpDelegate {
 public:
  // A full sync (no app id) or the sync of one watch app.
  SyncDownloadOperation(std::shared_ptr<XMLDevice> device, OAuthInfo oauth, SyncDownloadEnvironment environment,
                        QString appId = {}, std::shared_ptr<UsageTelemetryClient> telemetry = {});
  ~SyncDownloadOperation() override;

  // "SyncDownload-<unit>" (1024), or "SyncDownload-<unit>-<app id>" (0x20000) for one app.
  static OperationToken tokenFor(quint32 unitID, const QString& appId);

  // The children in the order they were started.
  QList<std::shared_ptr<SyncDownloadFileOperation>> children() const;

  // The fit test of a watch-app message before it is written.
  qint32 checkIfZantrioAppWillFit(const DeviceFileMessage& message, const XMLDevice& device);
  // The device's app list after the delivered apps (the store's records by app id).
  QVariantList orderedAppsAfterDelivery(const AppItemsById& storeRecords) const;
  void setZantrioAppSettings(const ReadAppSettingsResponse& settings) { mAppSettings = settings; }
  void addDeliveredApp(const DeviceFileMessage& message, const QString& fileName);

  // DeviceOpDelegate: the children's reports.
  void operationStatusChanged(const DeviceOpProgress& progress) override;
  void operationProgressChanged(const DeviceOpProgress& progress) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override {}
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  struct DeliveredApp {
    DeviceFileMessage message;
    QString fileName;
  };
  std::shared_ptr<SyncDownloadOperation> self();
  void getKinexaQueueMessages();
  // `reading`: the read's hold on the deliveries of the messages it listed, ended here.
  void getMessagesRequestComplete(const DeviceFileMessages& messages,
                                  const std::shared_ptr<QueuedMessageDeliveries::Reading>& reading);
  void addMessagesFromProxyFolder();
  bool startDownload(const DeviceFileMessage& message);
  void runOperations();
  // Waits until the child or this operation completed; true when this one did.
  bool waitForOp(const std::shared_ptr<DeviceOperation>& child);
  void operationsComplete();
  static QString getFailureMessageWithCode(qint64 code);

  // Watch apps.
  void readAppSettingsAndCheckForUpdates();
  void getZantrioAppUpdates();
  void installZantrioAppUpdates(const AppUpdatesByKey& updates);
  // Reads the settings with the device held; false when the sync failed for it.
  bool readAppSettings();
  void getDownloadedApps();
  void writeAppsSettingsFile(const AppItemsById& storeRecords);
  // Starts a settings operation, gives it the device and waits for its end.
  std::pair<qint32, std::optional<Error>> runSettingsOperation(const std::shared_ptr<DeviceOperation>& operation);

  const std::shared_ptr<XMLDevice> mDevice;
  const OAuthInfo mOAuth;
  const SyncDownloadEnvironment mEnvironment;
  const QString mAppId;

  mutable std::mutex mChildrenMutex;
  QList<std::shared_ptr<SyncDownloadFileOperation>> mChildren;  // guarded by mChildrenMutex

  std::mutex mCompletionMutex;
  std::condition_variable mCompletion;
  QList<Error> mFailedSyncFilesErrors;  // guarded by mCompletionMutex
  // The children whose completion handler has run (their failure, if any, is recorded); guarded by
  // mCompletionMutex. A child's phase is complete a moment before its handler runs.
  std::set<const DeviceOperation*> mEndedChildren;

  std::optional<ReadAppSettingsResponse> mAppSettings;
  QList<DeliveredApp> mDeliveredApps;
  QStringList mFailedZantrioAppNames;
  qint32 mAppCheckResult = kZantrioAppFits;
};
