// The media models of the music page and the device media library: file identity, the
// aggregates of groups, protected songs by group kind, track order and first tracks, genre
// normalisation, genre albums in byte order, playlist hashes, podcast order, and the device
// library's lists.

#include "client/UI/MusicManagement/Library/DeviceMediaLibrary.h"
#include "core/Media/MediaItem.h"
#include "core/util/DodozeBundles.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

const QDateTime kJanuary(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());

MediaItem deviceItem(const QString& name, const QString& path, quint64 size, const QString& album = "Album",
                     const QString& artist = "Artist", quint64 track = 1, quint64 category = 4,
                     const QString& genre = "Rock", QDateTime date = {}) {
  return MediaItem(name, artist, album, genre, 1000, track, path, category, date, size);
}

// A library item; the album and artist are given by title and name.
std::shared_ptr<LibraryMediaItem> libraryItem(const QString& title, const QString& path, quint64 size,
                                              quint64 track = 1, const QString& album = "Album") {
  auto item = std::make_shared<LibraryMediaItem>();
  item->persistentID = qHash(path);
  item->locationType = LibraryMediaItem::kLocationTypeFile;
  item->location = path;
  item->mediaKind = LibraryMediaItem::kMediaKindSong;
  item->title = title;
  item->genre = "Rock";
  item->totalTime = 1000;
  item->trackNumber = track;
  item->fileSize = size;
  item->artist = LibraryArtist{QStringLiteral("Artist"), std::nullopt, 7};
  item->album = LibraryAlbum{album, std::nullopt, std::nullopt, 3, false, 9};
  return item;
}

SongModelPtr song(const QString& title, quint64 track = 1, bool onDevice = false, bool isProtected = false) {
  auto item = libraryItem(title, "/music/" + title + ".mp3", 100 + title.size(), track);
  item->isDRMProtected = isProtected;
  SongModelPtr model = SongModel::initWithITLibMediaItem(item);
  model->setIsOnDevice(onDevice);
  return model;
}

