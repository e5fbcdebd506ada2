#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"

#include "core/operation/OperationTypes.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/MapTransferProgress.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"

#include <QFileInfo>
#include <cmath>

namespace {

OperationToken tokenFor(const UniversalMapUpdateRequest& request) {
  return operation_tokens::universalMapUpdate(request.unitID());
}

quint64 storageOf(qint32 installationLocation) {
  return installationLocation == kStorageLocationSD ? kStorageLocationSD : kStorageLocationInternal;
}

// Where each file of a map goes: the card under its external name while the target is the card
// and the files have external names; from the first file without one on, internal storage.
struct Destination {
  Content file;
  quint64 location;
  QString path;
};
QList<Destination> destinationsOf(const MapInstallOption& option, qint32 storageLocation) {
  QList<Destination> out;
  quint64 location = storageOf(storageLocation);
  for (const Content& file : option.files()) {
    if (file.externalFileName().isEmpty()) location = kStorageLocationInternal;
    const QString path = location == kStorageLocationSD ? file.externalFileName() : file.fileName();
    out.append({file, location, path});
  }
  return out;
}

// The storages whose old files a map's install deletes: its target, then where it lives now
// when it moves.
QList<quint64> locationsToClean(qint32 storageLocation, qint32 installationLocation) {
  const quint64 target = storageOf(storageLocation);
  QList<quint64> out{target};
  if (target == kStorageLocationInternal && installationLocation == kStorageLocationSD) out.append(kStorageLocationSD);
  if (target == kStorageLocationSD && installationLocation == kStorageLocationInternal) {
    out.append(kStorageLocationInternal);
  }
  return out;
}

bool hasSafeNames(const UniversalMap& map, const MapInstallOption& option) {
  for (const Content& file : option.files()) {
    if (!file.hasSafeFileNames()) return false;
  }
  for (const FileToRemove& file : map.filesToRemove()) {
    if (!file.hasSafeFileName()) return false;
  }
  return true;
}

Error downloadError(const QString& message) { return universalMapError(kUniversalMapDownloadError, message); }

}  // namespace

UniversalMapUpdateOperation::UniversalMapUpdateOperation(UniversalMapUpdateRequest request,
                                                         std::shared_ptr<XMLDevice> device, Services services)
    : AbstractDeviceOperation(device, tokenFor(request), DeviceOperationOptions{true, true, services.telemetry, {}}),
      mRequest(std::move(request)),
      mServices(std::move(services)),
      mCache(MapCache::forKind(MapCache::Kind::UniversalMaps)),
      mDownloadQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("downloadQueue"))),
      mTransferQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("transferQueue"))) {}

UniversalMapUpdateOperation::~UniversalMapUpdateOperation() {
  // A queue cannot end its own thread: the last holder may be one of its blocks.
  if (mDownloadQueue->isCurrent() || mTransferQueue->isCurrent()) {
    platform::dispatchGlobal([download = std::move(mDownloadQueue), transfer = std::move(mTransferQueue)] {});
  }
}

std::shared_ptr<UniversalMapUpdateOperation> UniversalMapUpdateOperation::self() {
  return std::static_pointer_cast<UniversalMapUpdateOperation>(shared_from_this());
}

std::shared_ptr<XMLDevice> UniversalMapUpdateOperation::currentDevice() const {
  return std::dynamic_pointer_cast<XMLDevice>(device());
}

DeviceAgentPtr UniversalMapUpdateOperation::agent() const {
  const auto record = currentDevice();
  const MountPointPtr mountPoint = record ? record->mountPoint() : nullptr;
  return mServices.agents ? mServices.agents(mountPoint) : DeviceIO::sharedInstance().agentFor(mountPoint);
}

