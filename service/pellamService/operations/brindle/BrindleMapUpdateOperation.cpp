#include "service/pellamService/operations/brindle/BrindleMapUpdateOperation.h"

#include "UtilLib/DataAdditions.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/util/NonVol.h"
#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/brindle/BrindleTokens.h"
#include "service/pellamService/util/SafePaths.h"
#include "service/pellamService/util/UpdateDotTxt.h"

#include <QSet>

namespace {

constexpr char kScriptDataType[] = "ManifestTmf";

Error brindleError(qint64 code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), code, message);
}

QString withExtension(const QString& path, const QString& extension) {
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  const int dot = int(path.lastIndexOf(QLatin1Char('.')));
  return (dot > slash + 1 ? path.left(dot) : path) + QLatin1Char('.') + extension;
}

QString lastComponent(const QString& url) {
  QString text = url;
  const qsizetype query = text.indexOf(QLatin1Char('?'));
  if (query >= 0) text.truncate(query);
  return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

quint64 totalOf(const QList<BrindleMapFile>& files) {
  quint64 total = 0;
  for (const BrindleMapFile& file : files) total += file.fileSize;
  return total;
}

}  // namespace

BrindleMapUpdateOperation::BrindleMapUpdateOperation(std::shared_ptr<XMLDevice> device,
                                                     BrindleMapInstallRequest request, Services services)
    : AbstractDeviceOperation(device, createTokenFromUpdate(request.update(), device ? device->unitID() : 0),
                              DeviceOperationOptions{true, true, services.telemetry, {}}),
      mRequest(std::move(request)),
      mServices(std::move(services)),
      mFiles(device ? flatten(mRequest.update(), *device) : QList<BrindleMapFile>()),
      mDownloadFolder((mServices.cachePath.isEmpty() ? NonVol::brindleCachePath() : mServices.cachePath) +
                      QLatin1Char('/') + mRequest.update().updateKey().identifier()) {
  if (!mServices.projector) mServices.projector = std::make_shared<BrindleProjector>();
  if (!mServices.movers) mServices.movers = std::make_shared<FileMoverFactory>();
  if (!mServices.computerFreeSpace) mServices.computerFreeSpace = &DownloadUtil::volumeFreeSpace;
  const quint64 totalKB = totalOf(mFiles) >> 10;
  mCalculator = ProcessorProgressCalculator::createWithUnitID(unitID(), totalKB, 0, totalKB, this);
  setOperationName(mRequest.update().displayName());
}

BrindleMapUpdateOperation::~BrindleMapUpdateOperation() {
  if (mDownloader) mDownloader->stop();
  if (mFileMover) mFileMover->cancel();
}

std::shared_ptr<BrindleMapUpdateOperation> BrindleMapUpdateOperation::self() {
  return std::static_pointer_cast<BrindleMapUpdateOperation>(shared_from_this());
}

OperationToken BrindleMapUpdateOperation::createTokenFromUpdate(const BrindleMapUpdate& update, quint32 unitID) {
  return operation_tokens::brindleMapUpdate(update.updateKey().identifier(), unitID);
}

// ---- The offer's files

std::optional<QString> BrindleMapUpdateOperation::buildPath(const QString& dataType, const QString& fileName,
                                                            const XMLDevice& device, const QString& logPrefix) {
  const DataTypesByName types = device.nameToDataTypes();
  if (!types.contains(dataType)) {
    DLOG_WARN("[{}] Content type not supported. {}", logPrefix, dataType);
    return std::nullopt;
  }
  const std::optional<DeviceDataType> input = types.value(dataType).firstInput();
  if (!input) {
    DLOG_WARN("[{}] Content type does not support input direction. {}", logPrefix, dataType);
    return std::nullopt;
  }
  QString name = fileName.isEmpty() ? input->fileBase() : fileName;
  if (name.isEmpty()) {
    DLOG_WARN("[{}] No file name specified. {}", logPrefix, dataType);
    return std::nullopt;
  }
  if (!input->fileExtension().isEmpty()) name = withExtension(name, input->fileExtension());
  if (!input->filePath().isEmpty()) name = BrindleProjector::standardize(input->filePath()) + QLatin1Char('/') + name;
  return name;
}

