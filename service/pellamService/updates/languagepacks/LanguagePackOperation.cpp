#include "service/pellamService/updates/languagepacks/LanguagePackOperation.h"

#include "UtilLib/FirmwareUpdateHelper.h"
#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/updates/MutableFileInfo.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"
#include "service/pellamService/updates/languagepacks/LanguagePackDeviceHelper.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QDir>

namespace {

QString downloadFolder(const FirmwareServices& services, const LanguagePackUpdate& pack) {
  const QString root = services.cacheRoot.isEmpty() ? NonVol::appSupportPath() : services.cacheRoot;
  if (!firmware_paths::safeComponent(pack.updateKey().localeCode())) return {};
  return firmware_paths::joinUnder(root + QStringLiteral("/LanguagePacks"), pack.updateKey().identifier())
      .value_or(QString());
}

Error refused(const QString& what) {
  return vastelError(kVastelUnsafePathError, QStringLiteral("Refusing the language-pack file name \"%1\"").arg(what));
}

}  // namespace

OperationToken LanguagePackOperation::tokenFor(const LanguagePackUpdate& pack, quint32 unitID) {
  return OperationToken(QStringLiteral("LanguagePack-%1-%2").arg(pack.updateKey().localeCode()).arg(unitID),
                        kOperationTypeLanguagePack);
}

quint64 LanguagePackOperation::locationForDownloadId(const XMLDevice& device, const QString& downloadId) {
  if (downloadId.isEmpty()) return kStorageLocationInternal;
  const QString where = device.updatesToInstallLocations().value(downloadId);
  if (where.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0) return kStorageLocationMediaStorage;
  if (where.compare(QLatin1String("sd"), Qt::CaseInsensitive) == 0) return kStorageLocationSD;
  return kStorageLocationInternal;
}

LanguagePackOperation::LanguagePackOperation(MutableLanguagePackUpdate pack, XMLDevicePtr device,
                                             FirmwareServices services)
    : AbstractDeviceOperation(device, tokenFor(pack, device ? device->unitID() : 0)),
      mPack(std::move(pack)),
      mServices(std::move(services)),
      mCachePath(downloadFolder(mServices, mPack)) {
  setOperationName(mPack.displayName());
  const quint64 sizeKB = mPack.languagePackSize() / 1024;
  mCalculator = ProcessorProgressCalculator::createWithUnitID(unitID(), sizeKB, 0, sizeKB, this);
  addBarrier(kBarrierDownloadPending, false);
  updateProgress(*mCalculator);
}

LanguagePackOperation::~LanguagePackOperation() = default;

std::shared_ptr<LanguagePackOperation> LanguagePackOperation::self() {
  return std::static_pointer_cast<LanguagePackOperation>(shared_from_this());
}

QList<TransferObject> LanguagePackOperation::filesToInstall() const {
  std::lock_guard lock(mStateMutex);
  return mFilesToInstall;
}

std::optional<QList<FileInfoPtr>> LanguagePackOperation::createFiles(Error* error) {
  QList<FileInfoPtr> files;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(this->device());
  for (const FirmwareUpdate& part : mPack.firmwareUpdates()) {
    const auto relative = FirmwareUpdateFactory::safeRelativePath(part.relativePath());
    if (!relative) {
      if (error) *error = refused(part.relativePath());
      return std::nullopt;
    }
    auto info = std::make_shared<MutableFileInfo>();
    if (part.URL()) info->setSourceUrl(*part.URL());
    info->setFileSizeKB(part.size() / 1024);
    info->setMd5(part.MD5());
    info->setRelativePath(*relative);
    info->setDownloadId(part.downloadID());
    files.append(info);
    {
      std::lock_guard lock(mStateMutex);
      mFilesToProcess.append(part);
    }
    DLOG_INFO("[{}] LanguagePackFile ({}) from update {}", logPrefix(), *relative, part.updateKey().identifier());
  }
  for (const auto& record : mPack.additionalContents()) {
    const auto content = std::dynamic_pointer_cast<const AdditionalContentEx>(record);
    if (!content) continue;
    if (!firmware_paths::safeComponent(content->deliverableFileName())) {
      if (error) *error = refused(content->deliverableFileName());
      return std::nullopt;
    }
    const DataTypesByName types = device ? device->nameToDataTypes() : DataTypesByName();
    const std::optional<DeviceDataType> location =
        types.contains(content->contentType()) ? types.value(content->contentType()).firstInput() : std::nullopt;
    const auto update = std::dynamic_pointer_cast<const MapUpdateEx>(
        mPack.additionalContentPartNumberToMapUpdate().value(content->partNumber()));
    if (!location || !update) {
      DLOG_WARN("[{}] Passing over the content {} ({}): no place for it on the device or no download host", logPrefix(),
                content->partNumber(), content->contentType());
      continue;
    }
    const QString relative = location->filePath().isEmpty()
                                 ? content->deliverableFileName()
                                 : location->filePath() + QLatin1Char('/') + content->deliverableFileName();
    if (!FirmwareUpdateFactory::safeRelativePath(relative)) {
      if (error) *error = refused(relative);
      return std::nullopt;
    }
    auto info = std::make_shared<MutableFileInfo>();
    info->setSourceUrl(update->foregroundDownloadHost().resolved(QUrl(content->deliverablePathOnHost())));
    info->setFileSizeKB(content->fileSize() / 1024);
    info->setMd5(content->deliverableMd5());
    info->setRelativePath(relative);
    files.append(info);
    DLOG_INFO("[{}] LanguagePackFile ({}) from update {}", logPrefix(), relative, update->updateKey().identifier());
  }
  return files;
}

