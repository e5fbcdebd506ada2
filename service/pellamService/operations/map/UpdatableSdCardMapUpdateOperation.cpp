#include "service/pellamService/operations/map/UpdatableSdCardMapUpdateOperation.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/MapTransferProgress.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/operations/map/UniversalMapUpdateOperation.h"
#include "service/pellamService/operations/map/UpdatableSdCardMapErrors.h"
#include "service/pellamService/sdcards/DodozeSdCardHelper.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"

#include <QFileInfo>
#include <atomic>

namespace {

using P = platform::Promise<void>;

OperationToken tokenFor(const UpdatableSdCardMapUpdateRequest& request) {
  return operation_tokens::updatableSdCardMapUpdate(request.uniqueCardId());
}

std::optional<DeliverableOption> optionOf(const UpdatableSdCardFiles& file) {
  return firstDownloadOption(file.deliverableOptions());
}

}  // namespace

UpdatableSdCardMapUpdateOperation::UpdatableSdCardMapUpdateOperation(UpdatableSdCardMapUpdateRequest request,
                                                                     UpdatableSdCardPtr card, Services services)
    : AbstractDeviceOperation(std::const_pointer_cast<UpdatableSdCardRecord>(card), tokenFor(request), true,
                              services.telemetry),
      mRequest(std::move(request)),
      mSdCard(std::move(card)),
      mServices(std::move(services)),
      mCache(MapCache::forKind(MapCache::Kind::UpdatableSdCardMaps)),
      mDownloadQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("downloadQueue"))),
      mTransferQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("transferQueue"))),
      mRefreshQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("refreshQueue"))) {}

UpdatableSdCardMapUpdateOperation::~UpdatableSdCardMapUpdateOperation() {
  // A queue cannot end its own thread: the last holder may be one of its blocks.
  if (mDownloadQueue->isCurrent() || mTransferQueue->isCurrent() || mRefreshQueue->isCurrent()) {
    platform::dispatchGlobal([download = std::move(mDownloadQueue), transfer = std::move(mTransferQueue),
                              refresh = std::move(mRefreshQueue)] {});
  }
}

std::shared_ptr<UpdatableSdCardMapUpdateOperation> UpdatableSdCardMapUpdateOperation::self() {
  return std::static_pointer_cast<UpdatableSdCardMapUpdateOperation>(shared_from_this());
}

DeviceAgentPtr UpdatableSdCardMapUpdateOperation::agent() const {
  const MountPointPtr& mountPoint = mSdCard->mountPoint();
  return mServices.agents ? mServices.agents(mountPoint) : DeviceIO::sharedInstance().agentFor(mountPoint);
}

int UpdatableSdCardMapUpdateOperation::refreshTimeoutMs() const {
  if (mServices.refreshTimeoutMs) return *mServices.refreshTimeoutMs;
  const double seconds = platform::UserDefaults::standard().doubleForKey(QStringLiteral("sdcard_refresh_timeout"));
  return int((seconds > 0 ? seconds : kDefaultRefreshTimeoutSeconds) * 1000);
}

void UpdatableSdCardMapUpdateOperation::onAllowDeviceAccess() {
  platform::dispatchGlobal([me = self()] { me->setUp(); });
}

