#include "service/pellamService/operations/backup/BackupOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "core/device/DeviceRecords.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/operations/backup/BackupTokens.h"
#include "service/pellamService/operations/backup/CopyFaults.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A device folder or file and the name under it: "a/" + "b" and "a" + "b" are both "a/b".
QString joinDevicePath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

BackupOperation::BackupOperation(XMLDevicePtr device, DeviceFileServices services, bool isAutomatic)
    : DeviceFileOperation(device, operation_tokens::backup(device ? device->unitID() : 0), std::move(services),
                          Presence::Require),
      mIsAutomatic(isAutomatic) {}

QString BackupOperation::backupFolder() const {
  std::lock_guard lock(mFolderMutex);
  return mBackupFolder;
}

QString BackupOperation::incompleteFolder() const {
  std::lock_guard lock(mFolderMutex);
  return mIncompleteFolder;
}

bool BackupOperation::supportsDataTypeBackup(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  return std::any_of(types.begin(), types.end(), [](const DataTypeContainer& c) { return c.anySupportBackup(); });
}

QHash<QString, bool> BackupOperation::filesToBlackList(const XMLDevice& device) {
  QHash<QString, bool> list;
  const UpdateFilesByPart parts = device.partToUpdateFiles();
  for (const QList<UpdateFile>& files : parts) {
    for (const UpdateFile& file : files)
      list.insert(QStringLiteral("%1/%2").arg(file.filePath(), file.fileName()).toLower(), true);
  }
  return list;
}

void BackupOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  DLOG_VERBOSE("{} send of {}", sent, total);
  DeviceFileOperation::transferProgressSent(sent, total, speedKB);
}

// ---- The plan ----

void BackupOperation::buildTransferObjectsFromDataTypes(const XMLDevice& device, DeviceAgent& agent, Plan& plan) const {
  const QString folder = incompleteFolder();
  for (const DataTypeContainer& container : device.nameToDataTypes()) {
    for (const DeviceDataType& file : container.files()) {
      if (!file.supportsBackup() || file.fileBase().isEmpty() || file.filePath().isEmpty() ||
          file.transferDirection() != kTransferDirectionOutput)
        continue;
      const QString name = file.fileBase() + QLatin1Char('.') + file.fileExtension();
      const QString devicePath = joinDevicePath(file.filePath(), name);
      // Each part of the computer path is a plain name from the description, checked as such.
      if (!firmware_paths::safeComponent(container.name()) || !firmware_paths::safeComponent(name) ||
          !checkDevicePath(devicePath, nullptr)) {
        DLOG_WARN("{} - Not backing up [{}] of data type [{}]: not a plain name", logPrefix(), devicePath,
                  container.name());
        continue;
      }
      const quint64 size = agent.fileSizeInternal(devicePath, nullptr);
      const std::optional<QVariantMap> attributes = agent.fileAttributesInternal(devicePath, nullptr);
      const bool link = attributes && attributes->value(kFileTypeAttribute).toString() == kFileTypeSymbolicLink;
      plan.bytes += size;
      plan.sizes.append(size);
      TransferObject transfer = TransferObject::transferObjectWithSource(
          devicePath, QStringLiteral("%1/%2/%3").arg(folder, container.name(), name), kStorageLocationInternal,
          TransferObject::kDirectionFromDevice);
      transfer.setMeasured({size, link});
      plan.transfers.append(transfer);
    }
  }
}

void BackupOperation::buildTransferObjectsFromFileSet(const XMLDevice& device, DeviceAgent& agent, Plan& plan) const {
  const QString folder = incompleteFolder();
  const QHash<QString, bool> blackList = filesToBlackList(device);
  for (const DeviceBackupHelper::FileSetEntry& entry : DeviceBackupHelper::filesToBackup(device)) {
    const auto destination = firmware_paths::joinUnder(folder, entry.path);
    if (!destination || !checkDevicePath(entry.path, nullptr)) {
      DLOG_WARN("{} - Not backing up [{}]: the path leaves the device", logPrefix(), entry.path);
      continue;
    }
    if (agent.directoryExistsInternal(entry.path)) {
      DLOG_INFO("Backup folder exist: {}", entry.path);
      backupDirectory(agent, entry.path, *destination, entry.extension, blackList, plan);
    } else if (agent.fileExistsInternal(entry.path)) {
      DLOG_INFO("Backup file exists: {}", entry.path);
      backupFile(agent, entry.path, *destination, blackList, plan);
    } else {
      DLOG_INFO("Backup file doesn't exist: {}", entry.path);
    }
  }
}