QList<BrindleMapFile> BrindleMapUpdateOperation::flatten(const BrindleMapUpdate& update, const XMLDevice& device) {
  const QUrl host = update.downloadHosts().foregroundPrimaryHost().value_or(QUrl());
  const QString prefix = QString::number(device.unitID());
  QList<BrindleMapFile> files;
  QSet<QString> parts;
  const auto make = [&](const ContentUrl& deliverable, const QString& partNumber, const QString& contentType,
                        const PartNumbersToReplace& replaces) -> bool {
    const QString text = deliverable.url().value_or(QUrl()).toString();
    const QString name = lastComponent(text);
    if (!safe_paths::isSafeName(partNumber) || !safe_paths::isSafeName(name)) {
      DLOG_WARN("[{}] The part {} names no file of its own ({}); it is left out", prefix, partNumber, name);
      return false;
    }
    const QUrl source = host.resolved(QUrl(text));
    if (!ServerUtil::isHttpsOrLoopback(source)) {
      DLOG_WARN("[{}] The part {} is not offered over a secure address; it is left out", prefix, partNumber);
      return false;
    }
    const auto destination = buildPath(contentType, name, device, prefix);
    if (!destination) return false;
    if (!isSafeRelativePath(*destination)) {
      DLOG_WARN("[{}] The unit's place for {} leads out of its volume; it is left out", prefix, partNumber);
      return false;
    }
    BrindleMapFile file;
    file.partNumber = partNumber;
    file.sourceUrl = source;
    file.relativePath = partNumber + QLatin1Char('/') + name;
    file.md5 = deliverable.md5();
    file.fileSize = deliverable.sizeInBytes();
    file.destination = *destination;
    file.partNumbersToReplace = replaces;
    files.append(file);
    parts.insert(partNumber);
    return true;
  };
  for (const BrindleMapSection& section : update.sections()) {
    if (parts.contains(section.partNumber())) continue;
    if (!make(section.deliverable(), section.partNumber(), section.contentType(), section.partNumbersToReplace()))
      continue;
    for (const BrindleAdditionalContent& content : section.additionalContent()) {
      if (parts.contains(content.partNumber())) continue;
      make(content.deliverable(), content.partNumber(), content.contentType(), content.partNumbersToReplace());
    }
  }
  return files;
}

QList<ImmutableTransferObject> BrindleMapUpdateOperation::getTransfers(const QList<BrindleMapFile>& files,
                                                                       bool includeCheckFile) const {
  QList<ImmutableTransferObject> transfers;
  for (const BrindleMapFile& file : files) {
    transfers.append(ImmutableTransferObject::withSourcePath(mDownloadFolder + QLatin1Char('/') + file.relativePath,
                                                             file.destination));
    if (includeCheckFile && !file.md5.isEmpty()) {
      transfers.append(ImmutableTransferObject::withData(QByteArray::fromHex(file.md5.toLatin1()),
                                                         withExtension(file.destination, QStringLiteral("chk"))));
    }
  }
  return transfers;
}

// ---- The install

void BrindleMapUpdateOperation::onStart() {
  auto me = self();
  platform::dispatchGlobal([me] {
    Error error;
    if (!me->updateMapWithRequest(&error))
      me->operationFailed(error.domain().isEmpty() ? std::nullopt : std::optional(error));
  });
}

void BrindleMapUpdateOperation::continueWithVolume(const QString& volumeRoot) {
  if (!hasBarrier(kBarrierInstallOptionsRequested)) {
    DLOG_INFO("[{}] Not waiting for a volume; {} is ignored", logPrefix(), volumeRoot);
    return;
  }
  {
    std::lock_guard lock(mMutex);
    mContinuationVolumeRoot = volumeRoot;
  }
  removeBarrier(kBarrierInstallOptionsRequested);
}

bool BrindleMapUpdateOperation::checkComputerFreeSpace(quint64 total, bool* complete, Error* error) {
  const quint64 existing = sizeOfItemAtPath(mDownloadFolder);
  const auto free = mServices.computerFreeSpace(mDownloadFolder, error);
  if (!free) return false;
  const quint64 needed = total > existing ? total - existing : 0;
  if (needed <= *free) return true;
  DLOG_INFO("[{}] Not enough free space on computer, attempting to clear the cache", logPrefix());
  awaitOtherOperations(mServices.precedingOperations, complete);
  if (*complete) return false;
  if (!mServices.downloadUtil) {
    brindleError(kVastelDiskFullError, QStringLiteral("Insufficient disk space cache on computer.")).assignTo(error);
    return false;
  }
  return mServices.downloadUtil->tryClearMapCacheWithSizeNeeded(needed, error);
}

