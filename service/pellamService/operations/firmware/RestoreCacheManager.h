#pragma once
// Makes room on a device's internal storage for one firmware update, by moving device files to
// the computer ("stashing" them) or by deleting the oldest activity files, and moves stashed
// files back after the update. Stashed files live in the device's folder on the computer,
// "NeedToRestore/<device path>", so a later run of the service can still put them back; a file
// that cannot be written back goes to "FailedToRestore/<device path>".
//
// Stashing never loses a file: each copy is forced to the disk and compared with the device file
// (size and MD5) before the device file goes, and a file put back is compared with its copy
// before the copy goes. A size or free-space query that fails ends the step before any file is
// touched. Paths listed from a device are refused when empty, absolute or holding "." or "..".
//
// Threads: the start... calls run the work on the shared thread pool and call the handler there;
// the others block the calling thread on device I/O. Two runs for one device are not guarded.

#include "core/updates/FirmwareUpdate.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <functional>
#include <memory>

class RestoreCacheManager {
 public:
  // Bytes kept free besides the update when stashing and when deleting activities.
  static constexpr qint64 kStashReserve = 1048576;
  static constexpr qint64 kDeleteReserve = 10240;
  static constexpr char kStashFolderName[] = "NeedToRestore";
  static constexpr char kFailedFolderName[] = "FailedToRestore";

  // The manager on the process's device I/O facade.
  static RestoreCacheManager& sharedManager();
  // The device files through `agents` (null: the shared device I/O facade).
  explicit RestoreCacheManager(DeviceAgentSource agents);

  static QString stashFolder(quint32 unitID);
  static QString failedFolder(quint32 unitID);

  void startStashToFit(const FirmwareUpdate& update, const XMLDevicePtr& device, std::function<void(bool)> handler);
  void startDeleteToFit(const FirmwareUpdate& update, const XMLDevicePtr& device, std::function<void(bool)> handler);
  // False when the update fits already; true once a stash was tried. A free space that cannot be
  // read counts as none (a stash moves files only to bring them back).
  bool stashToFit(const FirmwareUpdate& update, const XMLDevicePtr& device);
  // False when the update fits already or the free space cannot be read (activities that go are
  // gone); else whether a file went.
  bool deleteActivityFilesToFit(const FirmwareUpdate& update, const XMLDevicePtr& device);
  // True when the stash folder holds a file.
  bool restoreNeededForDevice(const XMLDevice& device) const;
  void restoreStashForUpdate(const FirmwareUpdate& update, const XMLDevicePtr& device);
  bool shouldStashItem(const QString& path, const XMLDevice& device);
  // reserve − free − the size of the file at the update's path + the update's size; a query that
  // fails counts as 0 (logged), and `freeSpaceRead`, when given, tells whether the free space was.
  qint64 spaceStillNeeded(const FirmwareUpdate& update, const XMLDevice& device, qint64 reserve,
                          bool* freeSpaceRead = nullptr);

 private:
  // Copies the file into the stash folder, checks it, then deletes it from the device.
  bool stashFile(const QString& path, quint64 size, const XMLDevice& device);

  DeviceAgentPtr agentFor(const MountPointPtr& mp) const;

  const DeviceAgentSource mAgents;
};
