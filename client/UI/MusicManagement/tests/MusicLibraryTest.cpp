// The computer's music library read into the music page's models: over fixture libraries
// (JSON), what a device cannot take is left out everywhere, extensions match without regard to
// case, podcasts and audiobooks keep to their lists, the library's own and hidden playlists are
// skipped, what the device holds is marked, and an empty library completes.

#include "client/UI/MusicManagement/Library/LibraryMediaHelper.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MusicManagementOutlineView.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Media/AlbumArtHelper.h"
#include "platform/FileErrors.h"
#include "tests/support/SongFiles.h"
#include "tests/support/TestEnv.h"

#include <QColor>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QJsonObject item(int id, const QString& title, const QString& file, int kind = 2, const QString& album = "First Light",
                 int track = 1) {
  return QJsonObject{
      {"persistentID", id},
      {"location", "/music/" + file},
      {"kind", kind},
      {"title", title},
      {"genre", "Folk"},
      {"totalTime", 180000},
      {"trackNumber", track},
      {"fileSize", 1000 + id},
      {"artist", QJsonObject{{"name", "Kestrel Lane"}, {"persistentID", 70}}},
      {"album", QJsonObject{{"title", album}, {"trackCount", 2}, {"persistentID", qint64(qHash(album) % 1000)}}}};
}

class MusicLibraryTest : public ::testing::Test {
 protected:
  // A reader over the library of these items and playlists.
  std::unique_ptr<LibraryMediaHelper> reader(const QJsonArray& items, const QJsonArray& playlists = {}) {
    const QString path = dir.path() + "/library.json";
    ostrel::test::writeFile(path, QJsonDocument(QJsonObject{{"items", items}, {"playlists", playlists}}).toJson());
    return std::make_unique<LibraryMediaHelper>(QStringList{"mp3", "M4A"},
                                                std::make_shared<FixtureMusicLibrarySource>(path), &art);
  }
  static QStringList namesOf(const QList<SongModelPtr>& songs) {
    QStringList names;
    for (const auto& s : songs) names << s->name;
    names.sort();
    return names;
  }
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(10000); }

  QTemporaryDir dir;
  AlbumArtHelper art{dir.path() + "/art"};
};

TEST_F(MusicLibraryTest, WhatTheDeviceCannotTakeIsNowhereAndKindsKeepToTheirLists) {
  QJsonObject cloud = item(3, "Cloud", "cloud.mp3");
  cloud["locationType"] = 3;
  QJsonObject locked = item(4, "Locked", "locked.mp3");
  locked["protected"] = true;
  const QJsonArray items{item(1, "Dawn", "01 Dawn.MP3"),
                         item(2, "Meadow", "02 Meadow.m4a", 2, "First Light", 2),
                         cloud,
                         locked,
                         item(5, "Wave", "wave.wav"),
                         item(6, "Trail Talk 12", "tt12.mp3", 4, "Trail Talk"),
                         item(7, "Chapter 1", "book1.mp3", 5, "The Book")};
  const QJsonArray playlists{
      QJsonObject{{"persistentID", 100}, {"name", "Morning Run"}, {"items", QJsonArray{1, 3, 4, 6, 7}}},
      QJsonObject{{"persistentID", 101}, {"name", "Library"}, {"master", true}, {"items", QJsonArray{1}}},
      QJsonObject{{"persistentID", 102}, {"name", "Hidden"}, {"visible", false}, {"items", QJsonArray{1}}},
      QJsonObject{{"persistentID", 103}, {"name", "Music"}, {"distinguishedKind", 3}, {"items", QJsonArray{1}}},
      QJsonObject{{"persistentID", 104}, {"name", "Books"}, {"distinguishedKind", 4}, {"items", QJsonArray{7}}},
      QJsonObject{{"persistentID", 105}, {"name", "Casts"}, {"distinguishedKind", 7}, {"items", QJsonArray{6}}},
      QJsonObject{{"persistentID", 106}, {"name", "Only Cloud"}, {"items", QJsonArray{3, 4}}}};
  auto r = reader(items, playlists);
  bool completed = false;
  EXPECT_TRUE(r->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [&] { completed = true; }));
  EXPECT_TRUE(completed);
  EXPECT_EQ(namesOf(r->songs()), (QStringList{"Dawn", "Meadow"})) << "extensions without case; wav not supported";
  ASSERT_EQ(r->albums().size(), 1);
  EXPECT_EQ(r->albums()[0]->totalSongs, 2u);
  ASSERT_EQ(r->artists().size(), 1);
  EXPECT_EQ(r->artists()[0]->songCount, 2u);
  ASSERT_EQ(r->genres().size(), 1);
  ASSERT_EQ(r->podcasts().size(), 1);
  EXPECT_EQ(r->podcasts()[0]->name, QStringLiteral("Trail Talk"));
  ASSERT_EQ(r->audiobooks().size(), 1);
  ASSERT_EQ(r->playlists().size(), 1) << "the library's own, hidden and emptied playlists are skipped";
  EXPECT_EQ(r->playlists()[0]->name, QStringLiteral("Morning Run"));
  QStringList inPlaylist;
  for (const auto& s : r->playlists()[0]->tracks) inPlaylist << s->name;
  EXPECT_EQ(inPlaylist, (QStringList{"Dawn", "Trail Talk 12"})) << "songs and podcast episodes, local and unprotected";
  // The same song model everywhere: ticked in the playlist, ticked in the songs.
  r->playlists()[0]->tracks[0]->setSelectedState(kSelectedStateOn);
  for (const auto& s : r->songs()) {
    if (s->name == QLatin1String("Dawn")) {
      EXPECT_EQ(s->selectedState(), kSelectedStateOn);
    }
  }
}