bool BrindleMapUpdateOperation::updateMapWithRequest(Error* error) {
  changePhase(kPhasePreparing);
  const QString key = mRequest.update().updateKey().identifier();
  if (mFiles.isEmpty()) {
    DLOG_ERROR("[{}] Starting map update {} failed. Nothing to install", logPrefix(), key);
    brindleError(kMapUpdateNothingToInstallError,
                 QStringLiteral("[%1] The update %2 did not have anything to isntall").arg(logPrefix(), key))
        .assignTo(error);
    return false;
  }
  if (!safe_paths::isSafeName(key)) {
    brindleError(kVastelUnsafePathError, QStringLiteral("The update key does not name one folder of the cache"))
        .assignTo(error);
    return false;
  }
  const quint64 total = totalOf(mFiles);
  bool complete = false;
  {
    Error spaceError;
    if (!checkComputerFreeSpace(total, &complete, &spaceError)) {
      if (complete) return true;
      if (!spaceError.domain().isEmpty()) {
        spaceError.assignTo(error);
        return false;
      }
    }
  }
  addBarrier(kBarrierDownloadPending, false);
  downloadFiles();

  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return true;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete || isComplete()) return true;
  if (!device) return false;
  const MountPointPtr mountPoint = device->mountPoint();
  QString volumeRoot = mountPoint ? mountPoint->volumePath() : QString();
  if (volumeRoot.isEmpty()) {
    brindleError(kMapUpdateMassStorageOnlyError,
                 QStringLiteral("Brindle maps can only be stored on Mass Storage devices"))
        .assignTo(error);
    return false;
  }

  std::optional<BrindleProjection> projection;
  const QString regionPartNumber =
      mRequest.update().sections().isEmpty() ? QString() : mRequest.update().sections().first().regionPartNumber();
  for (;;) {
    projection =
        mServices.projector->project(mFiles, mRequest.update().partNumbersToRemove(), *device, volumeRoot, error);
    if (!projection) return false;
    for (const AOEMVolume& volume : device->volumesForAOEM()) {
      if (volume.volumeType() != AOEMVolume::kTypeDescriptionFile || volume.permissions() != 1) continue;
      if (quint64(std::max<qint64>(0, volume.freeSpace())) + projection->sizeOfRemovableFilesOnDeviceVolume < total) {
        DLOG_ERROR("[{}] The specified map will not fit on the device.", logPrefix());
        brindleError(kVastelDeviceSpaceError, QStringLiteral("The specified map will not fit on the device."))
            .assignTo(error);
        return false;
      }
      break;
    }
    const quint64 free = projection->transportVolumeFreeSpace;
    const quint64 removable = projection->sizeOfRemovableFilesOnTransportVolume;
    const quint64 capacity = projection->transportVolumeCapacity;
    std::optional<Prerequisite> prerequisite;
    if (free + removable < total || capacity < total) {
      prerequisite = Prerequisite::createSdTooSmall(total, kBrindleMaxVolumeBytes, total, regionPartNumber);
    } else if (capacity > kBrindleMaxVolumeBytes) {
      prerequisite = Prerequisite::createSdTooLarge(kBrindleMaxVolumeBytes, total, total, regionPartNumber);
    } else if (projection->isTransportLocked) {
      prerequisite = Prerequisite::createUnwritableSd(regionPartNumber, total, kBrindleMaxVolumeBytes, total);
    } else {
      break;
    }
    ProgressInfo info;
    info.mapPrerequisites = QList<Prerequisite>{*prerequisite};
    requestAndWaitForInstallOptions(info, &complete);
    if (complete || isComplete()) return true;
    std::lock_guard lock(mMutex);
    volumeRoot = mContinuationVolumeRoot;
  }
  DLOG_INFO("[{}] map will fit. Continuing with installation", logPrefix());
  if (hasBarrier(kBarrierDownloadPending)) changePhase(kPhaseDownloading);
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete || isComplete()) return true;

  std::optional<QString> script;
  if (device->nameToDataTypes().contains(QString::fromLatin1(kScriptDataType))) {
    script = buildPath(QString::fromLatin1(kScriptDataType), {}, *device, logPrefix());
    if (!script || !isSafeRelativePath(*script)) {
      brindleError(kMapUpdateManifestDataTypeError,
                   QStringLiteral("Manifest expected, but manifest data type is invalid"))
          .assignTo(error);
      return false;
    }
  }
  changePhase(kPhaseCopying);
  QList<ImmutableTransferObject> transfers = getTransfers(mFiles, script.has_value());
  if (script) {
    const QString text = UpdateDotTxt::buildUpdateDotTxtBrindle(transfers, projection->scriptDeleteFiles, error);
    if (text.isNull()) return false;
    const QByteArray bytes = text.toUtf8();
    transfers.append(ImmutableTransferObject::withData(bytes, *script));
    transfers.append(ImmutableTransferObject::withData(MD5Data(bytes), withExtension(*script, QStringLiteral("chk"))));
  }
  deleteFiles(projection->removableFilesOnTransportVolume);
  addBarrier(kBarrierBrindleTransfer);
  for (const ImmutableTransferObject& transfer : transfers) DLOG_INFO("{}", transfer.destinationPath());
  {
    std::lock_guard lock(mMutex);
    if (isComplete()) return true;
    mFileMover = mServices.movers->createFileMover(volumeRoot, transfers, true);
  }
  auto me = self();
  platform::dispatchMain([me] {
    std::shared_ptr<FileMover> mover;
    {
      std::lock_guard lock(me->mMutex);
      mover = me->mFileMover;
    }
    if (!mover) return;
    mover->setDelegate(std::weak_ptr<FileMoveDelegate>(me));
    mover->start();
  });
  waitForBarriers(kBarrierBrindleTransfer, &complete);
  if (complete || isComplete()) return true;
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mCalculator;
  }
  if (calculator && calculator->installSpeed() > 0)
    ProgressMetrics::sharedMetrics().setInstallRateKB(calculator->installSpeed(), unitID());
  changePhase(kPhaseSucceeded);
  return true;
}

