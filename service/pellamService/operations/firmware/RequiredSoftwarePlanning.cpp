// The storage planning of the required-software operation: whether the pending updates fit on the
// device's internal storage and, when they do not, what to delete to make room (leftover temporary
// update files, files the device lets the system delete silently, and, with the user's
// permission, activities and other deletable files, in one pass or in several).

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"

#include <QFileInfo>
#include <algorithm>

namespace {

const QString kLeftoverUpdateMarker = QStringLiteral("QUPDATE");
const QString kLeftoverUpdateFile = QStringLiteral("QUPDATE.TMP");

Error notEnoughSpace(const QString& message) { return vastelError(kVastelDeviceSpaceError, message); }

// Takes files in the given order until their sizes add up to more than `needed`; none when
// nothing is needed.
QList<BasicFileInfo> takeUntilExceeds(const QList<BasicFileInfo>& files, qint64 needed) {
  QList<BasicFileInfo> taken;
  if (needed < 0) return taken;
  quint64 sum = 0;
  for (const BasicFileInfo& file : files) {
    taken.append(file);
    sum += file.size();
    if (sum > quint64(needed)) break;
  }
  return taken;
}

quint64 totalSize(const QList<BasicFileInfo>& files) {
  quint64 sum = 0;
  for (const BasicFileInfo& file : files) sum += file.size();
  return sum;
}

}  // namespace

const QStringList& RequiredSoftwareOperation::deletableActivityTypes() {
  static const QStringList types{QStringLiteral("FIT_TYPE_4"), QStringLiteral("FIT_TYPE_32"),
                                 QStringLiteral("FitnessHistory")};
  return types;
}

bool RequiredSoftwareOperation::preparePendingUpdates(const XMLDevicePtr& device, Error* error) {
  auto projection = SoftwareUpdateProjection::projectSoftware(pendingUpdates(), *device,
                                                              *mServices.agentFor(device->mountPoint()), error);
  if (!projection) return false;
  DLOG_INFO("{} - Projection complete. Free space: {} Size of files to remove: {} Total update size: {}", logPrefix(),
            projection->freeSpace(), projection->sizeOfFilesToRemove(), projection->totalSize());
  if (projection->willFitWithAdditionalSpace(0)) {
    DLOG_INFO("All remaining updates will fit on the device. Installing.");
    return installUpdates(pendingUpdates(), device, false, error);
  }
  const std::optional<Capabilities> capabilities = device->capabilities();
  if (capabilities && capabilities->hasLeftoverUpdateFiles()) {
    DLOG_INFO("{} - Checking for leftover QUPDATE.TMP files", logPrefix());
    if (deleteTempFiles(device)) {
      DLOG_INFO("{} - Temporary files were deleted, updating projection", logPrefix());
      projection = SoftwareUpdateProjection::projectSoftware(pendingUpdates(), *device,
                                                             *mServices.agentFor(device->mountPoint()), error);
      if (!projection) return false;
      if (projection->willFitWithAdditionalSpace(0)) {
        DLOG_INFO("All remaining updates will fit on the device. Installing.");
        return installUpdates(pendingUpdates(), device, false, error);
      }
    }
  }
  if (projection->willFitWithAdditionalSpace(projection->sizeOfFilesEligibleForDeletion())) {
    QList<BasicFileInfo> files = projection->filesEligibleForDeletion();
    std::stable_sort(files.begin(), files.end(),
                     [](const BasicFileInfo& a, const BasicFileInfo& b) { return a.compareSizeDescending(b) < 0; });
    const qint64 needed =
        qint64(projection->totalSize()) - qint64(projection->freeSpace()) - qint64(projection->sizeOfFilesToRemove());
    deleteEligibleFiles(files, needed);
    return installUpdates(pendingUpdates(), device, false, error);
  }
  bool anyDeletable = false;
  for (const DataTypeContainer& container : device->nameToDataTypes())
    anyDeletable = anyDeletable || container.canDelete();
  if (device->supportsAnyDataTypes(deletableActivityTypes()) || anyDeletable) {
    return deleteActivitiesAndInstall(*projection, device, error);
  }
  if (capabilities && capabilities->supportsFennickUpdates()) return prepareGolf(*projection, device, error);
  return defaultPrepareUpdates(*projection, device, error);
}

