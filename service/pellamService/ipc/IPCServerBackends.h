#pragma once
// What the IPC server needs of its neighbours in the service, one narrow interface per
// neighbour, named as the neighbour is. Each body here is the answer of a service that does not
// have the feature (yet): no device, no token, false, 0 or an empty list, and callbacks that
// never come. The service's start-up fills `IPCServerBackends` with the real components as
// they exist; what it leaves alone keeps these answers.

#include "core/IPC/IPCRecords.h"
#include "platform/Error.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class ClientProxy;

namespace ipcbackend {

// The service's library of devices.
class DeviceManager {
 public:
  // The per-device settings the user-interface program may change.
  enum class Setting {
    FriendlyName,
    HasIgnoredWifiNoKinexaAccountPrompt,
    HasIgnoredOAuthNoKinexaAccountPrompt,
    DeviceRegistrationEmail,
    AutoBackupEnabled,
    DeleteFitnessFilesAfterTransfer,
    HasSeenActivityTrackerError,
    HasSeenLowBatteryAlert,
    PendingWlcOrderId,
    IsDualFitnessWellness,
  };

  virtual ~DeviceManager() = default;
  virtual bool isLoadingDevices() { return false; }
  virtual std::optional<ClientDevice> getDevice(quint32 unitID) { return std::nullopt; }
  virtual std::optional<ClientDeviceInfo> getUnmanagedDevice(quint32 unitID) { return std::nullopt; }
  virtual QList<ClientDevice> getAllDevices() { return {}; }
  virtual QList<ClientDevice> getManagedDevicesOfMountType(qint32 mountType) { return {}; }
  virtual QList<UnsupportedDevice> attachedUnsupportedDevices() { return {}; }
  virtual QList<ClientDeviceInfo> getNewDevices() { return {}; }
  virtual std::optional<ClientDevice> addDevice(quint32 unitID) { return std::nullopt; }
  virtual std::optional<ClientDevice> getFullDevice(quint32 unitID) { return std::nullopt; }
  virtual void ignoreDevice(quint32 unitID) {}
  virtual void deleteDevice(quint32 unitID, bool removeBackups) {}
  virtual void clearNewDevices() {}
  virtual void refreshDevices(bool forgetIgnored) {}
  virtual void refreshManagedConnectedDevices() {}
  virtual void refreshNicknames() {}
  virtual void checkServerForNickname(const ClientDevice& device) {}
  virtual void authenticateDevice(quint32 unitID) {}
  virtual void findNewAntDevice(const QVariantList& excludedDevices) {}
  virtual qint32 antHostStatus() { return 0; }
  virtual QList<ImmutableBackup> backupsForDevice(quint32 unitID) { return {}; }
  virtual bool factoryResetDevice(quint32 unitID) { return false; }
  virtual void setRemountDodozeModeToMassStorage(bool remount) {}
  virtual void getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) {}
  // True when the device was found and the value stored (and, for the settings the client
  // shows, the device's delegates were told).
  virtual bool setSetting(Setting setting, const QVariant& value, quint32 unitID) { return false; }
};

// The device I/O facade, on the mount point of a managed device (none: no agent).
class DeviceIO {
 public:
  virtual ~DeviceIO() = default;
  virtual void refreshSD(const std::optional<ClientDevice>& device) {}
  virtual bool eject(const std::optional<ClientDevice>& device) { return false; }
  // The storage figures of a device, read on a background queue.
  virtual DeviceStorageInfo storageInfo(const std::optional<ClientDevice>& device) { return {}; }
  // Storage locations: 1 internal storage, 2 SD card, 4 media area.
  virtual bool fileExistsAtStorageLocation(int location, const ClientDevice& device, const QString& path) {
    return false;
  }
  virtual qint64 fileSizeAtStorageLocation(int location, const ClientDevice& device, const QString& path) {
    return 0;
  }
  virtual void keepAlive(double timeout) {}
  virtual void disableKeepAlive() {}
};