void UpdatableSdCardMapUpdateOperation::setUp() {
  bool complete = false;
  waitForUpdatableSdCard(&complete);
  if (complete) return;

  const SdCardMap& map = mRequest.map();
  QList<MapCache::Record> cacheRecords;
  qint64 total = 0;
  bool usable = true;
  for (const UpdatableSdCardFiles& file : map.files()) {
    const auto option = optionOf(file);
    if (!option) {
      usable = false;
      continue;
    }
    total += qint64(option->sizeInBytes());
    const Release& release = map.releaseInfo();
    cacheRecords.append({option->md5(), release.productGroupCode(), release.majorVersion(), release.minorVersion()});
  }
  mTotalBytes = total;
  if (!usable) {
    DLOG_ERROR("[{}] A map file has no deliverable to download", logPrefix());
    mapFailed(updatableSdCardMapError(kUpdatableSdCardMapDownloadError));
    finish();
    return;
  }
  if (!map.hasSafeFileNames()) {
    DLOG_ERROR("[{}] The map {} names a file outside the card; nothing of it is changed", logPrefix(),
               map.displayName());
    mapFailed(updatableSdCardMapError(kUpdatableSdCardMapTransferError));
    finish();
    return;
  }
  Error pruneError;
  mLease = mCache.prune(cacheRecords, &pruneError);
  if (!mLease) {
    DLOG_ERROR("[{}] The SD-card map cache cannot be pruned: {}", logPrefix(), pruneError);
    mapFailed(pruneError);
    finish();
    return;
  }

  auto me = self();
  const auto data = std::make_shared<const MapData>(MapData{map, map.identifier()});
  platform::Promise<MapDataPtr>::resolved(data)
      .then(mDownloadQueue.get(),
            [me](const MapDataPtr& d) { return me->downloadMap(d).then(nullptr, [d] { return d; }); })
      .then(mTransferQueue.get(),
            [me](const MapDataPtr& d) { return me->deleteOldMap(d).then(nullptr, [d] { return d; }); })
      .then(mTransferQueue.get(),
            [me](const MapDataPtr& d) {
              return me->transferMap(d).then(nullptr, [me, d] {
                me->mFilesCopied = true;
                return d;
              });
            })
      .then(mRefreshQueue.get(),
            [me](const MapDataPtr& d) { return me->refreshSdCard(d).then(nullptr, [d] { return d; }); })
      .then(nullptr, [me](const MapDataPtr& d) { me->sendSuccessTelemetry(*d); })
      .catchError(nullptr, [me](const Error& error) { me->mapFailed(error); })
      .always(nullptr, [me] { me->finish(); });
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::downloadMap(const MapDataPtr& data) {
  DLOG_INFO("[{}] Downloading Map", logPrefix());
  {
    std::lock_guard lock(mSemaphore);
    if (!mDownloadStartTime) mDownloadStartTime = QDateTime::currentDateTimeUtc();
  }
  for (const UpdatableSdCardFiles& file : data->map.files()) {
    const auto option = optionOf(file);
    Error error;
    const auto cached = option ? mCache.localPath(option->md5(), &error) : std::nullopt;
    const auto md5 = option ? MapCache::hexMd5FromBase64(option->md5(), &error) : std::nullopt;
    if (!cached || !md5) return P::rejected(option ? error : updatableSdCardMapError(kUpdatableSdCardMapDownloadError));
    if (QFileInfo(*cached).isFile()) {
      const auto digest = computer_files::md5OfFile(*cached, nullptr);
      if (digest && digest->compare(*md5, Qt::CaseInsensitive) == 0) {
        mDownloadedBytes += qint64(option->sizeInBytes());
        updateProgress();
        continue;
      }
    }
    if (!downloadFile(file, data->map.downloadHosts()).wait(&error)) return P::rejected(error);
  }
  return P::resolved();
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::downloadFile(const UpdatableSdCardFiles& file,
                                                                        const UpdatableSdCardDownloadHosts& hosts) {
  if (mIsCancelled) return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapCancelled));
  DLOG_INFO("[{}] Downloading File", logPrefix());
  const auto option = optionOf(file);
  if (!option || option->url().trimmed().isEmpty() || !hosts.foregroundPrimaryHost()) {
    return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapDownloadError));
  }
  const QUrl base = *hosts.foregroundPrimaryHost();
  const QUrl url = base.isValid() && !base.isRelative() ? base.resolved(QUrl(option->url().trimmed())) : QUrl();
  QStringList hostTexts;
  for (const auto& host : {hosts.foregroundPrimaryHost(), hosts.backgroundPrimaryHost()}) {
    if (host) hostTexts.append(host->toString());
  }
  for (const QUrl& host : hosts.failOverHosts()) hostTexts.append(host.toString());
  if (!isAllowedMapDownload(url, hostTexts)) {
    DLOG_ERROR("[{}] The map file [{}] is not offered from a secure download host of the map", logPrefix(),
               url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapDownloadError));
  }
  Error error;
  const auto destination = mCache.localPath(option->md5(), &error);
  const auto md5 = MapCache::hexMd5FromBase64(option->md5(), &error);
  if (!destination || !md5) return P::rejected(error);

  return MapDownloadDelegate::downloadFor(self(), url, *destination, {*md5, option->sizeInBytes()},
                                          &UpdatableSdCardMapUpdateOperation::updateDownloadProgress,
                                          &UpdatableSdCardMapUpdateOperation::mIsCancelled, mServices.downloads);
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::deleteOldMap(const MapDataPtr& data) {
  DLOG_INFO("[{}] Deleting Old Map", logPrefix());
  if (mRequest.clearUpdatableSdCard()) return clearCard();
  const DeviceAgentPtr card = agent();
  for (const FileToRemove& file : data->map.filesToRemove()) {
    // A file that cannot be deleted stays; the new map is copied all the same.
    card->deleteFileAtStorageLocation(storageLocation(), file.fileName(), nullptr);
  }
  return P::resolved();
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::clearCard() {
  DLOG_INFO("[{}] Clearing Updatable Sd Card", logPrefix());
  const DeviceAgentPtr card = agent();
  // Only a card this computer knows as one, whose card file is still the recorded card's.
  const MountPointPtr& mountPoint = mSdCard->mountPoint();
  const bool cardStorage = mSdCard->isInMtpDevice() || (mountPoint && mountPoint->mountType() == kMountTypeSDCard &&
                                                        isDetectedVolumeRoot(mountPoint->volumePath()));
  const auto bytes =
      cardStorage ? card->readFileAtStorageLocation(storageLocation(), kUpdatableSdCardBinFile, nullptr) : std::nullopt;
  if (!bytes || *bytes != mSdCard->card().sdCardBytes()) {
    DLOG_ERROR("[{}] The card to clear is not the recorded card's volume; nothing is deleted", logPrefix());
    return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapTransferError));
  }
  Error error;
  const auto listed = card->enumerateStorageLocation(storageLocation(), QString(), true, nullptr, &error);
  if (!listed) return P::rejected(error);
  for (const QString& path : *listed) {
    if (path.toLower().contains(kUpdatableSdCardBinFile.toLower())) continue;
    card->deleteFileAtStorageLocation(storageLocation(), path, nullptr);
  }
  return P::resolved();
}

