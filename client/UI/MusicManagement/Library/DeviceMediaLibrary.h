#pragma once
// What a music-capable device carries, as the service read it: its media items and playlists,
// turned into the media models of the music page, and the two hash sets by which the computer's
// library marks what is already on the device. The device media manager keeps it current after
// writes and removals (the hash sets stay as read).

#include "client/UI/MusicManagement/AlbumModel.h"
#include "client/UI/MusicManagement/ArtistModel.h"
#include "client/UI/MusicManagement/AudiobookModel.h"
#include "client/UI/MusicManagement/GenreModel.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/MusicManagement/PodcastModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

// The seven lists of the music page, each call a new list of new models.
class AbstractMediaHelper {
 public:
  virtual ~AbstractMediaHelper() = default;
  virtual QList<PlaylistModelPtr> getPlaylists() const = 0;
  virtual QList<ArtistModelPtr> getArtists() const = 0;
  virtual QList<AlbumModelPtr> getAlbums() const = 0;
  virtual QList<SongModelPtr> getSongs() const = 0;
  virtual QList<GenreModelPtr> getGenres() const = 0;
  virtual QList<PodcastModelPtr> getPodcasts() const = 0;
  virtual QList<AudiobookModelPtr> getAudiobooks() const = 0;
};

class DeviceMediaLibrary : public AbstractMediaHelper {
 public:
  // An empty library that is not loaded.
  DeviceMediaLibrary() : DeviceMediaLibrary(std::nullopt, std::nullopt) {}
  DeviceMediaLibrary(const std::optional<QList<MediaItem>>& mediaItems,
                     const std::optional<QList<PlaylistMediaItem>>& playlistMediaItems);

  void addMediaItems(const QSet<MediaItem>& items);
  void removeMediaItems(const QList<MediaItem>& items);
  void addPlaylists(const QSet<PlaylistMediaItem>& playlists, const QSet<MediaItem>& items);
  void removePlaylistMediaItems(const QList<PlaylistMediaItem>& playlists);

  QList<PlaylistModelPtr> getPlaylists() const override;
  QList<ArtistModelPtr> getArtists() const override;
  QList<AlbumModelPtr> getAlbums() const override;
  QList<SongModelPtr> getSongs() const override;
  QList<GenreModelPtr> getGenres() const override;
  QList<PodcastModelPtr> getPodcasts() const override;
  QList<AudiobookModelPtr> getAudiobooks() const override;

  // At least one media item.
  bool isLoaded() const { return mIsLoaded; }
  const QSet<qint64>& mediaItemsHashSet() const { return mMediaItemsHashSet; }
  const QSet<qint64>& playlistItemsHashSet() const { return mPlaylistItemsHashSet; }
  const QSet<MediaItem>& mediaItems() const { return mMediaItems; }
  const QSet<PlaylistMediaItem>& playlistMediaItems() const { return mPlaylistMediaItems; }

 private:
  void loadAllMedia();

  bool mIsLoaded = false;
  QSet<qint64> mMediaItemsHashSet;
  QSet<qint64> mPlaylistItemsHashSet;
  QSet<MediaItem> mMediaItems;
  QSet<PlaylistMediaItem> mPlaylistMediaItems;
  QHash<QString, QList<MediaItem>> mArtistMap;
  QHash<QString, QList<MediaItem>> mAlbumMap;
  QSet<QString> mGenreMap;
  QHash<QString, QList<MediaItem>> mPodcastMap;
  QHash<QString, QList<MediaItem>> mAudiobookMap;
};
