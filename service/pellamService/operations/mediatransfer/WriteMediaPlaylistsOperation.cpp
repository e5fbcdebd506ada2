#include "service/pellamService/operations/mediatransfer/WriteMediaPlaylistsOperation.h"

#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/StringAdditions.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/mediatransfer/MediaTransferTokens.h"
#include "service/pellamService/operations/mediatransfer/ReadMediaFilesOperation.h"

QByteArray WriteMediaPlaylistsOperation::generatePlaylistFile(const QStringList& paths) {
  return paths.join(QStringLiteral("\r\n")).toUtf8();
}

std::optional<QString> WriteMediaPlaylistsOperation::playlistFilePath(const QString& playlistsFolder,
                                                                      const QString& title) {
  const QString name = sanitizedFilePathString(title + QLatin1Char('.') + kM3U8FileExtension);
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return std::nullopt;
  return stringByAppendingPath(playlistsFolder, name);
}

WriteMediaPlaylistsOperation::WriteMediaPlaylistsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                           QList<PlaylistMediaItem> playlists)
    : DeviceFileOperation(device, operation_tokens::writeMediaPlaylists(device ? device->unitID() : 0), services,
                          Presence::Wait),
      mPlaylists(std::move(playlists)) {
  MediaIO* media = mediaInterfaceOf(agentOf(device));
  mPlaylistsPath = media ? media->getMediaPlaylistsPath() : QString();
  for (const PlaylistMediaItem& playlist : mPlaylists) {
    mChildren.append({playlist.playlistTitle(), std::make_shared<WriteMediaFilesOperation>(
                                                    device, services, playlist.mediaItems(), Presence::AsCreated)});
  }
}

QList<TransferableMediaItem> WriteMediaPlaylistsOperation::transferableMediaItems() const {
  std::lock_guard lock(mStateMutex);
  return mTransferable;
}

quint64 WriteMediaPlaylistsOperation::aggregateFilesTransfered() const {
  std::lock_guard lock(mStateMutex);
  quint64 sum = 0;
  for (const Child& child : mChildren) sum += child.started;
  return sum;
}

void WriteMediaPlaylistsOperation::setOpUserInfo(bool evenIfComplete, bool thenSucceed) {
  std::lock_guard publishing(mPublishMutex);
  if (isComplete() && !evenIfComplete) return;
  ProgressInfo info = progress().info();
  info.completedTransfers = aggregateFilesTransfered();
  info.transferableMediaItems = transferableMediaItems();
  if (!thenSucceed) return setOperationInfo(info);
  // Songs of the playlists that did not reach the device make it no success.
  const auto [phase, ended] = mediaWriteEnd(info);
  changePhase(phase, ended);
}

void WriteMediaPlaylistsOperation::merge(const WriteMediaFilesOperation& child) {
  const QList<TransferableMediaItem> outcomes = child.transferableMediaItems();
  std::lock_guard lock(mStateMutex);
  if (mMerged.contains(&child)) return;
  mMerged.insert(&child);
  mTransferable.append(outcomes);
}

void WriteMediaPlaylistsOperation::work(const XMLDevicePtr&) {
  {
    std::lock_guard lock(mStateMutex);
    for (const Child& child : std::as_const(mChildren))
      child.operation->setDelegate(std::static_pointer_cast<WriteMediaPlaylistsOperation>(shared_from_this()));
    if (!mChildren.isEmpty()) mNextChild = 0;
  }
  if (mPlaylists.isEmpty()) {
    setOpUserInfo(false, true);
    return;
  }
  startNextTransfer();
}

bool WriteMediaPlaylistsOperation::startNextTransfer() {
  if (isComplete()) return true;
  qsizetype index = 0;
  std::shared_ptr<WriteMediaFilesOperation> operation;
  {
    std::lock_guard lock(mStateMutex);
    if (mNextChild >= mChildren.size()) return false;
    index = mNextChild++;
    operation = mChildren[index].operation;
  }
  std::weak_ptr<WriteMediaPlaylistsOperation> weak = selfAs<WriteMediaPlaylistsOperation>();
  operation->startWithCompletionHandler([weak, index](qint32 phase, const std::optional<Error>&) {
    if (auto self = weak.lock()) self->childEnded(index, phase);
  });
  operation->allowDeviceAccess();
  return true;
}

void WriteMediaPlaylistsOperation::childEnded(qsizetype index, qint32 phase) {
  Child child;
  {
    std::lock_guard lock(mStateMutex);
    child = mChildren[index];
  }
  merge(*child.operation);
  if (phase == kPhaseCanceled || isComplete()) return;
  // The file lists every song of the playlist, those that did not copy too.
  const std::optional<QString> path = playlistFilePath(mPlaylistsPath, child.title);
  if (path) {
    const QByteArray bytes = generatePlaylistFile(child.operation->relativeMediaItemPaths());
    Error error;
    if (!agentOf(xmlDevice())
             ->transferFile(TransferObject::transferObjectWithData(bytes, *path, kStorageLocationMediaStorage),
                            progressReceiver(), &error)) {
      setOpUserInfo();
      operationFailed(error);
      return;
    }
  } else {
    DLOG_WARN("{} - The playlist title {} leaves no file name", logPrefix(), child.title);
  }
  if (!startNextTransfer()) setOpUserInfo(false, true);
}

void WriteMediaPlaylistsOperation::operationProgressChanged(const DeviceOpProgress& progress) {
  if (isComplete()) return;
  QList<DeviceOpProgress> reports;
  {
    std::lock_guard lock(mStateMutex);
    for (Child& child : mChildren) {
      if (child.operation->token() == progress.token()) {
        child.started = progress.info().completedTransfers.value_or(0);
        reports.append(progress);
      } else {
        reports.append(child.operation->progress());
      }
    }
  }
  setProgress(sumOfProgress(token(), reports));
  setOpUserInfo();
}

void WriteMediaPlaylistsOperation::onCancel() {
  QList<Child> children;
  {
    std::lock_guard lock(mStateMutex);
    children = mChildren;
  }
  for (const Child& child : children) {
    if (!child.operation->isComplete()) child.operation->cancel();
  }
  for (const Child& child : children) merge(*child.operation);
  setOpUserInfo(true);
}

// ---- RemoveMediaPlaylistsOperation ----

RemoveMediaPlaylistsOperation::RemoveMediaPlaylistsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                             QList<PlaylistMediaItem> playlists)
    : DeviceFileOperation(device, operation_tokens::removeMediaPlaylists(device ? device->unitID() : 0),
                          std::move(services), Presence::Require),
      mPlaylists(std::move(playlists)) {}

void RemoveMediaPlaylistsOperation::work(const XMLDevicePtr& device) {
  const DeviceAgentPtr agent = agentOf(device);
  MediaIO* media = mediaInterfaceOf(agent);
  const QString folder = media ? media->getMediaPlaylistsPath() : QString();
  for (const PlaylistMediaItem& playlist : mPlaylists) {
    // Named as the write names it, so it stays inside the playlists folder.
    const std::optional<QString> path =
        WriteMediaPlaylistsOperation::playlistFilePath(folder, playlist.playlistTitle());
    Error error;
    if (!path || !checkDevicePath(*path, &error) ||
        !agent->deleteFileAtStorageLocation(kStorageLocationMediaStorage, *path, &error)) {
      operationFailed(
          vastelError(kVastelMediaDeleteError, QStringLiteral("Failed to delete playlistMediaItem at path: %1")
                                                   .arg(path.value_or(playlist.playlistTitle()))));
      return;
    }
  }
  changePhase(kPhaseSucceeded);
}