TEST(MediaModels, FileIdentityIsTheNameAndTheSizeWhereverTheFileLies) {
  const SongModelPtr library =
      SongModel::initWithITLibMediaItem(libraryItem("Dawn", "/home/u/Music/01 Dawn.mp3", 6144));
  struct Case {
    const char* path;
    quint64 size;
    bool same;
  } cases[] = {{"Music/Kestrel Lane/First Light/01 Dawn.mp3", 6144, true},
               {"Elsewhere/01 Dawn.mp3", 6144, true},
               {"Music/01 Dawn.mp3", 6145, false},
               {"Music/01 Dawn Chorus.mp3", 6144, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SongModelPtr device = SongModel::initWithMediaItem(deviceItem("Other tags", c.path, c.size));
    EXPECT_EQ(device->hash() == library->hash(), c.same);
  }
  // Without a location the identity is the size alone.
  auto noPath = libraryItem("x", QString(), 4242);
  EXPECT_EQ(SongModel::initWithITLibMediaItem(noPath)->hash(), 4242);
}

TEST(MediaModels, SongsTakeUnknownForWhatTheyLackAndKeepTheirSortKeys) {
  auto untitled = libraryItem(QString(), "/m/a.mp3", 1);
  const SongModelPtr library = SongModel::initWithITLibMediaItem(untitled);
  EXPECT_EQ(library->name, MediaItem::unknownText());
  EXPECT_EQ(library->sortKey(), std::optional<QString>(QString()));
  const SongModelPtr device =
      SongModel::initWithMediaItem(deviceItem(QString(), "a.mp3", 1, QString(), QString(), 1, 4, QString(), kJanuary));
  EXPECT_EQ(device->name, MediaItem::unknownText());
  EXPECT_EQ(device->album, MediaItem::unknownText());
  EXPECT_FALSE(device->sortKey());
  EXPECT_EQ(device->podcastDate, device->dateModified);
  EXPECT_TRUE(device->podcastDescription.isEmpty());
}

TEST(MediaModels, GroupAggregatesCountOnlySongsNotOnTheDevice) {
  struct Case {
    QList<qint64> states;
    QList<bool> onDevice;
    qint64 expected;
  } cases[] = {{{1, 0}, {false, false}, kSelectedStateMixed},
               {{1, 1}, {false, false}, kSelectedStateOn},
               {{0}, {false}, kSelectedStateOff},
               {{1, 1}, {true, true}, kSelectedStateOff},
               {{1, 0}, {false, true}, kSelectedStateOn},
               {{-1, 1}, {false, false}, kSelectedStateOn}};
  for (const Case& c : cases) {
    QList<SongModelPtr> songs;
    for (int i = 0; i < c.states.size(); ++i) {
      songs.append(song(QStringLiteral("s%1").arg(i), quint64(i + 1), c.onDevice[i]));
      songs.last()->setSelectedState(c.states[i]);
    }
    const auto album = AlbumModel::initWithTracks(songs, false);
    const auto playlist = PlaylistModel::initWithName(QStringLiteral("P"), songs);
    const auto book = AudiobookModel::initWithTracks(songs);
    const auto podcast = PodcastModel::initWithSongModels(songs);
    const auto artist = ArtistModel::initWithName(QStringLiteral("A"), std::nullopt, 2, {album});
    const auto genre = GenreModel::initWithGenre(QStringLiteral("Rock"), {album});
    const QList<MediaModelPtr> groups{album, playlist, book, podcast, artist, genre};
    for (const MediaModelPtr& group : groups) {
      SCOPED_TRACE(group->mediaType());
      EXPECT_EQ(group->calculateAggregateSelectedState(), c.expected);
      EXPECT_EQ(group->selectedState(), c.expected);
    }
  }
}

TEST(MediaModels, ProtectedSongsAreTickedOnlyWhereTheGroupKindAllowsIt) {
  // Albums, artists and genres leave protected songs off; books, podcasts and playlists tick them.
  const auto freshSongs = [] {
    return QList<SongModelPtr>{song("plain", 1), song("locked", 2, false, true), song("there", 3, true)};
  };
  struct Case {
    const char* kind;
    std::function<MediaModelPtr(const QList<SongModelPtr>&)> make;
    bool ticksProtected;
  } cases[] = {
      {"album", [](const QList<SongModelPtr>& s) { return AlbumModel::initWithTracks(s, false); }, false},
      {"artist",
       [](const QList<SongModelPtr>& s) {
         return ArtistModel::initWithName(QStringLiteral("A"), std::nullopt, 3, {AlbumModel::initWithTracks(s, false)});
       },
       false},
      {"genre",
       [](const QList<SongModelPtr>& s) {
         return GenreModel::initWithGenre(QStringLiteral("Rock"), {AlbumModel::initWithTracks(s, false)});
       },
       false},
      {"audiobook", [](const QList<SongModelPtr>& s) { return AudiobookModel::initWithTracks(s); }, true},
      {"podcast", [](const QList<SongModelPtr>& s) { return PodcastModel::initWithSongModels(s); }, true},
      {"playlist", [](const QList<SongModelPtr>& s) { return PlaylistModel::initWithName(QStringLiteral("P"), s); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const QList<SongModelPtr> songs = freshSongs();
    const MediaModelPtr group = c.make(songs);
    group->setSelectedStateForAllItems(kSelectedStateMixed);  // acts as on
    EXPECT_EQ(songs[0]->selectedState(), kSelectedStateOn);
    EXPECT_EQ(songs[1]->selectedState(), c.ticksProtected ? kSelectedStateOn : kSelectedStateOff);
    EXPECT_EQ(songs[2]->selectedState(), kSelectedStateOff) << "a song on the device keeps its state";
    EXPECT_EQ(group->selectedState(), kSelectedStateOff) << "the group's own state is left to the page";
  }
}

TEST(MediaModels, TrackOrderAndTheFirstTrackOfLibraryAndDeviceAlbums) {
  const QList<SongModelPtr> songs{song("three", 3), song("one", 1), song("two", 2)};
  const auto library = AlbumModel::initWithTracks(songs, false);
  QStringList names;
  for (const auto& s : library->tracks) names << s->name;
  EXPECT_EQ(names, (QStringList{"one", "two", "three"}));
  EXPECT_EQ(library->firstTrack, songs[0]) << "the first given song";
  const auto device = AlbumModel::initWithMediaItems(
      {deviceItem("three", "3.mp3", 3, "Album", "Artist", 3), deviceItem("one", "1.mp3", 1, "Album", "Artist", 1)},
      false);
  EXPECT_EQ(device->firstTrack->name, QStringLiteral("one")) << "the lowest track number";
  EXPECT_EQ(device->sortKey(), std::optional<QString>(QStringLiteral("Album")));
  // A library album sorts by its album's sort title, else by its first song's title.
  EXPECT_EQ(library->sortKey(), std::optional<QString>(QStringLiteral("three")));
  // A compilation names various artists; an empty album artist is used as it is.
  EXPECT_EQ(AlbumModel::initWithTracks(songs, true)->artist,
            DodozeBundles::getClientLocalizedString(QStringLiteral("VariousArtists")));
  auto emptyArtist = libraryItem("x", "/m/x.mp3", 5);
  emptyArtist->album->albumArtist = QString();
  EXPECT_EQ(AlbumModel::initWithTracks({SongModel::initWithITLibMediaItem(emptyArtist)}, false)->artist, QString());
  // On the device only while every song is; writing the flag changes nothing.
  const QList<SongModelPtr> there{song("a", 1, true), song("b", 2, true)};
  const auto onDevice = AlbumModel::initWithTracks(there, false);
  onDevice->setIsOnDevice(false);
  EXPECT_TRUE(onDevice->isOnDevice());
  there[1]->setIsOnDevice(false);
  EXPECT_FALSE(onDevice->isOnDevice());
}

TEST(MediaModels, GenreNormalisation) {
  struct Case {
    std::optional<QString> genre;
    QString expected;
  } cases[] = {{std::nullopt, MediaItem::unknownText()},
               {QString(), MediaItem::unknownText()},
               {QStringLiteral("genre"), MediaItem::unknownText()},
               {QStringLiteral("Genre"), QStringLiteral("Genre")},
               {QStringLiteral("Folk"), QStringLiteral("Folk")}};
  for (const Case& c : cases) {
    EXPECT_EQ(normalisedGenre(c.genre), c.expected);
    const auto album = AlbumModel::initWithMediaItems(
        {deviceItem("s", "s.mp3", 1, "A", "B", 1, 4, c.genre.value_or(QString()))}, false);
    EXPECT_EQ(album->genre, c.expected);
  }
}

TEST(MediaModels, GenreAlbumsInByteOrderEachFollowedByItsSongs) {
  const auto make = [](const QString& name, QList<quint64> tracks) {
    QList<SongModelPtr> songs;
    for (quint64 t : tracks) songs.append(song(name + QString::number(t), t));
    auto item = libraryItem(name, "/m/" + name, 1, 1, name);
    songs[0]->iTunesMediaItem = item;
    return AlbumModel::initWithTracks(songs, false);
  };
  const auto genre =
      GenreModel::initWithGenre(QStringLiteral("Rock"), {make("beta", {2, 1}), make("Alpha", {1}), make("Zulu", {1})});
  QStringList names;
  for (const auto& album : genre->albums) names << album->name;
  EXPECT_EQ(names, (QStringList{"Alpha", "Zulu", "beta"}));
  QStringList flat;
  for (const auto& entry : genre->flattenedAlbumList)
    flat << (entry->mediaType() == kMediaCategoryAlbums ? std::static_pointer_cast<AlbumModel>(entry)->name
                                                        : std::static_pointer_cast<SongModel>(entry)->name);
  EXPECT_EQ(flat, (QStringList{"Alpha", "Alpha1", "Zulu", "Zulu1", "beta", "beta1", "beta2"}));
  EXPECT_EQ(genre->albumCount, 3);
  EXPECT_EQ(genre->songCount, 4);
  EXPECT_EQ(genre->getChildren(MediaModelSelectionOption::all).size(), 4);
  // An artist of albums of 2 and 3 songs: album, song, song, album, song, song, song.
  const auto artist =
      ArtistModel::initWithName(std::nullopt, QStringLiteral("sort"), 99, {make("x", {1, 2}), make("y", {3, 1, 2})});
  EXPECT_EQ(artist->numberOfChildrenItems(), 7);
  EXPECT_EQ(artist->getChildren(MediaModelSelectionOption::all).size(), 5);
  EXPECT_EQ(artist->name, MediaItem::unknownText());
  EXPECT_EQ(artist->sortKey(), std::optional<QString>(QStringLiteral("sort")));
  EXPECT_EQ(artist->songCount, 99u);
}

TEST(MediaModels, PlaylistHashesFollowNameFilesAndOrderButNotRepeats) {
  const SongModelPtr a = song("a"), b = song("b");
  const auto once = PlaylistModel::initWithName(QStringLiteral("Run"), {a, b});
  const auto twice = PlaylistModel::initWithName(QStringLiteral("Run"), {a, b, a});
  EXPECT_EQ(once->hash(), twice->hash());
  EXPECT_EQ(twice->trackCount, 3u);
  EXPECT_EQ(twice->duration, 3000u);
  EXPECT_NE(PlaylistModel::initWithName(QStringLiteral("Run"), {b, a})->hash(), once->hash());
  EXPECT_NE(PlaylistModel::initWithName(QStringLiteral("Walk"), {a, b})->hash(), once->hash());
  // The device's record of the same files, in another folder, hashes alike.
  const QList<MediaItem> onDevice{deviceItem("a", "Music/X/a.mp3", 101), deviceItem("b", "Music/X/b.mp3", 101),
                                  deviceItem("a again", "Other/a.mp3", 101)};
  EXPECT_EQ(PlaylistModel::initWithName(QStringLiteral("Run"), onDevice, 77)->hash(), once->hash());
  EXPECT_EQ(qint64(PlaylistMediaItem(QStringLiteral("Run"), onDevice).playlistMediaItemHash()), once->hash());
  const auto empty = PlaylistModel::initWithName(std::nullopt, QList<MediaItem>{}, 5);
  EXPECT_EQ(empty->name, MediaItem::unknownText());
  EXPECT_FALSE(empty->sortKey());
  EXPECT_EQ(empty->trackCount, 0u);
  EXPECT_FALSE(empty->isItemExpandable());
}

TEST(MediaModels, PodcastEpisodesNewestFirst) {
  QList<SongModelPtr> episodes;
  for (int day : {1, 3, 2}) {
    auto item = libraryItem(QStringLiteral("Episode %1").arg(day), QStringLiteral("/p/%1.mp3").arg(day), 10);
    item->mediaKind = LibraryMediaItem::kMediaKindPodcast;
    item->releaseDate = kJanuary.addDays(day - 1);
    item->album = LibraryAlbum{QStringLiteral("Morning Show"), QStringLiteral("Morning"), std::nullopt, 0, false, 4};
    episodes.append(SongModel::initWithITLibMediaItem(item));
  }
  const auto podcast = PodcastModel::initWithSongModels(episodes);
  QStringList order;
  for (const auto& e : podcast->podcasts) order << e->name;
  EXPECT_EQ(order, (QStringList{"Episode 3", "Episode 2", "Episode 1"}));
  EXPECT_EQ(podcast->firstTrack, episodes[0]);
  EXPECT_EQ(podcast->sortKey(), std::optional<QString>(QStringLiteral("Morning")));
  const auto device = PodcastModel::initWithPodcasts(
      {deviceItem("Episode 12", "12.mp3", 1, "Morning Show", "A", 1, 6, "Podcast", kJanuary),
       deviceItem("Episode 13", "13.mp3", 2, "Morning Show", "A", 1, 6, "Podcast", kJanuary.addDays(1))});
  EXPECT_EQ(device->name, QStringLiteral("Morning Show"));
  EXPECT_EQ(device->sortKey(), std::optional<QString>(QStringLiteral("Episode 12")));
  EXPECT_EQ(device->podcasts[0]->name, QStringLiteral("Episode 13"));
  EXPECT_EQ(device->firstMediaItem->name(), QStringLiteral("Episode 12"));
  EXPECT_FALSE(device->artwork());
}

TEST(MediaModels, ADeviceBookOrdersItsPartsAndKeepsItsFirstTrackApart) {
  const auto book = AudiobookModel::initWithMediaItems({deviceItem("b", "b.mp3", 1, "Book", "Author", 2, 7),
                                                        deviceItem("c", "c.mp3", 2, "Book", "Author", 1, 7),
                                                        deviceItem("a", "a.mp3", 3, "Book", "Author", 2, 7)});
  QStringList order;
  for (const auto& part : book->tracks) order << part->name;
  EXPECT_EQ(order, (QStringList{"c", "a", "b"}));
  EXPECT_EQ(book->duration, 3000u);
  book->setSelectedStateForAllItems(kSelectedStateOn);
  EXPECT_EQ(book->firstTrack->selectedState(), kSelectedStateOff);
  EXPECT_EQ(book->sortKey(), std::optional<QString>(QStringLiteral("b")));
}

TEST(DeviceMediaLibrary, ListsByCategoryGenreAndAlbumKey) {
  const QList<MediaItem> items{
      deviceItem("a", "a.mp3", 1, "Same", "One", 1, 4, "genre"),
      deviceItem("b", "b.mp3", 2, "Same", "One", 2, 4, QString()),
      deviceItem("c", "c.mp3", 3, "Same", "Two", 1, 4, "Folk"),
      deviceItem("a copy", "Elsewhere/a.mp3", 1, "Same", "One", 1, 4),  // the same file as a
      deviceItem("p", "p.mp3", 4, "Show", "Host", 1, 6),
      deviceItem("book", "k.mp3", 5, "Book", "Author", 1, 7),
      deviceItem("other", "o.dat", 6, "X", "Y", 1, 9),
  };
  DeviceMediaLibrary library(items,
                             QList<PlaylistMediaItem>{PlaylistMediaItem(QStringLiteral("Mix"), items.mid(0, 2))});
  EXPECT_TRUE(library.isLoaded());
  EXPECT_EQ(library.mediaItems().size(), 6);
  EXPECT_EQ(library.getSongs().size(), 3);
  EXPECT_EQ(library.getAlbums().size(), 2) << "one album name by two artists is two albums";
  EXPECT_EQ(library.getArtists().size(), 2);
  EXPECT_EQ(library.getPodcasts().size(), 1);
  EXPECT_EQ(library.getAudiobooks().size(), 1);
  EXPECT_EQ(library.getPlaylists().size(), 1);
  QStringList genres;
  for (const auto& genre : library.getGenres()) genres << genre->genre;
  genres.sort();
  EXPECT_EQ(genres, (QStringList{"Folk", MediaItem::unknownText()}));
  // Additions show in the lists, not in the hash sets of what was read.
  const QSet<qint64> read = library.mediaItemsHashSet();
  library.addMediaItems({deviceItem("new", "new.mp3", 9)});
  EXPECT_EQ(library.getSongs().size(), 4);
  EXPECT_EQ(library.mediaItemsHashSet(), read);
  library.removeMediaItems({items[2]});
  EXPECT_EQ(library.getSongs().size(), 3);
  DeviceMediaLibrary empty;
  EXPECT_FALSE(empty.isLoaded());
  EXPECT_TRUE(empty.getSongs().isEmpty() && empty.getPlaylists().isEmpty() && empty.getGenres().isEmpty());
}

}  // namespace
