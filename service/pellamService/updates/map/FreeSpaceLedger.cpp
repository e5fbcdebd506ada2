#include "service/pellamService/updates/map/FreeSpaceLedger.h"

#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"

FreeSpaceLedger::FreeSpaceLedger(std::shared_ptr<const XMLDevice> device, DeviceAgentSource io)
    : mDevice(std::move(device)), mIO(std::move(io)) {
  const DeviceAgentPtr agent = deviceAgentFor(mIO, *mDevice);
  const quint32 unit = mDevice->unitID();
  mInternalFree = agent->freeInternalSpace(nullptr);
  const auto capabilities = mDevice->capabilities();
  if (capabilities && capabilities->supportsAutoOemUpdates()) mPortableMediaFreeSpace = mInternalFree;
  DLOG_INFO("[{}] Free space internal: {} bytes", unit, mInternalFree);
  if (agent->directoryExistsSD(QString())) {
    mSdFree = agent->freeSDSpace(nullptr);
    DLOG_INFO("[{}] Free space on SD: {} bytes", unit, mSdFree);
  } else {
    DLOG_INFO("[{}] No SD card present in device", unit);
  }
}

void FreeSpaceLedger::incrementAllForDeviceFile(const std::optional<DeviceFile>& file) {
  if (!file) return;
  const DeviceAgentPtr agent = deviceAgentFor(mIO, *mDevice);
  const bool internal = file->isInternal();
  const bool exists = internal ? agent->fileExistsInternal(file->path()) : agent->fileExistsSD(file->path());
  if (mFilesChecked.contains(*file) || !exists) return;
  Error error;
  const quint64 size =
      internal ? agent->fileSizeInternal(file->path(), &error) : agent->fileSizeSD(file->path(), &error);
  const quint32 unit = mDevice->unitID();
  // Only a size that was read counts: a failed read must never make room that is not there.
  if (!error.domain().isEmpty()) {
    DLOG_WARN("[{}] Not incrementing free space for file at {}", unit, file->description());
    DLOG_WARN("[{}] Error reading file size: {}", unit, error.localizedDescription());
    return;
  }
  if (internal) mInternalFree += size;
  else mSdFree += size;
  if (size != 0) {
    if (internal) DLOG_INFO("[{}] Internal file to remove: {} ({} bytes)", unit, file->description(), size);
    else DLOG_INFO("[{}] SD file to remove: {} ({} bytes)", unit, file->description(), size);
  }
  mFilesChecked.insert(*file);
}

void FreeSpaceLedger::setAOEMFreeSpace(const QList<AOEMVolume>& volumes, quint64 filesToRemoveSize, qint32 volumeType) {
  for (const AOEMVolume& volume : volumes) {
    if (volume.volumeType() != volumeType || volume.permissions() != 1) continue;
    mInternalFree = filesToRemoveSize + quint64(std::max<qint64>(volume.freeSpace(), 0));
    return;
  }
  mInternalFree = 0;
}
