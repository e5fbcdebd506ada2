#pragma once
// Puts backed-up device files back when their device connects and no operation owns their
// backup any more: after the service was ended in the middle of a software update, or after an
// operation ended while its device was away. The pending-restore records in the unit's
// "SWBackup" folders say what to put back.
//
// Threads: device events arrive on the main thread; each restore runs on the shared thread pool.

#include "service/pellamService/devices/DeviceManagerDelegate.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QSet>
#include <functional>
#include <memory>
#include <mutex>

class PendingBackupRestorer : public DeviceManagerDelegate, public std::enable_shared_from_this<PendingBackupRestorer> {
 public:
  // The device files through `agents` (null: the shared device I/O facade).
  explicit PendingBackupRestorer(DeviceAgentSource agents = {}) : mAgents(std::move(agents)) {}

  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  // Restores every pending backup of the device now, on the calling thread; the number of
  // backups that are back in full.
  int restorePending(const std::shared_ptr<DeviceRecord>& device);
  // Called after each restore run that the device events started (tests wait on it).
  void setFinishedHandler(std::function<void(quint32 unitID, int restored)> handler);

 private:
  const DeviceAgentSource mAgents;
  std::mutex mMutex;
  QSet<quint32> mRunning;
  std::function<void(quint32, int)> mFinished;
};
