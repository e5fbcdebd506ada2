#pragma once
// One album: a row of the Albums category, or (as a copy) an album entry of an artist or a
// genre. Its songs are held in track order; a copy shares them with its album.

#include "client/UI/MusicManagement/MediaModelBase.h"

class AlbumModel;
using AlbumModelPtr = std::shared_ptr<AlbumModel>;

class AlbumModel : public SongGroupModel {
 public:
  // An album of the computer's library, from its song models (not empty).
  static AlbumModelPtr initWithTracks(const QList<SongModelPtr>& tracks, bool isCompilation);
  // An album of the device, from its media items (not empty).
  static AlbumModelPtr initWithMediaItems(const QList<MediaItem>& items, bool isCompilation);
  // A copy with a check-box state of its own, sharing the songs.
  static AlbumModelPtr initWithAlbumModel(const AlbumModel& album);

  QString name, artist;
  quint64 totalSongs = 0;
  QList<SongModelPtr> tracks;
  QString genre;
  QString sortString;
  bool isCompilation = false;
  QString nameSortKey;
  SongModelPtr firstTrack;

  std::optional<QImage> artwork() const;

  qint64 numberOfChildrenItems() const override { return qint64(totalSongs); }
  bool isItemExpandable() const override { return totalSongs != 0; }
  // Protected songs stay off.
  void setSelectedStateForAllItems(qint64 state) override;
  QList<SongModelPtr> getChildren(MediaModelSelectionOption option) const override;
  // True when every song is on the device (also for none).
  bool isOnDevice() const override { return media_selection::allOnDevice(tracks); }

 private:
  const QList<SongModelPtr>& groupSongs() const override { return tracks; }
  AlbumModel() : SongGroupModel(std::nullopt, kMediaCategoryAlbums) {}
};
