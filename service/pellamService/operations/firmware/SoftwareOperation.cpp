#include "service/pellamService/operations/firmware/SoftwareOperation.h"

#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/operations/firmware/FirmwarePreparation.h"
#include "service/pellamService/operations/firmware/FirmwareTokens.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include <QFileInfo>
#include <cmath>

namespace {

DeviceOperationOptions baseOptions(const SoftwareOperation::Options& options) {
  DeviceOperationOptions base;
  base.userInitiated = options.userInitiated;
  // A download-only run never touches the device, so it never waits for it either.
  base.usesDevice = options.userInitiated;
  base.requiredOperations = options.requiredOperations;
  return base;
}

bool isAntMountType(qint32 mountType) { return mountType == kMountTypeDodozeModeANT || mountType == kMountTypeAntFS; }
// Devices whose files are written on a mounted volume: they take the data straight from the
// download (the agent reads it from the kept data's offset on), so it is copied once.
bool isVolumeMountType(qint32 mountType) { return mountType == kMountTypeMassStorage || mountType == kMountTypeSDCard; }
// Devices whose agents send a file from an offset on: volumes and MTP devices get the download
// itself from its payload on, without a stripped copy on the computer.
bool sendsFromPayloadOffset(qint32 mountType) { return isVolumeMountType(mountType) || mountType == kMountTypeMTP; }
// Devices that read the region straight from the download, from its payload on: those and
// packet-protocol devices over ANT (the region upload starts at the offset).
bool takesDownloadInPlace(qint32 mountType) {
  return sendsFromPayloadOffset(mountType) || mountType == kMountTypeDodozeModeANT;
}
bool isPacketProtocolMountType(qint32 mountType) {
  return mountType == kMountTypeDodozeModeUSB || mountType == kMountTypeDodozeModeANT;
}

}  // namespace

OperationToken SoftwareOperation::tokenFor(const FirmwareUpdate& update, quint32 unitID) {
  return operation_tokens::software(update.updateKey().partNumber(), unitID);
}

SoftwareOperation::SoftwareOperation(FirmwareUpdate update, XMLDevicePtr device, Options options,
                                     FirmwareServices services)
    : AbstractDeviceOperation(device, tokenFor(update, device ? device->unitID() : 0), baseOptions(options)),
      mUpdate(std::move(update)),
      mAutomatic(options.automatic),
      mServices(std::move(services)),
      mCacheRoot(mServices.firmwareCacheRoot()),
      mCachePath(firmware_paths::downloadFolder(mCacheRoot, mUpdate).value_or(QString())) {
  const quint64 sizeKB = MutableFileInfo::kilobytesFromBytes(mUpdate.size());
  mCalculator = ProcessorProgressCalculator::createWithUnitID(unitID(), sizeKB, 0, sizeKB, this);
  addBarrier(kBarrierDownloadPending, false);
}

SoftwareOperation::~SoftwareOperation() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  {
    std::lock_guard lock(mStateMutex);
    downloader = std::move(mDownloader);
  }
  if (downloader) downloader->stop();
}

std::shared_ptr<SoftwareOperation> SoftwareOperation::downloadOnly(FirmwareUpdate update, XMLDevicePtr device,
                                                                   FirmwareServices services) {
  Options options;
  options.userInitiated = false;
  return std::make_shared<SoftwareOperation>(std::move(update), std::move(device), options, std::move(services));
}

QString SoftwareOperation::strippedPath() const {
  std::lock_guard lock(mStateMutex);
  return mStrippedPath;
}

XMLDevicePtr SoftwareOperation::xmlDevice() const { return std::dynamic_pointer_cast<XMLDevice>(device()); }

std::shared_ptr<SoftwareOperation> SoftwareOperation::self() {
  return std::static_pointer_cast<SoftwareOperation>(shared_from_this());
}

// ---- Download ----