// Two playlists of one name are two rows the user can tell apart: each shows where it lives (its
// place among them when the library does not say); a name of its own shows alone.
TEST_F(MusicLibraryTest, PlaylistsOfOneNameAreToldApartOnTheirRows) {
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({{"PlaylistNameAndPlace", "%@ (%@)"}});
  const QJsonArray items{item(1, "Dawn", "01 Dawn.mp3"), item(2, "Meadow", "02 Meadow.mp3", 2, "First Light", 2)};
  const QJsonArray playlists{QJsonObject{{"persistentID", 100}, {"name", "Run"}, {"items", QJsonArray{1}}},
                             QJsonObject{{"persistentID", 101}, {"name", "Run"}, {"items", QJsonArray{2}}},
                             QJsonObject{{"persistentID", 102}, {"name", "Walk"}, {"items", QJsonArray{1, 2}}}};
  auto r = reader(items, playlists);
  ASSERT_TRUE(r->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {}));
  ASSERT_EQ(r->playlists().size(), 3);

  struct Owner : MusicOutlineOwner {
    bool deviceTableHasSelectedRow() const override { return false; }
    QString onDeviceToolTip() const override { return {}; }
  } owner;
  MusicManagementOutlineViewDelegate outline(&owner, &art);
  QList<MediaModelPtr> rows;
  for (const auto& p : r->playlists()) rows << p;
  outline.setMediaItems(rows, kMediaCategoryPlaylists);
  QStringList shown;
  for (int row = 0; row < outline.rowCount(); ++row)
    shown << outline.index(row, 0)
                 .data(MusicManagementOutlineViewDelegate::kCellFieldsRole)
                 .toMap()
                 .value(QStringLiteral("name"))
                 .toString();
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"Run (1)", "Run (2)", "Walk"}));
  for (const auto& p : r->playlists()) EXPECT_FALSE(p->name.contains('(')) << "the name sent stays the playlist's own";
}

