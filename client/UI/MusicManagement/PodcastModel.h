#pragma once
// One podcast (a show): its episodes as songs, newest first.

#include "client/UI/MusicManagement/MediaModelBase.h"

class PodcastModel;
using PodcastModelPtr = std::shared_ptr<PodcastModel>;

class PodcastModel : public SongGroupModel {
 public:
  // A podcast of the computer's library, from its episodes' song models.
  static PodcastModelPtr initWithSongModels(const QList<SongModelPtr>& episodes);
  // A podcast of the device, from its episodes' media items.
  static PodcastModelPtr initWithPodcasts(const QList<MediaItem>& items);

  QString name;
  QList<SongModelPtr> podcasts;
  QString nameSortKey;
  // The first episode given: a library podcast's song, a device podcast's media item.
  SongModelPtr firstTrack;
  std::optional<MediaItem> firstMediaItem;

  std::optional<QImage> artwork() const;

  bool isOnDevice() const override { return media_selection::allOnDevice(podcasts); }

 private:
  const QList<SongModelPtr>& groupSongs() const override { return podcasts; }
  PodcastModel() : SongGroupModel(std::nullopt, kMediaCategoryPodcasts) {}
};