UniversalMapUpdateOperation::Figures UniversalMapUpdateOperation::progressFigures(
    qint64 total, qint64 downloaded, qint64 transferred, std::optional<double> downloadSeconds,
    std::optional<double> transferSeconds) {
  Figures figures;
  if (total <= 0) return figures;  // nothing to measure against: 0 done, time unknown
  const double d = double(downloaded) / double(total);
  const double t = double(transferred) / double(total);
  bool unknown = false;
  double time = 0;
  if (d < 1) {
    const double rate = double(downloaded) / downloadSeconds.value_or(1);
    figures.rate += rate;
    if (rate > 0) {
      time += double(total - downloaded) / rate;
    } else {
      unknown = true;
    }
  }
  if (t < 1) {
    double rate = double(transferred) / transferSeconds.value_or(1);
    if (rate == 0) rate = kEstimatedTransferRate;
    figures.rate += rate;
    time += double(total - transferred) / rate;
  }
  figures.percent = (d + t) * 0.5;
  figures.timeRemaining = unknown ? -1 : time;
  return figures;
}

void UniversalMapUpdateOperation::onAllowDeviceAccess() {
  platform::dispatchGlobal([me = self()] { me->setUp(); });
}

void UniversalMapUpdateOperation::setUp() {
  bool complete = false;
  const auto record = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete || !record) return;

  QList<MapCache::Record> cacheRecords;
  qint64 total = 0;
  bool usable = true;
  {
    std::lock_guard lock(mMapsMutex);
    for (const UniversalMapUpdate& entry : mRequest.selectedMaps()) {
      auto data = std::make_shared<MapData>(MapData{entry.map(), entry.option().value_or(MapInstallOption()),
                                                    entry.uninstall(), entry.storageLocation()});
      mAllMaps.append(data);
      if (!entry.option()) usable = false;
      for (const Content& file : data->option.files()) {
        const auto option = getDeliverableOption(file);
        if (!option) {
          usable = false;
          continue;
        }
        if (data->isUninstall) continue;  // nothing of a removal is downloaded or copied
        total += qint64(option->sizeInBytes());
        const Release& release = data->map.releaseInfo();
        cacheRecords.append(
            {option->md5(), release.productGroupCode(), release.majorVersion(), release.minorVersion()});
      }
    }
  }
  mTotalBytes = total;
  if (!usable) {
    DLOG_ERROR("[{}] A map file has no deliverable to download", logPrefix());
    setOpUserInfo();
    changePhase(kPhaseFailed);
    return;
  }
  if (mAllMaps.isEmpty()) {
    changePhase(kPhaseSucceeded);
    return;
  }
  Error pruneError;
  mLease = mCache.prune(cacheRecords, &pruneError);
  if (!mLease) {
    DLOG_ERROR("[{}] The universal map cache cannot be pruned: {}", logPrefix(), pruneError);
    setOpUserInfo();
    changePhase(kPhaseFailed);
    return;
  }

  // The maps enter the download queue in the order of the request.
  auto me = self();
  for (const MapDataPtr& data : mAllMaps) {
    platform::Promise<MapDataPtr>::resolved(data)
        .then(mDownloadQueue.get(),
              [me](const MapDataPtr& d) { return me->downloadMaps(d).then(nullptr, [d] { return d; }); })
        .then(mTransferQueue.get(),
              [me](const MapDataPtr& d) {
                return me->onDevice(d, &UniversalMapUpdateOperation::deleteOldMaps).then(nullptr, [d] { return d; });
              })
        .then(mTransferQueue.get(),
              [me](const MapDataPtr& d) {
                return me->onDevice(d, &UniversalMapUpdateOperation::transferMaps).then(nullptr, [d] { return d; });
              })
        .then(nullptr, [me](const MapDataPtr& d) { me->mapArrived(d); })
        .catchError(nullptr, [me, data](const Error& error) { me->mapFailed(data, error); })
        .always(nullptr, [me] { me->mapDone(); });
  }
}

platform::Promise<void> UniversalMapUpdateOperation::downloadMaps(const MapDataPtr& data) {
  if (data->isUninstall) return platform::Promise<void>::resolved();
  {
    std::lock_guard lock(mMapsMutex);
    if (!mDownloadStartTime) mDownloadStartTime = QDateTime::currentDateTimeUtc();
  }
  for (const Content& file : data->option.files()) {
    Error error;
    if (!downloadFile(file, data->map).wait(&error)) return platform::Promise<void>::rejected(error);
  }
  return platform::Promise<void>::resolved();
}

