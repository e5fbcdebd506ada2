#pragma once
// One playlist: its songs in playlist order (repeats included) and a content hash of its name
// and distinct files, by which a playlist of the computer's library is found on the device (the
// device's playlist record makes the same number).

#include "client/UI/MusicManagement/MediaModelBase.h"

class PlaylistModel;
using PlaylistModelPtr = std::shared_ptr<PlaylistModel>;

class PlaylistModel : public SongGroupModel {
 public:
  static PlaylistModelPtr initWithName(const std::optional<QString>& name, const QList<SongModelPtr>& songModels);
  // `mediaItemCount` is accepted and not used: the count is that of the items.
  static PlaylistModelPtr initWithName(const std::optional<QString>& name, const QList<MediaItem>& mediaItems,
                                       quint64 mediaItemCount);
  static qint64 getHashFromPlaylist(const QString& name, const QList<SongModelPtr>& songModels);
  static qint64 getHashFromPlaylist(const QString& name, const QList<MediaItem>& mediaItems);

  QString name;
  // Shown beside the name where the list holds more than one playlist of that name (the
  // playlist's folder, else its place among them); never sent.
  QString place;
  QList<SongModelPtr> tracks;
  quint64 trackCount = 0;
  quint64 duration = 0;
  QString nameSortKey;
  qint64 playlistModelHash = 0;

  qint64 hash() const { return playlistModelHash; }

  // Playlists of one name get what tells them apart as their place: their own places when those
  // differ, else their places among them ("1", "2"...); a name of its own shows alone.
  static void tellApartPlaylistsOfOneName(const QList<PlaylistModelPtr>& playlists);

 private:
  const QList<SongModelPtr>& groupSongs() const override { return tracks; }
  PlaylistModel() : SongGroupModel(std::nullopt, kMediaCategoryPlaylists) {}
  static PlaylistModelPtr make(const std::optional<QString>& name, QList<SongModelPtr> songs);
};