void SoftwareOperation::onStart() {
  changePhase(kPhaseDownloading);
  const std::optional<QString> file = firmware_paths::downloadedFile(mCacheRoot, mUpdate);
  if (mCachePath.isEmpty() || !file) {
    operationFailed(vastelError(kVastelStripHeaderError,
                                QStringLiteral("%1 Refused the paths of the update %2 (%3)")
                                    .arg(logPrefix(), mUpdate.updateKey().identifier(), mUpdate.relativePath())));
    return;
  }
  auto info = std::make_shared<MutableFileInfo>();
  if (mUpdate.URL()) info->setSourceUrl(*mUpdate.URL());
  info->setFileSizeKB(MutableFileInfo::kilobytesFromBytes(mUpdate.size()));
  info->setMd5(mUpdate.MD5());
  info->setRelativePath(*FirmwareUpdateFactory::safeRelativePath(mUpdate.relativePath()));
  const auto factory =
      mServices.downloaders ? mServices.downloaders : std::make_shared<MultithreadedDownloaderFactory>();
  auto downloader = factory->createDownloaderWithFiles({info}, mCachePath, {});
  {
    std::lock_guard lock(mStateMutex);
    mDownloader = downloader;
  }
  downloader->setDelegate(std::shared_ptr<MultithreadedDownloadDelegate>(self(), this));
  downloader->start();
  // A cancel on another thread may have stopped the downloader before it started.
  if (isComplete()) downloader->stop();
}

void SoftwareOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  mCalculator->onDownloadProgress(doneKB, totalKB, speed);
  updateProgress(*mCalculator);
}

void SoftwareOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mStateMutex);
    mDownloader.reset();
  }
  mCalculator->onDownloadEnded();
  updateProgress(*mCalculator);
  if (isComplete()) return;
  platform::dispatchGlobal([op = self()] { op->prepareFile(); });
}

void SoftwareOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mStateMutex);
    mDownloader.reset();
  }
  operationFailed(error);
}

// ---- Preparation ----

void SoftwareOperation::prepareFile() {
  const QString source = firmware_paths::downloadedFile(mCacheRoot, mUpdate).value_or(QString());
  const QString name = QFileInfo(source).fileName();
  const QString folder = firmware_paths::strippedFolder(mCacheRoot);
  const std::optional<QString> part = firmware_paths::safeComponent(mUpdate.updateKey().partNumber());
  const QString stripped = folder.isEmpty() || !part ? QString() : QStringLiteral("%1/%2/%3").arg(folder, *part, name);
  DLOG_INFO("Temp software path: {}", stripped);
  // Which region a device takes depends on how it is reached: an installing operation waits for
  // the device; a download-only run takes the mount type it knows and never waits.
  if (userInitiated()) {
    bool complete = false;
    waitForDevice(&complete);
    if (complete) return;
  }
  const std::shared_ptr<DeviceRecord> record = device();
  const bool isAnt = record && isAntMountType(record->mountType());
  const bool direct = userInitiated() && record && takesDownloadInPlace(record->mountType());
  using firmware_preparation::StrippedCopy;
  const StrippedCopy copy = source.isEmpty() || stripped.isEmpty()
                                ? StrippedCopy{StrippedCopy::Failure::Copy, 0, QStringLiteral("refused path")}
                            : direct ? firmware_preparation::locatePayload(source, isAnt)
                                     : firmware_preparation::copyStripped(source, stripped, isAnt);
  if (copy.failure != StrippedCopy::Failure::None) {
    DLOG_WARN("{} preparing {} failed: {}", logPrefix(), stripped, copy.detail);
    operationFailed(vastelError(kVastelStripHeaderError,
                                copy.failure == StrippedCopy::Failure::Copy
                                    ? QStringLiteral("%1 Failed to copy to temp path %2").arg(logPrefix(), stripped)
                                    : QStringLiteral("%1 Failed to strip header for file: %2").arg(logPrefix(), name)));
    return;
  }
  mRegion.store(copy.region);
  mPayloadOffset.store(copy.offset);
  if (!direct) {
    std::lock_guard lock(mStateMutex);
    mStrippedPath = stripped;
  }
  if (!userInitiated()) {
    changePhase(kPhaseSucceeded);
    return;
  }
  // Phase 11 first: the device part waits for barrier 1, so it cannot enter phase 6 before it.
  if (hasBarrier(kBarrierNoDeviceAccess)) changePhase(kPhaseWaitingForResource);
  removeBarrier(kBarrierDownloadPending);
}

