#pragma once
// One audiobook: its parts as songs, its title, author, total duration and cover.

#include "client/UI/MusicManagement/MediaModelBase.h"

class AudiobookModel;
using AudiobookModelPtr = std::shared_ptr<AudiobookModel>;

class AudiobookModel : public SongGroupModel {
 public:
  // A book of the computer's library: the parts in the given order (not empty).
  static AudiobookModelPtr initWithTracks(const QList<SongModelPtr>& tracks);
  // A book of the device: the parts by track number, then name (not empty).
  static AudiobookModelPtr initWithMediaItems(const QList<MediaItem>& items);

  QString title, author;
  QList<SongModelPtr> tracks;
  quint64 duration = 0;
  QString titleSortKey, authorSortKey;
  // For a device book a song model of its own, not one of the parts.
  SongModelPtr firstTrack;

  std::optional<QImage> image() const;

  bool isOnDevice() const override { return media_selection::allOnDevice(tracks); }

 private:
  const QList<SongModelPtr>& groupSongs() const override { return tracks; }
  AudiobookModel() : SongGroupModel(std::nullopt, kMediaCategoryAudiobooks) {}
};