// One request to queue an operation: the operation service's method, the request object and
// the device (or card) it is for.
struct OperationRequest {
  QByteArray method;       // e.g. "queueMap:forDevice:"
  QVariantList arguments;  // the call's arguments besides the device
  std::optional<ClientDevice> device;
  QString uniqueCardId;
};

// Per-device operation queues.
class OperationService {
 public:
  // Every operation type: all 64 bits (a 32-bit mask would miss the types above bit 31).
  static constexpr quint64 kAllOperationsMask = ~quint64(0);
  virtual ~OperationService() = default;
  virtual bool isRunning() { return false; }
  virtual void cancelAllOperations() {}
  virtual std::optional<OperationToken> queue(const OperationRequest& request) { return std::nullopt; }
  // Resumes a waiting operation: "continueMapUpdate:", "continueRequiredSoftware:device:", ...
  virtual void continueOperation(const QByteArray& method, const QVariantList& arguments) {}
  virtual void cancelOperation(const OperationToken& token, quint32 unitID) {}
  virtual void cancelOperation(const OperationToken& token, const QString& uniqueCardId) {}
  virtual void cancelOperationsOfType(quint64 typeMask, quint32 unitID) {}
  virtual quint64 getChartSubscriptionUpdateOperationHdSpaceNeeded(const QVariant& response,
                                                                   std::optional<Error>* error) {
    if (error) *error = Error::errorWithDomain(QStringLiteral("VastelErrorDomain"), 0,
                                               QStringLiteral("Chart subscriptions are not available"));
    return 0;
  }
  virtual void getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& path, const QVariant& subscription,
                                                                const QString& customerGuid, ClientProxy& proxy) {}
};

// Update checks and the store of available updates.
class CheckUpdatesScheduler {
 public:
  virtual ~CheckUpdatesScheduler() = default;
  virtual void clientConnected() {}
  virtual std::optional<UpdateGroup> updatesForDevice(quint32 unitID, bool* isChecking, std::optional<Error>* error) {
    return std::nullopt;
  }
  virtual bool checkThirdPartyUpdatesWithManifest(const QVariant& manifest, quint32 unitID) { return false; }
  virtual bool checkUpdatesForDevice(quint32 unitID, const QString& locale) { return false; }
  virtual bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) { return false; }
};

// The application's own update.
class Upmender {
 public:
  virtual ~Upmender() = default;
  virtual void checkServerForUpdates(bool userInitiated) {}
  virtual std::optional<AppUpdateProgress> progress() { return std::nullopt; }
  virtual bool startUpdateClientInitiated(bool clientInitiated, bool userInitiated) { return false; }
};

// Scheduled background downloads.
class UpdateDownloadManager {
 public:
  virtual ~UpdateDownloadManager() = default;
  virtual void stop() {}
};

// The garage item catalogue.
class GarageManager {
 public:
  using Completion = std::function<void(const QVariant& items, const std::optional<Error>& error)>;
  virtual ~GarageManager() = default;
  // The held items (a dictionary), or nothing before the first download.
  virtual QVariant garageItems() { return {}; }
  virtual void downloadGarageItemsWithBlock(Completion completion) {
    completion({}, Error::errorWithDomain(QStringLiteral("VastelErrorDomain"), 0,
                                          QStringLiteral("Garage content is not available")));
  }
};

// Syncs with the fitness web service.
class SyncManager {
 public:
  virtual ~SyncManager() = default;
  virtual QVariantList startSyncsForDevice(const std::optional<ClientDevice>& device, bool autoUpdate,
                                           bool userInitiated) {
    return {};
  }
  virtual QList<DeviceOpProgress> getCurrentSyncProgressesForDevice(quint32 unitID) { return {}; }
  virtual std::optional<Error> popLastSyncErrorForDevice(quint32 unitID) { return std::nullopt; }
  virtual void launchAuthenticatedKinexaUrlForDevice(quint32 unitID, const QString& parameters) {}
  virtual void blackoutAutoSyncForDevice(quint32 unitID, double timeout) {}
  virtual void removeAutoSyncBlackoutForDevice(quint32 unitID) {}
};

