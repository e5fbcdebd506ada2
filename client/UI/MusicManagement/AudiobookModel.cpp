#include "client/UI/MusicManagement/AudiobookModel.h"

#include <algorithm>

namespace {

quint64 durationOf(const QList<SongModelPtr>& songs) {
  quint64 sum = 0;
  for (const SongModelPtr& song : songs) sum += song->duration;
  return sum;
}

}  // namespace

AudiobookModelPtr AudiobookModel::initWithTracks(const QList<SongModelPtr>& tracks) {
  AudiobookModelPtr book(new AudiobookModel());
  const SongModelPtr first = tracks.value(0);
  const LibraryMediaItemPtr item = first ? first->iTunesMediaItem : nullptr;
  book->title = item && item->album && item->album->title ? *item->album->title : MediaItem::unknownText();
  book->titleSortKey = book->title;
  book->author = item && item->artist && item->artist->name ? *item->artist->name : MediaItem::unknownText();
  book->authorSortKey = book->author;
  book->firstTrack = first;
  book->tracks = tracks;
  book->duration = durationOf(tracks);
  if (item) book->setSortKey(item->sortTitle ? item->sortTitle : std::optional<QString>(item->title));
  return book;
}

AudiobookModelPtr AudiobookModel::initWithMediaItems(const QList<MediaItem>& items) {
  AudiobookModelPtr book(new AudiobookModel());
  const MediaItem first = items.value(0);
  book->title = book->titleSortKey = first.album().isEmpty() ? MediaItem::unknownText() : first.album();
  book->author = book->authorSortKey = first.artist().isEmpty() ? MediaItem::unknownText() : first.artist();
  for (const MediaItem& item : items) book->tracks.append(SongModel::initWithMediaItem(item));
  std::stable_sort(book->tracks.begin(), book->tracks.end(), [](const SongModelPtr& a, const SongModelPtr& b) {
    if (a->trackNumber != b->trackNumber) return a->trackNumber < b->trackNumber;
    return a->nameSortKey < b->nameSortKey;
  });
  book->duration = durationOf(book->tracks);
  if (!items.isEmpty()) book->firstTrack = SongModel::initWithMediaItem(first);
  if (!first.name().isEmpty()) book->setSortKey(first.name());
  return book;
}

std::optional<QImage> AudiobookModel::image() const {
  return firstTrack ? artworkOfLibraryItem(firstTrack->iTunesMediaItem) : std::nullopt;
}
