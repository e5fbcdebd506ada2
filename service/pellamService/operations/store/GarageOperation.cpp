#include "service/pellamService/operations/store/GarageOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/store/PrepareGarageOperation.h"
#include "service/pellamService/operations/store/StoreTokens.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The catalogue's copy of the item where the service has one (it carries the digest).
GarageItem catalogueItem(const GarageItem& item, const DeviceFileServices& services) {
  if (!services.garageItem) return item;
  return services.garageItem(item.updateKey()).value_or(item);
}

QString downloadFolder(const DeviceFileServices& services, const QString& identifier) {
  const std::optional<QString> name = GarageOperation::folderNameFor(identifier);
  if (!name) return {};
  return firmware_paths::joinUnder(services.garageCache(), *name).value_or(QString());
}

}  // namespace

std::optional<QString> GarageOperation::folderNameFor(const QString& identifier) {
  QString name = identifier;
  for (QChar& c : name) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                       (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                       c == QLatin1Char('_') || c == QLatin1Char('.');
    if (!plain) c = QLatin1Char('_');
  }
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
  return name;
}

GarageOperation::GarageOperation(XMLDevicePtr device, DeviceFileServices services, GarageItem item)
    : DownloadingFileOperation(device,
                               operation_tokens::garage(item.updateKey().identifier(), device ? device->unitID() : 0),
                               services, Presence::Wait),
      mUpdate(catalogueItem(item, services)),
      mCachePath(downloadFolder(services, mUpdate.updateKey().identifier())),
      mFilesToDownload(device ? createFiles(*device) : std::nullopt) {
  setProgressCalculator(
      byteCalculator(unitID(), mUpdate.fileSize(), mUpdate.fileSize(), kStorageLocationInternal, this));
  setOperationName(mUpdate.displayName());
}

std::optional<QList<FileInfoPtr>> GarageOperation::createFiles(const XMLDevice& device) const {
  QList<GarageItem> elements;
  if (mUpdate.isCollection()) elements = mUpdate.collectionItems().values();
  else elements.append(mUpdate);
  QList<FileInfoPtr> files;
  for (const GarageItem& element : elements) {
    const QString path = PrepareGarageOperation::getFilePath(element, device);
    if (path.isEmpty()) return std::nullopt;
    auto info = std::make_shared<MutableFileInfo>();
    if (element.downloadURL()) info->setSourceUrl(*element.downloadURL());
    info->setFileSizeKB(element.fileSize() / 1024);
    info->setMd5(element.md5());
    info->setRelativePath(path);
    info->setDownloadId(element.updateKey().identifier());
    files.append(info);
  }
  return files;
}

// ---- Download ----

void GarageOperation::onStart() {
  if (!mFilesToDownload || mFilesToDownload->isEmpty()) {
    DLOG_ERROR("[{}] Update has no files to download. Aborting.", logPrefix());
    operationFailed(
        vastelError(kVastelNothingToTransferError,
                    QStringLiteral("Garage update [%1] for device [%2]: failed to create download file collection")
                        .arg(mUpdate.updateKey().identifier())
                        .arg(qint64(unitID()))));
    return;
  }
  // Every file lands below the item's folder and goes to a plain path of the device.
  for (const FileInfoPtr& file : *mFilesToDownload) {
    Error refused;
    if (mCachePath.isEmpty() || !checkDevicePath(file->relativePath(), &refused) ||
        !firmware_paths::joinUnder(mCachePath, file->relativePath())) {
      if (refused.domain().isEmpty())
        refused = vastelError(kVastelUnsafePathError,
                              QStringLiteral("Garage update [%1] names no safe download folder or file")
                                  .arg(mUpdate.updateKey().identifier()));
      operationFailed(refused);
      return;
    }
  }
  addBarrier(kBarrierDownloadPending);
  startDownloads(*mFilesToDownload, mCachePath);
}

// ---- The device part ----

bool GarageOperation::beforeDevice() { return waitForDownloads(); }

void GarageOperation::work(const XMLDevicePtr& device) {
  changePhase(kPhaseCopying);
  QList<TransferObject> transfers;
  for (const FileInfoPtr& file : mFilesToDownload.value_or(QList<FileInfoPtr>())) {
    transfers.append(TransferObject::transferObjectWithSource(mCachePath + QLatin1Char('/') + file->relativePath(),
                                                              file->relativePath(), kStorageLocationInternal));
  }
  Error error;
  const bool copied = agentOf(device)->transferFiles(transfers, progressReceiver(), &error);
  endByteProgress();
  if (copied) changePhase(kPhaseSucceeded);
  else operationFailed(error);
}

void GarageOperation::onUpdateEnded() {
  const qint32 phase = progress().phase();
  if ((phase != kPhaseFailed && phase != kPhaseCanceled) || mCachePath.isEmpty()) return;
  // Only a folder directly inside "Garage" is ever removed.
  const QString garage = QDir(services().garageCache()).canonicalPath();
  const QFileInfo folder(mCachePath);
  if (!folder.exists()) return;
  if (garage.isEmpty() || folder.isSymLink() || QFileInfo(folder.canonicalFilePath()).path() != garage) {
    DLOG_WARN("{} - Not removing {}: it is not a folder of {}", logPrefix(), mCachePath, services().garageCache());
    return;
  }
  safelyRemoveItemAtPath(mCachePath);
}
