#include "service/pellamService/operations/sync/SyncUploadOperation.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/KeptConnection.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/DodozeBundles.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/util/SafePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

DeviceOperationOptions optionsFor(std::shared_ptr<UsageTelemetryClient> telemetry) {
  DeviceOperationOptions options;
  options.userInitiated = false;
  options.telemetry = std::move(telemetry);
  return options;
}

// A private folder (mode 0700) of the service's cache folder for copies of an ANT device's
// other new files.
QString privateTemporaryFolder() {
  const QString folder = platform::cachesDirectory() + QStringLiteral("/Dodoze/DodozeTemp");
  safelyCreateDirectoryAtPath(folder);
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  return folder;
}

}  // namespace

SyncUploadOperation::SyncUploadOperation(std::shared_ptr<XMLDevice> device, bool autoUpdate,
                                         SyncUploadEnvironment environment,
                                         std::shared_ptr<UsageTelemetryClient> telemetry)
    : AbstractDeviceOperation(device, tokenForDevice(device->unitID()), optionsFor(std::move(telemetry))),
      mAutoUpdate(autoUpdate),
      mEnvironment(std::move(environment)),
      mDevice(std::move(device)),
      mConnection(std::make_shared<webnet::KeptConnection>()),
      mStatusConnection(std::make_shared<webnet::KeptConnection>()) {
  mDeviceFolder = NonVol::deviceCachePath(mDevice->unitID());
  mCacheDir = QDir(mDeviceFolder).filePath(upload_records::kPendingUploadsFolderName);
  mKinexaUploadsPath =
      QStringLiteral("%1/%2-%3/Upload").arg(NonVol::kinexaUploadsPath(), mDevice->model()).arg(mDevice->unitID());
  addBarrier(kBarrierDownloadPending);
  setOperationName(DodozeBundles::getClientLocalizedString(QStringLiteral("Sync")));
  loadUploadRecords();
  mSetAside = set_aside::load(mDeviceFolder);
}

SyncUploadOperation::~SyncUploadOperation() = default;

OperationToken SyncUploadOperation::tokenForDevice(quint32 unitID) { return operation_tokens::syncUpload(unitID); }

std::shared_ptr<SyncUploadOperation> SyncUploadOperation::self() {
  return std::static_pointer_cast<SyncUploadOperation>(shared_from_this());
}

std::shared_ptr<DeviceAgent> SyncUploadOperation::agent() const {
  const MountPointPtr mountPoint = mDevice->mountPoint();
  if (mEnvironment.agents) return mEnvironment.agents(mountPoint);
  return DeviceIO::sharedInstance().agentFor(mountPoint);
}

// ---- Start

void SyncUploadOperation::onStart() {
  changePhase(kPhasePreparing);
  auto op = self();
  platform::dispatchMain([op] {
    Error error;
    op->mOAuth = OAuthUtil::sharedInstance().retrieveInfoForDevice(op->unitID(), &error);
    if (!op->mOAuth) {
      if (error.domain().isEmpty())
        error = vastelError(kVastelNoFitnessSignInError,
                            QStringLiteral("The device has no sign-in to the fitness service."));
      DLOG_ERROR("Error retrieving OAuth info for device: {}, {}", op->unitID(), error.localizedDescription());
      op->operationFailed(error);
      return;
    }
    DLOG_INFO("[{}] Getting sync upload settings", op->logPrefix());
    const auto host = op->mEnvironment.host.lock();
    if (!host) {
      op->operationFailed(vastelError(kVastelFeatureNotAvailableError, QStringLiteral("No sync manager runs.")));
      return;
    }
    host->getConsentedUnitUploadSettings(
        op->unitID(), true,
        [op](const std::optional<QList<UploadSettingsDataType>>& dataTypes, const std::optional<Error>& error) {
          op->settingsArrived(dataTypes, error);
        });
  });
}

void SyncUploadOperation::settingsArrived(const std::optional<QList<UploadSettingsDataType>>& dataTypes,
                                          const std::optional<Error>& error) {
  if (error || !dataTypes) {
    operationFailed(error);
    return;
  }
  for (const UploadSettingsDataType& type : *dataTypes)
    mDataTypes.append(std::make_shared<const UploadSettingsDataType>(type));
  removeBarrier(kBarrierDownloadPending);
}

void SyncUploadOperation::onCancel() {
  QHash<quint64, std::shared_ptr<ServerRequest>> requests;
  {
    std::lock_guard lock(mRequestMutex);
    requests = std::exchange(mServerRequests, {});
  }
  for (const std::shared_ptr<ServerRequest>& request : std::as_const(requests)) request->cancel();
}

// ---- Device step

void SyncUploadOperation::onAllowDeviceAccess() {
  auto op = self();
  platform::dispatchGlobal([op] { op->deviceStep(); });
}