void RequiredSoftwareOperation::deleteEligibleFiles(const QList<BasicFileInfo>& files, qint64 needed) {
  const QList<BasicFileInfo> taken = takeUntilExceeds(files, needed);
  DLOG_INFO("{} - Deleting the largest {} files marked for deletion in the device XML", logPrefix(), taken.size());
  const XMLDevicePtr device = std::dynamic_pointer_cast<XMLDevice>(this->device());
  const MountPointPtr mp = device ? device->mountPoint() : nullptr;
  for (const BasicFileInfo& file : taken) {
    DLOG_INFO("[{}] Removing deletable file {}", logPrefix(), file.path());
    Error error;
    if (!mServices.agentFor(mp)->deleteFileInternal(file.path(), &error)) {
      DLOG_WARN("[{}] Error removing file {} with error {}", logPrefix(), file.path(), error.localizedDescription());
    }
  }
}

bool RequiredSoftwareOperation::deleteTempFiles(const XMLDevicePtr& device) {
  QStringList folders;
  const auto addFolder = [&folders](const QString& folder) {
    if (!folders.contains(folder)) folders.append(folder);
  };
  for (const QList<UpdateFile>& files : device->partToUpdateFiles()) {
    for (const UpdateFile& file : files) {
      if (file.fileName().contains(kLeftoverUpdateMarker, Qt::CaseInsensitive)) addFolder(file.filePath());
    }
  }
  for (const FirmwareUpdate& update : pendingUpdates()) {
    const QString parent = QFileInfo(update.relativePath()).path();
    addFolder(parent == QLatin1String(".") ? QString() : parent);
  }
  const MountPointPtr mp = device->mountPoint();
  bool deleted = false;
  for (const QString& folder : folders) {
    const auto names = mServices.agentFor(mp)->enumerateInternal(folder, false, nullptr);
    if (!names) continue;
    for (const QString& name : *names) {
      if (!name.contains(kLeftoverUpdateFile, Qt::CaseInsensitive)) continue;
      const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
      if (mServices.agentFor(mp)->deleteFileInternal(path, nullptr)) deleted = true;
    }
  }
  return deleted;
}

std::optional<QList<BasicFileInfo>> RequiredSoftwareOperation::getFilesFromDevice(const XMLDevicePtr& device,
                                                                                  const QStringList& types,
                                                                                  Error* error) {
  const DataTypesByName dataTypes = device->nameToDataTypes();
  const MountPointPtr mp = device->mountPoint();
  QList<BasicFileInfo> files;
  for (const QString& name : types) {
    if (!dataTypes.contains(name)) continue;
    const std::optional<DeviceDataType> location = dataTypes.value(name).firstOutput();
    if (!location) continue;
    const auto names = mServices.agentFor(mp)->enumerateInternal(location->filePath(), false, error);
    if (!names) return std::nullopt;
    for (const QString& entry : *names) {
      const QString path = location->filePath() + QLatin1Char('/') + entry;
      const auto attributes = mServices.agentFor(mp)->fileAttributesInternal(path, error);
      if (!attributes) return std::nullopt;
      files.append(BasicFileInfo(path, attributes->value(kFileSizeAttribute).toULongLong(),
                                 SoftwareUpdateProjection::creationDateOf(*attributes)));
    }
  }
  return files;
}