void BrindleMapUpdateOperation::deleteFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    Error error;
    if (!safelyRemoveItemAtPath(path, &error))
      DLOG_WARN("[{}] Could not delete file at path [{}]. Error [{}]", logPrefix(), path, error);
  }
}

// ---- Downloads

void BrindleMapUpdateOperation::downloadFiles() {
  QList<FileInfoPtr> infos;
  for (const BrindleMapFile& file : mFiles) {
    auto info = std::make_shared<MutableFileInfo>();
    info->setSourceUrl(file.sourceUrl);
    info->setRelativePath(file.relativePath);
    info->setMd5(file.md5);
    info->setFileSizeKB(MutableFileInfo::kilobytesFromBytes(file.fileSize));
    infos.append(info);
  }
  auto me = self();
  const QList<QUrl> failover = mRequest.update().downloadHosts().failoverHosts();
  platform::dispatchGlobal([me, infos, failover] {
    auto downloader = MultithreadedDownloader::create(infos, me->mDownloadFolder, failover);
    {
      std::lock_guard lock(me->mMutex);
      if (me->isComplete()) return;
      me->mDownloader = downloader;
    }
    downloader->setDelegate(std::weak_ptr<MultithreadedDownloadDelegate>(me));
    downloader->start();
  });
}

void BrindleMapUpdateOperation::downloadStartedWithDownloader(
    const std::shared_ptr<MultithreadedDownloader>& downloader) {
  std::lock_guard lock(mMutex);
  mDownloader = downloader;
}

void BrindleMapUpdateOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  std::lock_guard lock(mMutex);
  if (mCalculator) mCalculator->onDownloadProgress(doneKB, totalKB, speed);
}

void BrindleMapUpdateOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mMutex);
    if (mCalculator) mCalculator->onDownloadEnded();
    if (mDownloader) mDownloader->setDelegate({});
    mDownloader.reset();
  }
  removeBarrier(kBarrierDownloadPending);
}

void BrindleMapUpdateOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    mDownloader.reset();
  }
  operationFailed(mapUpdateDownloadError(error));
}

// ---- The copy

void BrindleMapUpdateOperation::fileMoveProgress(double) {
  std::lock_guard lock(mMutex);
  if (mCalculator && mFileMover) mCalculator->onTransferProgress(*mFileMover);
}

void BrindleMapUpdateOperation::fileMoveComplete() {
  {
    std::lock_guard lock(mMutex);
    if (mCalculator) mCalculator->onTransferEnded();
    if (mFileMover) mFileMover->setDelegate({});
    mFileMover.reset();
  }
  removeBarrier(kBarrierBrindleTransfer);
}

void BrindleMapUpdateOperation::fileMoveFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    mFileMover.reset();
  }
  operationFailed(error);
}

void BrindleMapUpdateOperation::onCancel() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  std::shared_ptr<FileMover> mover;
  {
    std::lock_guard lock(mMutex);
    downloader = std::move(mDownloader);
    mover = std::move(mFileMover);
    mDownloader.reset();
    mFileMover.reset();
  }
  if (downloader) {
    downloader->setDelegate({});
    downloader->stop();
  }
  if (mover) {
    mover->setDelegate({});
    mover->cancel();
  }
}
