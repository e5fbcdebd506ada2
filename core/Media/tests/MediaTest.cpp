// Media records: identity values, playlists, device items, destinations on the device and the
// records written and read back as the connection carries them.

#include "core/IPC/SharedRecords.h"
#include "core/Media/MediaItem.h"
#include "core/operation/media/MediaHelper.h"
#include "core/tests/RoundTrip.h"
#include "core/util/StringHash.h"
#include "tests/support/TestErrors.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

const QDateTime kModified(QDate(2023, 3, 4), QTime(5, 6, 7), Qt::UTC);

MediaItem item(const QString& path, quint64 size = 1000, quint64 category = MediaItem::kCategoryMusic,
               const QString& artist = QStringLiteral("Artist"), const QString& album = QStringLiteral("Album")) {
  return MediaItem(QStringLiteral("Song"), artist, album, QStringLiteral("Rock"), 240, 3, path, category, kModified,
                   size);
}

TEST(mediaRecords, OneStringHashInEveryProgram) {
  // FNV-1a 64 reference values.
  EXPECT_EQ(utl::stableStringHash(QString()), 0xCBF29CE484222325ull);
  EXPECT_EQ(utl::stableStringHash(QStringLiteral("a")), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(utl::stableStringHash(QStringLiteral("foobar")), 0x85944171F73967E8ull);
  EXPECT_EQ(utl::stableStringHash(QString::fromUtf8("\xC3\xA9")), utl::fnv1a64("\xC3\xA9"));
  EXPECT_EQ(utl::stableStringHash(QString::fromUtf8("ab\xC3\xA9")), utl::fnv1a64("ab\xC3\xA9"));
  // A text hashed in parts, each part going on from the hash before it, is the text hashed whole
  // (cut anywhere but inside a surrogate pair).
  const QString whole = QString::fromUtf8(
      "Caf\xC3\xA9 \xF0\x9F\x8E\xB5 del Mar\x1F"
      "ab");
  for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
    if (cut < whole.size() && whole[cut].isLowSurrogate()) continue;
    const quint64 first = utl::stableStringHash(QStringView(whole).left(cut));
    EXPECT_EQ(utl::stableStringHash(QStringView(whole).mid(cut), first), utl::stableStringHash(whole)) << cut;
  }
  EXPECT_EQ(utl::fnv1a64("bar", utl::fnv1a64("foo")), utl::fnv1a64("foobar"));
}

