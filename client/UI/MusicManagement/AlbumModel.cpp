#include "client/UI/MusicManagement/AlbumModel.h"

#include "core/util/DodozeBundles.h"

namespace {

QString variousArtists() { return DodozeBundles::getClientLocalizedString(QStringLiteral("VariousArtists")); }

}  // namespace

AlbumModelPtr AlbumModel::initWithTracks(const QList<SongModelPtr>& songs, bool compilation) {
  AlbumModelPtr album(new AlbumModel());
  const SongModelPtr first = songs.value(0);
  const LibraryMediaItemPtr item = first ? first->iTunesMediaItem : nullptr;
  const std::optional<LibraryAlbum> source = item ? item->album : std::nullopt;
  if (source && source->sortTitle) album->setSortKey(source->sortTitle);
  else album->setSortKey(item ? item->title : MediaItem::unknownText());
  album->name = source && source->title ? *source->title : MediaItem::unknownText();
  album->nameSortKey = album->sortString = album->name;
  album->firstTrack = first;
  album->isCompilation = compilation;
  if (compilation) album->artist = variousArtists();
  else if (source && source->albumArtist) album->artist = *source->albumArtist;
  else if (item && item->artist && item->artist->name) album->artist = *item->artist->name;
  else album->artist = MediaItem::unknownText();
  album->totalSongs = quint64(songs.size());
  album->tracks = media_selection::byTrackNumber(songs);
  album->genre = item ? normalisedGenre(item->genre) : MediaItem::unknownText();
  return album;
}

AlbumModelPtr AlbumModel::initWithMediaItems(const QList<MediaItem>& items, bool compilation) {
  AlbumModelPtr album(new AlbumModel());
  QList<SongModelPtr> songs;
  for (const MediaItem& item : items) songs.append(SongModel::initWithMediaItem(item));
  album->tracks = media_selection::byTrackNumber(songs);
  const MediaItem first = items.value(0);
  album->name = first.album().isEmpty() ? MediaItem::unknownText() : first.album();
  album->nameSortKey = album->sortString = album->name;
  album->isCompilation = compilation;
  album->artist = compilation ? variousArtists() : first.artist().isEmpty() ? MediaItem::unknownText() : first.artist();
  album->totalSongs = quint64(items.size());
  album->firstTrack = album->tracks.value(0);
  album->genre = normalisedGenre(first.genre());
  if (!first.album().isEmpty()) album->setSortKey(first.album());
  return album;
}

AlbumModelPtr AlbumModel::initWithAlbumModel(const AlbumModel& other) {
  AlbumModelPtr album(new AlbumModel());
  album->name = other.name;
  album->nameSortKey = other.nameSortKey;
  album->sortString = other.sortString;
  album->artist = other.artist;
  album->genre = other.genre;
  album->isCompilation = other.isCompilation;
  album->totalSongs = other.totalSongs;
  album->tracks = other.tracks;
  album->firstTrack = other.firstTrack;
  if (other.firstTrack) album->setSortKey(other.firstTrack->albumSortKey);
  return album;
}

std::optional<QImage> AlbumModel::artwork() const {
  return firstTrack ? artworkOfLibraryItem(firstTrack->iTunesMediaItem) : std::nullopt;
}

void AlbumModel::setSelectedStateForAllItems(qint64 state) { media_selection::setAll(tracks, state, true); }

QList<SongModelPtr> AlbumModel::getChildren(MediaModelSelectionOption option) const {
  return media_selection::children(tracks.mid(0, qsizetype(totalSongs)), option);
}