class ProgressMetrics {
 public:
  virtual ~ProgressMetrics() = default;
  virtual double downloadRateKB() { return 0.0; }
};

// Product-support logs; the completion gets the result code (1 to 4).
class LogReporter {
 public:
  virtual ~LogReporter() = default;
  virtual void sendLogsToProductSupportWithCode(const QString& code, std::function<void(qint32)> completion) {}
};

// Universal maps.
class UniversalMapHelper {
 public:
  virtual ~UniversalMapHelper() = default;
  virtual void requestWithDevice(const ClientDevice& device, ClientProxy& proxy) {}
  virtual bool canStartUniversalMapUpdate(const ClientDevice& device) { return false; }
  virtual quint64 getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) { return 0; }
  virtual bool enoughSpaceCheck(const UpdateGroup& updateGroup, const ClientDevice& device) { return false; }
};

// Updatable map SD cards: the cards (records held as objects) and their web checks.
class DodozeSdCardManager {
 public:
  virtual ~DodozeSdCardManager() = default;
  virtual QVariantList getAllConnectedUpdatableSdCards() { return {}; }
  virtual QVariant getUpdatableSdCardWithParentId(quint32 parentUnitID) { return {}; }
  virtual QVariant getUpdatableCardById(const QString& uniqueCardId) { return {}; }
  virtual quint64 getSdCardCapacityWithUniqueCardId(const QString& uniqueCardId) { return 0; }
  virtual quint64 getSdCardFreeSpaceWithUniqueCardId(const QString& uniqueCardId) { return 0; }
  virtual bool getFileExistsWithFileName(const QString& fileName, const QString& uniqueCardId) { return false; }
  virtual qint64 getFileSizeWithFileName(const QString& fileName, const QString& uniqueCardId) { return 0; }
};
class DodozeSdCardHelper {
 public:
  virtual ~DodozeSdCardHelper() = default;
  virtual void requestUpdatesWithUpdatableSdCard(const QVariant& card, const QString& customerGuid, ClientProxy& proxy) {}
  virtual void requestReinstallWithUpdatableSdCard(const QVariant& card, ClientProxy& proxy) {}
  virtual void requestRegisterUpdatableSdCardWithSdCardId(const QString& uniqueCardId, const QString& customerGuid,
                                                          ClientProxy& proxy) {}
};

// The sub-services whose calls the server passes on unchanged; they answer through their
// delegates (the client proxy).
class AccountService {
 public:
  virtual ~AccountService() = default;
  virtual void addAccount(const AddAccountRequest& request) {}
  virtual void removeAccount(const RemoveAccountRequest& request) {}
  virtual void getAllAccounts(const GetAllAccountsRequest& request) {}
  virtual void getAccount(const GetAccountRequest& request) {}
};
class ConsentService {
 public:
  virtual ~ConsentService() = default;
  virtual void getConsent(const GetConsentRequest& request) {}
  virtual void setConsent(const SetConsentRequest& request) {}
  virtual void revokeConsent(const RevokeConsentRequest& request) {}
  virtual void confirmDeletion(const ConfirmDeletionRequest& request) {}
  virtual void getContent(const GetConsentContentRequest& request) {}
  virtual void checkConsents(const CheckConsentsRequest& request) {}
  virtual void refreshConsent(const RefreshConsentRequest& request) {}
};
class MarineService {
 public:
  virtual ~MarineService() = default;
  // Every call without a result: "getCharts:", "registerDevicesToCustomer:", ... with its arguments.
  virtual void request(const QByteArray& selector, const QVariantList& arguments) {}
  virtual std::optional<OperationToken> startMarineInstall(const QVariant& request) { return std::nullopt; }
  virtual void cancelMarineInstall(const OperationToken& token) {}
};
class BrindleService {
 public:
  virtual ~BrindleService() = default;
  virtual void getBrindleMapUpdates(const QVariant& request) {}
  virtual std::optional<OperationToken> startBrindleMapUpdate(const QVariant& request) { return std::nullopt; }
  virtual void cancelBrindleMapUpdate(const OperationToken& token, quint32 unitID) {}
  virtual void continueBrindleMapUpdate(const QVariant& request) {}
};

