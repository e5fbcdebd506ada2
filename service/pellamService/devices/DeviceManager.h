#pragma once
// The service's single owner of the devices it knows. It creates the device detector, loads
// the library of known devices from their folders on the computer on a background queue,
// turns the detector's announcements into changes of the library and of the device records,
// keeps every stored per-device value through one setter per value, fills in what the web
// services know about each device, carries out the actions on whole devices and tells its
// delegates about every device event.
//
// Threads. Notification handlers hand their work to the main thread. Device events that
// arrive before the library is published are queued and handled, in order, on the main
// thread once it is; nothing waits on the main thread for the load. Delegates are called on
// the main thread (deviceDeleted and deviceXMLChanged on the caller's thread) from a snapshot
// of the delegate set; once removeDeviceManagerDelegate has returned a delegate is not called
// again (a call under way on another thread is waited for).

#include "DeviceLib/Detection/DeviceDetector.h"
#include "platform/ObserverSet.h"
#include "service/pellamService/devices/DeviceLibrary.h"
#include "service/pellamService/devices/DeviceManagerNeighbours.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "service/pellamService/operations/OperationNeighbours.h"

#include <QHash>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class OperationService;

// The user default that tells the keychain entries were stored again once.
inline const QString kClientKeychainUpdatedKey = QStringLiteral("client_keychain_updated_v4");

