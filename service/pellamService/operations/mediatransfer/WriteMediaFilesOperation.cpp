#include "service/pellamService/operations/mediatransfer/WriteMediaFilesOperation.h"

#include "DeviceLib/DeviceIO/MTP/MtpNodes.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "core/operation/media/MediaHelper.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/mediatransfer/MediaTransferTokens.h"
#include "service/pellamService/operations/mediatransfer/ReadMediaFilesOperation.h"

#include <QUrl>

QVariantMap extendedInformationOf(const MediaItem& item) {
  return {{kMediaItemTrackNameKey, item.name()},
          {kMediaItemTrackArtistKey, item.artist()},
          {kMediaItemTrackAlbumKey, item.album()},
          {kMediaItemTrackGenreKey, item.genre()},
          {kMediaItemTrackDurationKey, qulonglong(item.duration())},
          {kMediaItemTrackNumberKey, qulonglong(item.trackNumber())},
          {kMediaItemTrackCategoryTypeKey, qulonglong(item.categoryType())}};
}

DeviceOpProgress sumOfProgress(const OperationToken& token, const QList<DeviceOpProgress>& children) {
  MutableDeviceOpProgress sum(token);
  if (children.isEmpty()) return sum;
  double fractions = 0, rates = 0, remaining = 0;
  int counted = 0;
  for (const DeviceOpProgress& child : children) {
    fractions += child.percentComplete();
    if (child.isComplete()) continue;
    if (child.currentTransferRate() > 0) {
      rates += child.currentTransferRate();
      ++counted;
    }
    if (child.timeRemaining() > 0) remaining += child.timeRemaining();
  }
  sum.setPercentComplete(fractions / double(children.size()));
  sum.setCurrentTransferRate(counted ? rates / counted : 0);
  sum.setTimeRemaining(remaining);
  return sum;
}

// ---- WriteMediaFilesOperation ----

WriteMediaFilesOperation::WriteMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services,
                                                   QList<MediaItem> mediaItems, Presence presence)
    : DeviceFileOperation(device, operation_tokens::writeMediaFiles(device ? device->unitID() : 0), services, presence),
      mMediaItems(std::move(mediaItems)) {
  const DeviceAgentPtr agent = agentOf(device);
  MediaIO* media = mediaInterfaceOf(agent);
  const QString tracks = media ? media->getMediaTracksPath() : QString();
  const QString podcasts = media ? media->getMediaPodcastsPath() : QString();
  const QString audiobooks = media ? media->getMediaAudiobooksPath() : QString();
  for (const MediaItem& item : mMediaItems) {
    const std::optional<QString> path =
        MediaHelper::constructDestinationPathFromMediaItem(item, podcasts, audiobooks, tracks);
    if (!path || !checkDevicePath(*path, nullptr)) continue;
    mRelativeMediaItemPaths.append(*path);
    if (agent->fileExistsAtStorageLocation(kStorageLocationMediaStorage, *path)) continue;
    TransferObject copy =
        TransferObject::transferObjectWithSource(item.filePath(), *path, kStorageLocationMediaStorage);
    copy.setExtendedInformation(extendedInformationOf(item));
    mChildren.append({item, std::make_shared<WriteFileOperation>(device, services, copy)});
  }
}

QList<TransferableMediaItem> WriteMediaFilesOperation::transferableMediaItems() const {
  std::lock_guard lock(mStateMutex);
  return mTransferable;
}

quint64 WriteMediaFilesOperation::aggregateFilesTransfered() const {
  std::lock_guard lock(mStateMutex);
  return mAggregateFilesTransfered;
}

QList<std::shared_ptr<WriteFileOperation>> WriteMediaFilesOperation::children() const {
  std::lock_guard lock(mStateMutex);
  QList<std::shared_ptr<WriteFileOperation>> out;
  for (const Child& child : mChildren) out.append(child.operation);
  return out;
}

