#include "service/pellamService/operations/mediatransfer/ReadMediaFilesOperation.h"

#include "core/Media/AlbumArtHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/operations/mediatransfer/MediaTransferTokens.h"

MediaIO* mediaInterfaceOf(const DeviceAgentPtr& agent) { return dynamic_cast<MediaIO*>(agent.get()); }

ReadMediaFilesOperation::ReadMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services)
    : DeviceFileOperation(device, operation_tokens::readMediaFiles(device ? device->unitID() : 0), std::move(services),
                          Presence::Wait) {}

void ReadMediaFilesOperation::work(const XMLDevicePtr& device) {
  const DeviceAgentPtr agent = agentOf(device);
  MediaIO* media = mediaInterfaceOf(agent);
  if (!media) DLOG_INFO("{} - The device has no media", logPrefix());
  ProgressInfo info = progress().info();
  info.mediaItems = media ? media->getMediaItems() : QList<DFMediaItem>();
  info.playlistMediaItems = media ? media->getPlaylistMediaItems() : QList<DFPlaylistMediaItem>();
  changePhase(kPhaseSucceeded, info);
}

LoadDeviceAlbumArtOperation::LoadDeviceAlbumArtOperation(XMLDevicePtr device, DeviceFileServices services,
                                                         QList<MediaItem> mediaItems)
    : DeviceFileOperation(device, operation_tokens::loadDeviceAlbumArt(device ? device->unitID() : 0),
                          std::move(services), Presence::Wait),
      mMediaItems(std::move(mediaItems)) {}

void LoadDeviceAlbumArtOperation::work(const XMLDevicePtr& device) {
  AlbumArtHelper& cache = services().albumArtCache();
  const QHash<QString, QString> cached = cache.albumArtDictionary();
  // One track per missing album: the last of the request's items of that album.
  QStringList keys;
  QHash<QString, MediaItem> noted;
  for (const MediaItem& item : mMediaItems) {
    const QString key = AlbumArtHelper::getCacheKeyForArtist(item.artist(), item.album());
    if (cached.contains(key)) continue;
    if (!noted.contains(key)) keys.append(key);
    noted.insert(key, item);
  }
  QHash<QString, QImage> pictures;
  if (!keys.isEmpty()) {
    if (MediaIO* media = mediaInterfaceOf(agentOf(device))) {
      for (const QString& key : std::as_const(keys)) {
        const std::optional<QImage> picture = media->getAlbumArtForTrack(noted.value(key).filePath());
        if (picture && !picture->isNull()) pictures.insert(key, *picture);
      }
    }
  }
  // The cache writes its pictures off this thread; the operation does not wait for it.
  if (!pictures.isEmpty()) {
    AlbumArtHelper* target = &cache;
    platform::dispatchGlobal([target, pictures] { target->addItemsToCache(pictures); });
  }
  changePhase(kPhaseSucceeded);
}