bool UpdatableSdCardMapUpdateOperation::compareMd5WithFileOnDevice(quint64 location, const QString& path,
                                                                   const QString& md5) {
  const DeviceAgentPtr card = agent();
  if (!card->fileExistsAtStorageLocation(location, path)) return false;
  const auto digest = card->md5AtStorageLocation(location, path, nullptr);
  return digest && digest->compare(md5, Qt::CaseInsensitive) == 0;
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::transferMap(const MapDataPtr& data) {
  DLOG_INFO("[{}] Transfering Map", logPrefix());
  {
    std::lock_guard lock(mSemaphore);
    if (!mTransferStartTime) mTransferStartTime = QDateTime::currentDateTimeUtc();
  }
  QList<TransferObject> objects;
  for (const UpdatableSdCardFiles& file : data->map.files()) {
    const auto option = optionOf(file);
    Error error;
    const auto md5 = option ? MapCache::hexMd5FromBase64(option->md5(), &error) : std::nullopt;
    const auto source = option ? mCache.localPath(option->md5(), &error) : std::nullopt;
    if (!md5 || !source) return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapTransferError));
    if (compareMd5WithFileOnDevice(storageLocation(), file.fileName(), *md5)) {
      mTransferredBytes += qint64(option->sizeInBytes());
      updateProgress();
      continue;
    }
    const TransferObject object = TransferObject::transferObjectWithSource(*source, file.fileName(), storageLocation());
    if (object.destinationPath().isEmpty()) {
      return P::rejected(updatableSdCardMapError(kUpdatableSdCardMapTransferError));
    }
    objects.append(object);
  }
  auto weak = std::weak_ptr(self());
  auto progress = std::make_shared<UpdatableSdCardMapTransferProgressDelegate>([weak](quint64 added) {
    const auto me = weak.lock();
    if (!me) return;
    me->mTransferredBytes += qint64(added);
    me->updateProgress();
  });
  Error error;
  if (!agent()->transferFiles(objects, progress, &error)) return P::rejected(error);
  return P::resolved();
}

