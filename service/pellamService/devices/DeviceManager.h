#pragma once
// The service's single owner of the devices it knows. It creates the device detector, loads
// the library of known devices from their folders on the computer on a background queue and
// answers what is known of each device. Its four areas do the rest:
// - events(): the device list's events become changes of the library and of the records, and
//   every device event goes to the delegates (DeviceEvents.h);
// - settings(): every stored per-device value, one setter per value (DeviceSettings.h);
// - serverInfo(): what the web services know about each device (DeviceServerInfo.h);
// - actions(): the actions on whole devices (DeviceActions.h).
//
// Threads. Device events that arrive before the library is published are queued and handled,
// in order, on the main thread once it is; nothing waits on the main thread for the load.

#include "DeviceLib/Detection/DeviceDetector.h"
#include "service/pellamService/devices/DeviceActions.h"
#include "service/pellamService/devices/DeviceEvents.h"
#include "service/pellamService/devices/DeviceLibrary.h"
#include "service/pellamService/devices/DeviceManagerNeighbours.h"
#include "service/pellamService/devices/DeviceServerInfo.h"
#include "service/pellamService/devices/DeviceSettings.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "service/pellamService/devices/OperationNeighbours.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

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

  // ---- The areas.
  DeviceEvents& events() { return mEvents; }
  DeviceSettings& settings() { return mSettings; }
  DeviceServerInfo& serverInfo() { return mServerInfo; }
  DeviceActions& actions() { return mActions; }

  // ---- Neighbours (start-up plugs them in).
  // Queues the device-attached operation of a device (the operation service's); nothing is
  // queued until one is set.
  using DeviceAttachedStarter = std::function<void(const XMLDevicePtr& device)>;
  void setDeviceAttachedStarter(DeviceAttachedStarter starter);
  // The ANT stick's host status (2: connected); 0 until the ANT module supplies it.
  void setAntHostStatusSource(std::function<qint32()> source);
  qint32 antHostStatus() const;
  // The backups of a device's files; none until the backup module supplies them.
  void setBackupsSource(std::function<QList<ImmutableBackup>(quint32 unitID)> source);
  QList<ImmutableBackup> backupsForDevice(quint32 unitID) const;

  // ---- Start-up and library load.
  // Null until the library load has published it.
  std::shared_ptr<DeviceLibrary> deviceLibrary() const;
  bool isLoadingDevices() const { return mLoading.load(); }
  // True once the load has told the delegates that the devices are loaded.
  bool isLoaded() const { return mLoaded.load(); }
  const std::shared_ptr<DeviceDetector>& detector() const { return mDetector; }
  // Reloads every connected managed device of the library from its mount point.
  void refreshLibrary(DeviceLibrary& library);

  // ---- One device.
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
  // Tells the SD-card manager of the card in a connected device's slot.
  void sdCardStep(const DodozeMountedDevice& device);

  // ---- Getters.
  std::shared_ptr<DeviceRecord> getDevice(quint32 unitID) const override;
  XMLDevicePtr getManagedDevice(quint32 unitID) const;
  ServiceDeviceInfoPtr getUnmanagedDevice(quint32 unitID) const;
  std::shared_ptr<MutableDownloadedData> getAnyDevice(quint32 unitID) const;
  QList<XMLDevicePtr> getAllDevices() const;
  QList<ServiceDeviceInfoPtr> getNewDevices() const;
  void clearNewDevices();
  QList<XMLDevicePtr> getManagedDevicesOfMountType(qint32 mountType) const;
  // The managed devices reached over ANT.
  QList<XMLDevicePtr> managedAntDevices() const;
  QList<DodozeMountedDevice> attachedDevices();
  QList<UnsupportedDevice> attachedUnsupportedDevices();

  // ---- Remounting packet-protocol devices to mass storage.
  bool remountDodozeModeToMassStorage() const { return mRemountDodozeModeToMassStorage.load(); }
  void setRemountDodozeModeToMassStorage(bool remount) { mRemountDodozeModeToMassStorage.store(remount); }
  bool shouldRemountDevice(quint32 unitID) override;

  // ---- DeviceManagerInterface (operations and progress metrics).
  void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) override { mEvents.addDelegate(delegate); }
  void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) override { mEvents.removeDelegate(delegate); }
  void setNeedsAntAuthentication(bool needs, quint32 unitID) override;
  void setHistoricalTransferRate(double rate, quint32 unitID) override;
  void setHistoricalMediaTransferRate(double rate, quint32 unitID) override;

  // Runs the event now when the library is published and queued events were handled, else
  // queues it for the main thread.
  void whenLibraryReady(std::function<void()> event);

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
  void drainPendingEvents();

  Options mOptions;
  DeviceEvents mEvents{*this};
  DeviceSettings mSettings{*this};
  DeviceServerInfo mServerInfo{*this};
  DeviceActions mActions{*this};

  // Publication of the library and the events waiting for it.
  mutable std::mutex mLibraryMutex;
  std::shared_ptr<DeviceLibrary> mLibrary;
  bool mEventsReady = false;
  std::deque<std::function<void()>> mPendingEvents;

  std::atomic<bool> mLoading{false};
  std::atomic<bool> mLoaded{false};
  std::atomic<bool> mRemountDodozeModeToMassStorage{false};
  std::shared_ptr<DeviceDetector> mDetector;

  mutable std::mutex mNeighboursMutex;
  DeviceAttachedStarter mDeviceAttachedStarter;
  std::function<qint32()> mAntHostStatusSource;
  std::function<QList<ImmutableBackup>(quint32)> mBackupsSource;
};