void WriteMediaFilesOperation::setOpUserInfo(bool evenIfComplete, bool thenSucceed) {
  std::lock_guard publishing(mPublishMutex);
  if (isComplete() && !evenIfComplete) return;
  ProgressInfo info = progress().info();
  {
    std::lock_guard lock(mStateMutex);
    info.transferableMediaItems = mTransferable;
    info.completedTransfers = mAggregateFilesTransfered;
  }
  if (!thenSucceed) return setOperationInfo(info);
  const auto [phase, ended] = mediaWriteEnd(info);
  if (phase == kPhaseFailed) DLOG_WARN("{} - {}", logPrefix(), ended.error.value_or(Error()).localizedDescription());
  changePhase(phase, ended);
}

namespace {

// Whether some of the outcomes (canceled ones aside) did not reach the device; `error` counts them.
bool someDidNotArrive(const QList<TransferableMediaItem>& outcomes, Error* error) {
  qsizetype failed = 0;
  qsizetype counted = 0;
  for (const TransferableMediaItem& outcome : outcomes) {
    const qint64 status = outcome.transferStatus();
    if (status == TransferableMediaItem::kCanceled) continue;
    ++counted;
    if (status != TransferableMediaItem::kTransferred) ++failed;
  }
  if (failed == 0) return false;
  if (error)
    *error = vastelError(kVastelMediaTransferIncompleteError,
                         QStringLiteral("%1 of the %2 files sent did not reach the device.").arg(failed).arg(counted));
  return true;
}

}  // namespace

std::pair<qint32, ProgressInfo> mediaWriteEnd(ProgressInfo info) {
  Error incomplete;
  if (!someDidNotArrive(info.transferableMediaItems.value_or(QList<TransferableMediaItem>()), &incomplete))
    return {kPhaseSucceeded, info};
  // Ended, not waiting for a device that left: what arrived is not copied again.
  info.error = incomplete;
  return {kPhaseFailed, info};
}

void WriteMediaFilesOperation::add(const TransferableMediaItem& outcome) {
  std::lock_guard lock(mStateMutex);
  mTransferable.append(outcome);
}

void WriteMediaFilesOperation::work(const XMLDevicePtr&) {
  {
    std::lock_guard lock(mStateMutex);
    if (!mChildren.isEmpty()) {
      for (const Child& child : std::as_const(mChildren))
        child.operation->setDelegate(std::static_pointer_cast<WriteMediaFilesOperation>(shared_from_this()));
    }
  }
  if (children().isEmpty()) {
    setOpUserInfo(false, true);
    return;
  }
  startNextTransfer();
}

bool WriteMediaFilesOperation::startNextTransfer() {
  if (isComplete()) return true;
  Child child;
  {
    std::lock_guard lock(mStateMutex);
    if (mNextChild >= mChildren.size()) return false;
    child = mChildren[mNextChild++];
    ++mAggregateFilesTransfered;
  }
  setOpUserInfo();
  std::weak_ptr<WriteMediaFilesOperation> weak = selfAs<WriteMediaFilesOperation>();
  child.operation->startWithCompletionHandler([weak, child](qint32 phase, const std::optional<Error>& error) {
    if (auto self = weak.lock()) self->childEnded(child, phase, error);
  });
  child.operation->allowDeviceAccess();
  return true;
}

void WriteMediaFilesOperation::childEnded(const Child& child, qint32 phase, const std::optional<Error>& error) {
  if (phase == kPhaseSucceeded) {
    add(TransferableMediaItem(child.item.withNewFilePath(child.operation->transferObject().destinationPath()),
                              TransferableMediaItem::kTransferred, std::nullopt));
  } else {
    if (error) {
      DLOG_WARN(
          "WriteMediaFilesOperation - Track failed to transfer: Source Path: {} Destination Path: {} With error: {}",
          child.item.filePath(), child.operation->transferObject().destinationPath(), error->localizedDescription());
    }
    const bool vastel = error && error->domain() == QLatin1String(kVastelErrorDomain);
    const qint64 status = vastel && error->code() == kVastelDeviceSpaceError ? TransferableMediaItem::kDeviceFull
                          : vastel && error->code() == kVastelDeviceNotConnectedError
                              ? TransferableMediaItem::kDeviceNotConnected
                              : TransferableMediaItem::kFailed;
    add(TransferableMediaItem(child.item, status, error));
    if (phase == kPhaseCanceled) return;
  }
  if (!startNextTransfer()) setOpUserInfo(false, true);
}