void SyncUploadOperation::deviceStep() {
  bool complete = false;
  const auto record = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (!record || complete) return;
  mDevice = record;
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete) return;

  DLOG_INFO("[{}] Looking for upload files", logPrefix());
  QList<TransferObject> otherNewFiles;
  if (mDevice->isAnt()) {
    findAntFiles(otherNewFiles);
    if (isComplete()) return;
  } else {
    mInternalFilesForUpload = setupUploadFilesForStorageLocation(kStorageLocationInternal);
    const qint32 media = mDevice->externalMediaType();
    if (media == kExternalMediaSD || media == kExternalMediaMicroSD)
      setupUploadFilesForStorageLocation(kStorageLocationSD);
    if (isComplete()) return;
  }

  if (mUploadFiles.isEmpty()) {
    DLOG_INFO("[{}] No Files to transfer", logPrefix());
    // An empty list, published: the sync's result says that nothing new was sent (and names the
    // files still set aside).
    ProgressInfo info = progress().info();
    info.syncUploadSetAside = settleSetAside();
    setOperationInfo(info);
    publishFiles(true);
    if (!deleteCompletedFiles(mInternalFilesForUpload)) DLOG_INFO("[{}] Failed to delete completed files", logPrefix());
    if (mEnvironment.setLastKinexaSync) mEnvironment.setLastKinexaSync(QDateTime::currentDateTimeUtc(), unitID());
    if (mAutoUpdate) {
      if (const auto host = mEnvironment.host.lock()) host->startAutoFirmwareUpdate(mDevice);
    }
    changePhase(kPhaseSucceeded);
    return;
  }

  publishFiles(true);
  changePhase(kPhaseCopying);
  mProgressPerFile = 1.0 / double(mUploadFiles.count());
  if (!copyFiles()) return;

  if (!otherNewFiles.isEmpty()) {
    Error error;
    if (!agent()->transferFiles(otherNewFiles, nullptr, &error))
      DLOG_WARN("Error tranfering other new files: {}", error.localizedDescription());
  }

  bool anyCopied = false;
  std::optional<Error> refused;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    anyCopied = anyCopied || file->status() == kSyncUploadStatusCopied;
    if (file->error() && file->error()->is(QString::fromLatin1(kVastelErrorDomain), kVastelSyncFileTooLargeError))
      refused = file->error();
  }
  if (!anyCopied) {
    // A file too large to take says why; copies that failed say nothing more here.
    operationFailed(refused);
    return;
  }
  publishFiles(true);
  addBarrier(kBarrierSyncUploadDone);
  changePhase(kPhaseFinalizing);
  if (!mDevice->deleteFitnessFilesAfterTransfer().value_or(false)) {
    if (const auto relinquish = relinquishDelegate()) relinquish->operationRelinquishDevice(token());
  }
  if (mAutoUpdate) {
    if (const auto host = mEnvironment.host.lock()) host->startAutoFirmwareUpdate(mDevice);
  }
  checkForMatches();
}

void SyncUploadOperation::findAntFiles(QList<TransferObject>& otherNewFiles) {
  const auto device = agent();
  const ProgressPtr progress(self(), static_cast<ProgressDelegate*>(this));
  Error error;
  const auto listed = device->enumerateStorageLocation(kStorageLocationInternal, QString(), true, progress, &error);
  if (!listed) {
    operationFailed(error);
    return;
  }
  mInternalFilesForUpload = setupUploadFilesForFiles(*listed, kStorageLocationInternal);
  const QString temporary =
      mEnvironment.temporaryFolder.isEmpty() ? privateTemporaryFolder() : mEnvironment.temporaryFolder;
  for (const QString& path : *listed) {
    const auto attributes = device->fileAttributesInternal(path, nullptr);
    if (!attributes) continue;
    const QVariant isNew = attributes->value(QStringLiteral("isNew"));
    if (isNew.isValid() && !isNew.toBool()) continue;
    const SyncUploadFilePtr* known = mUploadFiles.find(getFileCacheNameForPath(path));
    if (known && (*known)->devicePath() == path) continue;
    if (attributes->value(QStringLiteral("subType")).toInt() == 1) continue;
    const auto copy = safe_paths::joinUnder(temporary, {path});
    if (!copy) {
      DLOG_WARN("[{}] Not copying the new ANT file {}: its name is no safe file name", logPrefix(), path);
      continue;
    }
    otherNewFiles.append(TransferObject::transferObjectWithSource(path, *copy, kStorageLocationInternal,
                                                                  TransferObject::kDirectionFromDevice));
    DLOG_INFO("[{}] New Ant File not needed {}", logPrefix(), path);
  }
}

namespace {

// The copy progress of one file, handed to the operation with the file it is of.
class FileCopyProgress : public ProgressDelegate {
 public:
  FileCopyProgress(std::function<void(quint64 sent, quint64 total, double speedKB)> report)
      : mReport(std::move(report)) {}
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override { mReport(sent, total, speedKB); }

 private:
  std::function<void(quint64, quint64, double)> mReport;
};

}  // namespace