bool RequiredSoftwareOperation::deleteActivitiesAndInstall(const SoftwareUpdateProjection& projection,
                                                           const XMLDevicePtr& device, Error* error) {
  const QList<BasicFileInfo> activities =
      getFilesFromDevice(device, deletableActivityTypes(), nullptr).value_or(QList<BasicFileInfo>());
  const quint64 activitySize = totalSize(activities);
  DLOG_INFO("Up to {} bytes could be freed by deleting some activities.", activitySize);
  QStringList otherTypes;
  for (const DataTypeContainer& container : device->nameToDataTypes()) {
    if (container.canDelete()) otherTypes.append(container.name());
  }
  const QList<BasicFileInfo> others = getFilesFromDevice(device, otherTypes, nullptr).value_or(QList<BasicFileInfo>());
  const quint64 otherSize = totalSize(others);
  DLOG_INFO("Up to {} bytes could be freed by deleting other tagged data types.", otherSize);
  const QList<BasicFileInfo> candidates = activities + others;
  const quint64 freeSpace = projection.freeSpace();
  const quint64 toRemove = projection.sizeOfFilesToRemove();

  if (freeSpace + activitySize + otherSize + toRemove < projection.sizeOnDiskAfterRestart()) {
    if (error) {
      *error = notEnoughSpace(
          QStringLiteral("All updates will not fit. Removing user generated files may free enough space to install"));
    }
    return false;
  }
  if (!permissionToDeleteActivities() && !candidates.isEmpty()) {
    {
      std::lock_guard lock(mStateMutex);
      mPreviousStatus = ContinueRequiredSoftwareRequest::kDeleteActivities;
    }
    bool complete = false;
    ProgressInfo info;
    info.requiredSoftwareStatus = ContinueRequiredSoftwareRequest::kDeleteActivities;
    requestAndWaitForInstallOptions(info, &complete);
    if (complete) return true;
    waitForDevice(&complete);
    if (complete) return true;
    if (!permissionToDeleteActivities()) {
      if (error)
        *error =
            notEnoughSpace(QStringLiteral("User did not give permission to delete activities.  Updates will not fit."));
      return false;
    }
  }

  QList<BasicFileInfo> deletions;
  QList<FirmwareUpdate> passUpdates;
  QList<FirmwareUpdate> replacedFiles;  // updates of this pass whose existing file goes first
  if (projection.willFitWithAdditionalSpace(activitySize + otherSize)) {
    DLOG_INFO("All remaining updates will fit if activities are deleted.");
    QList<BasicFileInfo> oldestFirst = candidates;
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [](const BasicFileInfo& a, const BasicFileInfo& b) { return a.compareCreationAscending(b) < 0; });
    deletions = takeUntilExceeds(oldestFirst, qint64(projection.totalSize()) - qint64(freeSpace) - qint64(toRemove));
    passUpdates = pendingUpdates();
  } else {
    DLOG_INFO("All remaining updates will fit if activities are deleted and updates are applied in multiple passes.");
    // Smallest first, as many as fit in the free space, the candidate files and the existing
    // files of the updates taken (only those are deleted).
    QList<FirmwareUpdate> bySize = pendingUpdates();
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const FirmwareUpdate& a, const FirmwareUpdate& b) { return a.size() < b.size(); });
    const quint64 budget = freeSpace + activitySize + otherSize;
    quint64 sum = 0;
    quint64 freedByReplaced = 0;
    for (const FirmwareUpdate& update : bySize) {
      const quint64 existing = projection.existingFileSizes().value(update.updateKey().partNumber(), 0);
      if (sum + update.size() > budget + freedByReplaced + existing) break;
      sum += update.size();
      freedByReplaced += existing;
      passUpdates.append(update);
      if (existing > 0) replacedFiles.append(update);
    }
    if (passUpdates.isEmpty()) {
      DLOG_WARN("{} - No updates will fit, failing operation.", logPrefix());
      if (error) {
        *error = notEnoughSpace(QStringLiteral(
            "All updates will not fit. Removing user generated files may free enough space to install."));
      }
      return false;
    }
    QList<BasicFileInfo> oldestFirst = candidates;
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [](const BasicFileInfo& a, const BasicFileInfo& b) { return a.compareCreationAscending(b) < 0; });
    deletions = takeUntilExceeds(oldestFirst, qint64(sum) - qint64(freeSpace) - qint64(freedByReplaced));
    // Updates keep the install order within the pass.
    std::stable_sort(passUpdates.begin(), passUpdates.end(), installsBefore);
    DLOG_INFO("{} - Multi-pass update. This pass: activitiesToDelete:{} updatesToInstall:{} otherFilesToDelete:{}",
              logPrefix(), deletions.size(), passUpdates.size(), replacedFiles.size());
  }

  if (waitForDownloads()) return true;
  changePhase(kPhaseCopying);
  const MountPointPtr mp = device->mountPoint();
  for (const BasicFileInfo& file : deletions) {
    DLOG_INFO("Deleting activity {} to free {} bytes.", file.path(), file.size());
    if (!mServices.agentFor(mp)->deleteFileInternal(file.path(), error)) return false;
  }
  for (const FirmwareUpdate& update : replacedFiles) {
    const quint64 existing = projection.existingFileSizes().value(update.updateKey().partNumber(), 0);
    DLOG_INFO("Deleting existing file {} to free {} bytes.", update.relativePath(), existing);
    if (!mServices.agentFor(mp)->deleteFileInternal(update.relativePath(), error)) return false;
  }
  return installUpdates(passUpdates, device, false, error);
}