void WriteMediaFilesOperation::onCancel() {
  for (const Child& child : [this] {
         std::lock_guard lock(mStateMutex);
         return mChildren;
       }()) {
    if (!child.operation->isComplete()) child.operation->cancel();
    add(TransferableMediaItem(child.item, TransferableMediaItem::kCanceled, std::nullopt));
  }
  setOpUserInfo(true);
}

void WriteMediaFilesOperation::buildProgress() {
  if (isComplete()) return;
  QList<DeviceOpProgress> reports;
  for (const auto& child : children()) reports.append(child->progress());
  setProgress(sumOfProgress(token(), reports));
}

// ---- RemoveMediaFilesOperation ----

RemoveMediaFilesOperation::RemoveMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services,
                                                     QList<MediaItem> mediaItems)
    : DeviceFileOperation(device, operation_tokens::removeMediaFiles(device ? device->unitID() : 0),
                          std::move(services), Presence::Require),
      mMediaItems(std::move(mediaItems)) {}

namespace {

bool isInside(const QString& path, const QString& folder) {
  return folder.isEmpty() || path.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive);
}

// True when the folder holds neither files nor folders.
bool isEmptyFolder(DeviceAgent& agent, const QString& folder) {
  const auto files = agent.enumerateStorageLocation(kStorageLocationMediaStorage, folder, false, nullptr, nullptr);
  const auto folders =
      agent.enumerateDirectoriesAtStorageLocation(kStorageLocationMediaStorage, folder, false, nullptr);
  return files && folders && files->isEmpty() && folders->isEmpty();
}

}  // namespace

void RemoveMediaFilesOperation::work(const XMLDevicePtr& device) {
  const DeviceAgentPtr agent = agentOf(device);
  MediaIO* media = mediaInterfaceOf(agent);
  const auto folderOf = [](const QString& path) { return path.section(QLatin1Char('/'), 0, -2); };
  const auto trimmed = [](QString path) {
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
  };
  const QString tracks = trimmed(media ? media->getMediaTracksPath() : QString());
  QStringList mediaFolders{tracks};
  if (media) mediaFolders << trimmed(media->getMediaPodcastsPath()) << trimmed(media->getMediaAudiobooksPath());
  for (const MediaItem& item : mMediaItems) {
    // A path from the other program: decoded, then it must name a file inside a media folder.
    const QString path = QUrl::fromPercentEncoding(item.filePath().toUtf8());
    Error error;
    const bool inMediaFolder = std::any_of(mediaFolders.begin(), mediaFolders.end(), [&](const QString& folder) {
      return (!folder.isEmpty() || folder == tracks) && isInside(path, folder);
    });
    bool deleted = false;
    if (checkDevicePath(path, &error) && inMediaFolder) {
      deleted = agent->deleteFileAtStorageLocation(kStorageLocationMediaStorage, path, &error);
      // Emptied album and artist folders go: tracks/artist/album/file only, never a media folder.
      const QString below = tracks.isEmpty() ? path : path.mid(tracks.size() + 1);
      if (isInside(path, tracks) && below.count(QLatin1Char('/')) == 2) {
        const QString album = folderOf(path), artist = folderOf(album);
        if (isEmptyFolder(*agent, album) &&
            agent->deleteDirectoryAtStorageLocation(kStorageLocationMediaStorage, album, &error) &&
            isEmptyFolder(*agent, artist))
          agent->deleteDirectoryAtStorageLocation(kStorageLocationMediaStorage, artist, &error);
      }
    } else if (error.domain().isEmpty()) {
      DLOG_WARN("{} - {} is not inside a media folder of the device", logPrefix(), path);
    }
    if (!deleted) {
      operationFailed(vastelError(kVastelMediaDeleteError,
                                  error.domain().isEmpty()
                                      ? QStringLiteral("Failed to delete mediaItem at path: %1").arg(item.filePath())
                                      : QStringLiteral("Failed to delete file: %1").arg(error.localizedDescription())));
      return;
    }
  }
  changePhase(kPhaseSucceeded);
}
