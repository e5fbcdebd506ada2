#pragma once
// The media of one device for its music page: reads them, sends songs and playlists and removes
// them, each through a proxy that replaces the previous one of its kind (a replaced proxy hears
// nothing more), and keeps the device media library current. Everything it reports comes on the
// main thread.

#include "client/UI/MusicManagement/Library/MediaOperationProxies.h"

class DeviceMediaManager : public AbstractMediaHelper {
 public:
  DeviceMediaManager(quint32 unitID, ServiceClient& client);

  void readDeviceMedia(std::function<void(std::optional<Error>)> completion);
  void writeDeviceMedia(const QList<MediaItem>& items, WriteMediaOperationProxy::Completion completion);
  void removeDeviceMedia(const QList<MediaItem>& items, RemoveMediaOperationProxy::Completion completion);
  void writeDevicePlaylists(const QList<PlaylistMediaItem>& playlists, WriteMediaOperationProxy::Completion completion);
  void removeDevicePlaylists(const QList<PlaylistMediaItem>& playlists,
                             RemoveMediaOperationProxy::Completion completion);

  QList<PlaylistModelPtr> getPlaylists() const override { return library()->getPlaylists(); }
  QList<ArtistModelPtr> getArtists() const override { return library()->getArtists(); }
  QList<AlbumModelPtr> getAlbums() const override { return library()->getAlbums(); }
  QList<SongModelPtr> getSongs() const override { return library()->getSongs(); }
  QList<GenreModelPtr> getGenres() const override { return library()->getGenres(); }
  QList<PodcastModelPtr> getPodcasts() const override { return library()->getPodcasts(); }
  QList<AudiobookModelPtr> getAudiobooks() const override { return library()->getAudiobooks(); }

  QSet<qint64> deviceMediaHashSet() const { return library()->mediaItemsHashSet(); }
  QSet<qint64> devicePlaylistHashSet() const { return library()->playlistItemsHashSet(); }
  bool isLibraryLoaded() const;
  std::shared_ptr<DeviceMediaLibrary> deviceMediaLibrary() const { return library(); }
  quint32 unitID() const { return mUnitID; }

 private:
  std::shared_ptr<DeviceMediaLibrary> library() const;

  quint32 mUnitID;
  ServiceClient& mClient;
  mutable std::mutex mMutex;
  std::shared_ptr<DeviceMediaLibrary> mLibrary = std::make_shared<DeviceMediaLibrary>();
  bool mIsLibraryLoaded = false;
  std::shared_ptr<ReadMediaOperationProxy> mReadMediaOpProxy;
  std::shared_ptr<WriteMediaOperationProxy> mWriteMediaOpProxy;
  std::shared_ptr<RemoveMediaOperationProxy> mRemoveMediaOpProxy;
};