void BackupOperation::backupDirectory(DeviceAgent& agent, const QString& devicePath, const QString& folder,
                                      const QString& extension, const QHash<QString, bool>& blackList,
                                      Plan& plan) const {
  const std::optional<QStringList> entries = agent.enumerateInternal(devicePath, false, nullptr);
  if (!entries) return;
  for (const QString& entry : *entries) {
    if (!extension.isEmpty() && QFileInfo(entry).suffix() != extension) continue;
    if (!firmware_paths::safeComponent(entry)) {
      DLOG_WARN("{} - Not backing up the entry [{}] of [{}]: not a plain name", logPrefix(), entry, devicePath);
      ++plan.unreadable;
      continue;
    }
    backupFile(agent, joinDevicePath(devicePath, entry), folder + QLatin1Char('/') + entry, blackList, plan);
  }
}

std::optional<TransferObject::Measured> BackupOperation::sizeToBackUp(DeviceAgent& agent,
                                                                      const QString& devicePath) const {
  if (!agent.fileExistsInternal(devicePath)) {
    // Listed, yet no file of that name is there: a name that is no UTF-8 reads back as another,
    // and a link that leads off the device (or to nothing) is not followed.
    DLOG_WARN(
        "{} - Leaving [{}] out of the backup: the device gives no file by that name (a name that is no "
        "UTF-8, or a link that leads off the device)",
        logPrefix(), devicePath);
    return std::nullopt;
  }
  const std::optional<QVariantMap> attributes = agent.fileAttributesInternal(devicePath, nullptr);
  const bool link = attributes && attributes->value(kFileTypeAttribute).toString() == kFileTypeSymbolicLink;
  if (!link) return TransferObject::Measured{agent.fileSizeInternal(devicePath, nullptr), false};
  // A link is backed up as the file it leads to, and measured as that file.
  const MountPointPtr mountPoint = agent.mountPoint();
  const auto target = mountPoint ? resolveVolumePath(mountPoint->volumePath(), devicePath) : std::nullopt;
  const QFileInfo file(target.value_or(QString()));
  if (!target || !file.isFile()) {
    DLOG_WARN("{} - Leaving [{}] out of the backup: a link that leads to no file of the device", logPrefix(),
              devicePath);
    return std::nullopt;
  }
  return TransferObject::Measured{quint64(file.size()), true};
}

void BackupOperation::backupFile(DeviceAgent& agent, const QString& devicePath, const QString& destination,
                                 const QHash<QString, bool>& blackList, Plan& plan) const {
  if (blackList.contains(devicePath.toLower())) return;
  const std::optional<TransferObject::Measured> measured = sizeToBackUp(agent, devicePath);
  if (!measured) {
    ++plan.unreadable;
    return;
  }
  const quint64 size = measured->bytes;
  if (size > kMaxBackupFileSize) {
    DLOG_INFO("{} - Leaving [{}] out of the backup: {} bytes, more than the {} a backup keeps of one file", logPrefix(),
              devicePath, size, kMaxBackupFileSize);
    ++plan.tooLarge;
    return;
  }
  plan.bytes += size;
  plan.sizes.append(size);
  // The copy takes no more than this: the limit and the list hold for what is copied, not only
  // for what was planned.
  TransferObject transfer = TransferObject::transferObjectWithSource(devicePath, destination, kStorageLocationInternal,
                                                                     TransferObject::kDirectionFromDevice);
  transfer.setMeasured(*measured);
  plan.transfers.append(transfer);
}

// ---- The work ----