TEST_F(MusicLibraryTest, WhatTheDeviceHoldsIsMarked) {
  auto r = reader({item(1, "Dawn", "01 Dawn.mp3"), item(2, "Meadow", "02 Meadow.mp3", 2, "First Light", 2)},
                  {QJsonObject{{"persistentID", 100}, {"name", "Run"}, {"items", QJsonArray{1, 2}}},
                   QJsonObject{{"persistentID", 101}, {"name", "Other"}, {"items", QJsonArray{2, 1}}}});
  // The device holds Dawn (same file name and size, another folder and other tags) and the
  // playlist Run with the same files in the same order.
  const MediaItem dawn("Other title", "X", "Y", "Z", 1, 1, "Music/X/Y/01 Dawn.mp3", 4, QDateTime(), 1001);
  const MediaItem meadow("Meadow", "X", "Y", "Z", 1, 2, "Music/X/Y/02 Meadow.mp3", 4, QDateTime(), 1002);
  const PlaylistMediaItem run(QStringLiteral("Run"), {dawn, meadow});
  r->reloadLibraryWithDeviceMediaHashSet(QSet<qint64>{qint64(dawn.mediaItemHash())},
                                         QSet<qint64>{qint64(run.playlistMediaItemHash())}, [] {});
  for (const auto& s : r->songs())
    EXPECT_EQ(s->isOnDevice(), s->name == QLatin1String("Dawn")) << s->name.toStdString();
  for (const auto& p : r->playlists())
    EXPECT_EQ(p->isOnDevice(), p->name == QLatin1String("Run")) << p->name.toStdString();
  EXPECT_FALSE(r->albums()[0]->isOnDevice());
}

TEST_F(MusicLibraryTest, AnEmptyOrMissingLibraryCompletesWithSevenEmptyListsAndOnlyGarbageIsAnError) {
  auto missing = std::make_unique<LibraryMediaHelper>(
      QStringList{"mp3"}, std::make_shared<FixtureMusicLibrarySource>(dir.path() + "/none.json"), &art);
  bool completed = false;
  EXPECT_TRUE(missing->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [&] { completed = true; }));
  EXPECT_TRUE(completed);
  EXPECT_TRUE(missing->songs().isEmpty() && missing->albums().isEmpty() && missing->artists().isEmpty() &&
              missing->playlists().isEmpty() && missing->genres().isEmpty() && missing->podcasts().isEmpty() &&
              missing->audiobooks().isEmpty());
  ostrel::test::writeFile(dir.path() + "/bad.json", "{not json");
  auto bad = std::make_unique<LibraryMediaHelper>(
      QStringList{"mp3"}, std::make_shared<FixtureMusicLibrarySource>(dir.path() + "/bad.json"), &art);
  Error error;
  EXPECT_FALSE(bad->reloadLibraryWithDeviceMediaHashSet(
      std::nullopt, std::nullopt, [] {}, &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError));
  EXPECT_TRUE(bad->songs().isEmpty());
}

TEST_F(MusicLibraryTest, SongsOfOneAlbumByTwoArtistsMakeOneAlbumAndTwoArtists) {
  QJsonObject other = item(2, "Guest", "guest.mp3", 2, "First Light", 2);
  other["artist"] = QJsonObject{{"name", "Guest Star"}, {"persistentID", 71}};
  QJsonObject noGenre = item(3, "Plain", "plain.mp3", 2, "Second", 1);
  noGenre["genre"] = "genre";
  auto r = reader({item(1, "Dawn", "dawn.mp3"), other, noGenre});
  r->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {});
  EXPECT_EQ(r->albums().size(), 2);
  EXPECT_EQ(r->artists().size(), 2);
  QStringList genres;
  for (const auto& g : r->genres()) genres << g->genre;
  genres.sort();
  EXPECT_EQ(genres, (QStringList{"Folk", MediaItem::unknownText()}));
}

