#pragma once
// The service's end of the IPC connection: registers the socket under the service's name,
// takes the client's registration (ending a client of another version), cancels every
// operation when the registered client's connection dies, and serves each call of the
// service's protocols on the main thread by handing it to the component that owns the work.

#include "core/IPC/IPCListener.h"
#include "core/IPC/IPCProtocols.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/ipc/IPCServerBackends.h"

#include <QObject>
#include <QSet>
#include <memory>

class IPCServer : public QObject, public IPCServiceProtocol {
  Q_OBJECT

 public:
  struct Options {
    IPCSettings settings = IPCSettings::fromUserDefaults();
    QString socketPath;     // empty: the registered name in the private socket folder
    QString serviceVersion; // empty: the program's own version
    // How long a client of another version gets to end before the service ends it.
    int terminateWaitRounds = 20;  // of 0.5 seconds
  };

  IPCServer(IPCServerBackends backends, std::shared_ptr<ClientProxy> clientProxy, Options options);
  IPCServer(IPCServerBackends backends, std::shared_ptr<ClientProxy> clientProxy)
      : IPCServer(std::move(backends), std::move(clientProxy), Options{}) {}
  ~IPCServer() override;

  // Whether the socket is registered (listening).
  bool isRegistered() const { return !mListener->path().isEmpty(); }
  QString socketPath() const { return mListener->path(); }
  bool isClientConnected() const { return mClientProxy->isClientConnected(); }
  ipcbackend::OperationService& operationService() { return *mBackends.operationService; }
  ipcbackend::BrindleService& brindleService() { return *mBackends.brindleService; }
  const std::shared_ptr<ClientProxy>& clientProxy() const { return mClientProxy; }

