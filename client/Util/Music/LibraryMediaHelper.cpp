#include "client/Util/Music/LibraryMediaHelper.h"

#include "client/Util/Music/MusicLibrarySources.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/util/StringHash.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <future>

namespace {

// Appends to the list of `key`, remembering the order keys first came in.
void note(QHash<QString, QList<LibraryMediaItemPtr>>& map, QStringList& order, const QString& key,
          const LibraryMediaItemPtr& item) {
  auto it = map.find(key);
  if (it == map.end()) {
    order.append(key);
    it = map.insert(key, {});
  }
  it->append(item);
}

QString artistKeyOf(const LibraryMediaItem& item) {
  if (!item.artist || !item.artist->name) return QStringLiteral("Unknown");
  if (item.artist->persistentID) return QString::number(*item.artist->persistentID);
  return *item.artist->name;
}

QString genreKeyOf(const LibraryMediaItem& item) { return normalisedGenre(item.genre); }

QString audiobookKeyOf(const LibraryMediaItem& item) {
  return item.album && item.album->title && !item.album->title->isEmpty() ? *item.album->title
                                                                          : MediaItem::unknownText();
}

}  // namespace

LibraryMediaHelper::LibraryMediaHelper(QStringList supportedMediaFileTypes, std::shared_ptr<MusicLibrarySource> source,
                                       AlbumArtHelper* albumArtHelper)
    : mSupportedMediaFileTypes(std::move(supportedMediaFileTypes)),
      mSource(source ? std::move(source) : defaultMusicLibrarySource()),
      mAlbumArtHelper(albumArtHelper ? albumArtHelper : &AlbumArtHelper::sharedInstance()) {
  for (QString& type : mSupportedMediaFileTypes) type = type.toLower();
}

QString LibraryMediaHelper::getAlbumHashString(const LibraryMediaItem& item) {
  const QString title = item.album && item.album->title ? *item.album->title : QStringLiteral("Unknown");
  const QString by = item.album && item.album->albumArtist ? *item.album->albumArtist
                     : item.artist && item.artist->name    ? *item.artist->name
                                                           : QStringLiteral("Unknown");
  const quint64 count = item.album ? item.album->trackCount : 0;
  return QString::number(utl::stableStringHash(title) ^ utl::stableStringHash(by) ^ qHash(count));
}

QString LibraryMediaHelper::getAlbumKeyFromITLibMediaItem(const LibraryMediaItem& item) {
  if (item.album && item.album->persistentID) return QString::number(*item.album->persistentID);
  return getAlbumHashString(item);
}

bool LibraryMediaHelper::reloadLibraryWithDeviceMediaHashSet(const std::optional<QSet<qint64>>& deviceMediaHashSet,
                                                             const std::optional<QSet<qint64>>& devicePlaylistHashSet,
                                                             const std::function<void()>& completion, Error* error) {
  mDeviceMediaHashSet = deviceMediaHashSet.value_or(QSet<qint64>());
  mDevicePlaylistHashSet = devicePlaylistHashSet.value_or(QSet<qint64>());
  mPlaylistMap.clear();
  mArtistMap.clear();
  mAlbumMap.clear();
  mPodcastMap.clear();
  mAudiobookMap.clear();
  mArtistOrder.clear();
  mAlbumOrder.clear();
  mPodcastOrder.clear();
  mAudiobookOrder.clear();
  mGenreMap.clear();
  mSongModelMap.clear();
  mSongOrder.clear();
  Error failure;
  const bool read = mSource->reload(&failure);
  if (read) {
    loadAllMedia();
  } else {
    DLOG_WARN("Error: {}", failure.localizedDescription());
    failure.assignTo(error);
    mSongs.clear();
    mAlbums.clear();
    mArtists.clear();
    mPlaylists.clear();
    mGenres.clear();
    mPodcasts.clear();
    mAudiobooks.clear();
  }
  if (completion) completion();
  return read;
}

