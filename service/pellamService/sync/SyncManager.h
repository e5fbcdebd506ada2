#pragma once
// The one place of the service that decides whether a device syncs with the fitness web
// service and which sync operations are queued for it, in which order: the sync upload, the
// true-up that follows it, the sync download. It tracks their progress per device
// (ActiveSyncs), shows how the sync ended, keeps the last sync error of each device, reports
// each finished upload and download to the analytics service, tells its delegate (the client
// proxy), and serves the IPC calls of the Sync area.
//
// A sync starts when a device is connected and loaded, when an ANT device reports new data, or
// when the user interface asks. It also holds what the upload sync asks of it: the upload
// settings kept to the consented locations, and the firmware installs after an automatic sync.
//
// Threads. Every wait of the sync manager (for the consent service) runs on its own serial
// queue, never on the main thread: the IPC calls and the device manager's callbacks hand the
// start there and return, and the completion of a sync's last operation is handled there. Each
// wait lasts at most the setting "sync_consent_timeout" (30 seconds); an answer that does not
// come in time counts as "could not be checked" (consent result 5, state 3).
//
// Locks: the active-syncs map (recursive: queuing an operation posts its start notification on
// the same thread, which takes it again) is taken outside the others; the last-error map and the
// blackout list have their own. No consent wait holds the active-syncs lock.

#include "core/IPC/IPCSyncCalls.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/sync/ActiveSyncs.h"
#include "service/pellamService/sync/PathWatcher.h"
#include "service/pellamService/sync/SyncNeighbours.h"

#include <QHash>
#include <QList>
#include <atomic>
#include <memory>
#include <mutex>

// User default of the service: seconds a consent answer is waited for.
inline const QString kSyncConsentTimeoutKey = QStringLiteral("sync_consent_timeout");
inline constexpr double kDefaultSyncConsentTimeout = 30.0;

// Notification actions of the sync's messages.
inline constexpr quint32 kSyncActionOpenClient = 0;
inline constexpr quint32 kSyncActionOpenKinexaPage = 1;

