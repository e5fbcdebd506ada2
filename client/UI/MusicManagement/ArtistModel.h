#pragma once
// One artist: its albums, each album entry (a copy with its own check-box state) followed
// directly by the album's songs, kept as one flat list.

#include "client/UI/MusicManagement/AlbumModel.h"

// A group whose children are album entries (copies with their own check-box state) each followed
// by the album's songs, all on one level (artists and genres). Album entries are never handed
// out and never counted; protected songs stay off.
class FlattenedAlbumListModel : public MediaModelBase, public MediaModelGroup {
 public:
  QList<MediaModelPtr> flattenedAlbumList;

  qint64 numberOfChildrenItems() const override { return flattenedAlbumList.size(); }
  bool isItemExpandable() const override { return !flattenedAlbumList.isEmpty(); }
  MediaModelPtr childAtIndex(qint64 index) const override { return flattenedAlbumList.at(index); }
  void setSelectedStateForAllItems(qint64 state) override;
  qint64 calculateAggregateSelectedState() override;
  QList<SongModelPtr> getChildren(MediaModelSelectionOption option) const override;
  // True when every entry is (an album entry: all of its songs).
  bool isOnDevice() const override;

 protected:
  using MediaModelBase::MediaModelBase;
  // An entry of the album (a copy), then its songs by track number.
  void appendAlbum(const AlbumModel& album);
};

class ArtistModel;
using ArtistModelPtr = std::shared_ptr<ArtistModel>;

class ArtistModel : public FlattenedAlbumListModel {
 public:
  static ArtistModelPtr initWithName(const std::optional<QString>& name, const std::optional<QString>& sortKey,
                                     quint64 songCount, const QList<AlbumModelPtr>& albums);

  QString name;
  // As the builder counted them.
  quint64 songCount = 0;
  QString nameSortKey;

 private:
  ArtistModel() : FlattenedAlbumListModel(std::nullopt, kMediaCategoryArtists) {}
};