TEST_F(MusicLibraryTest, AnIdThatComesAgainIsOneSongEverywhereAndArtistsMeetByTheirKeyText) {
  // The same file twice (one id): the later entry gives the one song every list holds.
  QJsonObject again = item(1, "Dawn (remaster)", "dawn.mp3", 2, "First Light", 2);
  // An artist without an id whose name is the other artist's id: one artist, as their keys read the same.
  QJsonObject byName = item(3, "Owl", "owl.mp3", 2, "Night");
  byName["artist"] = QJsonObject{{"name", "70"}};
  QJsonObject other = item(4, "Gull", "gull.mp3", 2, "Night", 2);
  other["artist"] = QJsonObject{{"name", "070"}};
  auto r =
      reader({item(1, "Dawn", "dawn.mp3"), again, item(2, "Meadow", "meadow.mp3", 2, "First Light", 3), byName, other},
             {QJsonObject{{"persistentID", 100}, {"name", "Run"}, {"items", QJsonArray{1, 2}}}});
  r->reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {});
  EXPECT_EQ(namesOf(r->songs()), (QStringList{"Dawn (remaster)", "Gull", "Meadow", "Owl"}));
  const SongModelPtr dawn = r->songs().first();
  EXPECT_EQ(dawn->name, "Dawn (remaster)");
  ASSERT_EQ(r->playlists().size(), 1);
  EXPECT_EQ(r->playlists()[0]->tracks.first(), dawn);
  ASSERT_FALSE(r->albums().isEmpty());
  for (const auto& track : r->albums()[0]->tracks)
    EXPECT_TRUE(!track->name.startsWith("Dawn") || track == dawn) << track->name.toStdString();
  QStringList artists;
  for (const auto& a : r->artists()) artists << QStringLiteral("%1:%2").arg(a->name).arg(a->songCount);
  EXPECT_EQ(artists, (QStringList{"Kestrel Lane:4", "070:1"}));
}

}  // namespace

