#include "service/pellamService/operations/firmware/PendingBackupRestorer.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/firmware/DeviceFileBackup.h"

void PendingBackupRestorer::setFinishedHandler(std::function<void(quint32, int)> handler) {
  std::lock_guard lock(mMutex);
  mFinished = std::move(handler);
}

void PendingBackupRestorer::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool) {
  if (!device || DeviceFileBackup::pendingFolders(device->unitID()).isEmpty()) return;
  {
    std::lock_guard lock(mMutex);
    if (mRunning.contains(device->unitID())) return;
    mRunning.insert(device->unitID());
  }
  platform::dispatchGlobal([self = shared_from_this(), device] {
    const int restored = self->restorePending(device);
    std::function<void(quint32, int)> finished;
    {
      std::lock_guard lock(self->mMutex);
      self->mRunning.remove(device->unitID());
      finished = self->mFinished;
    }
    if (finished) finished(device->unitID(), restored);
  });
}

int PendingBackupRestorer::restorePending(const std::shared_ptr<DeviceRecord>& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  const MountPointPtr mp = record ? record->mountPoint() : nullptr;
  if (!mp || !mp->connected()) return 0;
  int restored = 0;
  for (const QString& folder : DeviceFileBackup::pendingFolders(device->unitID())) {
    if (DeviceFileBackup::ownedByOperation(folder)) continue;
    DLOG_INFO("Putting the files backed up in {} back on unit {}", folder, device->unitID());
    DeviceFileBackup backup(folder, mAgents);
    Error error;
    if (backup.restoreToDevice(mp, {}, &error)) {
      ++restored;
    } else {
      DLOG_ERROR("Backed-up files of unit {} stay on the computer: {}", device->unitID(), error.localizedDescription());
    }
  }
  return restored;
}
