#include "client/UI/MusicManagement/Library/DeviceMediaLibrary.h"

DeviceMediaLibrary::DeviceMediaLibrary(const std::optional<QList<MediaItem>>& mediaItems,
                                       const std::optional<QList<PlaylistMediaItem>>& playlistMediaItems) {
  for (const MediaItem& item : mediaItems.value_or(QList<MediaItem>())) {
    mMediaItems.insert(item);
    mMediaItemsHashSet.insert(qint64(item.mediaItemHash()));
  }
  for (const PlaylistMediaItem& playlist : playlistMediaItems.value_or(QList<PlaylistMediaItem>())) {
    mPlaylistMediaItems.insert(playlist);
    mPlaylistItemsHashSet.insert(qint64(playlist.playlistMediaItemHash()));
  }
  loadAllMedia();
}

void DeviceMediaLibrary::addMediaItems(const QSet<MediaItem>& items) {
  mMediaItems.unite(items);
  loadAllMedia();
}

void DeviceMediaLibrary::removeMediaItems(const QList<MediaItem>& items) {
  for (const MediaItem& item : items) mMediaItems.remove(item);
  loadAllMedia();
}

void DeviceMediaLibrary::addPlaylists(const QSet<PlaylistMediaItem>& playlists, const QSet<MediaItem>& items) {
  mPlaylistMediaItems.unite(playlists);
  mMediaItems.unite(items);
  loadAllMedia();
}

void DeviceMediaLibrary::removePlaylistMediaItems(const QList<PlaylistMediaItem>& playlists) {
  for (const PlaylistMediaItem& playlist : playlists) mPlaylistMediaItems.remove(playlist);
  loadAllMedia();
}

void DeviceMediaLibrary::loadAllMedia() {
  mArtistMap.clear();
  mAlbumMap.clear();
  mGenreMap.clear();
  mPodcastMap.clear();
  mAudiobookMap.clear();
  for (const MediaItem& item : std::as_const(mMediaItems)) {
    switch (item.categoryType()) {
      case kMediaCategorySongs:
        mArtistMap[item.artist()].append(item);
        mAlbumMap[QStringLiteral("%1-%2").arg(item.album(), item.artist())].append(item);
        mGenreMap.insert(normalisedGenre(item.genre()));
        break;
      case kMediaCategoryPodcasts: mPodcastMap[item.album()].append(item); break;
      case kMediaCategoryAudiobooks: mAudiobookMap[item.album()].append(item); break;
      default: break;
    }
  }
  mIsLoaded = !mMediaItems.isEmpty();
}

QList<PlaylistModelPtr> DeviceMediaLibrary::getPlaylists() const {
  QList<PlaylistModelPtr> out;
  for (const PlaylistMediaItem& playlist : mPlaylistMediaItems)
    out.append(PlaylistModel::initWithName(playlist.playlistTitle(), playlist.mediaItems(), playlist.mediaItemCount()));
  PlaylistModel::tellApartPlaylistsOfOneName(out);
  return out;
}

QList<ArtistModelPtr> DeviceMediaLibrary::getArtists() const {
  QList<ArtistModelPtr> out;
  for (auto it = mArtistMap.cbegin(); it != mArtistMap.cend(); ++it) {
    QHash<QString, QList<MediaItem>> byAlbum;
    QStringList order;
    for (const MediaItem& item : it.value()) {
      if (!byAlbum.contains(item.album())) order.append(item.album());
      byAlbum[item.album()].append(item);
    }
    QList<AlbumModelPtr> albums;
    for (const QString& album : std::as_const(order))
      albums.append(AlbumModel::initWithMediaItems(byAlbum[album], false));
    const QString artist = it.value().first().artist();
    out.append(ArtistModel::initWithName(artist, artist, quint64(it.value().size()), albums));
  }
  return out;
}

QList<AlbumModelPtr> DeviceMediaLibrary::getAlbums() const {
  QList<AlbumModelPtr> out;
  for (const QList<MediaItem>& songs : mAlbumMap) out.append(AlbumModel::initWithMediaItems(songs, false));
  return out;
}

QList<SongModelPtr> DeviceMediaLibrary::getSongs() const {
  QList<SongModelPtr> out;
  for (const MediaItem& item : mMediaItems)
    if (item.categoryType() == kMediaCategorySongs) out.append(SongModel::initWithMediaItem(item));
  return out;
}

QList<GenreModelPtr> DeviceMediaLibrary::getGenres() const {
  const QList<AlbumModelPtr> albums = getAlbums();
  QList<GenreModelPtr> out;
  for (const QString& genre : mGenreMap) {
    QList<AlbumModelPtr> of;
    for (const AlbumModelPtr& album : albums)
      if (album->genre == genre && album->totalSongs != 0) of.append(album);
    if (!of.isEmpty()) out.append(GenreModel::initWithGenre(genre, of));
  }
  return out;
}

QList<PodcastModelPtr> DeviceMediaLibrary::getPodcasts() const {
  QList<PodcastModelPtr> out;
  for (const QList<MediaItem>& episodes : mPodcastMap) out.append(PodcastModel::initWithPodcasts(episodes));
  return out;
}

QList<AudiobookModelPtr> DeviceMediaLibrary::getAudiobooks() const {
  QList<AudiobookModelPtr> out;
  for (const QList<MediaItem>& parts : mAudiobookMap) out.append(AudiobookModel::initWithMediaItems(parts));
  return out;
}
