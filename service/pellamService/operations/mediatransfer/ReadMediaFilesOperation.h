#pragma once
// The two read-only media operations of a music-capable device, which the music pages start:
//
// - ReadMediaFilesOperation lists the device's media items and playlists (its agent's media
//   interface) and puts both lists into its progress record ("progress_media_items",
//   "progress_playlist_media_items"); a device without a media interface answers two empty lists.
// - LoadDeviceAlbumArtOperation reads the album art of the albums of the given items that the
//   album-art cache does not hold yet (one picture per album, from its last item) and adds the
//   pictures to the cache on a background queue; the music pages read them from there.
//
// Both work from the moment they are queued, without waiting for the operations ahead of them on
// the device's queue: they wait only for the device to be mounted. They show no working phase:
// phases 0, 1, then 8 (10 when canceled while they wait).

#include "core/Media/MediaItem.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class ReadMediaFilesOperation : public DeviceFileOperation {
 public:
  ReadMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services);

 protected:
  void onStart() override { startWork(); }
  void onAllowDeviceAccess() override {}
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadMediaFilesOperation"); }
};

class LoadDeviceAlbumArtOperation : public DeviceFileOperation {
 public:
  LoadDeviceAlbumArtOperation(XMLDevicePtr device, DeviceFileServices services, QList<MediaItem> mediaItems);

  const QList<MediaItem>& mediaItems() const { return mMediaItems; }

 protected:
  void onStart() override { startWork(); }
  void onAllowDeviceAccess() override {}
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("LoadDeviceAlbumArtOperation"); }

 private:
  const QList<MediaItem> mMediaItems;
};

// The media interface of the agent of the device's mount point, or null.
MediaIO* mediaInterfaceOf(const DeviceAgentPtr& agent);