// ---- Device ----

void SoftwareOperation::onAllowDeviceAccess() {
  platform::dispatchGlobal([op = self()] { op->installOnDevice(); });
}

std::optional<TransferObject> SoftwareOperation::transferObjectFor(qint32 mountType, Error* error) const {
  const QString firmwareName = QStringLiteral("FIRMWARE_%1").arg(mRegion.load());
  const QString stripped = strippedPath();
  const std::optional<QString> downloaded = firmware_paths::downloadedFile(mCacheRoot, mUpdate);
  switch (mountType) {
    case kMountTypeDodozeModeUSB:
      if (downloaded)
        return TransferObject::transferObjectWithSource(*downloaded, firmwareName, kStorageLocationInternal);
      break;
    case kMountTypeDodozeModeANT:
    case kMountTypeAntFS:
      if (!stripped.isEmpty())
        return TransferObject::transferObjectWithSource(stripped, firmwareName, kStorageLocationInternal);
      // Prepared for a packet-protocol device over ANT: the download from its payload on.
      if (downloaded && mountType == kMountTypeDodozeModeANT) {
        TransferObject object =
            TransferObject::transferObjectWithSource(*downloaded, firmwareName, kStorageLocationInternal);
        object.setSourceOffset(mPayloadOffset.load());
        return object;
      }
      break;
    default: {
      const std::optional<QString> destination = FirmwareUpdateFactory::safeRelativePath(mUpdate.relativePath());
      if (!destination) break;
      if (!stripped.isEmpty())
        return TransferObject::transferObjectWithSource(stripped, *destination, kStorageLocationInternal);
      // Prepared for a volume or an MTP device: the download itself, from the kept data on.
      if (downloaded && sendsFromPayloadOffset(mountType)) {
        TransferObject object =
            TransferObject::transferObjectWithSource(*downloaded, *destination, kStorageLocationInternal);
        object.setSourceOffset(mPayloadOffset.load());
        return object;
      }
      break;
    }
  }
  if (error) {
    *error = vastelError(kVastelStripHeaderError,
                         QStringLiteral("%1 Refused the path of the update on the device").arg(logPrefix()));
  }
  return std::nullopt;
}

bool SoftwareOperation::downloadStillIntact(const QString& path, Error* error) const {
  const std::optional<QString> downloaded = firmware_paths::downloadedFile(mCacheRoot, mUpdate);
  if (!downloaded || path != *downloaded) return true;  // a copy of our own making
  const QFileInfo file(path);
  const bool sized = mUpdate.size() == 0 || (file.isFile() && quint64(file.size()) == mUpdate.size());
  const bool digest =
      mUpdate.MD5().isEmpty() ||
      QString::fromLatin1(platform::md5OfFile(path).toHex()).compare(mUpdate.MD5(), Qt::CaseInsensitive) == 0;
  if (sized && digest) return true;
  const QString text =
      QStringLiteral("%1 The download %2 changed before its install (%3)")
          .arg(logPrefix(), file.fileName(), sized ? QStringLiteral("digest") : QStringLiteral("size"));
  DLOG_ERROR("{}", text);
  if (error) *error = vastelError(kVastelDownloadFailedError, text);
  return false;
}

