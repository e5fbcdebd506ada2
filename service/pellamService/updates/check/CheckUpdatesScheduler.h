#pragma once
// The service's one authority on update checks. It decides when each known device is checked
// and for which kinds, runs at most one check per device at a time (a request that arrives
// while one runs merges into it, unless the device was read again since that one was made),
// hands each finished result to the update state store, keeps the error of each device's last
// failed check and tells its delegates, on the main thread, when a check starts, succeeds or
// fails. It also keeps the map update lists found per device in ".updates/mapUpdates.plist" so
// the next start can rebuild them without the list query, cleans the map download cache
// whenever no check runs, and runs the checks of web-install manifests.
//
// Timers: a daily round (every 86,400 s, first at a random second within that period) and one
// extra round at a random second within the first 900 s, both on the injected clock.
//
// Everything but the cache cleaner runs on the main thread; the cleaner runs on the thread pool
// and reads through the scheduler's monitor, which guards the per-device state.

#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"
#include "service/pellamService/updates/check/UpdateCheck.h"
#include "service/pellamService/updates/check/UpdateSources.h"
#include "service/pellamService/updates/store/AvailableUpdates.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ComputerMapUpdateEx;
class DeviceManager;
class MapUpdateEx;
class UpdateClock;
class UpdateTimer;
class XMLDevice;

// The scheduler's listeners; every callback comes on the main thread.
class CheckForUpdatesDelegate {
 public:
  virtual ~CheckForUpdatesDelegate() = default;
  // A check finished and the store holds updates for the device.
  virtual void updatesAvailable(const UpdateGroup&) {}
  virtual void updatesAvailableForThirdParty(const std::optional<UpdateGroup>&, quint32, const std::optional<Error>&) {}
  virtual void updateCheckStartedForDevice(quint32) {}
  // A check finished and the store holds no updates for the device.
  virtual void updateCheckForDeviceFailed(quint32, const std::optional<Error>&) {}
};

// Operation types that stop gated requests for a device: software update, device map update,
// computer map update and language pack.
inline constexpr quint64 kUpdateCheckGateMask = 51;
inline constexpr qint64 kDailyCheckInterval = 86400;
inline constexpr qint64 kExtraCheckWindow = 900;
inline constexpr qint64 kFirmwareCheckInterval = 1209600;
inline const QString kSafetyCameraDataType = QStringLiteral("Safety_Cameras_PROM_Provider_1");

class CheckUpdatesScheduler : public DeviceManagerDelegate, public std::enable_shared_from_this<CheckUpdatesScheduler> {
 public:
  struct Options {
    std::shared_ptr<DeviceManager> deviceManager;
    // The application-support folder (the store's files and mapUpdates.plist); empty: the
    // product's folder.
    QString appSupportPath;
    // The map download cache; empty: the product's.
    QString mapCachePath;
    std::shared_ptr<UpdateClock> clock;
    UpdateSources sources;
    // The operation types running on a device; none: nothing runs.
    std::function<quint64(quint32 unitID)> runningOperationTypes;
    // Whether fitness-service sign-in data is stored for a device; none: the keychain's answer.
    std::function<bool(quint32 unitID)> deviceHasKinexaAccount;
    // The user's geolocation country code; none: the user-interface program's setting.
    std::function<QString()> countryCode;
    // Whether the device holds a software file it has not installed yet (it installs it when it
    // restarts, and removes it then); none: never.
    std::function<bool(const XMLDevice& device)> holdsSoftwareToInstall;
  };

  struct DeviceUpdates {
    std::optional<UpdateGroup> group;
    bool isChecking = false;
    std::optional<Error> error;
  };

  // Registers with the device manager and arms the timers.
  static std::shared_ptr<CheckUpdatesScheduler> create(Options options);
  ~CheckUpdatesScheduler() override;

  void registerUpdatesDelegate(const std::shared_ptr<CheckForUpdatesDelegate>& delegate);
  void unRegisterUpdatesDelegate(const std::shared_ptr<CheckForUpdatesDelegate>& delegate);
  // A user-interface program registered.
  void clientConnected();

  // A user's check of maps, firmware and universal maps (before the device's own filtering).
  bool checkUpdatesForDevice(quint32 unitID, const std::optional<QString>& locale = std::nullopt);
  bool checkUpdatesForDevice(quint32 unitID, quint64 types, bool userInitiated, const std::optional<QString>& locale);
  // The gated entry of the timer and of device events.
  bool requestUpdatesForDevice(quint32 unitID, quint64 types, bool userInitiated);
  // Which of maps (1) and firmware (2) are due.
  quint64 backgroundChecksForDevice(const XMLDevice& device) const;
  bool checkThirdPartyUpdatesWithManifest(const WebInstallManifestDetails& manifest, quint32 unitID);

