#pragma once
// What every row of the music page's lists is: a media model. The base holds the sort key, the
// category, the check-box state and the on-device flag; groups (albums, artists, genres,
// podcasts, audiobooks, playlists) hand out their songs; `SongModel` is one song, podcast
// episode or audiobook part, from the device (a `MediaItem`) or from the computer's library.
//
// Check-box states: off 0, on 1, mixed -1. Songs are only ever off or on.

#include "client/UI/MusicManagement/Library/MusicLibrarySource.h"
#include "core/Media/MediaItem.h"

#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The music page's categories; a device media item's category type uses the same numbers.
enum MediaCategoryType : quint64 {
  kMediaCategoryPlaylists = 1,
  kMediaCategoryArtists = 2,
  kMediaCategoryAlbums = 3,
  kMediaCategorySongs = 4,
  kMediaCategoryGenres = 5,
  kMediaCategoryPodcasts = 6,
  kMediaCategoryAudiobooks = 7,
};

inline constexpr qint64 kSelectedStateOff = 0;
inline constexpr qint64 kSelectedStateOn = 1;
inline constexpr qint64 kSelectedStateMixed = -1;

// Which songs a group hands out.
enum class MediaModelSelectionOption : qint64 { selected = 0, all = 1 };

class MediaModelBase;
class SongModel;
using MediaModelPtr = std::shared_ptr<MediaModelBase>;
using SongModelPtr = std::shared_ptr<SongModel>;

class MediaModelBase {
 public:
  explicit MediaModelBase(std::optional<QString> sortKey, quint64 mediaType = kMediaCategorySongs)
      : mSortKey(std::move(sortKey)), mMediaType(mediaType) {}
  virtual ~MediaModelBase() = default;

  const std::optional<QString>& sortKey() const { return mSortKey; }
  void setSortKey(std::optional<QString> v) { mSortKey = std::move(v); }
  quint64 mediaType() const { return mMediaType; }
  void setMediaType(quint64 v) { mMediaType = v; }
  qint64 selectedState() const { return mSelectedState; }
  void setSelectedState(qint64 v) { mSelectedState = v; }
  // Groups work it out from their songs; writing it changes only the stored flag.
  virtual bool isOnDevice() const { return mIsOnDevice; }
  virtual void setIsOnDevice(bool v) { mIsOnDevice = v; }

  virtual qint64 numberOfChildrenItems() const { return 0; }
  virtual bool isItemExpandable() const { return false; }
  virtual MediaModelPtr childAtIndex(qint64) const { return nullptr; }
  virtual void setSelectedStateForAllItems(qint64) {}
  virtual qint64 calculateAggregateSelectedState() { return kSelectedStateOff; }

 private:
  std::optional<QString> mSortKey;
  quint64 mMediaType;
  qint64 mSelectedState = kSelectedStateOff;
  bool mIsOnDevice = false;
};

// Adopted by every group model.
class MediaModelGroup {
 public:
  virtual ~MediaModelGroup() = default;
  virtual QList<SongModelPtr> getChildren(MediaModelSelectionOption option) const = 0;
};

class SongModel : public MediaModelBase {
 public:
  // A song on the device.
  static SongModelPtr initWithMediaItem(const MediaItem& item);
  // A song of the computer's library.
  static SongModelPtr initWithITLibMediaItem(const LibraryMediaItemPtr& item);

  QString name, artist, album, genre;
  quint64 duration = 0;
  quint64 trackNumber = 0;
  QString nameSortKey, artistSortKey, albumSortKey, genreSortKey;
  std::optional<QDateTime> podcastDate;
  QString podcastDescription;
  std::optional<QDateTime> dateModified;
  bool partOfCompilation = false;
  bool isDRMProtected = false;
  LibraryMediaItemPtr iTunesMediaItem;
  // A device song's item (held apart: the library's songs, by far the most, have none).
  std::shared_ptr<const MediaItem> mediaItem;
  qint64 songModelHash = 0;

  // The file identity (equality of song models stays identity).
  qint64 hash() const { return songModelHash; }
  // The library item's artwork; none for device songs.
  std::optional<QImage> artwork() const;

  void setSelectedStateForAllItems(qint64 state) override { setSelectedState(state); }
  qint64 calculateAggregateSelectedState() override { return selectedState(); }

 private:
  using MediaModelBase::MediaModelBase;
};

// The shared rules of groups whose children are songs.
namespace media_selection {
// Mixed counts as on.
inline qint64 requested(qint64 state) { return state == kSelectedStateMixed ? kSelectedStateOn : state; }
// Over the models that are not on the device: on when one is on and none off, mixed when some
// are on and some off, else off (a mixed model counts as neither).
qint64 aggregate(const QList<MediaModelPtr>& models);
qint64 aggregate(const QList<SongModelPtr>& songs);
// Every song not on the device gets the state (mixed as on); `protectedOff`: protected songs
// get off instead.
void setAll(const QList<SongModelPtr>& songs, qint64 state, bool protectedOff);
// Songs whose state is not off, or all of them.
QList<SongModelPtr> children(const QList<SongModelPtr>& songs, MediaModelSelectionOption option);
// True when every song is on the device (also for none).
bool allOnDevice(const QList<SongModelPtr>& songs);
// Sorted by track number (unsigned, stable).
QList<SongModelPtr> byTrackNumber(QList<SongModelPtr> songs);
}  // namespace media_selection

// A group whose children are its songs, in its own order (albums, audiobooks, podcasts,
// playlists); the common selection rules, protected songs ticked like any other.
class SongGroupModel : public MediaModelBase, public MediaModelGroup {
 public:
  qint64 numberOfChildrenItems() const override { return groupSongs().size(); }
  bool isItemExpandable() const override { return !groupSongs().isEmpty(); }
  MediaModelPtr childAtIndex(qint64 index) const override { return groupSongs().at(index); }
  void setSelectedStateForAllItems(qint64 state) override { media_selection::setAll(groupSongs(), state, false); }
  qint64 calculateAggregateSelectedState() override {
    setSelectedState(media_selection::aggregate(groupSongs()));
    return selectedState();
  }
  QList<SongModelPtr> getChildren(MediaModelSelectionOption option) const override {
    return media_selection::children(groupSongs(), option);
  }

 protected:
  using MediaModelBase::MediaModelBase;
  virtual const QList<SongModelPtr>& groupSongs() const = 0;
};

// The library item's artwork image, or none.
std::optional<QImage> artworkOfLibraryItem(const LibraryMediaItemPtr& item);
// The normalised genre: "Unknown" for a missing, empty or "genre" one.
QString normalisedGenre(const std::optional<QString>& genre);
