#include "client/UI/MusicManagement/GenreModel.h"

#include <algorithm>

GenreModelPtr GenreModel::initWithGenre(const QString& text, const QList<AlbumModelPtr>& given) {
  GenreModelPtr genre(new GenreModel());
  genre->albums = given;
  // Character codes, case-sensitive, without the locale: "Z" before "a".
  std::stable_sort(genre->albums.begin(), genre->albums.end(),
                   [](const AlbumModelPtr& a, const AlbumModelPtr& b) { return a->name < b->name; });
  for (const AlbumModelPtr& album : std::as_const(genre->albums)) {
    genre->appendAlbum(*album);
    genre->songCount += album->tracks.size();
  }
  genre->albumCount = given.size();
  genre->genre = genre->genreSortKey = text;
  genre->setSortKey(text);
  return genre;
}
