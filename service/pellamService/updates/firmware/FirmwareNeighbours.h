#pragma once
// What the firmware operations use of their neighbours, each through the narrow part they need:
// the device files (FirmwareDeviceIO, the shared device I/O facade in the service), the update
// store that records a finished install (FirmwareInstallRecorder), and the update check's cached
// update group of a device (CachedUpdateLookup). FirmwareServices bundles them with the folders
// and delays the operations work with, so tests hand in their own.

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "core/updates/FirmwareUpdate.h"

#include <QString>
#include <memory>

class DeviceIO;
class MapUpdateEx;
class MapUpdateKey;
class MultithreadedDownloaderFactory;

// The device file calls of the firmware operations, all on a device named by its mount point.
// The answers follow the device I/O facade: error out-parameters may be null.
class FirmwareDeviceIO {
 public:
  virtual ~FirmwareDeviceIO() = default;
  virtual bool transferFile(const MountPointPtr& mp, const TransferObject& object, const ProgressPtr& progress,
                            Error* error) = 0;
  virtual bool eject(const MountPointPtr& mp) = 0;
  virtual bool fileExistsInternal(const MountPointPtr& mp, const QString& path) = 0;
  virtual quint64 fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error) = 0;
  virtual std::optional<QVariantMap> fileAttributesInternal(const MountPointPtr& mp, const QString& path,
                                                            Error* error) = 0;
  virtual std::optional<QStringList> enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                                       Error* error) = 0;
  virtual quint64 freeInternalSpace(const MountPointPtr& mp, Error* error) = 0;
  virtual bool deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error) = 0;

  // Further calls of the backup, the restore cache, the golf preparation and the language packs.
  // The defaults answer "not supported" (no folders, nothing read or deleted).
  virtual std::optional<QStringList> enumerateDirectoriesInternal(const MountPointPtr& mp, const QString& path,
                                                                  bool recursive, Error* error);
  virtual bool directoryExistsInternal(const MountPointPtr& mp, const QString& path);
  virtual bool deleteFileSD(const MountPointPtr& mp, const QString& path, Error* error);
  virtual quint64 freeSDSpace(const MountPointPtr& mp, Error* error);
  virtual quint64 fileSizeSD(const MountPointPtr& mp, const QString& path, Error* error);
  virtual bool fileExistsSD(const MountPointPtr& mp, const QString& path);
  virtual std::optional<QByteArray> readFileInternal(const MountPointPtr& mp, const QString& path, Error* error);
  // The MD5 (lower-case hex) of a file of the internal storage, read in pieces, never whole.
  virtual std::optional<QString> md5Internal(const MountPointPtr& mp, const QString& path, Error* error);
  // A whole-file copy (either way) and what its check read: the size and MD5 of the source and of
  // the copy, each read from its own side. By default the copy goes through transferFile, then
  // both sides are hashed at once (checkTransferred).
  virtual std::optional<TransferCheck> transferFileChecked(const MountPointPtr& mp, const TransferObject& object,
                                                           const ProgressPtr& progress, Error* error);
  // Forces the files written to the internal storage at `paths` (and the folders naming them)
  // onto its medium. By default there is nothing to force (the device has a file once the
  // transfer returns).
  virtual bool flushInternal(const MountPointPtr& mp, const QStringList& paths, Error* error);
  // How many file transfers of the device may run at once (from as many threads); by default one.
  virtual int parallelTransfers(const MountPointPtr& mp);

 protected:
  // Reads both sides of a finished whole-file copy at once (the device side through
  // fileSizeInternal and md5Internal).
  std::optional<TransferCheck> checkTransferred(const MountPointPtr& mp, const TransferObject& object, Error* error);
};

