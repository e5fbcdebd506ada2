#include "service/pellamService/operations/backup/TransferOperation.h"

#include "platform/Log.h"
#include "service/pellamService/operations/backup/BackupTokens.h"

TransferOperation::TransferOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup)
    : RestoreOperation(device, std::move(services), backup,
                       operation_tokens::transfer(backup.date(), device ? device->unitID() : 0)) {}

QString TransferOperation::findGpxFile(const ImmutableBackup& backup) {
  for (const QString& relative : backup.files()) {
    if (relative.contains(QLatin1String("Current.gpx"), Qt::CaseInsensitive)) return relative;
  }
  return {};
}

std::optional<QString> TransferOperation::importFolder(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  const auto gpsData = types.constFind(QStringLiteral("GPSData"));
  if (gpsData == types.constEnd()) return std::nullopt;
  for (const DeviceDataType& file : gpsData->files()) {
    if (file.transferDirection() == kTransferDirectionInput && file.fileExtension().toLower() == QLatin1String("gpx"))
      return file.filePath();
  }
  return std::nullopt;
}

RestoreOperation::Plan TransferOperation::fileTransfers(const ImmutableBackup& backup, const XMLDevice& device) const {
  Plan plan;
  const QString gpx = findGpxFile(backup);
  const std::optional<QString> folder = importFolder(device);
  if (gpx.isEmpty() || !folder) {
    DLOG_INFO("{} - No tracks to import: {}", logPrefix(),
              gpx.isEmpty() ? QStringLiteral("the backup holds no Current.gpx")
                            : QStringLiteral("the device takes no GPX files"));
  } else {
    addCopy(plan, backup, gpx, folder->isEmpty() ? kImportFileName : *folder + QLatin1Char('/') + kImportFileName);
  }
  for (const QString& relative : backup.files()) {
    if (relative.contains(QLatin1String(".trip"), Qt::CaseInsensitive)) addCopy(plan, backup, relative, relative);
  }
  return plan;
}
