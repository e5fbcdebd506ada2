#pragma once
// What the device file operations use of their neighbours, each through the narrow part they
// need, so tests hand in their own: the agents of the devices (the device I/O facade), the
// downloader factory, the mount point of an attached device, the garage catalogue, and the
// limits and folders they work with. Empty members mean the service's own.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/Garage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class UsageTelemetryClient;

class AlbumArtHelper;
class MultithreadedDownloaderFactory;

// The user-defaults key of how long a remount to mass storage waits for the device to leave and
// come back, in seconds.
inline constexpr char kRemountReturnTimeoutKey[] = "remount_return_timeout";
inline constexpr double kDefaultRemountReturnTimeout = 120;

struct DeviceFileServices {
  // The agents of the devices; null: the shared device I/O facade's.
  DeviceAgentSource agents;
  // Null: downloads through the shared download manager.
  std::shared_ptr<MultithreadedDownloaderFactory> downloaders;
  // The mount point of the attached device of a unit id, null when none is attached; null: the
  // device manager's attached devices.
  std::function<MountPointPtr(quint32 unitID)> attachedMountPoint;
  // The catalogue's item of a key, with its digest; null or nothing: the item as given.
  std::function<std::optional<GarageItem>(const GarageUpdateKey& key)> garageItem;
  // 0: the setting "remount_return_timeout" (120 seconds when unset).
  double remountReturnTimeoutSeconds = 0;
  // The least time a backup, a restore or a transfer takes, in seconds.
  double minimumBackupSeconds = 2.0;
  // Folders on the computer; empty: the service's (NonVol).
  QString contentCacheRoot;
  QString garageRoot;
  // The usage telemetry of the operations that report to it; null: the service's.
  std::shared_ptr<UsageTelemetryClient> telemetry;
  // The album-art cache; null: the program's own.
  AlbumArtHelper* albumArt = nullptr;
  // Free bytes on the computer where a path lies, nothing when it cannot be told; null: the file
  // system's figure.
  std::function<std::optional<quint64>(const QString& path)> computerFreeSpace;
  // For tests: told the transfers of a backup's plan once it is made, before the first is copied.
  std::function<void(const QList<TransferObject>& transfers)> backupPlanned;

  DeviceAgentPtr agentFor(const MountPointPtr& mountPoint) const;
  MountPointPtr attachedMountPointOf(quint32 unitID) const;
  double remountReturnTimeout() const;
  QString contentCache() const;
  QString garageCache() const;
  std::optional<quint64> freeSpaceOnComputer(const QString& path) const;
  AlbumArtHelper& albumArtCache() const;
};
