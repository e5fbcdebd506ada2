#include "service/pellamService/operations/filetransfer/WriteHuntingFilesOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/operations/TokenParts.h"
#include "service/pellamService/operations/filetransfer/FileTransferTokens.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QFileInfo>
#include <QMap>

namespace {

quint64 fileSize(const QString& path) { return quint64(qMax<qint64>(0, QFileInfo(path).size())); }

}  // namespace

WriteHuntingFilesOperation::WriteHuntingFilesOperation(XMLDevicePtr device, DeviceFileServices services,
                                                       QList<DataDestination> dataDestinations,
                                                       QList<DownloadDestination> downloadDestinations)
    : WriteHuntingFilesOperation(std::move(device), std::move(services), std::move(dataDestinations),
                                 std::move(downloadDestinations), operation_tokens::newGuid()) {}

WriteHuntingFilesOperation::WriteHuntingFilesOperation(XMLDevicePtr device, DeviceFileServices services,
                                                       QList<DataDestination> data,
                                                       QList<DownloadDestination> downloads, const QString& guid)
    : DownloadingFileOperation(device, operation_tokens::writeHuntingFiles(device ? device->unitID() : 0, guid),
                               std::move(services), Presence::Require),
      mDataDestinations(std::move(data)),
      mDownloadDestinations(std::move(downloads)),
      mCachePath(mDownloadDestinations.isEmpty() ? QString()
                                                 : QStringLiteral("%1/%2-%3")
                                                       .arg(this->services().contentCache())
                                                       .arg(device ? device->unitID() : 0)
                                                       .arg(guid)) {
  if (!mDownloadDestinations.isEmpty()) addBarrier(kBarrierDownloadPending, false);
}

quint64 WriteHuntingFilesOperation::storageLocationOf(quint64 volume) {
  return volume == 1 ? kStorageLocationSD : kStorageLocationInternal;
}

QList<DownloadDestination> WriteHuntingFilesOperation::validDownloads() const {
  QList<DownloadDestination> valid;
  for (const DownloadDestination& d : mDownloadDestinations) {
    if (!d.destinationPath.isEmpty()) valid.append(d);
  }
  return valid;
}

void WriteHuntingFilesOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mStateMutex);
  mCompletionBlock = std::move(block);
}

bool WriteHuntingFilesOperation::checkDestinations(Error* error) const {
  for (const DataDestination& d : mDataDestinations) {
    if (!d.destinationPath.isEmpty() && !checkDevicePath(d.destinationPath, error)) return false;
  }
  for (const DownloadDestination& d : validDownloads()) {
    if (!checkDevicePath(d.destinationPath, error)) return false;
    if (!firmware_paths::joinUnder(mCachePath, d.destinationPath)) {
      vastelError(kVastelUnsafePathError,
                  QStringLiteral("The download path %1 leaves its folder").arg(d.destinationPath))
          .assignTo(error);
      return false;
    }
  }
  return true;
}

// ---- Start: sizes, free space, downloads ----

void WriteHuntingFilesOperation::onStart() {
  if (mDownloadDestinations.isEmpty() && isComplete()) return;
  if (Error refused; !checkDestinations(&refused)) {
    operationFailed(refused);
    return;
  }
  // The bytes each storage location takes.
  QMap<quint64, quint64> bytesByLocation;
  quint64 total = 0;
  for (const DataDestination& d : mDataDestinations) {
    const quint64 size = !d.data.isNull()         ? quint64(d.data.size())
                         : d.sourcePath.isEmpty() ? 0
                                                  : fileSize(d.sourcePath);
    bytesByLocation[storageLocationOf(d.volume)] += size;
    total += size;
  }
  quint64 downloadBytes = 0;
  const QList<DownloadDestination> downloads = validDownloads();
  for (const DownloadDestination& d : downloads) {
    bytesByLocation[storageLocationOf(d.volume)] += d.downloadable.size;
    downloadBytes += d.downloadable.size;
    total += d.downloadable.size;
  }
  beginByteProgress(total, kStorageLocationInternal, downloadBytes);

  const DeviceAgentPtr agent = agentOf(xmlDevice());
  for (auto it = bytesByLocation.cbegin(); it != bytesByLocation.cend(); ++it) {
    if (it.value() == 0) continue;
    Error error;
    const quint64 free = agent->freeSpaceOfStorageLocation(it.key(), &error);
    if (!error.domain().isEmpty()) {
      DLOG_WARN("Could not determine free space");
      continue;
    }
    if (free < it.value()) {
      operationFailed(vastelError(kVastelDeviceSpaceError, QStringLiteral("The file(s) will not fit on the device.")));
      return;
    }
  }

  QList<FileInfoPtr> files;
  for (const DownloadDestination& d : downloads) {
    auto info = std::make_shared<MutableFileInfo>();
    info->setRelativePath(d.destinationPath);
    info->setSourceUrl(d.downloadable.URL);
    info->setFileSizeKB(d.downloadable.size >> 10);
    info->setMd5(d.downloadable.MD5);
    info->setDownloadId(d.downloadable.downloadID);
    files.append(info);
  }
  if (files.isEmpty()) {
    removeBarrier(kBarrierDownloadPending);
    return;
  }
  startDownloads(files, mCachePath);
}

void WriteHuntingFilesOperation::downloadsEnded() {
  if (hasBarrier(kBarrierNoDeviceAccess)) changePhase(kPhaseWaitingForResource);
}

// ---- The device part ----

bool WriteHuntingFilesOperation::mayWait() const {
  return hasBarrier(kBarrierDownloadPending) || DeviceFileOperation::mayWait();
}

bool WriteHuntingFilesOperation::beforeDevice() {
  const QList<DownloadDestination> downloads = validDownloads();
  if (!downloads.isEmpty() && !waitForDownloads()) return false;
  QList<TransferObject> transfers;
  for (const DownloadDestination& d : downloads) {
    transfers.append(TransferObject::transferObjectWithSource(*firmware_paths::joinUnder(mCachePath, d.destinationPath),
                                                              d.destinationPath, storageLocationOf(d.volume)));
  }
  for (const DataDestination& d : mDataDestinations) {
    if (!d.data.isNull()) {
      transfers.append(TransferObject::transferObjectWithData(d.data, d.destinationPath, storageLocationOf(d.volume)));
    } else if (!d.sourcePath.isEmpty()) {
      transfers.append(
          TransferObject::transferObjectWithSource(d.sourcePath, d.destinationPath, storageLocationOf(d.volume)));
    }
  }
  if (transfers.isEmpty()) {
    operationFailed(vastelError(kVastelNothingToTransferError, QStringLiteral("Nothing to transfer")));
    return false;
  }
  std::lock_guard lock(mStateMutex);
  mTransfers = transfers;
  return true;
}

void WriteHuntingFilesOperation::work(const XMLDevicePtr& device) {
  QList<TransferObject> transfers;
  {
    std::lock_guard lock(mStateMutex);
    transfers = mTransfers;
  }
  changePhase(kPhaseCopying);
  Error error;
  if (agentOf(device)->transferFiles(transfers, progressReceiver(), &error)) changePhase(kPhaseSucceeded);
  else operationFailed(error);
}

void WriteHuntingFilesOperation::onUpdateEnded() {
  std::function<void()> block;
  {
    std::lock_guard lock(mStateMutex);
    block = std::move(mCompletionBlock);
    mCompletionBlock = nullptr;
  }
  if (block) block();
}
