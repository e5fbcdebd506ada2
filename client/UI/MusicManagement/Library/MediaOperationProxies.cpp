#include "client/UI/MusicManagement/Library/MediaOperationProxies.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/MusicManagement/MediaOperationProgressWindowController.h"
#include "client/Util/DialogRunner.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace {

MediaProgressWindowRunner& windowRunner() {
  static MediaProgressWindowRunner runner;
  return runner;
}

}  // namespace

void setMediaProgressWindowRunner(MediaProgressWindowRunner runner) { windowRunner() = std::move(runner); }

size_t qHash(const TransferableMediaItem& item, size_t seed) {
  return qHash(item.mediaItem(), seed) ^ size_t(item.transferStatus());
}

// ---- MediaOperationProxy ----

MediaOperationProxy::MediaOperationProxy(quint32 unitID, ServiceClient& client)
    : mUnitID(unitID), mClient(client), mListening(client) {}

MediaOperationProxy::~MediaOperationProxy() = default;

void MediaOperationProxy::listen() {
  mListening.listenAs(shared_from_this());
  mListening.start();
}

std::optional<OperationToken> MediaOperationProxy::start(const Start& call) {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return std::nullopt;
  {
    std::lock_guard lock(mMutex);
    mStarting = true;
  }
  const std::optional<OperationToken> token = call(*service);
  QList<DeviceOpProgress> early;
  {
    std::lock_guard lock(mMutex);
    mStarting = false;
    if (token) mTokens.insert(*token);
    early.swap(mEarly);
  }
  // What came while the call waited, now that the token is known.
  std::weak_ptr<MediaOperationProxy> weak = shared_from_this();
  for (const DeviceOpProgress& progress : std::as_const(early)) {
    platform::dispatchMain([weak, progress] {
      if (auto self = weak.lock()) self->match(progress);
    });
  }
  return token;
}

void MediaOperationProxy::updateStateChanged(const DeviceOpProgress& progress, quint32 device) {
  if (device != mUnitID || !progress.isComplete()) return;
  {
    std::lock_guard lock(mMutex);
    if (mStarting) {
      mEarly.append(progress);
      return;
    }
  }
  match(progress);
}

void MediaOperationProxy::serviceConnectionLost() {
  QList<OperationToken> followed;
  {
    std::lock_guard lock(mMutex);
    if (mDone) return;
    followed = mTokens.values();
  }
  // The operation went with the service: it ends as failed, with the lost connection's error.
  DLOG_WARN("MediaOperationProxy - the service stopped while {} operations of {} ran", followed.size(), mUnitID);
  for (const OperationToken& token : followed) match(OperationQueueProxy::lostWithTheService(token));
}

void MediaOperationProxy::match(const DeviceOpProgress& progress) {
  {
    std::lock_guard lock(mMutex);
    if (mDone || !mTokens.contains(progress.token())) return;
    mDone = true;
  }
  completed(progress);
  // The window listens only from when it is made, after the start call: an end heard while the
  // call still waited reaches it from here (a second hearing of an end changes nothing there).
  if (mWindow) mWindow->updateStateChanged(progress, mUnitID);
}

void MediaOperationProxy::runProgressWindow(const OperationToken& token, qint64 total) {
  if (windowRunner()) {
    windowRunner()(mUnitID, token, total);
    return;
  }
  // The window follows the operation, not a page: it belongs to the program and closes by itself
  // once the operation has ended.
  auto* window = new MediaOperationProgressWindowController(mClient, mUnitID, token, total);
  mWindow = window;
  DialogRunner::shared().open(window, nullptr);
}

// ---- ReadMediaOperationProxy ----

ReadMediaOperationProxy::ReadMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion)
    : MediaOperationProxy(unitID, client), mCompletion(std::move(completion)) {}

void ReadMediaOperationProxy::readDeviceMedia() {
  mReadFilesToken =
      start([this](IPCServiceProtocol& service) { return service.startReadMediaItemsForDevice(mUnitID); });
}

void ReadMediaOperationProxy::completed(const DeviceOpProgress& progress) {
  QList<PlaylistMediaItem> playlists;
  for (const DFPlaylistMediaItem& playlist : progress.info().playlistMediaItems.value_or(QList<DFPlaylistMediaItem>()))
    playlists.append(PlaylistMediaItem::initWithDFPlaylistItem(playlist));
  QList<MediaItem> items;
  for (const DFMediaItem& item : progress.info().mediaItems.value_or(QList<DFMediaItem>())) {
    MediaItem mediaItem = MediaItem::initWithDFMediaItem(item);
    mediaItem.setIsOnDevice(true);
    items.append(mediaItem);
  }
  if (mCompletion) mCompletion(std::make_shared<DeviceMediaLibrary>(items, playlists), std::nullopt);
}