platform::Promise<void> UniversalMapUpdateOperation::downloadFile(const Content& file, const UniversalMap& map) {
  using P = platform::Promise<void>;
  if (mIsCancelled) return P::rejected(universalMapError(kUniversalMapCancelled));
  Error error;
  const auto option = getDeliverableOption(file, &error);
  if (!option) return P::rejected(error);
  if (option->url().trimmed().isEmpty()) return P::rejected(downloadError(QStringLiteral("No download address")));
  const QUrl base(map.downloadHosts().foregroundPrimaryHost().trimmed());
  const QUrl url = base.isValid() && !base.isRelative() ? base.resolved(QUrl(option->url().trimmed()))
                                                        : QUrl(option->url().trimmed());
  if (!isAllowedMapDownload(url, map.downloadHosts())) {
    DLOG_ERROR("[{}] The map file [{}] is not offered from a secure download host of the map", logPrefix(),
               url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    return P::rejected(downloadError(QStringLiteral("The download address is not one of the map's hosts")));
  }
  const auto destination = mCache.localPath(option->md5(), &error);
  if (!destination) return P::rejected(error);
  const auto md5 = MapCache::hexMd5FromBase64(option->md5(), &error);
  if (!md5) return P::rejected(error);

  return MapDownloadDelegate::downloadFor(self(), url, *destination, {*md5, option->sizeInBytes()},
                                          &UniversalMapUpdateOperation::updateDownloadProgress,
                                          &UniversalMapUpdateOperation::mIsCancelled, mServices.downloads);
}

platform::Promise<void> UniversalMapUpdateOperation::onDevice(const MapDataPtr& data, DeviceStep step) {
  using P = platform::Promise<void>;
  const auto ended = [this] {
    return P::rejected(isCanceled() ? universalMapError(kUniversalMapCancelled) : deviceDisconnectedError());
  };
  for (;;) {
    bool complete = false;
    if (!waitForDevice(&complete) || complete) return ended();
    const quint64 since = deviceEvents();
    const DeviceAgentPtr onDevice = agent();
    // One copy at a time: what this one counts goes again when it starts over.
    const qint64 transferred = mTransferredBytes;
    Error error;
    if ((this->*step)(data).wait(&error)) return P::resolved();
    // Its own failure, unless the device went (or went and came back) while it ran.
    if (!deviceGone(onDevice.get()) && deviceEvents() == since) return P::rejected(error);
    mTransferredBytes = transferred;
    DLOG_WARN("[{}] The device could not be reached while the map {} was changed ({}); the update waits for it",
              logPrefix(), data->map.displayName(), error.localizedDescription());
    if (!waitForDeviceBack(since, &complete) || complete) return ended();
  }
}

platform::Promise<void> UniversalMapUpdateOperation::deleteOldMaps(const MapDataPtr& data) {
  using P = platform::Promise<void>;
  if (!hasSafeNames(data->map, data->option)) {
    DLOG_ERROR("[{}] The map {} names a file outside its storage; nothing of it is changed", logPrefix(),
               data->map.displayName());
    return P::rejected(universalMapError(kUniversalMapTransferError, QStringLiteral("Unsafe file name")));
  }
  const DeviceAgentPtr device = agent();
  const QList<quint64> locations = locationsToClean(data->storageLocation, data->map.installationLocation());

  if (!data->isUninstall) {
    // The new files must be in the cache and fit, with what the removals free, before anything
    // old goes.
    QHash<quint64, qint64> needed;
    for (const Destination& d : destinationsOf(data->option, data->storageLocation)) {
      Error error;
      const auto option = getDeliverableOption(d.file, &error);
      const auto source = option ? mCache.localPath(option->md5(), &error) : std::nullopt;
      if (!source) return P::rejected(error);
      if (!QFileInfo(*source).isFile() || quint64(QFileInfo(*source).size()) != option->sizeInBytes()) {
        return P::rejected(downloadError(QStringLiteral("A map file is not in the cache")));
      }
      needed[d.location] += qint64(option->sizeInBytes());
      if (device->fileExistsAtStorageLocation(d.location, d.path)) {
        needed[d.location] -= qint64(device->fileSizeAtStorageLocation(d.location, d.path, nullptr));
      }
    }
    for (const quint64 location : locations) {
      for (const FileToRemove& file : data->map.filesToRemove()) {
        if (device->fileExistsAtStorageLocation(location, file.fileName())) {
          needed[location] -= qint64(device->fileSizeAtStorageLocation(location, file.fileName(), nullptr));
        }
      }
    }
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
      if (it.value() <= 0) continue;
      Error error;
      const quint64 free = device->freeSpaceOfStorageLocation(it.key(), &error);
      if (qint64(free) < it.value()) {
        DLOG_ERROR("[{}] The map {} does not fit storage {} ({} bytes free, {} needed)", logPrefix(),
                   data->map.displayName(), it.key(), free, it.value());
        return P::rejected(universalMapError(kUniversalMapTransferError, QStringLiteral("The map does not fit")));
      }
    }
  }

  for (const quint64 location : locations) {
    for (const FileToRemove& file : data->map.filesToRemove()) {
      if (!device->fileExistsAtStorageLocation(location, file.fileName())) continue;
      Error error;
      if (!device->deleteFileAtStorageLocation(location, file.fileName(), &error)) return P::rejected(error);
    }
  }
  return P::resolved();
}