namespace {

// One small library made at test time (ffmpeg writes the audio, its tags and a cover), described
// three ways: fixture JSON, Rhythmbox's database, and the folder itself with an .m3u8 and a .pls.
class ThreeBackendsTest : public ::testing::Test {
 protected:
  struct Track {
    QString file, title, artist, album, genre;
    int track = 0, of = 0;
    bool cover = false;
    int kind = LibraryMediaItem::kMediaKindSong;
  };
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
      GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh)";
    music = QFileInfo(dir.path()).canonicalFilePath() + "/Music";
    QDir().mkpath(music);
    QImage cover(32, 32, QImage::Format_RGB32);
    cover.fill(QColor(40, 120, 160));
    ASSERT_TRUE(cover.save(dir.path() + "/cover.png"));
    tracks = {{"Kestrel Lane/First Light/01 Dawn.mp3", "Dawn", "Kestrel Lane", "First Light", "Folk", 1, 2, true},
              {"Kestrel Lane/First Light/02 Meadow.mp3", "Meadow", "Kestrel Lane", "First Light", "Folk", 2, 2, true},
              {"Other/Solo/Song.mp3", "Solo Song", "Other Band", "Solo", "genre", 1, 1, false},
              {"Podcasts/Trail Talk/tt12.mp3", "Trail Talk 12", "Trail Talk", "Trail Talk", "Podcast", 12, 0, false,
               LibraryMediaItem::kMediaKindPodcast},
              {"Audiobooks/The Book/part1.mp3", "Chapter 1", "A. Writer", "The Book", "Audiobook", 1, 1, false,
               LibraryMediaItem::kMediaKindAudiobook}};
    for (const Track& t : tracks) {
      QString why;
      ASSERT_TRUE(ostrel::test::writeSong(music + "/" + t.file, {t.title, t.artist, t.album, t.genre, t.track, t.of},
                                          0.3, 440, t.cover ? dir.path() + "/cover.png" : QString(), &why))
          << why.toStdString();
    }
    ostrel::test::writeFile(music + "/Morning.m3u8",
                            "#EXTM3U\nKestrel Lane/First Light/01 Dawn.mp3\n"
                            "Podcasts/Trail Talk/tt12.mp3\n../outside.mp3\n");
    ostrel::test::writeFile(
        music + "/Evening.pls",
        "[playlist]\nFile1=Kestrel Lane/First Light/02 Meadow.mp3\nFile2=" +
            QUrl::fromLocalFile(music + "/Other/Solo/Song.mp3").toString(QUrl::FullyEncoded).toUtf8() +
            "\nNumberOfEntries=2\n");
    ostrel::test::writeFile(dir.path() + "/outside.mp3", "not in the library");
  }
  QString location(const Track& t) const {
    return QUrl::fromLocalFile(music + "/" + t.file).toString(QUrl::FullyEncoded);
  }
  quint64 sizeOf(const Track& t) const { return quint64(QFileInfo(music + "/" + t.file).size()); }
  QString fixture() const {
    QJsonArray items;
    int id = 1;
    for (const Track& t : tracks) {
      QJsonObject item{
          {"persistentID", id++},
          {"location", music + "/" + t.file},
          {"kind", t.kind},
          {"title", t.title},
          {"genre", t.genre},
          {"trackNumber", t.track},
          {"fileSize", qint64(sizeOf(t))},
          {"artist", QJsonObject{{"name", t.artist}, {"persistentID", qint64(qHash(t.artist) & 0xFFFFFF)}}},
          {"album", QJsonObject{{"title", t.album}, {"persistentID", qint64(qHash(t.album) & 0xFFFFFF)}}}};
      if (t.cover) item["artwork"] = dir.path() + "/cover.png";
      items.append(item);
    }
    const QJsonArray playlists{QJsonObject{{"persistentID", 100}, {"name", "Morning"}, {"items", QJsonArray{1, 4}}},
                               QJsonObject{{"persistentID", 101}, {"name", "Evening"}, {"items", QJsonArray{2, 3}}}};
    const QString path = dir.path() + "/fixture.json";
    ostrel::test::writeFile(path, QJsonDocument(QJsonObject{{"items", items}, {"playlists", playlists}}).toJson());
    return path;
  }
  QString rhythmbox() const {
    const QString folder = dir.path() + "/rhythmbox";
    QString db = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<rhythmdb version=\"2.0\">\n";
    for (const Track& t : tracks) {
      const bool podcast = t.kind == LibraryMediaItem::kMediaKindPodcast;
      db += QStringLiteral(
                "<entry type=\"%1\"><title>%2</title><genre>%3</genre><artist>%4</artist><album>%5</album>"
                "<track-number>%6</track-number><duration>0</duration><file-size>%7</file-size>")
                .arg(podcast ? "podcast-post" : "song", t.title.toHtmlEscaped(), t.genre, t.artist, t.album)
                .arg(t.track)
                .arg(sizeOf(t));
      if (podcast)
        db += "<location>http://feeds.example/tt12.mp3</location><mountpoint>" + location(t) +
              "</mountpoint><post-time>1700000000</post-time>";
      else db += "<location>" + location(t) + "</location>";
      db += "</entry>\n";
    }
    db += "<entry type=\"iradio\"><title>Radio</title><location>http://radio.example/</location></entry>\n";
    db += "<entry type=\"song\"><title>Hidden</title><hidden>1</hidden><location>" + location(tracks[0]) +
          "x</location></entry>\n</rhythmdb>\n";
    ostrel::test::writeFile(folder + "/rhythmdb.xml", db.toUtf8());
    const QString lists =
        "<?xml version=\"1.0\"?>\n<rhythmdb-playlists>\n"
        "<playlist name=\"Morning\" type=\"static\"><location>" +
        location(tracks[0]) + "</location><location>" +
        "http://feeds.example/tt12.mp3</location></playlist>\n"
        "<playlist name=\"Evening\" type=\"static\"><location>" +
        location(tracks[1]) + "</location><location>" + location(tracks[2]) +
        "</location></playlist>\n"
        "<playlist name=\"Recent\" type=\"automatic\"><conjunction/></playlist>\n"
        "<playlist name=\"Play Queue\" type=\"queue\"><location>" +
        location(tracks[0]) +
        "</location></playlist>\n"
        "</rhythmdb-playlists>\n";
    ostrel::test::writeFile(folder + "/playlists.xml", lists.toUtf8());
    return folder;
  }
  // What the page would show: every list with its members, and the device marks.
  static QStringList summaryOf(LibraryMediaHelper& r) {
    QStringList out;
    for (const auto& s : r.songs()) out << "song " + s->name + (s->isOnDevice() ? " on device" : "");
    for (const auto& a : r.albums())
      out << QStringLiteral("album %1 by %2: %3 songs, genre %4, art %5")
                 .arg(a->name, a->artist)
                 .arg(a->totalSongs)
                 .arg(a->genre)
                 .arg(a->artwork() ? "yes" : "no");
    for (const auto& a : r.artists()) out << QStringLiteral("artist %1: %2").arg(a->name).arg(a->songCount);
    for (const auto& g : r.genres()) out << QStringLiteral("genre %1: %2").arg(g->genre).arg(g->songCount);
    for (const auto& p : r.podcasts()) out << QStringLiteral("podcast %1: %2").arg(p->name).arg(p->podcasts.size());
    for (const auto& b : r.audiobooks()) out << QStringLiteral("audiobook %1 by %2").arg(b->title, b->author);
    for (const auto& p : r.playlists()) {
      QStringList names;
      for (const auto& s : p->tracks) names << s->name;
      out << "playlist " + p->name + ": " + names.join(", ") + (p->isOnDevice() ? " on device" : "");
    }
    out.sort();
    return out;
  }
  QStringList read(std::shared_ptr<MusicLibrarySource> source) {
    LibraryMediaHelper reader({"mp3"}, std::move(source), &art);
    const MediaItem dawn("Dawn", "X", "Y", "Z", 1, 1, "Music/Kestrel Lane/First Light/01 Dawn.mp3", 4, QDateTime(),
                         sizeOf(tracks[0]));
    const MediaItem meadow("Meadow", "X", "Y", "Z", 1, 2, "Music/02 Meadow.mp3", 4, QDateTime(), sizeOf(tracks[1]));
    const MediaItem solo("Solo Song", "X", "Y", "Z", 1, 1, "Music/Song.mp3", 4, QDateTime(), sizeOf(tracks[2]));
    const PlaylistMediaItem evening(QStringLiteral("Evening"), {meadow, solo});
    EXPECT_TRUE(reader.reloadLibraryWithDeviceMediaHashSet(
        QSet<qint64>{qint64(dawn.mediaItemHash())}, QSet<qint64>{qint64(evening.playlistMediaItemHash())}, [] {}));
    return summaryOf(reader);
  }
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(10000); }

  QTemporaryDir dir;
  QString music;
  QList<Track> tracks;
  AlbumArtHelper art{dir.path() + "/art"};
};

