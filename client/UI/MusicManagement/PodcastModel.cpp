#include "client/UI/MusicManagement/PodcastModel.h"

#include <algorithm>

namespace {

// Newest first; episodes without a date last.
bool newer(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
  if (!b) return bool(a);
  if (!a) return false;
  return *a > *b;
}

std::optional<QDateTime> dateOf(const MediaItem& item) {
  return item.dateModified().isValid() ? std::optional<QDateTime>(item.dateModified()) : std::nullopt;
}

}  // namespace

PodcastModelPtr PodcastModel::initWithSongModels(const QList<SongModelPtr>& episodes) {
  PodcastModelPtr podcast(new PodcastModel());
  podcast->firstTrack = episodes.value(0);
  const LibraryMediaItemPtr item = podcast->firstTrack ? podcast->firstTrack->iTunesMediaItem : nullptr;
  const std::optional<LibraryAlbum> album = item ? item->album : std::nullopt;
  podcast->name = podcast->nameSortKey = album && album->title ? *album->title : MediaItem::unknownText();
  podcast->podcasts = episodes;
  std::stable_sort(podcast->podcasts.begin(), podcast->podcasts.end(),
                   [](const SongModelPtr& a, const SongModelPtr& b) { return newer(a->podcastDate, b->podcastDate); });
  if (album) podcast->setSortKey(album->sortTitle ? album->sortTitle : album->title);
  return podcast;
}

PodcastModelPtr PodcastModel::initWithPodcasts(const QList<MediaItem>& given) {
  PodcastModelPtr podcast(new PodcastModel());
  if (!given.isEmpty()) podcast->firstMediaItem = given.first();
  const QString album = given.isEmpty() ? QString() : given.first().album();
  podcast->name = podcast->nameSortKey = album.isEmpty() ? MediaItem::unknownText() : album;
  QList<MediaItem> items = given;
  std::stable_sort(items.begin(), items.end(),
                   [](const MediaItem& a, const MediaItem& b) { return newer(dateOf(a), dateOf(b)); });
  for (const MediaItem& item : std::as_const(items)) podcast->podcasts.append(SongModel::initWithMediaItem(item));
  // The title of the first episode given, not the show's.
  if (!given.isEmpty() && !given.first().name().isEmpty()) podcast->setSortKey(given.first().name());
  return podcast;
}

std::optional<QImage> PodcastModel::artwork() const {
  return firstTrack ? artworkOfLibraryItem(firstTrack->iTunesMediaItem) : std::nullopt;
}