// The facade itself.
class FacadeFirmwareDeviceIO : public FirmwareDeviceIO {
 public:
  explicit FacadeFirmwareDeviceIO(DeviceIO& facade) : mFacade(facade) {}
  bool transferFile(const MountPointPtr& mp, const TransferObject& object, const ProgressPtr& progress,
                    Error* error) override;
  bool eject(const MountPointPtr& mp) override;
  bool fileExistsInternal(const MountPointPtr& mp, const QString& path) override;
  quint64 fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error) override;
  std::optional<QVariantMap> fileAttributesInternal(const MountPointPtr& mp, const QString& path,
                                                    Error* error) override;
  std::optional<QStringList> enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                               Error* error) override;
  quint64 freeInternalSpace(const MountPointPtr& mp, Error* error) override;
  bool deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error) override;
  std::optional<QStringList> enumerateDirectoriesInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                                          Error* error) override;
  bool directoryExistsInternal(const MountPointPtr& mp, const QString& path) override;
  bool deleteFileSD(const MountPointPtr& mp, const QString& path, Error* error) override;
  quint64 freeSDSpace(const MountPointPtr& mp, Error* error) override;
  quint64 fileSizeSD(const MountPointPtr& mp, const QString& path, Error* error) override;
  bool fileExistsSD(const MountPointPtr& mp, const QString& path) override;
  std::optional<QByteArray> readFileInternal(const MountPointPtr& mp, const QString& path, Error* error) override;
  // Mass-storage volumes are read in place (beneath the volume's root); other devices copy the
  // file to a private temporary file first.
  std::optional<QString> md5Internal(const MountPointPtr& mp, const QString& path, Error* error) override;
  // Mass-storage volumes check while they copy (the source hashed as read, the copy read back
  // behind the writer, on two threads); other devices are checked after the copy.
  std::optional<TransferCheck> transferFileChecked(const MountPointPtr& mp, const TransferObject& object,
                                                   const ProgressPtr& progress, Error* error) override;
  // Mass-storage volumes: a volume that is a file system of its own (a device's) is flushed whole
  // in one pass (syncfs); a folder standing in for one on a larger file system gets the files
  // and their folders flushed one by one (fsync), without waiting for that file system's other
  // unwritten data.
  bool flushInternal(const MountPointPtr& mp, const QStringList& paths, Error* error) override;
  // Mass-storage volumes: two (plain file-system work on the volume); other devices: one.
  int parallelTransfers(const MountPointPtr& mp) override;

 private:
  DeviceIO& mFacade;
};

// The update store's record of installed software: an installed update is never offered as a
// new one again (only as a reinstall).
class FirmwareInstallRecorder {
 public:
  virtual ~FirmwareInstallRecorder() = default;
  // Records the update's key with its part number as installed on the unit.
  virtual void recordInstalledFirmware(quint32 unitID, const FirmwareUpdate& update) = 0;
};

// The update check's last stored update group of a device.
class CachedUpdateLookup {
 public:
  virtual ~CachedUpdateLookup() = default;
  // True when the device's cached update group holds any map update.
  virtual bool hasCachedMapUpdates(quint32 unitID) const = 0;
};

// The map updates of a device's update group, for the golf preparation of software updates.
class GolfMapStore {
 public:
  virtual ~GolfMapStore() = default;
  // The map updates, then the map reinstalls, of the device's current update group; none while
  // the device is being checked or when it has no group.
  virtual std::optional<QList<MapUpdateEx>> currentMapUpdates(quint32 unitID) const = 0;
  // The map update of a key from the device's update group.
  virtual std::optional<MapUpdateEx> mapUpdate(const MapUpdateKey& key, quint32 unitID) const = 0;
  // Replaces the device's rejected maps.
  virtual void setRejectedMaps(const QList<MapUpdateKey>& keys, quint32 unitID) = 0;
};

struct FirmwareServices {
  std::shared_ptr<FirmwareDeviceIO> deviceIO;
  // May be null: nothing is recorded (and a warning is logged).
  std::shared_ptr<FirmwareInstallRecorder> recorder;
  // May be null: no device has cached map updates.
  std::shared_ptr<CachedUpdateLookup> updates;
  // May be null: no map updates (and declined golf maps are not recorded).
  std::shared_ptr<GolfMapStore> golfMaps;
  // Null: downloads through the shared download manager.
  std::shared_ptr<MultithreadedDownloaderFactory> downloaders;
  // The firmware download cache; empty: NonVol::firmwareCachePath().
  QString cacheRoot;
  // Seconds between the transfer of primary firmware and the eject of a device that asks for it.
  double ejectDelaySeconds = 5.0;
  // How long the required-software operation waits for a device to come back with new software;
  // 0: the setting "required_software_restart_timeout" (seconds, 30 minutes when unset).
  double restartTimeoutSeconds = 0;

  // The facade of the process, no recorder and no update lookup.
  static FirmwareServices standard();
  QString firmwareCacheRoot() const;
};

// The user-defaults key of the restart wait's limit, in seconds.
inline constexpr char kRequiredSoftwareRestartTimeoutKey[] = "required_software_restart_timeout";
inline constexpr double kDefaultRequiredSoftwareRestartTimeout = 30 * 60;