platform::Promise<void> UpdatableSdCardMapUpdateOperation::refreshSdCard(const MapDataPtr&) {
  DLOG_INFO("[{}] Refreshing SdCard Data", logPrefix());
  P promise;
  const MountPointPtr& mountPoint = mSdCard->mountPoint();
  if (!mountPoint || mountPoint->mountType() != kMountTypeSDCard) {
    DLOG_INFO("[{}] The card is no card volume of its own; its data is not refreshed", logPrefix());
    promise.fulfill();
    return promise;
  }
  DodozeSdCardReader reader(mountPoint);
  const auto identity = DodozeMountedSdCard::initWithReader(reader, mountPoint);
  if (!identity) {
    DLOG_WARN("[{}] The card's file cannot be read; its data is not refreshed", logPrefix());
    promise.fulfill();
    return promise;
  }
  const QString prefix = logPrefix();
  const UpdatableSdCardPtr before = mSdCard;
  const auto manager = mServices.manager ? mServices.manager : DodozeSdCardManager::sharedManager();
  // The answer, its failure and the time-out race: the first to come decides, so an answer that
  // comes after the time-out no longer changes a card the operation has already reported on.
  const auto decided = std::make_shared<std::atomic_flag>();
  DodozeSdCardHelper::sharedInstance().requestUpdatableSdCardDisplayInfo(
      *identity,
      [promise, prefix, before, manager, decided](const std::shared_ptr<UpdatableSdCardRecord>& card) {
        if (decided->test_and_set()) {
          DLOG_INFO("[{}] The card's display information came after its time-out; it is not used", prefix);
          return;
        }
        DLOG_INFO("[{}] Refreshing SdCard Data Got Display back", prefix);
        DodozeUpdatableSdCard refreshed = card->card();
        refreshed.setCustomerGuid(before->card().customerGuid());
        refreshed.setCustomerEmail(before->card().customerEmail());
        manager->refreshSdCard(card->withCard(std::move(refreshed)));
        promise.fulfill();
      },
      [promise, prefix, decided] {
        if (decided->test_and_set()) return;
        promise.fulfill();
        DLOG_WARN("[{}] The card's display information did not come; its data is not refreshed", prefix);
      });
  platform::dispatchMainAfter(refreshTimeoutMs(), [promise, prefix, decided] {
    if (decided->test_and_set()) return;
    promise.fulfill();
    DLOG_WARN("[{}] The card's display information did not come in time", prefix);
  });
  return promise;
}

void UpdatableSdCardMapUpdateOperation::onDeviceLeft() {
  if (mFilesCopied.load()) {
    DLOG_INFO("[{}] The card was removed after its files were copied; the update stands", logPrefix());
    return;
  }
  mIsCancelled = true;  // the downloads still to come stop
  mapFailed(deviceLeftError());
  setOpUserInfo();
  AbstractDeviceOperation::onDeviceLeft();
}

Error UpdatableSdCardMapUpdateOperation::deviceLeftError() const {
  return deviceDisconnectedError(QStringLiteral("The SD card was removed during the update."));
}

void UpdatableSdCardMapUpdateOperation::sendSuccessTelemetry(const MapData& data) {
  std::lock_guard lock(mSemaphore);
  const auto client = telemetry();
  if (!client) return;
  for (const QString& partNumber : data.identifier.mapImagePartNumbers()) {
    client->sendOperationEvent(QStringLiteral("UniversalMapInstalled"), operationId(), kTelemetryStateSucceeded,
                               {{QStringLiteral("updateId"), QString()},
                                {QStringLiteral("displayName"), data.map.displayName()},
                                {QStringLiteral("partNumber"), partNumber},
                                {QStringLiteral("fromVersion"), QStringLiteral("-.-")},
                                {QStringLiteral("toVersion"), data.map.displayVersion()}});
  }
}

void UpdatableSdCardMapUpdateOperation::mapFailed(const Error& error) {
  std::lock_guard lock(mSemaphore);
  DLOG_ERROR("[{}] {}", logPrefix(), error.localizedDescription());
  mMapUpdateFailed = true;
}

void UpdatableSdCardMapUpdateOperation::finish() {
  bool failed = false;
  {
    std::lock_guard lock(mSemaphore);
    failed = mMapUpdateFailed;
  }
  mLease.reset();
  if (failed) {
    setOpUserInfo();
    changePhase(kPhaseFailed);
  } else {
    changePhase(kPhaseSucceeded);
  }
}

void UpdatableSdCardMapUpdateOperation::setOpUserInfo() {
  ProgressInfo info;
  info.failedMap = mRequest.map();
  setOperationInfo(info);
}

void UpdatableSdCardMapUpdateOperation::updateDownloadProgress(qint64 bytes) {
  mDownloadedBytes += bytes;
  updateProgress();
}

void UpdatableSdCardMapUpdateOperation::updateProgress() {
  std::optional<QDateTime> downloadStart, transferStart;
  {
    std::lock_guard lock(mSemaphore);
    downloadStart = mDownloadStartTime;
    transferStart = mTransferStartTime;
  }
  setProgress(UniversalMapUpdateOperation::progressRecord(token(), mTotalBytes, mDownloadedBytes, mTransferredBytes,
                                                          downloadStart, transferStart));
}
