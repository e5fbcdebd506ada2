// The required-software operation on golf devices: room for the software at the expense of golf
// maps, with the user interface's answers about pending golf map updates and golf maps to give up.

#include "core/updates/InstallRecords.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"
#include "service/pellamService/updates/map/FreeSpaceLedger.h"
#include "service/pellamService/updates/map/MapRemovals.h"

std::optional<BasicFileInfo> RequiredSoftwareOperation::getFileInfo(const UpdateFile& file, const XMLDevicePtr& device,
                                                                    Error* error) {
  QString path = file.filePath().isEmpty() ? file.fileName() : file.filePath() + QLatin1Char('/') + file.fileName();
  if (file.fileName().isEmpty() && file.filePath().isEmpty()) return std::nullopt;
  if (file.fileName().isEmpty()) path = file.filePath();
  if (!FirmwareUpdateFactory::safeRelativePath(path)) return std::nullopt;
  const MountPointPtr mp = device->mountPoint();
  if (!mServices.agentFor(mp)->fileExistsInternal(path)) return std::nullopt;
  const auto attributes = mServices.agentFor(mp)->fileAttributesInternal(path, error);
  if (!attributes) return std::nullopt;
  return BasicFileInfo(path, attributes->value(kFileSizeAttribute).toULongLong(),
                       SoftwareUpdateProjection::creationDateOf(*attributes));
}

bool RequiredSoftwareOperation::deleteFilesForMapUpdate(const MapUpdateEx& update, const XMLDevicePtr& device,
                                                        Error* error) {
  return MapRemovals::deleteRemovalsForMapUpdate(update, *device, mServices.agents, error);
}

bool RequiredSoftwareOperation::prepareGolf(const SoftwareUpdateProjection& projection, const XMLDevicePtr& device,
                                            Error* error) {
  const std::shared_ptr<GolfMapStore> store = mServices.golfMaps;
  const QList<MapUpdateEx> mapUpdates =
      store ? store->currentMapUpdates(unitID()).value_or(QList<MapUpdateEx>()) : QList<MapUpdateEx>();
  const quint64 freeSpace = projection.freeSpace();
  const quint64 toRemove = projection.sizeOfFilesToRemove();
  quint64 status = ContinueRequiredSoftwareRequest::kPendingGolfMaps;
  if (mapUpdates.size() >= 2 && toRemove + freeSpace < projection.sizeOnDiskAfterRestart()) {
    DLOG_WARN("Not enough space to install updates. User must choose a region to delete.");
    status = ContinueRequiredSoftwareRequest::kDeleteGolfMaps;
  }
  FreeSpaceLedger ledger(device, mServices.agents);
  for (const MapUpdateEx& update : mapUpdates) {
    const auto content = update.recommendedContentEx();
    if (!content) continue;
    for (const DeviceFile& file : MapRemovals::removalsForMapContent(update, *content, *device, mServices.agents))
      ledger.incrementAllForDeviceFile(file);
  }
  // Below zero nothing is available.
  const qint64 available = qint64(toRemove) - qint64(projection.totalSize()) + qint64(ledger.internalFree());
  const ImmutableInstallOption option(kInstallTypeChooseSmallerRegion, quint64(std::max<qint64>(available, 0)), 0);
  {
    std::lock_guard lock(mStateMutex);
    mPreviousStatus = status;
  }
  bool complete = false;
  ProgressInfo info;
  info.requiredSoftwareStatus = status;
  info.installOptions = QList<ImmutableInstallOption>{option};
  requestAndWaitForInstallOptions(info, &complete);
  if (complete) return true;
  waitForDevice(&complete);
  if (complete) return true;
  ContinueRequiredSoftwareRequest answer;
  {
    std::lock_guard lock(mStateMutex);
    answer = mContinueRequest.value_or(ContinueRequiredSoftwareRequest());
  }
  const MountPointPtr mp = device->mountPoint();
  const qint64 needed = qint64(projection.totalSize()) - qint64(freeSpace) - qint64(toRemove);

  if (status == ContinueRequiredSoftwareRequest::kDeleteGolfMaps) {
    DLOG_INFO("RequiredSoftwareOperation - Deleting rejected Golf maps");
    QList<MapUpdateKey> rejected;
    for (const MapUpdateKey& key : answer.coursesToRemove()) {
      const auto update = store ? store->mapUpdate(key, unitID()) : std::nullopt;
      if (!update) {
        DLOG_WARN("{} - No golf map update for the answer's key; passing over it", logPrefix());
        continue;
      }
      rejected.append(key);
      if (!deleteFilesForMapUpdate(*update, device, error)) return false;
    }
    if (store) store->setRejectedMaps(rejected, unitID());
    return installUpdates(pendingUpdates(), device, true, error);
  }

  std::optional<BasicFileInfo> chosen;
  for (const MapUpdateKey& key : answer.pendingCourses()) {
    const auto update = store ? store->mapUpdate(key, unitID()) : std::nullopt;
    if (!update) continue;
    QString part = update->partNumber();
    if (const auto root = std::dynamic_pointer_cast<MapContentEx>(update->rootContent());
        root && !root->partNumberToReplace().isEmpty()) {
      part = root->partNumberToReplace();
    }
    for (const UpdateFile& file : device->partToUpdateFiles().value(part)) {
      Error failure;
      const auto info = getFileInfo(file, device, &failure);
      if (!info && !failure.domain().isEmpty()) {
        if (error) *error = failure;
        return false;
      }
      if (info && qint64(info->size()) > needed) {
        chosen = info;
        break;
      }
    }
  }
  if (chosen) {
    DLOG_INFO("Removing prom from pending map update ({}) and installing.", chosen->path());
    if (!mServices.agentFor(mp)->deleteFileInternal(chosen->path(), error)) return false;
    return installUpdates(pendingUpdates(), device, true, error);
  }
  DLOG_INFO("Supplied map isn't big enough to fit the firmware. Choosing another.");
  std::optional<BasicFileInfo> smallest;
  for (const UpdateFile& file : device->promFiles()) {
    Error failure;
    const auto info = getFileInfo(file, device, &failure);
    if (!info && !failure.domain().isEmpty()) {
      if (error) *error = failure;
      return false;
    }
    if (info && qint64(info->size()) > needed && (!smallest || info->size() < smallest->size())) smallest = info;
  }
  if (!smallest) {
    if (error) {
      *error = vastelError(kVastelDeviceSpaceError,
                           QStringLiteral("Could not free enough space to install golf software update."));
    }
    return false;
  }
  return backupAndInstall(device, {*smallest}, error);
}
