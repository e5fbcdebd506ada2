#include "client/UI/MusicManagement/MediaModelBase.h"

#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"

#include <QFileInfo>
#include <algorithm>

namespace {

QString orUnknown(const QString& text) { return text.isEmpty() ? MediaItem::unknownText() : text; }

}  // namespace

SongModelPtr SongModel::initWithMediaItem(const MediaItem& item) {
  const SongModelPtr song =
      std::make_shared<SongModel>(item.name().isEmpty() ? std::nullopt : std::optional<QString>(item.name()));
  song->name = orUnknown(item.name());
  song->artist = orUnknown(item.artist());
  song->album = orUnknown(item.album());
  song->genre = orUnknown(item.genre());
  song->duration = item.duration();
  song->trackNumber = item.trackNumber();
  song->nameSortKey = song->name;
  song->artistSortKey = song->artist;
  song->albumSortKey = song->album;
  song->genreSortKey = song->genre;
  if (item.dateModified().isValid()) {
    song->podcastDate = item.dateModified();
    song->dateModified = item.dateModified();
  }
  song->songModelHash = qint64(MediaItem::hashForFile(item.filePath(), item.fileSize()));
  song->mediaItem = std::make_shared<const MediaItem>(item);
  return song;
}

SongModelPtr SongModel::initWithITLibMediaItem(const LibraryMediaItemPtr& item) {
  const SongModelPtr song =
      std::make_shared<SongModel>(item->sortTitle ? item->sortTitle : std::optional<QString>(item->title));
  song->name = orUnknown(item->title);
  song->artist = item->artist && item->artist->name ? *item->artist->name : MediaItem::unknownText();
  song->album = item->album && item->album->title ? *item->album->title : MediaItem::unknownText();
  song->genre = orUnknown(item->genre);
  song->duration = item->totalTime;
  song->trackNumber = item->trackNumber;
  song->nameSortKey = item->sortTitle ? *item->sortTitle : song->name;
  song->artistSortKey = item->artist && item->artist->sortName ? *item->artist->sortName : song->artist;
  song->albumSortKey = item->album && item->album->sortTitle ? *item->album->sortTitle : song->album;
  song->genreSortKey = song->genre;
  song->podcastDate = item->releaseDate;
  song->podcastDescription = item->description;
  song->dateModified = item->modifiedDate;
  // Without a location the name part is 0: the identity is the size alone.
  song->songModelHash =
      qint64(item->location.isEmpty() ? item->fileSize : MediaItem::hashForFile(item->location, item->fileSize));
  song->partOfCompilation = item->album && item->album->isCompilation;
  song->isDRMProtected = item->isDRMProtected;
  song->iTunesMediaItem = item;
  return song;
}

std::optional<QImage> SongModel::artwork() const { return artworkOfLibraryItem(iTunesMediaItem); }

std::optional<QImage> artworkOfLibraryItem(const LibraryMediaItemPtr& item) {
  if (!item || !item->hasArtworkAvailable || (!item->artwork && !item->artworkInFile)) return std::nullopt;
  QImage image = item->artwork ? item->artwork() : music_library::artworkOfFile(item->location);
  if (image.isNull()) return std::nullopt;
  return image;
}

QString normalisedGenre(const std::optional<QString>& genre) {
  if (!genre || genre->isEmpty() || *genre == QLatin1String("genre")) return MediaItem::unknownText();
  return *genre;
}

namespace media_selection {

qint64 aggregate(const QList<MediaModelPtr>& models) {
  bool on = false, off = false;
  for (const MediaModelPtr& model : models) {
    if (model->isOnDevice()) continue;
    if (model->selectedState() == kSelectedStateOn) on = true;
    else if (model->selectedState() == kSelectedStateOff) off = true;
  }
  if (on && !off) return kSelectedStateOn;
  if (on && off) return kSelectedStateMixed;
  return kSelectedStateOff;
}

qint64 aggregate(const QList<SongModelPtr>& songs) {
  return aggregate(QList<MediaModelPtr>(songs.begin(), songs.end()));
}

void setAll(const QList<SongModelPtr>& songs, qint64 state, bool protectedOff) {
  const qint64 wanted = requested(state);
  for (const SongModelPtr& song : songs) {
    if (song->isOnDevice()) continue;
    song->setSelectedState(protectedOff && song->isDRMProtected ? kSelectedStateOff : wanted);
  }
}

QList<SongModelPtr> children(const QList<SongModelPtr>& songs, MediaModelSelectionOption option) {
  if (option == MediaModelSelectionOption::all) return songs;
  QList<SongModelPtr> out;
  for (const SongModelPtr& song : songs)
    if (song->selectedState() != kSelectedStateOff) out.append(song);
  return out;
}

bool allOnDevice(const QList<SongModelPtr>& songs) {
  return std::all_of(songs.begin(), songs.end(), [](const SongModelPtr& song) { return song->isOnDevice(); });
}

QList<SongModelPtr> byTrackNumber(QList<SongModelPtr> songs) {
  const auto before = [](const SongModelPtr& a, const SongModelPtr& b) { return a->trackNumber < b->trackNumber; };
  // Most lists come in order already (an album's copies); an album's few songs are put in order
  // in place, without the buffer of a merge.
  if (std::is_sorted(songs.cbegin(), songs.cend(), before)) return songs;
  if (songs.size() > 32) {
    std::stable_sort(songs.begin(), songs.end(), before);
    return songs;
  }
  for (auto it = songs.begin(); it != songs.end(); ++it)
    std::rotate(std::upper_bound(songs.begin(), it, *it, before), it, it + 1);
  return songs;
}

}  // namespace media_selection
