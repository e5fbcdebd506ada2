#include "client/UI/MusicManagement/PlaylistModel.h"

#include "core/util/StringHash.h"

#include <QHash>
#include <QSet>

namespace {

// The string hash of the name + 31, then h = identity + 31 h for each distinct file, in order
// (wrapping at 64 bits): the formula of the device's playlist record.
qint64 hashOf(const QString& name, const QList<quint64>& identities) {
  quint64 h = utl::stableStringHash(name) + 31;
  for (const quint64 identity : identities) h = identity + 31 * h;
  return qint64(h);
}

}  // namespace

PlaylistModelPtr PlaylistModel::make(const std::optional<QString>& name, QList<SongModelPtr> songs) {
  PlaylistModelPtr playlist(new PlaylistModel());
  playlist->name = playlist->nameSortKey = name.value_or(MediaItem::unknownText());
  playlist->setSortKey(name);
  playlist->tracks = std::move(songs);
  playlist->trackCount = quint64(playlist->tracks.size());
  for (const SongModelPtr& song : std::as_const(playlist->tracks)) playlist->duration += song->duration;
  return playlist;
}

PlaylistModelPtr PlaylistModel::initWithName(const std::optional<QString>& name,
                                             const QList<SongModelPtr>& songModels) {
  PlaylistModelPtr playlist = make(name, songModels);
  playlist->playlistModelHash = getHashFromPlaylist(playlist->name, songModels);
  return playlist;
}

PlaylistModelPtr PlaylistModel::initWithName(const std::optional<QString>& name, const QList<MediaItem>& mediaItems,
                                             quint64) {
  QList<SongModelPtr> songs;
  for (const MediaItem& item : mediaItems) songs.append(SongModel::initWithMediaItem(item));
  PlaylistModelPtr playlist = make(name, std::move(songs));
  playlist->playlistModelHash = getHashFromPlaylist(playlist->name, mediaItems);
  return playlist;
}

qint64 PlaylistModel::getHashFromPlaylist(const QString& name, const QList<SongModelPtr>& songModels) {
  // Songs repeat only when they are the same model.
  QSet<const SongModel*> seen;
  QList<quint64> identities;
  for (const SongModelPtr& song : songModels) {
    if (seen.contains(song.get())) continue;
    seen.insert(song.get());
    identities.append(quint64(song->hash()));
  }
  return hashOf(name, identities);
}

qint64 PlaylistModel::getHashFromPlaylist(const QString& name, const QList<MediaItem>& mediaItems) {
  // Media items repeat when their file identities are equal.
  QSet<quint64> seen;
  QList<quint64> identities;
  for (const MediaItem& item : mediaItems) {
    if (seen.contains(item.mediaItemHash())) continue;
    seen.insert(item.mediaItemHash());
    identities.append(item.mediaItemHash());
  }
  return hashOf(name, identities);
}

void PlaylistModel::tellApartPlaylistsOfOneName(const QList<PlaylistModelPtr>& playlists) {
  QHash<QString, QList<PlaylistModelPtr>> byName;
  for (const PlaylistModelPtr& playlist : playlists) byName[playlist->name].append(playlist);
  for (const QList<PlaylistModelPtr>& same : std::as_const(byName)) {
    QSet<QString> places;
    for (const PlaylistModelPtr& playlist : same) places.insert(playlist->place);
    const bool placesTellApart = places.size() == same.size() && !places.contains(QString());
    for (qsizetype i = 0; i < same.size(); ++i) {
      if (same.size() == 1) same.at(i)->place.clear();
      else if (!placesTellApart) same.at(i)->place = QString::number(i + 1);
    }
  }
}
