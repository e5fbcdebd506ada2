#include "service/pellamService/operations/backup/RestoreOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/operations/TokenParts.h"
#include "service/pellamService/operations/backup/BackupOperation.h"
#include "service/pellamService/operations/backup/BackupTokens.h"
#include "service/pellamService/operations/backup/CopyFaults.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QDir>
#include <QFileInfo>

const QString RestoreOperation::kImportFileName = QStringLiteral("DodozeOstrelImport.gpx");

namespace {

quint64 sizeOf(const QString& path) { return quint64(qMax<qint64>(0, QFileInfo(path).size())); }

// Where a data type's file is in a backup: <data type>/<file name>; a backup made before each
// file kept its name holds the file as <data type> itself, and one whose data type named its
// file otherwise holds it as the only file of <data type>/.
std::optional<QString> dataTypeSource(const QString& folder, const QString& container, const QString& name) {
  const auto base = firmware_paths::joinUnder(folder, container);
  if (!base || !firmware_paths::safeComponent(name)) return std::nullopt;
  const QFileInfo stored(*base);
  if (stored.isFile()) return *base;
  if (!stored.isDir()) return std::nullopt;
  const QString named = *base + QLatin1Char('/') + name;
  if (QFileInfo(named).isFile()) return named;
  const QStringList files = QDir(*base).entryList(QDir::Files | QDir::NoSymLinks);
  if (files.size() == 1) return *base + QLatin1Char('/') + files.first();
  return std::nullopt;
}

}  // namespace

RestoreOperation::RestoreOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup)
    : RestoreOperation(device, std::move(services), backup,
                       operation_tokens::restore(backup.date(), device ? device->unitID() : 0)) {}

RestoreOperation::RestoreOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup,
                                   OperationToken token)
    : DeviceFileOperation(std::move(device), std::move(token), std::move(services), Presence::Require),
      mBackup(std::move(backup)) {}

void RestoreOperation::onUpdateEnded() {
  if (!mMarked.exchange(false)) return;
  // Ended while its device was away (past the limit, or canceled meanwhile: the program quits):
  // the device holds part of the backup.
  if (mDeviceLeft.load() || deviceAway()) {
    DLOG_WARN("{} - The device left with part of the backup restored: the restore stays told until it is done again",
              logPrefix());
    return;
  }
  DeviceBackupHelper::clearRestoreMarker(unitID());
}

void RestoreOperation::onDeviceLeft() {
  mDeviceLeft = true;
  DeviceFileOperation::onDeviceLeft();
}

void RestoreOperation::addCopy(Plan& plan, const ImmutableBackup& backup, const QString& relative,
                               const QString& destination) {
  const auto source = firmware_paths::joinUnder(backup.backupDirectory(), relative);
  if (!source || !checkDevicePath(relative, nullptr) || !checkDevicePath(destination, nullptr)) {
    DLOG_WARN("Restore - Skipping [{}]: not a plain relative path", relative);
    return;
  }
  plan.bytes += sizeOf(*source);
  plan.sizes.append(sizeOf(*source));
  plan.transfers.append(TransferObject::transferObjectWithSource(*source, destination, kStorageLocationInternal));
}

RestoreOperation::Plan RestoreOperation::dataTypeTransfers(const ImmutableBackup& backup, const XMLDevice& device) {
  Plan plan;
  for (const DataTypeContainer& container : device.nameToDataTypes()) {
    for (const DeviceDataType& file : container.files()) {
      if (!file.supportsBackup() || file.fileBase().isEmpty() || file.filePath().isEmpty() ||
          file.transferDirection() != kTransferDirectionInput)
        continue;
      const QString name = file.fileBase() + QLatin1Char('.') + file.fileExtension();
      const QString destination = QStringLiteral("%1/%2").arg(file.filePath(), name);
      const auto source = dataTypeSource(backup.backupDirectory(), container.name(), name);
      if (!source || !checkDevicePath(destination, nullptr)) {
        DLOG_INFO("Restore - The backup holds no file of [{}] for [{}]", container.name(), destination);
        continue;
      }
      plan.bytes += sizeOf(*source);
      plan.sizes.append(sizeOf(*source));
      plan.transfers.append(TransferObject::transferObjectWithSource(*source, destination, kStorageLocationInternal));
    }
  }
  return plan;
}

RestoreOperation::Plan RestoreOperation::fileTransfers(const ImmutableBackup& backup, const XMLDevice&) const {
  Plan plan;
  for (const QString& relative : backup.files()) {
    if (relative.contains(kImportFileName)) continue;
    QString destination = relative;
    if (relative.toLower().contains(QLatin1String("current.gpx"))) {
      const QString folder = relative.section(QLatin1Char('/'), 0, -2);
      destination = folder.isEmpty() ? kImportFileName : folder + QLatin1Char('/') + kImportFileName;
    }
    addCopy(plan, backup, relative, destination);
  }
  return plan;
}

void RestoreOperation::work(const XMLDevicePtr& device) {
  changePhase(kPhaseCopying);
  const TimePoint startedAt = startTime();
  // The backup as the computer holds it now, found by its date alone.
  const std::optional<ImmutableBackup> backup =
      DeviceBackupHelper::findBackup(mBackup.date(), mBackup.backupDirectory());
  if (!backup) {
    operationFailed(vastelError(
        kVastelUnknownBackupError,
        QStringLiteral("No backup of %1 is on this computer.").arg(operation_tokens::backupDateText(mBackup.date()))));
    return;
  }
  const Plan plan = BackupOperation::supportsDataTypeBackup(*device) ? dataTypeTransfers(*backup, *device)
                                                                     : fileTransfers(*backup, *device);
  beginByteProgress(plan.bytes);
  // Until the copy has ended the device may hold some of the backup's files and some of its own:
  // a restore cut short (the service killed) is told at the next start.
  // (A transfer only adds files, and is not marked.)
  const bool marked = token().operationType() == kOperationTypeRestore;
  if (marked) mMarked = DeviceBackupHelper::markRestoreStarted(unitID(), *backup, device->volumeIdentity());
  Error error;
  QList<qsizetype> leftOut;
  // One file after the other, as the device takes them.
  const bool copied = transferEachInLanes(*agentOf(device), plan.transfers, plan.sizes,
                                          &copy_faults::isComputerFileFault, &leftOut, &error, 1);
  // A device that left holds part of the backup: the marker stays while the restore waits for it
  // (a program killed meanwhile tells it at its next start), and goes when the restore ends.
  if (!stillOnDevice()) {
    endByteProgress();
    return;
  }
  if (!copied) {
    endByteProgress();
    operationFailed(error);
    return;
  }
  const BackupResult result(quint32(plan.transfers.size() - leftOut.size()), 0, quint32(leftOut.size()), 0);
  DLOG_INFO("{} - Restored {} files; left out {} that could not be copied", logPrefix(), result.copiedFiles(),
            result.unreadableFiles());
  settleWork();
  runAfterMinimum(startedAt, services().minimumBackupSeconds, [result](DeviceFileOperation& op) {
    auto& restore = static_cast<RestoreOperation&>(op);
    restore.endByteProgress();
    restore.succeed(result);
  });
}