  // IPCServerProtocol
  void registerWithServer(const IPCClientRegistration& client) override;
  ServiceStatus getServiceStatus() override;
  void cancelAllOperations() override;
  void shutdownService() override;
  std::optional<ClientDevice> getManagedDeviceWithID(quint32 unitID) override;
  std::optional<ClientDeviceInfo> getUnmanagedDeviceWithID(quint32 unitID) override;
  QList<ClientDevice> getDevices() override;
  QList<ClientDevice> getManagedDevicesOfMountType(qint32 mountType) override;
  QList<UnsupportedDevice> getAttachedUnsupportedDevices() override;
  QList<ClientDeviceInfo> getNewDevices() override;
  std::optional<ClientDevice> addDevice(quint32 unitID) override;
  std::optional<ClientDevice> getFullDevice(quint32 unitID) override;
  void ignoreDevice(quint32 unitID) override;
  void deleteDevice(quint32 unitID, bool removeBackups) override;
  void clearNewDevices() override;
  void refreshDevices(bool forgetIgnored) override;
  void refreshManagedConnectedDevices() override;
  void refreshNickName(quint32 unitID) override;
  void authenticateDevice(quint32 unitID) override;
  void findNewAntDevice(const QVariantList& excludedDevices) override;
  qint32 antHostStatus() override;
  QList<ImmutableBackup> backupsForDevice(quint32 unitID) override;
  bool factoryResetDevice(quint32 unitID) override;
  void setRemountDodozeModeToMassStorage(bool remount) override;
  void enableAntPingWithTimeout(double timeout) override;
  void disableAntPing() override;
  void getNetworkDeviceInfosFromServer(quint32 unitID, const QVariantList& networkUnitIds) override;
  void getDeviceInfoFromServer(quint32 unitID) override;
  bool setFriendlyName(const QString& name, quint32 device) override;
  bool setHasIgnoredWifiNoKinexaAccountPrompt(bool ignored, quint32 device) override;
  bool setHasIgnoredOAuthNoKinexaAccountPrompt(bool ignored, quint32 device) override;
  bool setDeviceRegistrationEmail(const QString& email, quint32 device) override;
  bool setDeviceAutoBackupEnabled(bool enabled, quint32 device) override;
  bool setDeviceDeleteFitnessFilesAfterTransfer(bool deleteFiles, quint32 device) override;
  bool setHasSeenActivityTrackerError(bool seen, quint32 device) override;
  bool setHasSeenLowBatteryAlert(bool seen, quint32 device) override;
  bool setPendingWlcOrderId(const QString& orderId, quint32 device) override;
  bool setIsDualFitnessWellness(bool isDual, quint32 unitID) override;
  void refreshSDForDevice(quint32 unitID) override;
  bool eject(quint32 unitID) override;
  void startGetDeviceStorageInfoForDevice(quint32 unitID) override;
  bool getFileExists(const QString& path, quint32 device, quint64 atStorageLocation) override;
  qint64 getSizeOfFile(const QString& path, quint32 device, quint64 atStorageLocation) override;
  qint64 getSizeOfFiles(const QStringList& paths, quint32 device, quint64 atStorageLocation) override;
  std::optional<OperationToken> startMapUpdate(const QVariant& request) override;
  std::optional<OperationToken> startPrepareGolf(const QVariant& request) override;
  std::optional<OperationToken> startComputerMapUpdate(const QVariant& request) override;
  std::optional<OperationToken> startUniversalMapUpdate(const QVariant& request) override;
  std::optional<OperationToken> startUpdatableSdCardMapUpdate(const QVariant& request) override;
  std::optional<OperationToken> startUniversalMapComputerInstall(const QVariant& request) override;
  std::optional<OperationToken> startImportantSoftwareUpdates(const UpdateImportantSoftwareRequest& request) override;
  std::optional<OperationToken> startPrepareGarage(const PrepareGarageRequest& request) override;
  std::optional<OperationToken> startGarageUpdate(const GarageItem& item, quint32 device) override;
  std::optional<OperationToken> startDeleteFile(const QString& path, quint32 device) override;
  std::optional<OperationToken> startSoftwareUpdate(const UpdateSoftwareRequest& request) override;
  std::optional<OperationToken> startLanguagePackUpdate(const InstallLanguagePackRequest& request) override;
  std::optional<OperationToken> startReadAppSettings(quint32 unitID) override;
  std::optional<OperationToken> startReadFitSettings(quint32 unitID) override;
  std::optional<OperationToken> startWriteAppSettings(const QVariant& request) override;
  std::optional<OperationToken> startReadFile(const QString& path, quint32 device) override;
  std::optional<OperationToken> startWriteHuntingFiles(const QVariant& request) override;
  std::optional<OperationToken> startInstallDLCUpdate(const QVariant& request) override;
  std::optional<OperationToken> startEnumerateHuntingAudio(const QVariant& request) override;
  std::optional<OperationToken> startWriteHuntingAudio(const QVariant& request) override;
  std::optional<OperationToken> startDeleteZantrioApp(const QVariant& app, const QVariant& writeSettingsRequest) override;
  std::optional<OperationToken> startReadOauthSettings(quint32 unitID) override;
  std::optional<OperationToken> startReadWifiSettings(quint32 unitID) override;
  std::optional<OperationToken> startWriteWifiSettings(const QVariant& request) override;
  std::optional<OperationToken> startWriteOauthSettings(const QVariant& request) override;
  std::optional<OperationToken> startBackupForDevice(quint32 unitID) override;
  std::optional<OperationToken> startSaveSettingsForDevice(quint32 unitID, const QVariantList& settings) override;
  std::optional<OperationToken> startRestoreForDevice(quint32 unitID, const QVariant& backup, bool merge) override;
  std::optional<OperationToken> startLoadAlbumArtForDevice(const QVariant& request) override;
  std::optional<OperationToken> startReadMediaItemsForDevice(quint32 unitID) override;
  std::optional<OperationToken> startWriteMediaItemsForDevice(const QVariant& request) override;
  std::optional<OperationToken> startRemoveMediaItemsForDevice(const QVariant& request) override;
  std::optional<OperationToken> startWritePlaylistsForDevice(const QVariant& request) override;
  std::optional<OperationToken> startRemovePlaylistsForDevice(const QVariant& request) override;
  std::optional<OperationToken> startMassStorageRemountForDevice(quint32 unitID) override;
  std::optional<OperationToken> startSyncDownloadForAppID(const QString& appID, quint32 device,
                                                          const QVariant& oauth) override;
  std::optional<OperationToken> startBulkMarineSoftwareUpdate(const QString& softwareKey) override;
  std::optional<OperationToken> startChartSubscriptionUpdate(const QString& path, const QVariant& subscription,
                                                             const QString& customerGuid) override;
  void continueMapUpdate(const QVariant& request) override;
  void continueRequiredSoftware(const std::optional<ContinueRequiredSoftwareRequest>& request, quint32 device) override;
  void continuePrepareGolf(const QVariant& request) override;
  void continueDLCInstall(const QVariant& request) override;
  void cancelOperation(const OperationToken& token, quint32 device) override;
  void cancelOperation(const OperationToken& token, const QString& sdCard) override;
  void cancelOperationsOfType(quint64 typeMask, quint32 device) override;
  quint64 getChartSubscriptionUpdateOperationHdSpaceNeeded(const QVariant& response, std::optional<Error>* error) override;
  void getChartSubscriptionUpdateOperationSdSpaceNeeded(const QString& path, const QVariant& subscription,
                                                        const QString& customerGuid) override;
  DeviceStatus statusOfDevice(quint32 unitID) override;
  std::optional<UpdateGroup> updatesForDevice(quint32 unitID) override;
  bool checkThirdPartyUpdatesWithManifest(const QVariant& manifest, quint32 device) override;
  bool checkUpdatesForDevice(quint32 unitID) override;
  bool checkUpdatesForDevice(quint32 unitID, const QString& locale) override;
  bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) override;
  QVariant getGarageItemsForceCheck(bool forceCheck) override;
  QVariantList startKinexaSync(quint32 unitID, bool userInitated) override;
  QVariantList startKinexaSync(quint32 unitID, bool autoUpdate, bool userInitated) override;
  QList<DeviceOpProgress> getCurrentSyncProgressesForDevice(quint32 unitID) override;
  std::optional<Error> popLastSyncErrorForDevice(quint32 unitID) override;
  void launchAuthenticatedKinexaUrlForDevice(quint32 unitID, const QString& withParameters) override;
  void blackoutAutoSyncForDevice(quint32 unitID, double timeout) override;
  void removeAutoSyncBlackoutForDevice(quint32 unitID) override;
  std::optional<AppUpdateProgress> applicationUpdateProgress() override;
  void checkForApplicationUpdate(bool userInitiated) override;
  void installApplicationUpdate(bool userInitiated) override;
  QList<DodozeNotification> getNotifications() override;
  void checkForNotifications() override;
  void setIsClientWindowStatusOpen(bool open) override;
  double historicalDownloadRate() override;
  void sendLogsToProductSupportWithCode(const QString& code) override;
  void logPageView(const QString& page, const QString& state) override;
  bool checkUniversalMapsForDevice(quint32 unitID) override;
  bool canStartUniversalMapUpdateForDevice(quint32 unitID) override;
  quint64 getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) override;
  bool enoughSpaceCheck(const UpdateGroup& updateGroup, const ClientDevice& device) override;
  QVariantList getUpdatableSdCards() override;
  QVariant getUpdatableSdCardWithParentId(quint32 parentUnitID) override;
  QVariant getUpdatableSdCardWithUniqueCardId(const QString& uniqueCardId) override;
  bool checkUpdatesForDodozeSdCard(const QString& uniqueCardId, const QString& customerGuid) override;
  bool checkReinstallForDodozeSdCard(const QString& uniqueCardId) override;
  bool registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) override;
  quint64 getUpdatableSdCardCapacity(const QString& uniqueCardId) override;
  quint64 getUpdatableSdCardFreeSpace(const QString& uniqueCardId) override;
  bool fileExists(const QString& fileName, const QString& onUpdatableSdCard) override;
  qint64 fileSizeOfFile(const QString& fileName, const QString& onUpdatableSdCard) override;
  // Sub-protocols
  void addAccount(const AddAccountRequest& request) override;
  void removeAccount(const RemoveAccountRequest& request) override;
  void getAllAccounts(const GetAllAccountsRequest& request) override;
  void getAccount(const GetAccountRequest& request) override;
  void getConsent(const GetConsentRequest& request) override;
  void setConsent(const SetConsentRequest& request) override;
  void revokeConsent(const RevokeConsentRequest& request) override;
  void confirmDeletion(const ConfirmDeletionRequest& request) override;
  void getContent(const GetConsentContentRequest& request) override;
  void checkConsents(const CheckConsentsRequest& request) override;
  void refreshConsent(const RefreshConsentRequest& request) override;
  void getCharts(const QVariant& request) override;
  void getChartSubscriptions(const QVariant& oauth, const Account& account) override;
  void getChartSubscriptionDownloadInfo(const QVariant& oauth, const Account& account, const QVariant& subscription) override;
  void getChartSubscriptionCompressedDownloadInfo(const QVariant& oauth, const Account& account,
                                                  const QVariant& subscription) override;
  void getChartManifest(const QVariant& request) override;
  std::optional<OperationToken> startMarineInstall(const QVariant& request) override;
  void cancelMarineInstall(const OperationToken& token) override;
  void registerDevicesToCustomer(const QVariant& request) override;
  void registerVesselToCustomer(const QVariant& request) override;
  void getSellableChartRegionForOrder(const QVariant& request) override;
  void redeemChartUpdate(const QVariant& request) override;
  void clearCache(const QVariant& request) override;
  void getQmvProducts(const QVariant& request) override;
  void getBrindleMapUpdates(const QVariant& request) override;
  std::optional<OperationToken> startBrindleMapUpdate(const QVariant& request) override;
  void cancelBrindleMapUpdate(const OperationToken& token, quint32 device) override;
  void continueBrindleMapUpdate(const QVariant& request) override;

  // The unit id a request object carries, when its class is known here.
  static std::optional<quint32> unitIDOfRequest(const QVariant& request);

 private:
  void onNewConnection(IPCConnection* connection);
  void connectionDidDie(IPCConnection* connection);
  bool serve(IPCConnection* connection, const IPCFrame& frame, QByteArray* reply, QString* error);
  void endClientOfOtherVersion(IPCConnection* connection, const IPCClientRegistration& client);
  std::optional<OperationToken> queueForUnit(const char* method, std::optional<quint32> unitID,
                                             QVariantList arguments, bool fullDevice = false);
  bool setSetting(ipcbackend::DeviceManager::Setting setting, const QVariant& value, quint32 unitID);
  void marineRequest(const char* selector, QVariantList arguments);

  IPCServerBackends mBackends;
  std::shared_ptr<ClientProxy> mClientProxy;
  Options mOptions;
  IPCListener* mListener;
  QSet<IPCConnection*> mConnections;
  QSet<IPCConnection*> mRegistered;
  IPCConnection* mCaller = nullptr;  // the connection whose call is being served
};
