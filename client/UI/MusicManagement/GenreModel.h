#pragma once
// One genre: its albums sorted by name, each album entry (a copy) followed by the album's songs,
// on one level under the genre.

#include "client/UI/MusicManagement/ArtistModel.h"

class GenreModel;
using GenreModelPtr = std::shared_ptr<GenreModel>;

class GenreModel : public FlattenedAlbumListModel {
 public:
  static GenreModelPtr initWithGenre(const QString& genre, const QList<AlbumModelPtr>& albums);

  QString genre;
  qint64 albumCount = 0;
  qint64 songCount = 0;
  QString genreSortKey;
  // The given albums, by name in character-code order.
  QList<AlbumModelPtr> albums;

 private:
  GenreModel() : FlattenedAlbumListModel(std::nullopt, kMediaCategoryGenres) {}
};