bool LibraryMediaHelper::takes(const LibraryMediaItem& item) const {
  if (item.locationType != LibraryMediaItem::kLocationTypeFile || item.isDRMProtected) return false;
  return mSupportedMediaFileTypes.contains(music_library::fileSuffixView(item.location), Qt::CaseInsensitive);
}

QList<SongModelPtr> LibraryMediaHelper::modelsOf(const QList<LibraryMediaItemPtr>& items) const {
  QList<SongModelPtr> models;
  for (const LibraryMediaItemPtr& item : items)
    if (const SongModelPtr model = mSongModelMap.value(item->persistentID)) models.append(model);
  return models;
}

void LibraryMediaHelper::loadAllMedia() {
  QHash<QString, LibraryMediaItemPtr> artItems;
  QSet<QString> genresSeen;
  const QHash<QString, QString> cached = mAlbumArtHelper->albumArtDictionary();
  // The cache key of each artist and album, made once (a digest) for all their songs.
  QHash<QString, QString> artKeys;
  const QList<LibraryMediaItemPtr> items = mSource->allMediaItems();
  mSongModelMap.reserve(items.size());
  mSongOrder.reserve(items.size());
  for (const LibraryMediaItemPtr& item : items) {
    if (!takes(*item)) continue;
    switch (item->mediaKind) {
      case LibraryMediaItem::kMediaKindSong: {
        note(mArtistMap, mArtistOrder, artistKeyOf(*item), item);
        note(mAlbumMap, mAlbumOrder, getAlbumKeyFromITLibMediaItem(*item), item);
        const QString genre = genreKeyOf(*item);
        if (!genresSeen.contains(genre)) {
          genresSeen.insert(genre);
          mGenreMap.append(genre);
        }
        break;
      }
      case LibraryMediaItem::kMediaKindPodcast:
        note(mPodcastMap, mPodcastOrder, getAlbumKeyFromITLibMediaItem(*item), item);
        break;
      case LibraryMediaItem::kMediaKindAudiobook:
        note(mAudiobookMap, mAudiobookOrder, audiobookKeyOf(*item), item);
        break;
      default: break;
    }
    const SongModelPtr model = SongModel::initWithITLibMediaItem(item);
    model->setIsOnDevice(mDeviceMediaHashSet.contains(model->hash()));
    if (!mSongModelMap.contains(item->persistentID)) mSongOrder.append(item->persistentID);
    mSongModelMap.insert(item->persistentID, model);
    if (!item->hasArtworkAvailable) continue;
    const QString artist = item->artist && item->artist->name ? *item->artist->name : QStringLiteral("Unknown");
    const QString album = item->album && item->album->title ? *item->album->title : QStringLiteral("Unknown");
    const QString pair = artist + QChar(0x1F) + album;
    auto key = artKeys.constFind(pair);
    if (key == artKeys.constEnd()) key = artKeys.insert(pair, AlbumArtHelper::getCacheKeyForArtist(artist, album));
    // The last item of an album gives its picture; each picture is read once, after the walk.
    if (!cached.contains(*key)) artItems.insert(*key, item);
  }
  // The pictures (files probed, tags opened) are read beside the building of the lists.
  const auto readPictures = [artItems] {
    QHash<QString, QImage> read;
    for (auto it = artItems.cbegin(); it != artItems.cend(); ++it)
      if (const std::optional<QImage> picture = artworkOfLibraryItem(it.value())) read.insert(it.key(), *picture);
    return read;
  };
  std::future<QHash<QString, QImage>> pictures;
  if (!artItems.isEmpty()) {
    try {
      pictures = std::async(std::launch::async, readPictures);
    } catch (const std::system_error&) {
      pictures = std::async(std::launch::deferred, readPictures);  // no thread to spare: read at the end
    }
  }
  for (const LibraryPlaylist& playlist : mSource->allPlaylists()) {
    if (!playlist.isVisible || playlist.isMaster) continue;
    if (playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindMusic ||
        playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindPodcasts ||
        playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindAudiobooks)
      continue;
    mPlaylistMap.append(playlist);
  }

  mSongs.clear();
  mSongs.reserve(mSongOrder.size());
  for (const quint64 id : std::as_const(mSongOrder)) {
    const SongModelPtr model = mSongModelMap.value(id);
    const int kind = model->iTunesMediaItem->mediaKind;
    if (kind != LibraryMediaItem::kMediaKindPodcast && kind != LibraryMediaItem::kMediaKindAudiobook)
      mSongs.append(model);
  }
  mAlbums.clear();
  for (const QString& key : std::as_const(mAlbumOrder)) {
    const QList<SongModelPtr> tracks = modelsOf(mAlbumMap.value(key));
    if (!tracks.isEmpty()) mAlbums.append(AlbumModel::initWithTracks(tracks, tracks.first()->partOfCompilation));
  }
  mArtists.clear();
  for (const QString& key : std::as_const(mArtistOrder)) {
    const QList<LibraryMediaItemPtr> items = mArtistMap.value(key);
    QHash<QString, QList<LibraryMediaItemPtr>> byAlbum;
    QStringList order;
    for (const LibraryMediaItemPtr& item : items) note(byAlbum, order, getAlbumHashString(*item), item);
    QList<AlbumModelPtr> albums;
    for (const QString& album : std::as_const(order)) {
      const QList<SongModelPtr> tracks = modelsOf(byAlbum.value(album));
      if (!tracks.isEmpty()) albums.append(AlbumModel::initWithTracks(tracks, false));
    }
    const LibraryMediaItemPtr& first = items.first();
    mArtists.append(ArtistModel::initWithName(first->artist ? first->artist->name : std::nullopt,
                                              first->artist ? first->artist->sortName : std::nullopt,
                                              quint64(items.size()), albums));
  }
  mPlaylists.clear();
  for (const LibraryPlaylist& playlist : std::as_const(mPlaylistMap)) {
    QList<SongModelPtr> songs;
    for (const LibraryMediaItemPtr& item : playlist.items) {
      if (item->locationType != LibraryMediaItem::kLocationTypeFile || item->isDRMProtected) continue;
      if (item->mediaKind != LibraryMediaItem::kMediaKindSong && item->mediaKind != LibraryMediaItem::kMediaKindPodcast)
        continue;
      if (const SongModelPtr model = mSongModelMap.value(item->persistentID)) songs.append(model);
    }
    if (songs.isEmpty()) continue;
    const PlaylistModelPtr model = PlaylistModel::initWithName(playlist.name, songs);
    model->setIsOnDevice(mDevicePlaylistHashSet.contains(model->hash()));
    mPlaylists.append(model);
  }
  mGenres.clear();
  QHash<QString, QList<AlbumModelPtr>> albumsOfGenre;
  for (const AlbumModelPtr& album : std::as_const(mAlbums))
    if (album->totalSongs != 0) albumsOfGenre[album->genre].append(album);
  for (const QString& genre : std::as_const(mGenreMap)) {
    const QList<AlbumModelPtr> albums = albumsOfGenre.value(genre);
    if (!albums.isEmpty()) mGenres.append(GenreModel::initWithGenre(genre, albums));
  }
  mPodcasts.clear();
  for (const QString& key : std::as_const(mPodcastOrder))
    mPodcasts.append(PodcastModel::initWithSongModels(modelsOf(mPodcastMap.value(key))));
  mAudiobooks.clear();
  for (const QString& key : std::as_const(mAudiobookOrder)) {
    const QList<SongModelPtr> parts = modelsOf(mAudiobookMap.value(key));
    if (!parts.isEmpty()) mAudiobooks.append(AudiobookModel::initWithTracks(parts));
  }
  const QHash<QString, QImage> art = pictures.valid() ? pictures.get() : QHash<QString, QImage>();
  if (!art.isEmpty()) {
    AlbumArtHelper* cache = mAlbumArtHelper;
    platform::dispatchGlobal([cache, art] { cache->addItemsToCache(art); });
  }
}