class DeviceManager : public DeviceManagerInterface,
                      public DeviceDetectorDelegate,
                      public std::enable_shared_from_this<DeviceManager> {
 public:
  struct Options {
    std::shared_ptr<Workspace> workspace;  // null: the shared workspace
  };

  // The service's manager, made (and its library load started) on first use.
  static std::shared_ptr<DeviceManager> sharedManager();
  // A manager of its own: starts detection and schedules the library load.
  static std::shared_ptr<DeviceManager> create(Options options = {});
  ~DeviceManager() override;
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // ---- Neighbours (start-up plugs them in).
  void setOperationService(std::weak_ptr<OperationService> service);
  std::shared_ptr<OperationService> operationService() const;
  // The ANT stick's host status (2: connected); 0 until the ANT module supplies it.
  void setAntHostStatusSource(std::function<qint32()> source);
  // The backups of a device's files; none until the backup module supplies them.
  void setBackupsSource(std::function<QList<ImmutableBackup>(quint32 unitID)> source);

  // ---- Start-up and library load.
  // Null until the library load has published it.
  std::shared_ptr<DeviceLibrary> deviceLibrary() const;
  bool isLoadingDevices() const { return mLoading.load(); }
  // True once the load has told the delegates that the devices are loaded.
  bool isLoaded() const { return mLoaded.load(); }
  const std::shared_ptr<DeviceDetector>& detector() const { return mDetector; }
  // Reloads every connected managed device of the library from its mount point.
  void refreshLibrary(DeviceLibrary& library);
  // Reads the device at the mount point and repairs its description where its family allows.
  DodozeDevicePtr loadDeviceAtMountPoint(const MountPointPtr& mountPoint, qint32 marketSegment, bool isBrindle,
                                         Error* error);
  // A description read already (at the device's plug), repaired where its family allows.
  DodozeDevicePtr repairedDescription(const DodozeDevicePtr& loaded, qint32 marketSegment, bool isBrindle);
  // Stores the device's files, names it and makes it a managed device.
  bool addDeviceToLibrary(const XMLDevicePtr& device);
  void notifyAntDevicesChanged();
  void startDeviceAttachedOperation(const XMLDevicePtr& device);
  // The volume of the map SD card in the device's slot; null when none.
  QString findSdCardVolume(const MountPointPtr& mountPoint);

  // ---- Per-device settings. Each stores the value in the record, saves the device's
  // additional information and, where noted, tells the delegates; NO when no record with the
  // unit id is found (managed only, or managed and new devices: "any").
  bool setAutoBackupEnabled(bool enabled, quint32 unitID, bool notify = true);
  bool setDeleteFitnessFilesAfterTransfer(bool value, quint32 unitID, bool notify = true);
  bool setDeviceRegistrationEmail(const QString& email, quint32 unitID, bool notify = true);
  bool setDontCheckBeforeDate(const QDateTime& date, quint32 unitID);
  bool setExternalMediaType(qint32 type, quint32 unitID, bool notify);  // any
  bool setFaqUrl(const QString& url, quint32 unitID, bool notify);      // any
  bool setNeedsUpdateTxt(bool value, quint32 unitID, bool notify);      // any
  // An empty name takes the model's; the result is made unique among the managed devices.
  bool setFriendlyName(const QString& name, quint32 unitID, bool notify = true);
  bool setUnitDisplayInfoExpiration(const QDateTime& date, quint32 unitID);  // any, notifies
  bool setHasIgnoredWifiNoKinexaAccountPrompt(bool value, quint32 unitID);   // notifies
  bool setHasIgnoredOAuthNoKinexaAccountPrompt(bool value, quint32 unitID);  // notifies
  bool setHasSeenActivityTrackerError(bool value, quint32 unitID);
  bool setHasSeenLowBatteryAlert(bool value, quint32 unitID);
  bool setHistoricalTransferRate(double rate, quint32 unitID, bool notify);
  bool setHistoricalMediaTransferRate(double rate, quint32 unitID, bool notify);
  bool setIsDualFitnessWellness(bool value, quint32 unitID);                        // any
  bool setIsSupportedByKinexa(bool supported, quint32 unitID, bool notify = true);  // any
  bool setLastKinexaSync(const QDateTime& date, quint32 unitID, bool notify = true);
  bool setLastFirmwareUpdateCheck(const QDateTime& date, quint32 unitID);
  bool setLastMapUpdateCheck(const QDateTime& date, quint32 unitID);
  bool setManuals(const QList<Hyperlink>& manuals, quint32 unitID, bool notify);  // any
  bool setMapAutoCheckAllowed(bool allowed, quint32 unitID);
  bool setMapCheckTimeInterval(double seconds, quint32 unitID);
  bool setMapStorageLocation(qint32 location, quint32 unitID, bool notify);  // any
  // New capabilities from the segment and flag, keeping the mount type of the mount point.
  bool setCapabilitiesWithMarketSegment(qint32 marketSegment, bool isBrindle, quint32 unitID, bool notify);  // any
  bool setNeedsAntAuthentication(bool needs, quint32 unitID, bool notify);
  bool setSerialNumber(const QString& serialNumber, quint32 unitID, bool notify);  // any
  bool setPendingWlcOrderId(const QString& orderId, quint32 unitID);
  bool setImagePath(const QString& path, quint32 unitID, bool notify);  // any

  // ---- Delegates and device events.
  void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) override;
  void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) override;
  qsizetype delegateCount() const;
  bool remountDodozeModeToMassStorage() const { return mRemountDodozeModeToMassStorage.load(); }
  void setRemountDodozeModeToMassStorage(bool remount) { mRemountDodozeModeToMassStorage.store(remount); }
  bool shouldRemountDevice(quint32 unitID) override;
  static QString getFriendlyDeviceUpdateReason(qint32 reason);

  // Event handlers (the device list's events call them on the main thread; a connection found
  // on another thread is handed to the main thread). A connection carries the description read
  // at the plug when detection read one; without one the device is read here.
  void onDeviceConnected(const DodozeMountedDevice& device, const DodozeDevicePtr& description = nullptr);
  void onDeviceDisconnected(const MountPointPtr& mountPoint);
  void onAntDeviceDetected(const DodozeMountedDevice& device);
  void onMtpDevicesConnected(const QList<DodozeMountedDevice>& devices);
  void onMtpDeviceDisconnected(const QString& serialNumber);
  void onDeviceXMLChanged(const XMLDevicePtr& device);

  // Fan-out entry points.
  void onDevicesLoadedWithChanges(const QSet<quint32>& changed);
  void onNewDeviceMounted(const ServiceDeviceInfoPtr& device);
  void onNewDeviceUnmounted(const ServiceDeviceInfoPtr& device);
  void onAntDeviceSeenWithNewData(const XMLDevicePtr& device);
  void onDeviceMounted(const XMLDevicePtr& device, bool changed);
  void onDeviceConnectionFailed(quint32 unitID);
  void onDeviceUnmounted(const XMLDevicePtr& device);
  void onDeviceUpdated(const std::shared_ptr<MutableDownloadedData>& device, qint32 reason);
  void onDeviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device, bool sendNotification,
                             const Error& error);
  void onAntDeviceSearchComplete(bool found, const std::optional<Error>& error);
  void onAntStickConnectionChanged(bool connected);
  void onDeviceAuthComplete(const std::shared_ptr<MutableDownloadedData>& device, const std::optional<Error>& error);
  void onGetNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& devices);
  void onUnsupportedDeviceConnected(const UnsupportedDevice& device);
  void onUnsupportedDeviceDisconnected(const UnsupportedDevice& device);
  void onSdCardMounted(const std::shared_ptr<SdCardRecord>& card);
  void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card);

  // ---- Server information.
  void checkServerForAdditionalInfo(const std::shared_ptr<MutableDownloadedData>& device, bool notifyOnUpdate);
  void infoRequestComplete(const QVariantMap& answer, bool sendNotification);
  void checkServerForNickname(const XMLDevicePtr& device);
  void refreshNicknames();
  // One-way: answered with getNetworkDeviceInfosFromServerComplete.
  void getNetworkDeviceInfosFromServer(quint32 unitID, const QList<quint32>& networkUnitIds);

  // ---- Device actions.
  XMLDevicePtr addDevice(quint32 unitID);
  XMLDevicePtr getFullDevice(quint32 unitID);
  XMLDevicePtr convertUnmanagedDevice(quint32 unitID);
  void deleteDevice(quint32 unitID, bool removeBackups);
  void ignoreDevice(quint32 unitID);
  bool factoryResetDevice(quint32 unitID);
  void authenticateDevice(quint32 unitID);
  void findNewAntDevice(const QList<quint32>& leaveOut);
  bool updateDeviceFiles(quint32 unitID);
  void refreshDevices(bool forgetIgnored);
  void refreshManagedConnectedDevices();
  void updateKessetProxyDevice(quint32 unitID);
  QList<ImmutableBackup> backupsForDevice(quint32 unitID) const;
  qint32 antHostStatus() const;

  // ---- Getters.
  std::shared_ptr<DeviceRecord> getDevice(quint32 unitID) const override;
  XMLDevicePtr getManagedDevice(quint32 unitID) const;
  ServiceDeviceInfoPtr getUnmanagedDevice(quint32 unitID) const;
  std::shared_ptr<MutableDownloadedData> getAnyDevice(quint32 unitID) const;
  QList<XMLDevicePtr> getAllDevices() const;
  QList<ServiceDeviceInfoPtr> getNewDevices() const;
  void clearNewDevices();
  QList<XMLDevicePtr> getManagedDevicesOfMountType(qint32 mountType) const;
  QList<DodozeMountedDevice> attachedDevices();
  QList<UnsupportedDevice> attachedUnsupportedDevices();

  // ---- DeviceManagerInterface (operations and progress metrics).
  void setNeedsAntAuthentication(bool needs, quint32 unitID) override;
  void setHistoricalTransferRate(double rate, quint32 unitID) override;
  void setHistoricalMediaTransferRate(double rate, quint32 unitID) override;

 private:
  explicit DeviceManager(Options options);
  void start();
  void initLibrary();
  // A device of the library as its folder keeps it.
  struct SavedDevice {
    XMLDevicePtr record;
    std::optional<DodozeMountedDevice> connected;  // when it is attached now
    QString descriptionPath;
  };
  // Reads one device folder (any thread); nothing when the folder holds no loadable device.
  std::optional<SavedDevice> readSavedDevice(quint32 unitID, const QString& folder,
                                             const QList<DodozeMountedDevice>& connected) const;
  void loadSavedDevices(const QList<DodozeMountedDevice>& connected, DeviceLibrary& library);
  void updateKeychainEntries(const DeviceLibrary& library);
  void completeLoad(bool countryKnown, bool kinexaDeviceConnected, const QSet<quint32>& changed);

  // The device list's events, handed to the handlers above.
  class ListEvents : public DeviceListListener {
   public:
    explicit ListEvents(DeviceManager& manager) : mManager(manager) {}
    void deviceAdded(const DetectedDevicePtr& device) override;
    void deviceRemoved(const DetectedDevicePtr& device) override;
    void deviceChanged(const DetectedDevicePtr& device) override;
    void antHostStatusChanged(qint32 status) override;
    void unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) override;
    void sdCardChanged(const DodozeMountedSdCard& card, bool connected) override;

   private:
    DeviceManager& mManager;
  };

  // Runs the event now when the library is published and queued events were handled, else
  // queues it for the main thread.
  void whenLibraryReady(std::function<void()> event);
  void drainPendingEvents();
  // Once the library is ready, and unless the device's unit id is ignored: `handle` with the
  // library and the managed record of the unit (null for a device that is not managed).
  void whenReadyForDevice(const DodozeMountedDevice& device,
                          std::function<void(DeviceLibrary&, const XMLDevicePtr&)> handle);

  // Runs on the main thread: now when already there, else queued.
  static void onMain(std::function<void()> work);

  void forEachDelegate(const std::function<void(DeviceManagerDelegate&)>& call) const;
  // Calls every delegate on the main thread, after `first` when one is given.
  void notifyDelegatesOnMain(std::function<void(DeviceManagerDelegate&)> call,
                             std::function<void(DeviceManager&)> first = {});

  // The setters' common road.
  bool setOnManaged(quint32 unitID, const std::function<void(XMLDevice&)>& apply, bool notify, qint32 reason);
  bool setOnAny(quint32 unitID, const std::function<void(MutableDownloadedData&)>& apply, bool notify, qint32 reason);

  void connectManagedDevice(const XMLDevicePtr& record, const DodozeMountedDevice& device,
                            const DodozeDevicePtr& description, DeviceLibrary& library);
  void connectNewDevice(const DodozeMountedDevice& device, DeviceLibrary& library);
  void sdCardStep(const DodozeMountedDevice& device);
  void logAttachment(const MountPointPtr& mountPoint, bool attached, bool newDevice) const;
  void handleLoadFailure(quint32 unitID, const Error& error, const char* context);
  void queryDeviceInfo(const std::shared_ptr<MutableDownloadedData>& device, bool notify);
  void applyKinexaSupport(quint32 unitID);
  // Asks the fitness service whether it supports the part number and stores the answer.
  void askKinexaSupport(quint32 unitID, const QString& partNumber);
  void storeDeviceImage(quint32 unitID, const QVariantMap& answer, bool notify);
  QList<XMLDevicePtr> managedAntDevices() const;

  Options mOptions;
  platform::ObserverSet<DeviceManagerDelegate*> mDelegates;

  // Publication of the library and the events waiting for it.
  mutable std::mutex mLibraryMutex;
  std::shared_ptr<DeviceLibrary> mLibrary;
  bool mEventsReady = false;
  std::deque<std::function<void()>> mPendingEvents;

  std::atomic<bool> mLoading{false};
  std::atomic<bool> mLoaded{false};
  std::atomic<bool> mRemountDodozeModeToMassStorage{false};
  std::shared_ptr<DeviceDetector> mDetector;
  ListEvents mListEvents{*this};

  mutable std::mutex mNetworkCacheMutex;
  QHash<quint32, NetworkDeviceInfo> mNetworkDeviceInfoCache;

  // The manager's own lock (refreshes and proxy folders).
  std::recursive_mutex mManagerLock;
  mutable std::mutex mActionMutex;  // the two remembered devices below
  XMLDevicePtr mLastLoadedDevice;
  DodozeDevicePtr mLastAuthAntDevice;

  mutable std::mutex mNeighboursMutex;
  std::weak_ptr<OperationService> mOperationService;
  std::function<qint32()> mAntHostStatusSource;
  std::function<QList<ImmutableBackup>(quint32)> mBackupsSource;
};