// A small file copies at the pace of the hand-overs between threads that each read of the device
// takes (device_reads), more than at the pace of the volume: the files go in as many lanes as the
// device's agent takes (two for a mass-storage volume), each file whole on one lane.
bool SyncUploadOperation::copyFiles() {
  const auto device = agent();
  QList<SyncUploadFilePtr> files;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    if (file->status() != kSyncUploadStatusFailed) files.append(file);
  }
  const qsizetype lanes = std::clamp<qsizetype>(device->parallelTransfers(), 1, std::max<qsizetype>(1, files.size()));
  std::atomic<qsizetype> next{0};
  std::atomic<bool> stop{false};
  std::optional<Error> fatal;  // guarded by mCopyMutex
  QSet<QString> folders;       // guarded by mCopyMutex
  const auto lane = [&] {
    for (qsizetype at = next++; !stop && at < files.size(); at = next++) {
      const SyncUploadFilePtr& file = files[at];
      const std::optional<TransferObject>& object = file->transferObject();
      {
        std::lock_guard lock(mCopyMutex);
        // A file of a wellness group that failed meanwhile is not copied.
        if (file->status() == kSyncUploadStatusFailed) continue;
        file->setStatus(kSyncUploadStatusCopying);
        publishFiles();
        if (object) {
          const QString folder = QFileInfo(file->computerPath()).absolutePath();
          if (!folders.contains(folder)) {
            safelyCreateDirectoryAtPath(folder);
            folders.insert(folder);
          }
        }
      }
      Error error;
      const bool copied =
          !object || device->transferFile(*object,
                                          std::make_shared<FileCopyProgress>(
                                              [op = self(), file](quint64 sent, quint64 total, double speedKB) {
                                                op->copyProgress(file, sent, total, speedKB);
                                              }),
                                          &error);
      std::lock_guard lock(mCopyMutex);
      if (!copied && error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntNotFound)) {
        if (!fatal) fatal = error;
        stop = true;
        return;
      }
      if (!copied) failCopiedFile(file, error);
      else if (file->status() != kSyncUploadStatusFailed) file->setStatus(kSyncUploadStatusCopied);
      mTotalTransfered += file->fileSize();
    }
  };
  std::vector<std::thread> others;
  for (qsizetype i = 1; i < lanes; ++i) others.emplace_back(lane);
  lane();
  for (std::thread& other : others) other.join();
  if (fatal) {
    operationFailed(fatal);
    return false;
  }
  return true;
}

void SyncUploadOperation::failCopiedFile(const SyncUploadFilePtr& file, const Error& error) {
  DLOG_ERROR("Failed to copy upload file {}", file->computerPath());
  double unfinished = 0;
  auto fail = [&](const SyncUploadFilePtr& f) {
    f->setError(error);
    f->setStatus(kSyncUploadStatusFailed);
    unfinished += mProgressPerFile * (1.0 - f->percentComplete());
    setFilePercent(f, 1.0);
  };
  fail(file);
  const qint32 fitType = file->containerFitType();
  if (fitType == kFitTypeMonitoring || fitType == kFitTypeMonitoringDaily) {
    DLOG_WARN("Fit Type {} file failed transfer, setting all Fit Type {} files to failed.", fitType, fitType);
    for (const SyncUploadFilePtr& other : mUploadFiles.allValues()) {
      if (other != file && other->containerFitType() == fitType) fail(other);
    }
  }
  raiseProgress(unfinished);
}

void SyncUploadOperation::publishFiles(bool always) {
  // Each publication copies the whole list: a large sync publishes at every 1/kPublicationsPerPass
  // of its files' changes, so that its work stays linear in its files.
  const qsizetype step = std::max<qsizetype>(1, mUploadFiles.count() / kPublicationsPerPass);
  if (!always && ++mChangesUnpublished < step) return;
  mChangesUnpublished = 0;
  QList<SyncFile> files;
  files.reserve(mUploadFiles.count());
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) files.append(file->syncFile());
  ProgressInfo info = progress().info();
  info.syncUploadFiles = files;
  info.syncUploadSent = mSentFiles;
  setOperationInfo(info);
}

void SyncUploadOperation::setFilePercent(const SyncUploadFilePtr& file, double value) {
  mPercentSum += value - file->percentComplete();
  file->setPercentComplete(value);
}

void SyncUploadOperation::raiseProgress(double amount) {
  mProgressValue = std::min(1.0, mProgressValue + amount);
  setProgressPercent(mProgressValue);
}

void SyncUploadOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  copyProgress(nullptr, sent, total, speedKB);
}

void SyncUploadOperation::copyProgress(const SyncUploadFilePtr& file, quint64 sent, quint64 total, double speedKB) {
  std::lock_guard lock(mCopyMutex);
  const double fraction = total != 0 ? double(sent) / double(total) * 0.5 : 0.0;
  if (mDevice->isDodozeMode()) {
    if (progress().phase() == kPhasePreparing) changePhase(kPhaseCopying);
    setProgressPercent(fraction);
    return;
  }
  if (file) setFilePercent(file, fraction);
  const double sum = mProgressPerFile * mPercentSum;
  mProgressValue = sum;
  setProgressPercent(sum);
  if (speedKB > 0) {
    mSpeedBuffer.addSample(speedKB);
    const double average = mSpeedBuffer.average();
    const quint64 left = mTotalSize > mTotalTransfered ? mTotalSize - mTotalTransfered : 0;
    setProgressSpeed(average, average > 0 ? double(left) / (1024.0 * average) : 0.0);
  }
}