TEST_F(ThreeBackendsTest, FixtureRhythmboxAndTheFolderGiveTheSameListsAndMarks) {
  const QStringList fromFixture = read(std::make_shared<FixtureMusicLibrarySource>(fixture()));
  const QStringList fromRhythmbox = read(std::make_shared<RhythmboxMusicLibrarySource>(rhythmbox()));
  const QStringList fromFolder = read(std::make_shared<FolderMusicLibrarySource>(QStringList{music}));
  EXPECT_EQ(fromFixture, fromRhythmbox) << fromRhythmbox.join('\n').toStdString();
  EXPECT_EQ(fromFixture, fromFolder) << fromFolder.join('\n').toStdString();
  EXPECT_TRUE(fromFolder.contains("song Dawn on device"));
  EXPECT_TRUE(fromFolder.contains("playlist Evening: Meadow, Solo Song on device"));
  EXPECT_TRUE(fromFolder.contains("playlist Morning: Dawn, Trail Talk 12"))
      << "the entry outside the folder is left out";
  EXPECT_TRUE(fromFolder.contains(QStringLiteral("album First Light by Kestrel Lane: 2 songs, genre Folk, art yes")));
  EXPECT_TRUE(fromFolder.contains("genre " + MediaItem::unknownText() + ": 1"));
}