void SoftwareOperation::installOnDevice() {
  const double accessTime = OperationEnvironment::now();
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete) return;
  changePhase(kPhaseCopying);
  std::shared_ptr<DeviceRecord> record = waitForDevice(&complete);
  if (complete || !record) return;
  XMLDevicePtr xml = xmlDevice();
  const double elapsed = OperationEnvironment::now() - accessTime;
  const std::optional<Capabilities> capabilities = xml ? xml->capabilities() : std::nullopt;
  if (mAutomatic && capabilities && capabilities->isAntActivityTracker() && elapsed > kAutomaticAntTimeLimit) {
    DLOG_INFO("Canceling the firmware operation because other syncs are done and the download took too long [{} sec]",
              elapsed);
    cancel();
    return;
  }
  if (isComplete()) return;

  MountPointPtr mountPoint;
  Error error;
  bool transferred = false;
  // A device that leaves during the copy is waited for as the kind's leave rule says; once the same
  // device is back, the copy starts again on it.
  for (;;) {
    const quint64 since = deviceEvents();
    mountPoint = xml ? xml->mountPoint() : nullptr;
    const DeviceAgentPtr agent = mServices.agentFor(mountPoint);
    const std::optional<TransferObject> object = transferObjectFor(record->mountType(), &error);
    // A packet-protocol device installs what it is sent without a check of its own: right before
    // each attempt the download must still be the one its size and digest name.
    const bool checkDownload = isPacketProtocolMountType(record->mountType());
    if (object) {
      const ProgressPtr progress(self(), static_cast<ProgressDelegate*>(this));
      for (int attempt = 1; attempt <= kTransferAttempts; ++attempt) {
        error = Error();
        if (checkDownload && !downloadStillIntact(object->sourcePath(), &error)) break;
        transferred = agent->transferFile(*object, progress, &error);
        if (transferred || isComplete()) break;
        if (attempt < kTransferAttempts && error.code() == kDeviceNotFoundCode) {
          DLOG_ERROR("{} Failed to install ANT FW: Could not find device. Retrying.", logPrefix());
          continue;
        }
        break;
      }
    }
    if (transferred || !object || isComplete() || !deviceLeftSince(agent.get(), since)) break;
    DLOG_WARN("{} The device could not be reached during the copy; the update waits for it", logPrefix());
    record = waitForDeviceBack(since, &complete);
    if (complete || !record) return;
    xml = xmlDevice();
  }
  mCalculator->onTransferEnded();
  if (!transferred) {
    updateProgress(*mCalculator);
    operationFailed(error);
    return;
  }
  ProgressMetrics::sharedMetrics().setInstallRateKB(mCalculator->installSpeed(), unitID());
  if (isComplete()) {
    // Cancelled while the copy ran, which goes on to its end: the file is on the device all the
    // same, and the device installs it when it restarts.
    DLOG_INFO("{} cancelled during the copy, which completed: the update is on the device", logPrefix());
    recordOnTheDevice();
    return;
  }
  if (mUpdate.isPrimaryFirmware() && xml && xml->supportsEjectAfterFirmwareTransfer()) {
    DLOG_INFO(
        "SoftwareOperation - Primary firmware transfer complete and eject after firmware transfer supported, "
        "attempting to eject device: {}",
        unitID());
    scheduleEject(mountPoint);
  }
  changePhase(kPhaseSucceeded);
}

void SoftwareOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  mCalculator->onTransferProgress(sent, total, speedKB);
}

void SoftwareOperation::scheduleEject(const MountPointPtr& mountPoint) {
  const int delay = int(std::lround(mServices.ejectDelaySeconds * 1000));
  platform::dispatchMainAfter(delay, [services = mServices, mountPoint] {
    platform::dispatchGlobal([services, mountPoint] { (void)services.agentFor(mountPoint)->eject(); });
  });
}

// ---- Ending ----

void SoftwareOperation::onCancel() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  {
    std::lock_guard lock(mStateMutex);
    downloader = std::move(mDownloader);
  }
  if (downloader) downloader->stop();
}

void SoftwareOperation::onUpdateEnded() {
  if (progress().phase() != kPhaseSucceeded) return;
  // A download-only run has installed nothing: recording it would offer the update as a reinstall.
  if (!userInitiated()) return;
  recordOnTheDevice();
}

void SoftwareOperation::recordOnTheDevice() {
  if (!mServices.recorder) {
    DLOG_WARN("{} No update store to record the installed update in", logPrefix());
    return;
  }
  mServices.recorder->recordInstalledFirmware(unitID(), mUpdate);
}