class SyncManager : public ipc::SyncCalls,
                    public DeviceManagerDelegate,
                    public SyncUploadHost,
                    public PathWatcherDelegate,
                    public std::enable_shared_from_this<SyncManager> {
 public:
  // The program's sync manager (null until the start-up made one).
  static std::shared_ptr<SyncManager> sharedManager();
  static void setSharedManager(std::shared_ptr<SyncManager> manager);

  // A sync manager over its neighbours; it listens to the operation notifications at once.
  static std::shared_ptr<SyncManager> create(SyncManagerEnvironment environment);
  ~SyncManager() override;
  SyncManager(const SyncManager&) = delete;
  SyncManager& operator=(const SyncManager&) = delete;

  // Gives every known ANT device its proxy folder and registers with the device manager.
  void start();
  // Leaves the device manager and the notifications, and waits for the queue's work.
  void stop();
  void setDelegate(std::shared_ptr<SyncManagerDelegate> delegate);
  std::shared_ptr<SyncManagerDelegate> delegate() const;

  // ---- The start of a sync. These wait for the consent service: never on the main thread.

  // The whole start sequence; the tokens of the tracked syncs (the true-up's left out), or
  // nothing when no sync started (with the keychain's error when there is no sign-in).
  std::optional<QList<OperationToken>> startSyncsForDevice(const XMLDevicePtr& device, bool autoUpdate,
                                                           bool userInitiated, Error* error = nullptr);
  std::optional<QList<OperationToken>> prepareForSync(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                                      bool autoUpdate);
  std::optional<OperationToken> startSyncUploadForDevice(const XMLDevicePtr& device, bool autoUpdate);
  void startTrueUpOperationForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                     const OperationToken& syncUploadToken);
  void startSyncDownloadForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth);
  // Hands the start to the sync manager's queue and returns at once.
  void startSyncsLater(const XMLDevicePtr& device, bool autoUpdate, bool userInitiated);

  // Connected, supported by the fitness web service, and no tracked operation of a type within
  // the mask still running.
  bool canDeviceSync(const XMLDevicePtr& device, quint64 type);
  std::shared_ptr<ActiveSyncs> getActiveSync(quint32 unitID);
  QList<XMLDevicePtr> getSyncDevices();
  void handleMissingOAuthForDevice(const XMLDevicePtr& device);
  void handleUninitializedAntStickForDevice(const XMLDevicePtr& device);

  // ---- The IPC calls of the Sync area (main thread).
  // Starts the sync later; answers at once with the tokens of the device's tracked syncs that
  // are running now (the ones the start adds reach the user interface with syncStarted).
  QVariantList startKinexaSync(quint32 unitID, bool userInitated) override;
  QVariantList startKinexaSync(quint32 unitID, bool autoUpdate, bool userInitated) override;
  QList<DeviceOpProgress> getCurrentSyncProgressesForDevice(quint32 unitID) override;
  std::optional<Error> popLastSyncErrorForDevice(quint32 unitID) override;
  void launchAuthenticatedKinexaUrlForDevice(quint32 unitID, const QString& withParameters) override;
  void blackoutAutoSyncForDevice(quint32 unitID, double timeout) override;
  void removeAutoSyncBlackoutForDevice(quint32 unitID) override;

  // ---- Device manager.
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  void antDeviceSeenWithNewData(const std::shared_ptr<DeviceRecord>& device) override;

  // ---- Progress and completion.
  void onOperationStarted(const platform::Notification& notification);
  void onOperationComplete(const platform::Notification& notification);
  void onUploadSucceededShowActivityTrackingError(const platform::Notification& notification);
  void showLowBatteryMessage(const XMLDevicePtr& device);

  // ---- Proxy folders: files below a device's folder queue a sync download of the device (one
  // per device and batch).
  void pathsDidChange(const QStringList& paths) override;

  // ---- What the upload sync asks.
  void getConsentedUnitUploadSettings(quint32 unitID, bool isSync, SettingsCompletion completion) override;
  void startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>& device) override;

  // ---- Consent waits (on the sync manager's queue or another thread, never the main one).
  // The consent result of a check; 5 when the answer does not come in time. `error`: the
  // consent service's error.
  ConsentResult waitForConsentCheck(const CheckConsentsRequest& request, std::optional<Error>& error);
  // The state of one consent; 3 (the query failed) when the answer does not come in time.
  ConsentState waitForConsentState(const GetConsentRequest& request);
  // The seconds a consent answer is waited for.
  static double consentTimeout();

  // Runs the block on the sync manager's queue (tests wait for it with a block of their own).
  void runOnQueue(platform::Block block);
  // Waits until the queue has run everything given so far.
  void drainQueue();

 private:
  explicit SyncManager(SyncManagerEnvironment environment);
  struct EndOfSync;
  void endOfSync(const EndOfSync& end);
  // Records an operation's end in its device's sync and hands the end of the sync to the queue
  // (under mActiveSyncsLock).
  void recordEnd(quint32 unitID, const DeviceOpProgress& progress);
  void sendSyncEventReport(quint32 unitID, quint64 operationType, const std::optional<Error>& error);
  void filterUploadSettings(quint32 unitID, bool isSync, const QList<UploadSettingsDataType>& dataTypes,
                            const SettingsCompletion& completion);
  void notify(const char* titleKey, const QString& message, quint32 action, quint32 unitID);
  static QString formatted(const char* key, const QString& model);
  bool isBlackedOut(quint32 unitID) const;
  void setLastSyncError(quint32 unitID, const Error& error);
  QList<DeviceOpProgress> progressesOf(quint32 unitID);

  const SyncManagerEnvironment mEnvironment;
  std::unique_ptr<platform::DispatchQueue> mQueue;

  std::recursive_mutex mActiveSyncsLock;
  QHash<quint32, std::shared_ptr<ActiveSyncs>> mActiveSyncs;  // guarded by mActiveSyncsLock
  // Ends of sync operations heard before their start: an operation queued by another part of
  // the service runs at once and may end before the start is posted. The last few, by token
  // (guarded by mActiveSyncsLock).
  QList<DeviceOpProgress> mEndsBeforeStarts;
  mutable std::recursive_mutex mLastErrorLock;
  QHash<quint32, Error> mUnitIdToLastSyncError;  // guarded by mLastErrorLock
  mutable std::recursive_mutex mBlackoutLock;
  QList<quint32> mAutoSyncBlackList;  // guarded by mBlackoutLock

  mutable std::mutex mDelegateLock;
  std::shared_ptr<SyncManagerDelegate> mDelegate;  // guarded by mDelegateLock

  std::unique_ptr<PathWatcher> mKessetProxyWatcher;
  platform::NotificationObserver mStartedObserver;
  platform::NotificationObserver mCompleteObserver;
  platform::NotificationObserver mTrackingErrorObserver;
  bool mRegisteredWithDevices = false;
  std::atomic<bool> mStopping{false};
};