// ---- WriteMediaOperationProxy ----

WriteMediaOperationProxy::WriteMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion)
    : MediaOperationProxy(unitID, client), mCompletion(std::move(completion)) {}

void WriteMediaOperationProxy::writeDeviceMedia(const QList<MediaItem>& items) {
  WriteMediaFilesRequest request;
  request.setMediaItems(items);
  request.setUnitID(mUnitID);
  mWriteFilesToken = start([&](IPCServiceProtocol& service) { return service.startWriteMediaItemsForDevice(request); });
  if (mWriteFilesToken) runProgressWindow(*mWriteFilesToken, items.size());
}

void WriteMediaOperationProxy::writeDevicePlaylists(const QList<PlaylistMediaItem>& playlists) {
  WriteMediaPlaylistRequest request;
  request.setPlaylists(playlists);
  request.setUnitID(mUnitID);
  mWritePlaylistsToken =
      start([&](IPCServiceProtocol& service) { return service.startWritePlaylistsForDevice(request); });
  // Each playlist counts as one item of its own beside its songs.
  qint64 total = playlists.size();
  for (const PlaylistMediaItem& playlist : playlists) total += playlist.mediaItems().size();
  if (mWritePlaylistsToken) runProgressWindow(*mWritePlaylistsToken, total);
}

void WriteMediaOperationProxy::completed(const DeviceOpProgress& progress) {
  const auto transferables = progress.info().transferableMediaItems.value_or(QList<TransferableMediaItem>());
  if (mCompletion) mCompletion(transferables, progress.phase() == kPhaseSucceeded, std::nullopt);
}

// ---- RemoveMediaOperationProxy ----

RemoveMediaOperationProxy::RemoveMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion)
    : MediaOperationProxy(unitID, client), mCompletion(std::move(completion)) {}

void RemoveMediaOperationProxy::removeDeviceMedia(const QList<MediaItem>& items) {
  RemoveMediaFilesRequest request;
  request.setMediaItems(items);
  request.setUnitID(mUnitID);
  mRemoveFilesToken =
      start([&](IPCServiceProtocol& service) { return service.startRemoveMediaItemsForDevice(request); });
  if (mRemoveFilesToken) runProgressWindow(*mRemoveFilesToken, items.size());
}

void RemoveMediaOperationProxy::removeDevicePlaylists(const QList<PlaylistMediaItem>& playlists) {
  RemoveMediaPlaylistsRequest request;
  request.setPlaylists(playlists);
  request.setUnitID(mUnitID);
  mRemoveFilesToken =
      start([&](IPCServiceProtocol& service) { return service.startRemovePlaylistsForDevice(request); });
  if (mRemoveFilesToken) runProgressWindow(*mRemoveFilesToken, playlists.size());
}

void RemoveMediaOperationProxy::completed(const DeviceOpProgress& progress) {
  if (mCompletion) mCompletion(progress.phase() == kPhaseSucceeded, std::nullopt);
}

// ---- media_utilities ----

namespace media_utilities {

namespace {
template <typename Out, typename Take>
QSet<Out> pick(const QList<TransferableMediaItem>& transferables, bool successful, Take take) {
  QSet<Out> out;
  for (const TransferableMediaItem& t : transferables)
    if ((t.transferStatus() == TransferableMediaItem::kTransferred) == successful) out.insert(take(t));
  return out;
}
const auto whole = [](const TransferableMediaItem& t) { return t; };
const auto itemOf = [](const TransferableMediaItem& t) { return t.mediaItem(); };
}  // namespace

QSet<TransferableMediaItem> getAllFailedTransferables(const QList<TransferableMediaItem>& t) {
  return pick<TransferableMediaItem>(t, false, whole);
}
QSet<MediaItem> getAllSuccessfulMediaItemsFromTransferables(const QList<TransferableMediaItem>& t) {
  return pick<MediaItem>(t, true, itemOf);
}
QSet<MediaItem> getAllFailedMediaItemsFromTransferables(const QList<TransferableMediaItem>& t) {
  return pick<MediaItem>(t, false, itemOf);
}

}  // namespace media_utilities