TEST(mediaRecords, ItemsAreTheSameFileWhenNameAndSizeAgree) {
  struct Case {
    const char* name;
    MediaItem a, b;
    bool equal;
  };
  const Case cases[] = {
      {"same name and size elsewhere", item("/Music/a/Song.mp3"), item("/Device/Music/Song.mp3"), true},
      {"size changed", item("/Music/Song.mp3", 1000), item("/Music/Song.mp3", 1001), false},
      {"other name", item("/Music/Song.mp3"), item("/Music/Song2.mp3"), false},
      {"tags do not count", item("/M/Song.mp3", 5, 4, "X"), item("/N/Song.mp3", 5, 6, "Y"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.a.mediaItemHash() == c.b.mediaItemHash(), c.equal) << c.name;
  }
  const MediaItem song = item("/Music/Song.mp3", 77);
  EXPECT_EQ(song.mediaItemHash(), utl::stableStringHash(QStringLiteral("Song.mp3")) ^ 77u);
  const MediaItem moved = song.withNewFilePath(QStringLiteral("/Device/Other.mp3"));
  EXPECT_EQ(moved.filePath(), QStringLiteral("/Device/Other.mp3"));
  EXPECT_EQ(moved.mediaItemHash(), utl::stableStringHash(QStringLiteral("Other.mp3")) ^ 77u);
  EXPECT_EQ(moved.name(), song.name());
}

TEST(mediaRecords, PlaylistsAndDeviceItems) {
  const MediaItem a = item("/M/a.mp3"), b = item("/M/b.mp3");
  const PlaylistMediaItem list(QStringLiteral("Road"), {a, b, a});
  EXPECT_EQ(list.mediaItemCount(), 3u);
  // A repeated entry counts once; order and title count.
  EXPECT_EQ(list.playlistMediaItemHash(), PlaylistMediaItem(QStringLiteral("Road"), {a, b}).playlistMediaItemHash());
  EXPECT_NE(list.playlistMediaItemHash(), PlaylistMediaItem(QStringLiteral("Road"), {b, a}).playlistMediaItemHash());
  EXPECT_NE(list.playlistMediaItemHash(), PlaylistMediaItem(QStringLiteral("Trail"), {a, b}).playlistMediaItemHash());
  EXPECT_NE(list.playlistMediaItemHash(), 0u);
  // Playlists are equal by title, and hash alike when equal.
  const PlaylistMediaItem sameTitle(QStringLiteral("Road"), {b});
  EXPECT_TRUE(list == sameTitle);
  EXPECT_EQ(qHash(list), qHash(sameTitle));
  EXPECT_EQ(QSet<PlaylistMediaItem>({list, sameTitle}).size(), 1);
  EXPECT_FALSE(list == PlaylistMediaItem(QStringLiteral("Trail"), {a, b, a}));

  const DFMediaItem bare({}, {}, {}, {}, 10, 1, QStringLiteral("/Music/x.mp3"), 6, kModified, 5);
  const DFMediaItem tagged(QStringLiteral("N"), QStringLiteral("Ar"), QStringLiteral("Al"), QStringLiteral("G"), 10, 1,
                           QStringLiteral("/Music/y.mp3"), 4, kModified, 5);
  const MediaItem fromBare = MediaItem::initWithDFMediaItem(bare);
  for (const QString& field : {fromBare.name(), fromBare.artist(), fromBare.album(), fromBare.genre()})
    EXPECT_EQ(field, QStringLiteral("Unknown"));
  EXPECT_EQ(fromBare.categoryType(), MediaItem::kCategoryPodcast);
  const PlaylistMediaItem fromDevice =
      PlaylistMediaItem::initWithDFPlaylistItem(DFPlaylistMediaItem(QStringLiteral("Dev"), {bare, tagged}, 9));
  ASSERT_EQ(fromDevice.mediaItems().size(), 2);
  EXPECT_EQ(fromDevice.mediaItemCount(), 2u);
  EXPECT_EQ(fromDevice.mediaItems()[1].artist(), QStringLiteral("Ar"));
  EXPECT_TRUE(fromDevice.description().contains(QStringLiteral("\nTitle: Dev")));
  EXPECT_TRUE(fromBare.description().startsWith(QStringLiteral("MediaItem: \nName: Unknown\nArtist: Unknown")));
}

TEST(mediaRecords, DestinationsOnTheDevice) {
  const QString podcasts = QStringLiteral("Podcasts"), books = QStringLiteral("Audiobooks"),
                tracks = QStringLiteral("Music");
  struct Case {
    const char* name;
    MediaItem item;
    QString podcasts, books, tracks;
    std::optional<QString> destination;
  };
  const Case cases[] = {
      {"track", item("/home/u/Music/Song.mp3"), podcasts, books, tracks, "Music/Artist/Album/Song.mp3"},
      {"podcast", item("/p/Ep1.mp3", 1, 6), podcasts, books, tracks, "Podcasts/Ep1.mp3"},
      {"audiobook", item("/b/Ch1.m4b", 1, 7), podcasts, books, tracks, "Audiobooks/Ch1.m4b"},
      {"podcast without a folder", item("/p/Ep1.mp3", 1, 6), {}, books, tracks, "Music/Artist/Album/Ep1.mp3"},
      {"no tracks folder", item("/x/Song.mp3"), podcasts, books, {}, "Artist/Album/Song.mp3"},
      {"other category", item("/x/Song.mp3", 1, 9), podcasts, books, tracks, "Music/Artist/Album/Song.mp3"},
      {"escaped spaces", item("/x/My%20Song.mp3"), podcasts, books, tracks, "Music/Artist/Album/My Song.mp3"},
      {"escaped slash", item("/x/AC%2FDC%20Live.mp3"), podcasts, books, tracks, "Music/Artist/Album/DC Live.mp3"},
      {"escaped climb", item("/x/a%2F..%2F..%2Fetc"), podcasts, books, tracks, "Music/Artist/Album/etc"},
      {"escaped dot-dot", item("/x/%2E%2E"), podcasts, books, tracks, std::nullopt},
      {"dot-dot", item("/x/.."), podcasts, books, tracks, std::nullopt},
      {"dot", item("/x/."), podcasts, books, tracks, std::nullopt},
      {"folder only", item("/x/"), podcasts, books, tracks, std::nullopt},
      {"slash in the artist", item("/x/S.mp3", 1, 4, "AC/DC"), podcasts, books, tracks, "Music/ACDC/Album/S.mp3"},
      {"artist of dots", item("/x/S.mp3", 1, 4, ".."), podcasts, books, tracks, "Music/Unknown/Album/S.mp3"},
      {"album of forbidden characters", item("/x/S.mp3", 1, 4, "A", " *?: "), podcasts, books, tracks,
       "Music/A/Unknown/S.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediaHelper::constructDestinationPathFromMediaItem(c.item, c.podcasts, c.books, c.tracks), c.destination)
        << c.name;
  }
}

TEST(mediaRecords, RecordsCrossTheConnectionByValue) {
  registerSharedRecordClasses();
  MediaItem song = item("/Music/Song.mp3", 123456789, 4);
  song.setIsOnDevice(true);
  const MediaItem odd = item("/Music/odd.ogg", 1, quint64(-2));  // unknown categories pass through
  const PlaylistMediaItem list(QStringLiteral("Road"), {song, odd});
  auto sameItems = [](const QList<MediaItem>& a, const QList<MediaItem>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].hasSameFields(b[i])) << i;
  };
  WriteMediaFilesRequest write;
  write.setMediaItems({song, odd});
  write.setUnitID(3905691234u);
  RemoveMediaFilesRequest remove;
  remove.setMediaItems({odd});
  WriteMediaPlaylistRequest writeLists;
  writeLists.setPlaylists({list});
  writeLists.setUnitID(7);
  RemoveMediaPlaylistsRequest removeLists;
  removeLists.setPlaylists({list, list});
  LoadDeviceAlbumArtRequest art;
  art.setMediaItems({song});
  art.setUnitID(0xFFFFFFFFFFull);
  runRoundTrips({
      roundTrip<MediaItem>("item", song, true,
                           [&](const MediaItem& m) {
                             EXPECT_TRUE(m.hasSameFields(song));
                             EXPECT_FALSE(m.isOnDevice());
                           }),
      roundTrip<MediaItem>("unknown category", odd, true,
                           [&](const MediaItem& m) { EXPECT_EQ(m.categoryType(), quint64(-2)); }),
      roundTrip<PlaylistMediaItem>("playlist", list, true,
                                   [&](const PlaylistMediaItem& p) {
                                     sameItems(p.mediaItems(), list.mediaItems());
                                     EXPECT_EQ(p.mediaItemCount(), 2u);
                                     EXPECT_EQ(p.playlistMediaItemHash(), 0u);
                                   }),
      roundTrip<TransferableMediaItem>("transferred", TransferableMediaItem(song, 0, std::nullopt)),
      roundTrip<TransferableMediaItem>(
          "device full",
          TransferableMediaItem(song, 1,
                                testsupport::testError(QStringLiteral("DeviceDomain"), testsupport::kTestDeviceFull,
                                                       QStringLiteral("full")))),
      roundTrip<WriteMediaFilesRequest>(
          "write", write, true,
          [&](const WriteMediaFilesRequest& r) { sameItems(r.mediaItems(), write.mediaItems()); }),
      roundTrip<RemoveMediaFilesRequest>("remove", remove),
      roundTrip<WriteMediaPlaylistRequest>("write playlists", writeLists),
      roundTrip<RemoveMediaPlaylistsRequest>("remove playlists", removeLists),
      roundTrip<LoadDeviceAlbumArtRequest>("album art", art),
  });
}

}  // namespace