platform::Promise<void> UniversalMapUpdateOperation::transferMaps(const MapDataPtr& data) {
  using P = platform::Promise<void>;
  if (data->isUninstall) return P::resolved();
  {
    std::lock_guard lock(mMapsMutex);
    if (!mTransferStartTime) mTransferStartTime = QDateTime::currentDateTimeUtc();
  }
  QList<TransferObject> objects;
  for (const Destination& d : destinationsOf(data->option, data->storageLocation)) {
    Error error;
    const auto option = getDeliverableOption(d.file, &error);
    const auto source = option ? mCache.localPath(option->md5(), &error) : std::nullopt;
    if (!source) return P::rejected(error);
    const TransferObject object = TransferObject::transferObjectWithSource(*source, d.path, d.location);
    if (object.destinationPath().isEmpty()) {
      return P::rejected(universalMapError(kUniversalMapTransferError, QStringLiteral("No copy for a map file")));
    }
    objects.append(object);
  }
  auto weak = std::weak_ptr(self());
  auto progress = std::make_shared<UniversalMapTransferProgressDelegate>([weak](quint64 added) {
    const auto me = weak.lock();
    if (!me) return;
    me->mTransferredBytes += qint64(added);
    me->updateProgress();
  });
  Error error;
  if (!agent()->transferFiles(objects, progress, &error)) return P::rejected(error);
  return P::resolved();
}

void UniversalMapUpdateOperation::mapArrived(const MapDataPtr& data) {
  std::lock_guard lock(mMapsMutex);
  mSuccessfulMaps.append(data);
  sendArrivedEvent(*data);
}

void UniversalMapUpdateOperation::mapFailed(const MapDataPtr& data, const Error& error) {
  DLOG_ERROR("[{}] The map {} failed: {}", logPrefix(), data->map.displayName(), error);
  std::lock_guard lock(mMapsMutex);
  mFailedMaps.append(data);
}

void UniversalMapUpdateOperation::mapDone() {
  std::unique_lock lock(mMapsMutex);
  if (!mSuccessfulMaps.isEmpty() && !mBlockedDevice) {
    mBlockedDevice = true;  // once: a disconnect in between frees the device for good
    if (const auto record = currentDevice()) {
      (mServices.helper ? mServices.helper : UniversalMapHelper::sharedInstance())->blockDevice(*record);
    }
  }
  if (mEnded || mAllMaps.size() != mSuccessfulMaps.size() + mFailedMaps.size()) return;
  mEnded = true;
  const bool failed = !mFailedMaps.isEmpty();
  lock.unlock();
  mLease.reset();
  // Ended already (the device stayed away): its end and its lists stand.
  if (isComplete()) return;
  if (failed) {
    setOpUserInfo();
    changePhase(kPhaseFailed);
  } else {
    changePhase(kPhaseSucceeded);
  }
}