void BackupOperation::work(const XMLDevicePtr& device) {
  changePhase(kPhaseBackup);
  const TimePoint startedAt = startTime();
  // What a backup of this device that was cut short left goes first.
  DeviceBackupHelper::removeIncompleteBackups(unitID());
  const QString folder = NonVol::deviceBackupPath(unitID()) + QLatin1Char('/') +
                         DeviceBackupHelper::folderNameForDate(QDateTime::currentDateTime());
  // The files go into a folder that is no backup yet; it takes its dated name once whole.
  const QString incomplete = DeviceBackupHelper::incompleteFolderFor(folder);
  {
    std::lock_guard lock(mFolderMutex);
    mBackupFolder = folder;
    mIncompleteFolder = incomplete;
  }
  const DeviceAgentPtr agent = agentOf(device);
  Plan plan;
  if (supportsDataTypeBackup(*device)) buildTransferObjectsFromDataTypes(*device, *agent, plan);
  else buildTransferObjectsFromFileSet(*device, *agent, plan);
  if (services().backupPlanned) services().backupPlanned(plan.transfers);
  // No copy starts that the computer has no room for: a device cannot fill its disk.
  if (const auto free = services().freeSpaceOnComputer(incomplete); free && *free < plan.bytes) {
    DLOG_ERROR("{} - Not backing up: the files need {} bytes, and the computer has {} free where backups are kept",
               logPrefix(), plan.bytes, *free);
    operationFailed(vastelError(kVastelBackupComputerSpaceError,
                                QStringLiteral("The backup needs %1 bytes on this computer, which has only %2 bytes "
                                               "free where backups are kept.")
                                    .arg(plan.bytes)
                                    .arg(*free)));
    return;
  }
  beginByteProgress(plan.bytes);
  Error error;
  QList<qsizetype> leftOut;
  // Files that changed since the plan measured them are left out and told apart.
  std::mutex changedMutex;
  qsizetype changed = 0;
  const OwnFault ownFault = [&](const TransferObject& object, const Error& failure) {
    if (!copy_faults::isDeviceFileFault(object, failure)) return false;
    if (copy_faults::changedSinceMeasured(failure)) {
      std::lock_guard lock(changedMutex);
      ++changed;
    }
    return true;
  };
  const bool copied = transferEachInLanes(*agent, plan.transfers, plan.sizes, ownFault, &leftOut, &error);
  // Files the device did not give because it left are no files that could not be read: the backup
  // starts again once the device is back.
  if (!stillOnDevice()) {
    safelyRemoveItemAtPath(incomplete);
    endByteProgress();
    return;
  }
  // Nothing to copy makes no folder, and no backup.
  if (!copied || (QFileInfo::exists(incomplete) && !DeviceBackupHelper::completeBackup(incomplete, folder, &error))) {
    safelyRemoveItemAtPath(incomplete);
    endByteProgress();
    operationFailed(error);
    return;
  }
  const BackupResult result(quint32(plan.transfers.size() - leftOut.size()), plan.tooLarge,
                            plan.unreadable + quint32(leftOut.size() - changed), kMaxBackupFileSize, quint32(changed));
  DLOG_INFO(
      "{} - Backed up {} files; left out {} larger than {} bytes, {} that could not be read and {} that changed "
      "during the backup",
      logPrefix(), result.copiedFiles(), result.tooLargeFiles(), kMaxBackupFileSize, result.unreadableFiles(),
      result.changedFiles());
  settleWork();
  runAfterMinimum(startedAt, services().minimumBackupSeconds, [result](DeviceFileOperation& op) {
    auto& backup = static_cast<BackupOperation&>(op);
    backup.pruneBackups();
    backup.endByteProgress();
    backup.succeed(result);
  });
}

void BackupOperation::pruneBackups() const {
  QStringList folders = DeviceBackupHelper::backupDirectoriesForDevice(unitID());
  while (folders.size() > kDeviceMaxBackups) {
    const QString oldest = folders.takeLast();
    DLOG_INFO("{} - Removing the old backup {}", logPrefix(), oldest);
    safelyRemoveItemAtPath(oldest);
  }
}
