#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"

#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/util/StringHash.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <future>
#include <limits>
#include <vector>

namespace {

// The places, in the library's list, of the items of one group (an artist, an album...), in the
// library's order.
using ItemGroup = QList<qsizetype>;

// Groups under keys of one kind, in the order their keys first came.
template <typename Key>
ItemGroup& groupOf(QHash<Key, qsizetype>& index, std::vector<ItemGroup>& groups, const Key& key) {
  auto it = index.find(key);
  if (it == index.end()) {
    it = index.insert(key, qsizetype(groups.size()));
    groups.emplace_back();
  }
  return groups[size_t(*it)];
}

template <typename Key>
struct Groups {
  QHash<Key, qsizetype> index;
  std::vector<ItemGroup> lists;
  ItemGroup& operator[](const Key& key) { return groupOf(index, lists, key); }
};

// The number a text writes in the one decimal form QString::number gives it, if it writes one.
std::optional<quint64> decimalOf(QStringView text) {
  if (text.isEmpty() || text.size() > 20 || (text.size() > 1 && text.front() == QLatin1Char('0'))) return std::nullopt;
  quint64 value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const quint64 digit = c.unicode() - u'0';
    if (value > (std::numeric_limits<quint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// An artist's songs: by the artist's persistent id as a decimal text, else its name, else
// "Unknown". Keys are texts; a text that is a number's decimal form is kept as the number.
struct ArtistGroups {
  QHash<quint64, qsizetype> byNumber;
  QHash<QString, qsizetype> byText;
  std::vector<ItemGroup> lists;

  ItemGroup& operator[](const LibraryMediaItem& item) {
    if (!item.artist || !item.artist->name) return groupOf(byText, lists, QStringLiteral("Unknown"));
    if (item.artist->persistentID) return groupOf(byNumber, lists, *item.artist->persistentID);
    if (const std::optional<quint64> number = decimalOf(*item.artist->name)) return groupOf(byNumber, lists, *number);
    return groupOf(byText, lists, *item.artist->name);
  }
};

// An album by what its songs say of it (title, album artist else artist, track count): the key
// of an artist's albums, and of the library's albums without an id.
quint64 albumHashOf(const LibraryMediaItem& item) {
  const QStringView title = item.album && item.album->title ? QStringView(*item.album->title) : QStringView(u"Unknown");
  const QStringView by = item.album && item.album->albumArtist ? QStringView(*item.album->albumArtist)
                         : item.artist && item.artist->name    ? QStringView(*item.artist->name)
                                                               : QStringView(u"Unknown");
  const quint64 count = item.album ? item.album->trackCount : 0;
  return utl::stableStringHash(title) ^ utl::stableStringHash(by) ^ qHash(count);
}

quint64 albumKeyOf(const LibraryMediaItem& item) {
  return item.album && item.album->persistentID ? *item.album->persistentID : albumHashOf(item);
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

bool LibraryMediaHelper::reloadLibraryWithDeviceMediaHashSet(const std::optional<QSet<qint64>>& deviceMediaHashSet,
                                                             const std::optional<QSet<qint64>>& devicePlaylistHashSet,
                                                             const std::function<void()>& completion, Error* error) {
  mDeviceMediaHashSet = deviceMediaHashSet.value_or(QSet<qint64>());
  mDevicePlaylistHashSet = devicePlaylistHashSet.value_or(QSet<qint64>());
  Error failure;
  const bool read = mSource->reload(&failure);
  mUnreadableFiles = read ? mSource->unreadableFiles() : QStringList();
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

void LibraryMediaHelper::loadAllMedia() {
  QSet<QString> genresSeen;
  QStringList genreOrder;
  const QList<LibraryMediaItemPtr> items = mSource->allMediaItems();
  // The pictures the cache lacks (files probed, tags opened) are read beside the building of the
  // lists, each artist and album's once, from its last item.
  const auto readPictures = [this, items] {
    QHash<std::pair<QString, QString>, LibraryMediaItemPtr> lastOfAlbum;
    const QString unknown = QStringLiteral("Unknown");
    for (const LibraryMediaItemPtr& item : items)
      if (item->hasArtworkAvailable && takes(*item))
        lastOfAlbum.insert({item->artist && item->artist->name ? *item->artist->name : unknown,
                            item->album && item->album->title ? *item->album->title : unknown},
                           item);
    const QHash<QString, QString> cached = mAlbumArtHelper->albumArtDictionary();
    QHash<QString, QImage> read;
    for (auto it = lastOfAlbum.cbegin(); it != lastOfAlbum.cend(); ++it) {
      const QString key = AlbumArtHelper::getCacheKeyForArtist(it.key().first, it.key().second);
      if (cached.contains(key)) continue;
      if (const std::optional<QImage> picture = artworkOfLibraryItem(it.value())) read.insert(key, *picture);
    }
    return read;
  };
  std::future<QHash<QString, QImage>> pictures;
  try {
    pictures = std::async(std::launch::async, readPictures);
  } catch (const std::system_error&) {
    pictures = std::async(std::launch::deferred, readPictures);  // no thread to spare: read at the end
  }
  // One model for each persistent id, in the order the ids first came: an id that comes again
  // gets the model of its last item. `slotOfItem`: the model of each item taken.
  QHash<quint64, qsizetype> slotOfId;
  std::vector<SongModelPtr> models;
  std::vector<qsizetype> slotOfItem(size_t(items.size()), -1);
  slotOfId.reserve(items.size());
  models.reserve(size_t(items.size()));
  ArtistGroups artists;
  Groups<quint64> albums, podcasts;
  Groups<QString> audiobooks;
  for (qsizetype at = 0; at < items.size(); ++at) {
    const LibraryMediaItemPtr& item = items[at];
    if (!takes(*item)) continue;
    switch (item->mediaKind) {
      case LibraryMediaItem::kMediaKindSong: {
        artists[*item].append(at);
        albums[albumKeyOf(*item)].append(at);
        const QString genre = genreKeyOf(*item);
        if (!genresSeen.contains(genre)) {
          genresSeen.insert(genre);
          genreOrder.append(genre);
        }
        break;
      }
      case LibraryMediaItem::kMediaKindPodcast: podcasts[albumKeyOf(*item)].append(at); break;
      case LibraryMediaItem::kMediaKindAudiobook: audiobooks[audiobookKeyOf(*item)].append(at); break;
      default: break;
    }
    SongModelPtr model = SongModel::initWithITLibMediaItem(item);
    model->setIsOnDevice(mDeviceMediaHashSet.contains(model->hash()));
    auto slot = slotOfId.find(item->persistentID);
    if (slot == slotOfId.end()) {
      slot = slotOfId.insert(item->persistentID, qsizetype(models.size()));
      models.push_back(std::move(model));
    } else {
      models[size_t(*slot)] = std::move(model);
    }
    slotOfItem[size_t(at)] = *slot;
  }
  const auto modelsOf = [&](const ItemGroup& group) {
    QList<SongModelPtr> out;
    out.reserve(group.size());
    for (const qsizetype at : group) out.append(models[size_t(slotOfItem[size_t(at)])]);
    return out;
  };
  // The artists (which only read the songs) are built beside the other lists.
  const auto buildArtists = [&] {
    QList<ArtistModelPtr> built;
    built.reserve(qsizetype(artists.lists.size()));
    for (const ItemGroup& group : artists.lists) {
      // The artist's albums by their hashes (never by the library's album ids).
      Groups<quint64> byAlbum;
      for (const qsizetype at : group) byAlbum[albumHashOf(*items[at])].append(at);
      QList<AlbumModelPtr> artistAlbums;
      artistAlbums.reserve(qsizetype(byAlbum.lists.size()));
      for (const ItemGroup& album : byAlbum.lists)
        artistAlbums.append(AlbumModel::initWithTracks(modelsOf(album), false));
      const LibraryMediaItemPtr& first = items[group.first()];
      built.append(ArtistModel::initWithName(first->artist ? first->artist->name : std::nullopt,
                                             first->artist ? first->artist->sortName : std::nullopt,
                                             quint64(group.size()), artistAlbums));
    }
    return built;
  };
  std::future<QList<ArtistModelPtr>> artistsBuilt;
  try {
    artistsBuilt = std::async(std::launch::async, buildArtists);
  } catch (const std::system_error&) {
    artistsBuilt = std::async(std::launch::deferred, buildArtists);
  }

  mSongs.clear();
  mSongs.reserve(qsizetype(models.size()));
  for (const SongModelPtr& model : models) {
    const int kind = model->iTunesMediaItem->mediaKind;
    if (kind != LibraryMediaItem::kMediaKindPodcast && kind != LibraryMediaItem::kMediaKindAudiobook)
      mSongs.append(model);
  }
  mAlbums.clear();
  mAlbums.reserve(qsizetype(albums.lists.size()));
  for (const ItemGroup& group : albums.lists) {
    const QList<SongModelPtr> tracks = modelsOf(group);
    mAlbums.append(AlbumModel::initWithTracks(tracks, tracks.first()->partOfCompilation));
  }
  mPlaylists.clear();
  for (const LibraryPlaylist& playlist : mSource->allPlaylists()) {
    if (!playlist.isVisible || playlist.isMaster) continue;
    if (playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindMusic ||
        playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindPodcasts ||
        playlist.distinguishedKind == LibraryPlaylist::kDistinguishedKindAudiobooks)
      continue;
    QList<SongModelPtr> songs;
    for (const LibraryMediaItemPtr& item : playlist.items) {
      if (item->locationType != LibraryMediaItem::kLocationTypeFile || item->isDRMProtected) continue;
      if (item->mediaKind != LibraryMediaItem::kMediaKindSong && item->mediaKind != LibraryMediaItem::kMediaKindPodcast)
        continue;
      if (const auto slot = slotOfId.constFind(item->persistentID); slot != slotOfId.cend())
        songs.append(models[size_t(*slot)]);
    }
    if (songs.isEmpty()) continue;
    const PlaylistModelPtr model = PlaylistModel::initWithName(playlist.name, songs);
    model->setIsOnDevice(mDevicePlaylistHashSet.contains(model->hash()));
    model->place = playlist.place;
    mPlaylists.append(model);
  }
  PlaylistModel::tellApartPlaylistsOfOneName(mPlaylists);
  mGenres.clear();
  QHash<QString, QList<AlbumModelPtr>> albumsOfGenre;
  for (const AlbumModelPtr& album : std::as_const(mAlbums))
    if (album->totalSongs != 0) albumsOfGenre[album->genre].append(album);
  for (const QString& genre : std::as_const(genreOrder)) {
    const QList<AlbumModelPtr> genreAlbums = albumsOfGenre.value(genre);
    if (!genreAlbums.isEmpty()) mGenres.append(GenreModel::initWithGenre(genre, genreAlbums));
  }
  mPodcasts.clear();
  for (const ItemGroup& group : podcasts.lists) mPodcasts.append(PodcastModel::initWithSongModels(modelsOf(group)));
  mAudiobooks.clear();
  for (const ItemGroup& group : audiobooks.lists) mAudiobooks.append(AudiobookModel::initWithTracks(modelsOf(group)));
  mArtists = artistsBuilt.get();
  const QHash<QString, QImage> art = pictures.get();
  if (!art.isEmpty()) {
    AlbumArtHelper* cache = mAlbumArtHelper;
    platform::dispatchGlobal([cache, art] { cache->addItemsToCache(art); });
  }
}
