#pragma once
// What the firmware operations use of their neighbours, each through the narrow part they need:
// the device files (the agent of the device's mount point, DeviceAgent.h), the update store that
// records a finished install (FirmwareInstallRecorder), and the update check's cached update
// group of a device (CachedUpdateLookup). FirmwareServices bundles them with the folders and
// delays the operations work with, so tests hand in their own.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/FirmwareUpdate.h"

#include <QString>
#include <memory>

class MapUpdateEx;
class MapUpdateKey;
class MultithreadedDownloaderFactory;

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
  // The agents of the devices; null: the shared device I/O facade's.
  DeviceAgentSource agents;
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
  // The agent of a mount point from `agents` (never null).
  DeviceAgentPtr agentFor(const MountPointPtr& mountPoint) const;
};

// The user-defaults key of the restart wait's limit, in seconds.
inline constexpr char kRequiredSoftwareRestartTimeoutKey[] = "required_software_restart_timeout";
inline constexpr double kDefaultRequiredSoftwareRestartTimeout = 30 * 60;