void LanguagePackOperation::onStart() {
  Error error;
  const auto files = mCachePath.isEmpty() ? std::nullopt : createFiles(&error);
  if (!files) {
    operationFailed(mCachePath.isEmpty() ? refused(mPack.updateKey().localeCode()) : error);
    return;
  }
  const auto factory =
      mServices.downloaders ? mServices.downloaders : std::make_shared<MultithreadedDownloaderFactory>();
  auto downloader = factory->createDownloaderWithFiles(*files, mCachePath, {});
  {
    std::lock_guard lock(mStateMutex);
    mDownloader = downloader;
  }
  downloader->setDelegate(std::shared_ptr<MultithreadedDownloadDelegate>(self(), this));
  downloader->start();
  // A cancel on another thread may have stopped the downloader before it started.
  if (isComplete()) downloader->stop();
}

void LanguagePackOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  mCalculator->onDownloadProgress(doneKB, totalKB, speed);
  updateProgress(*mCalculator);
}

void LanguagePackOperation::fileDownloadComplete(const FileInfoPtr& file) {
  const auto device = std::dynamic_pointer_cast<XMLDevice>(this->device());
  const quint64 location = device ? locationForDownloadId(*device, file->downloadId()) : kStorageLocationInternal;
  std::lock_guard lock(mStateMutex);
  mFilesToInstall.append(TransferObject::transferObjectWithSource(mCachePath + QLatin1Char('/') + file->relativePath(),
                                                                  file->relativePath(), location));
}

void LanguagePackOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mStateMutex);
    mDownloader.reset();
  }
  if (isComplete()) {
    cleanupCache();
    return;
  }
  mCalculator->onDownloadEnded();
  updateProgress(*mCalculator);
  removeBarrier(kBarrierDownloadPending);
}

void LanguagePackOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mStateMutex);
    mDownloader.reset();
  }
  operationFailed(error);
}

void LanguagePackOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  mCalculator->onTransferProgress(sent, total, speedKB);
  updateProgress(*mCalculator);
}

void LanguagePackOperation::onAllowDeviceAccess() {
  platform::dispatchGlobal([op = self()] { op->installOnDevice(); });
}

void LanguagePackOperation::installOnDevice() {
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete) return;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete || !device) return;
  const QList<TransferObject> files = filesToInstall();
  if (files.isEmpty()) {
    operationFailed(std::nullopt);
    return;
  }
  QList<FirmwareUpdate> parts;
  {
    std::lock_guard lock(mStateMutex);
    parts = mFilesToProcess;
  }
  for (const FirmwareUpdate& part : parts) {
    const QString path = mCachePath + QLatin1Char('/') + *FirmwareUpdateFactory::safeRelativePath(part.relativePath());
    if (FirmwareUpdateHelper::stripHeaderFromFile(path) == -1) {
      operationFailed(vastelError(kVastelStripHeaderError,
                                  QStringLiteral("Firmware [%1] for device [%2]: failed to strip header for file at %3")
                                      .arg(token().identifier())
                                      .arg(qint64(unitID()))
                                      .arg(path)));
      return;
    }
  }
  changePhase(kPhaseCopying);
  const ProgressPtr progress(self(), static_cast<ProgressDelegate*>(this));
  Error error;
  bool ok = true;
  for (const TransferObject& file : files) {
    ok = mServices.agentFor(device->mountPoint())->transferFile(file, progress, &error);
    if (!ok || isComplete()) break;
  }
  mCalculator->onTransferEnded();
  updateProgress(*mCalculator);
  if (!ok) {
    operationFailed(error);
    return;
  }
  LanguagePackDeviceHelper::addLanguagePack(*device, *mServices.agentFor(device->mountPoint()), mPack.localeCode());
  changePhase(kPhaseSucceeded);
}

void LanguagePackOperation::stopDownloader() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  {
    std::lock_guard lock(mStateMutex);
    downloader = std::move(mDownloader);
  }
  if (downloader) downloader->stop();
}

void LanguagePackOperation::onCancel() {
  stopDownloader();
  cleanupCache();
}

void LanguagePackOperation::onUpdateEnded() {
  // A language pack is not recorded in the update store; a failed one leaves no download behind.
  if (progress().phase() == kPhaseSucceeded) return;
  stopDownloader();
  cleanupCache();
}

void LanguagePackOperation::cleanupCache() {
  if (mCachePath.isEmpty() || !QFileInfo::exists(mCachePath)) return;
  if (!safelyRemoveItemAtPath(mCachePath)) {
    DLOG_INFO("Could not remove firmware temp directory at {}. Error: {}", mCachePath,
              QStringLiteral("removal failed"));
  }
}