// Server notifications and the service's own user notifications.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  virtual void setClient(std::shared_ptr<ClientProxy> client) {}
  virtual QList<DodozeNotification> notifications() { return {}; }
  virtual void checkForNotifications() {}
  virtual void setSuppressMessages(bool suppress) {}
};

// The program around the server: its quit decision, the end of a client of another version and
// the alert about it.
class Application {
 public:
  virtual ~Application() = default;
  // Asks the application to terminate (through its quit decision).
  virtual void terminate();
  // Shows the alert about a client of another version; true when the user chose to see it.
  virtual bool showOtherVersionAlert(const QString& clientLocation) { return false; }
  virtual void revealInFileViewer(const QString& path) {}
};

}  // namespace ipcbackend

// The neighbours the IPC server works with. Each starts as the answer of a missing feature.
struct IPCServerBackends {
  std::shared_ptr<ipcbackend::DeviceManager> deviceManager = std::make_shared<ipcbackend::DeviceManager>();
  std::shared_ptr<ipcbackend::DeviceIO> deviceIO = std::make_shared<ipcbackend::DeviceIO>();
  std::shared_ptr<ipcbackend::OperationService> operationService = std::make_shared<ipcbackend::OperationService>();
  std::shared_ptr<ipcbackend::CheckUpdatesScheduler> updateScheduler =
      std::make_shared<ipcbackend::CheckUpdatesScheduler>();
  std::shared_ptr<ipcbackend::Upmender> upmender = std::make_shared<ipcbackend::Upmender>();
  std::shared_ptr<ipcbackend::UpdateDownloadManager> updateDownloadManager =
      std::make_shared<ipcbackend::UpdateDownloadManager>();
  std::shared_ptr<ipcbackend::GarageManager> garageManager = std::make_shared<ipcbackend::GarageManager>();
  std::shared_ptr<ipcbackend::SyncManager> syncManager = std::make_shared<ipcbackend::SyncManager>();
  std::shared_ptr<ipcbackend::ProgressMetrics> progressMetrics = std::make_shared<ipcbackend::ProgressMetrics>();
  std::shared_ptr<ipcbackend::LogReporter> logReporter = std::make_shared<ipcbackend::LogReporter>();
  std::shared_ptr<ipcbackend::UniversalMapHelper> universalMapHelper =
      std::make_shared<ipcbackend::UniversalMapHelper>();
  std::shared_ptr<ipcbackend::DodozeSdCardManager> sdCardManager = std::make_shared<ipcbackend::DodozeSdCardManager>();
  std::shared_ptr<ipcbackend::DodozeSdCardHelper> sdCardHelper = std::make_shared<ipcbackend::DodozeSdCardHelper>();
  std::shared_ptr<ipcbackend::AccountService> accountService = std::make_shared<ipcbackend::AccountService>();
  std::shared_ptr<ipcbackend::ConsentService> consentService = std::make_shared<ipcbackend::ConsentService>();
  std::shared_ptr<ipcbackend::MarineService> marineService = std::make_shared<ipcbackend::MarineService>();
  std::shared_ptr<ipcbackend::BrindleService> brindleService = std::make_shared<ipcbackend::BrindleService>();
  std::shared_ptr<ipcbackend::NotificationCenter> notificationCenter =
      std::make_shared<ipcbackend::NotificationCenter>();
  std::shared_ptr<ipcbackend::Application> application = std::make_shared<ipcbackend::Application>();
};
