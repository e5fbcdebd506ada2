#include "client/UI/MusicManagement/ArtistModel.h"

#include <algorithm>

namespace {

QList<SongModelPtr> songEntriesOf(const QList<MediaModelPtr>& entries) {
  QList<SongModelPtr> songs;
  for (const MediaModelPtr& entry : entries)
    if (auto song = std::dynamic_pointer_cast<SongModel>(entry)) songs.append(song);
  return songs;
}

}  // namespace

void FlattenedAlbumListModel::appendAlbum(const AlbumModel& album) {
  flattenedAlbumList.append(AlbumModel::initWithAlbumModel(album));
  for (const SongModelPtr& song : media_selection::byTrackNumber(album.tracks)) flattenedAlbumList.append(song);
}

void FlattenedAlbumListModel::setSelectedStateForAllItems(qint64 state) {
  const qint64 wanted = media_selection::requested(state);
  for (const MediaModelPtr& entry : std::as_const(flattenedAlbumList)) {
    if (entry->isOnDevice()) continue;
    const auto song = std::dynamic_pointer_cast<SongModel>(entry);
    entry->setSelectedState(song && song->isDRMProtected ? kSelectedStateOff : wanted);
  }
}

qint64 FlattenedAlbumListModel::calculateAggregateSelectedState() {
  setSelectedState(media_selection::aggregate(songEntriesOf(flattenedAlbumList)));
  return selectedState();
}

QList<SongModelPtr> FlattenedAlbumListModel::getChildren(MediaModelSelectionOption option) const {
  return media_selection::children(songEntriesOf(flattenedAlbumList), option);
}

bool FlattenedAlbumListModel::isOnDevice() const {
  return std::all_of(flattenedAlbumList.begin(), flattenedAlbumList.end(),
                     [](const MediaModelPtr& entry) { return entry->isOnDevice(); });
}

ArtistModelPtr ArtistModel::initWithName(const std::optional<QString>& name, const std::optional<QString>& sortKey,
                                         quint64 songCount, const QList<AlbumModelPtr>& albums) {
  ArtistModelPtr artist(new ArtistModel());
  artist->name = name.value_or(MediaItem::unknownText());
  artist->nameSortKey = artist->name;
  artist->setSortKey(sortKey ? sortKey : name ? name : std::optional<QString>(MediaItem::unknownText()));
  artist->songCount = songCount;
  for (const AlbumModelPtr& album : albums) artist->appendAlbum(*album);
  return artist;
}