void UniversalMapUpdateOperation::sendArrivedEvent(const MapData& data) {
  const auto client = telemetry();
  if (!client) return;
  const QString partNumber = data.option.identifier().mapImagePartNumber();
  QString fromVersion;
  if (const auto record = currentDevice()) {
    const UpdateFilesByPart files = record->partToUpdateFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      if (it.key().size() < 2 || partNumber.size() < 2 || it.value().isEmpty()) continue;
      if (it.key().chopped(2) == partNumber.chopped(2)) {
        fromVersion =
            QStringLiteral("%1.%2").arg(it.value().first().versionMajor()).arg(it.value().first().versionMinor());
      }
    }
  }
  client->sendOperationEvent(QStringLiteral("UniversalMapInstalled"), operationId(), kTelemetryStateSucceeded,
                             {{QStringLiteral("updateId"), QString()},
                              {QStringLiteral("displayName"), data.map.displayName()},
                              {QStringLiteral("partNumber"), partNumber},
                              {QStringLiteral("fromVersion"), fromVersion},
                              {QStringLiteral("toVersion"), UniversalMap::getDisplayVersion(data.map)}});
}

void UniversalMapUpdateOperation::onDeviceLeft() {
  mIsCancelled = true;
  setOpUserInfo(true);
  AbstractDeviceOperation::onDeviceLeft();
}

void UniversalMapUpdateOperation::setOpUserInfo(bool unarrivedFailed) {
  auto updateOf = [](const MapDataPtr& d) {
    UniversalMapUpdate update;
    update.setMap(d->map);
    update.setOption(d->option);
    update.setStorageLocation(d->storageLocation);
    update.setUninstall(d->isUninstall);
    return update;
  };
  QList<UniversalMapUpdate> all, failed;
  QList<UniversalMap> successful;
  {
    std::lock_guard lock(mMapsMutex);
    for (const MapDataPtr& d : mAllMaps) all.append(updateOf(d));
    if (unarrivedFailed) {
      for (const MapDataPtr& d : mAllMaps)
        if (!mSuccessfulMaps.contains(d)) failed.append(updateOf(d));
    } else {
      for (const MapDataPtr& d : mFailedMaps) failed.append(updateOf(d));
    }
    for (const MapDataPtr& d : mSuccessfulMaps) successful.append(d->map);
  }
  ProgressInfo info;
  info.allMaps = all;
  info.failedMaps = failed;
  info.successfulMaps = successful;
  setOperationInfo(info);
}

void UniversalMapUpdateOperation::updateDownloadProgress(qint64 bytes) {
  mDownloadedBytes += bytes;
  updateProgress();
}

MutableDeviceOpProgress UniversalMapUpdateOperation::progressRecord(const OperationToken& token, qint64 total,
                                                                    qint64 downloaded, qint64 transferred,
                                                                    const std::optional<QDateTime>& downloadStart,
                                                                    const std::optional<QDateTime>& transferStart) {
  const auto secondsSince = [](const std::optional<QDateTime>& start) -> std::optional<double> {
    if (!start) return std::nullopt;
    // A millisecond at least: the first report may come in the very millisecond the step began.
    return std::max(0.001, std::abs(double(start->msecsTo(QDateTime::currentDateTimeUtc()))) / 1000.0);
  };
  const Figures figures =
      progressFigures(total, downloaded, transferred, secondsSince(downloadStart), secondsSince(transferStart));
  MutableDeviceOpProgress progress(token);
  progress.setPercentComplete(figures.percent);
  progress.setCurrentTransferRate(figures.rate);
  progress.setTimeRemaining(figures.timeRemaining);
  return progress;
}

void UniversalMapUpdateOperation::updateProgress() {
  std::optional<QDateTime> downloadStart, transferStart;
  {
    std::lock_guard lock(mMapsMutex);
    downloadStart = mDownloadStartTime;
    transferStart = mTransferStartTime;
  }
  setProgress(progressRecord(token(), mTotalBytes, mDownloadedBytes, mTransferredBytes, downloadStart, transferStart));
}