// A folder library names the folder of each playlist file, so that two playlists of one name in
// two folders show where each lives.
TEST_F(ThreeBackendsTest, TheFolderLibraryTellsPlaylistsOfOneNameApartByTheirFolders) {
  ostrel::test::writeFile(music + "/Kestrel Lane/Morning.m3u8", "#EXTM3U\nFirst Light/02 Meadow.mp3\n");
  LibraryMediaHelper reader({"mp3"}, std::make_shared<FolderMusicLibrarySource>(QStringList{music}), &art);
  ASSERT_TRUE(reader.reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {}));
  QStringList places;
  for (const auto& p : reader.playlists()) places << p->name + "|" + p->place;
  places.sort();
  EXPECT_EQ(places, (QStringList{"Evening|", "Morning|Music", "Morning|Music/Kestrel Lane"}));
}

// Files that hold no sound (garbage under a song's name, an empty file, a cut-off header) are no
// songs of the library, nor entries of its playlists.
TEST_F(ThreeBackendsTest, AFileThatHoldsNoSoundIsLeftOut) {
  QByteArray cut = ostrel::test::readFile(music + "/" + tracks[0].file).left(64);
  ostrel::test::writeFile(music + "/Other/e_corrupt.mp3", QByteArray(4096, '\x5a'));
  ostrel::test::writeFile(music + "/Other/empty.mp3", QByteArray());
  ostrel::test::writeFile(music + "/Other/cut.mp3", cut);
  ostrel::test::writeFile(music + "/Broken.m3u", "Other/e_corrupt.mp3\nOther/Solo/Song.mp3\n");
  const QStringList fromFolder = read(std::make_shared<FolderMusicLibrarySource>(QStringList{music}));
  int songs = 0;
  for (const QString& line : fromFolder) {
    songs += line.startsWith("song ") ? 1 : 0;
    EXPECT_FALSE(line.contains("e_corrupt") || line.contains("empty") || line.contains("cut")) << line.toStdString();
  }
  EXPECT_EQ(songs, 3) << fromFolder.join('\n').toStdString();
  EXPECT_TRUE(fromFolder.contains("playlist Broken: Solo Song")) << fromFolder.join('\n').toStdString();
  // The files left out are named, so that the page can tell of them; the next reading names the
  // files still left out.
  auto source = std::make_shared<FolderMusicLibrarySource>(QStringList{music});
  LibraryMediaHelper reader({"mp3"}, source, &art);
  ASSERT_TRUE(reader.reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {}));
  QStringList leftOut = reader.unreadableFiles();
  leftOut.sort();
  const QString other = QFileInfo(music + "/Other").canonicalFilePath();
  EXPECT_EQ(leftOut, (QStringList{other + "/cut.mp3", other + "/e_corrupt.mp3", other + "/empty.mp3"}));
  ASSERT_TRUE(QFile::remove(music + "/Other/cut.mp3"));
  ASSERT_TRUE(QFile::remove(music + "/Other/empty.mp3"));
  ASSERT_TRUE(reader.reloadLibraryWithDeviceMediaHashSet(std::nullopt, std::nullopt, [] {}));
  EXPECT_EQ(reader.unreadableFiles(), QStringList{other + "/e_corrupt.mp3"});
}

TEST_F(ThreeBackendsTest, TheScanFollowsNoLinkOutOfItsFolder) {
  QDir().mkpath(dir.path() + "/elsewhere");
  QFile::copy(music + "/" + tracks[0].file, dir.path() + "/elsewhere/linked.mp3");
  ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", music + "/link-folder"));
  ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere/linked.mp3", music + "/link.mp3"));
  const QStringList fromFolder = read(std::make_shared<FolderMusicLibrarySource>(QStringList{music}));
  int songs = 0;
  for (const QString& line : fromFolder) songs += line.startsWith("song ") ? 1 : 0;
  EXPECT_EQ(songs, 3) << fromFolder.join('\n').toStdString();
}

}  // namespace