  // While checking: isChecking and no group; after a failure: the error and no group; else the
  // store's group.
  DeviceUpdates updatesForDevice(quint32 unitID) const;
  std::optional<UpdateGroup> cachedUpdatesForDevice(quint32 unitID) const;
  // One update of the device's group by its key, from the collections of its kind: a device map
  // from the map updates, reinstalls and rejected maps; a computer map from the computer-only
  // updates, the computer and device updates and the computer-only reinstalls; a language pack.
  // None when the first collection that holds the key holds another kind of record under it.
  std::optional<MapUpdateEx> mapUpdate(const MapUpdateKey& key, quint32 unitID) const;
  std::optional<ComputerMapUpdateEx> computerMapUpdate(const MapUpdateKey& key, quint32 unitID) const;
  std::optional<LanguagePackUpdate> languagePack(const LanguagePackUpdateKey& key, quint32 unitID) const;
  QVariant getExternalMapUpdate(const AnyUpdateKey& key) const;

  // Forwards to the store.
  void setUpdated(const AnyUpdateKey& key, const QString& installedPartNumber, quint32 unitID);
  void syncDownloadComplete(const DeviceFileMessage& message, quint32 unitID);
  bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) const;
  void setRejectedMaps(const QList<MapUpdateKey>& mapKeys, quint32 unitID);
  AvailableUpdates& store() { return *mAvailableUpdates; }

  // Device-manager callbacks.
  void devicesLoadedWithChanges(const QSet<quint32>& changed) override;
  void deviceXMLChanged(const std::shared_ptr<DeviceRecord>& device) override;
  void deviceDeleted(const std::shared_ptr<DeviceRecord>& device) override;
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;

  // The daily round.
  void timerTick();
  bool devicesAreLoaded() const { return mDevicesAreLoaded; }
  bool clientIsConnected() const { return mClientIsConnected; }
  QString mapUpdatesPlistPath() const;
  // The saved map list of a device as read at start-up (until its next map check).
  std::optional<MapUpdateResponse> updatesToRestore(quint32 unitID) const;
  // The device's running check, or none.
  std::shared_ptr<UpdateCheck> checkForDevice(quint32 unitID) const;
  // Runs the cache cleaner now on the calling thread; the number of entries removed.
  int cleanCache();

 private:
  explicit CheckUpdatesScheduler(Options options);
  void start();
  bool runCheckForDevice(const std::shared_ptr<XMLDevice>& device, quint64 types,
                         const std::optional<UpdateGroup>& previous, bool userInitiated,
                         const std::optional<QString>& locale);
  void checkCompleted(const std::shared_ptr<UpdateCheck>& check);
  void updatePersisted(const QList<QVariant>& mapUpdates, quint32 unitID);
  void loadUpdatesToRestore();
  void queueCacheCleaner();
  std::optional<UpdateGroup> lockedUpdatesForDevice(quint32 unitID) const;
  UpdateCheck::Environment checkEnvironment() const;
  QList<std::shared_ptr<CheckForUpdatesDelegate>> delegates() const;
  std::shared_ptr<XMLDevice> managedDevice(quint32 unitID) const;

  Options mOptions;
  std::shared_ptr<DeviceManager> mDeviceManager;
  std::shared_ptr<UpdateClock> mClock;
  std::unique_ptr<AvailableUpdates> mAvailableUpdates;
  // The monitor of the per-device state below.
  mutable std::recursive_mutex mMonitor;
  QHash<QString, MapUpdateResponse> mUpdatesToRestore;
  QHash<quint32, Error> mErrors;
  QSet<quint32> mDevicesBeingChecked;
  QHash<quint32, std::shared_ptr<UpdateCheck>> mChecks;
  QHash<AnyUpdateKey, QVariant> mExternalPartyMapUpdates;
  std::shared_ptr<std::atomic<bool>> mCacheCleanerCancelled;
  std::mutex mPersistLock;
  QList<std::shared_ptr<CheckForUpdatesDelegate>> mDelegates;
  std::unique_ptr<UpdateTimer> mTimer;
  std::unique_ptr<UpdateTimer> mExtraTick;
  bool mDevicesAreLoaded = false;
  bool mClientIsConnected = false;
};
