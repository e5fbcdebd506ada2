// The media operations on usbsim's music watch (tools/devices/ForelanMtp, served in process)
// through the real MTP agent: the media library and its playlists, album art through a media
// agent of the test's own, songs written under their artist and album folders with their
// properties, what does not fit or is canceled reported per song, removals that prune only
// emptied album and artist folders inside the media folders, playlists written and removed, and
// the single-file operations (read, write, delete) on the watch.

#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"
#include "MtpWatch.h"
#include "core/Media/AlbumArtHelper.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/DeviceQueue.h"
#include "service/pellamService/operations/DeviceTokens.h"
#include "service/pellamService/operations/WriteFileOperation.h"
#include "service/pellamService/operations/filetransfer/ReadFileOperation.h"
#include "service/pellamService/operations/mediatransfer/ReadMediaFilesOperation.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaFilesOperation.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaPlaylistsOperation.h"
#include "service/pellamService/operations/store/DeleteFileOperation.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using namespace devicefiles;
using mtp_watch::MtpWatch;

QList<qint64> statusesOf(const AbstractDeviceOperation& op) {
  QList<qint64> out;
  for (const auto& outcome : op.progress().info().transferableMediaItems.value_or(QList<TransferableMediaItem>()))
    out.append(outcome.transferStatus());
  return out;
}

class MediaOperationsTest : public DeviceFilesTest {
 protected:
  void TearDown() override {
    // A canceled copy runs to its end on the pool: it finishes before the watch goes.
    QThreadPool::globalInstance()->waitForDone(30000);
    agent.reset();
    mtpWatch.reset();
    DeviceFilesTest::TearDown();
  }
  // The watch, its agent handed to the operations, and its record.
  XMLDevicePtr start(const std::function<void(usbsim::SimMtpDeviceData&)>& adjust = {}) {
    QDir(MtpDeviceUtilities::deviceCachePath(mtp_watch::kUnitId)).removeRecursively();
    mtpWatch = std::make_unique<MtpWatch>(ostrel::test::sourceDir(), dir.path() + "/watch", adjust);
    agent = MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(mtpWatch->mountPoint(), nullptr);
    EXPECT_TRUE(agent);
    auto held = agent;
    services.agents = [held](const MountPointPtr&) -> DeviceAgentPtr { return held; };
    return valueDevice(mtpWatch->mountPoint(), {}, {}, mtp_watch::kUnitId);
  }
  // A song of the computer's library: a file of `size` bytes.
  MediaItem song(const QString& fileName, const QString& artist, const QString& album, qint64 size = 4000,
                 quint64 category = MediaItem::kCategoryMusic) {
    const QString path = dir.path() + "/library/" + fileName;
    ostrel::test::writeFile(path, QByteArray(size, char('a' + fileName.size() % 26)));
    return MediaItem(QFileInfo(fileName).completeBaseName(), artist, album, QStringLiteral("Rock"), 180000, 3, path,
                     category, QDateTime::currentDateTimeUtc(), quint64(size));
  }
  QString onDevice(const QString& path) const { return mtpWatch->diskPath("internal/" + path); }

  std::unique_ptr<MtpWatch> mtpWatch;
  std::shared_ptr<MtpDeviceAgent> agent;
};

TEST_F(MediaOperationsTest, TheListingHandsOverTheItemsAndPlaylists) {
  const auto device = start();
  const auto op = std::make_shared<ReadMediaFilesOperation>(device, services);
  const auto delegate = watch(op);
  ASSERT_TRUE(run(op, false));  // no device access needed: it works as soon as it is queued
  EXPECT_EQ(phasesHeard(*delegate), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  const auto items = op->progress().info().mediaItems.value_or(QList<DFMediaItem>());
  EXPECT_EQ(items.size(), 3);
  const auto playlists = op->progress().info().playlistMediaItems.value_or(QList<DFPlaylistMediaItem>());
  ASSERT_EQ(playlists.size(), 1);
  EXPECT_EQ(playlists[0].mediaItemCount(), 2u);
}

TEST_F(MediaOperationsTest, ADeviceWithoutMediaListsTwoEmptyArrays) {
  const auto op = std::make_shared<ReadMediaFilesOperation>(folderDevice(), services);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(op->progress().info().mediaItems, QList<DFMediaItem>());
  EXPECT_EQ(op->progress().info().playlistMediaItems, QList<DFPlaylistMediaItem>());
}

// A media agent of the test's own: counts the album art asked for and answers a picture.
class ArtAgent : public MassStorageDeviceAgent, public MediaIO {
 public:
  using MassStorageDeviceAgent::MassStorageDeviceAgent;
  QList<DFPlaylistMediaItem> getPlaylistMediaItems() override { return {}; }
  std::optional<QImage> getAlbumArtForTrack(const QString& path) override {
    asked.append(path);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return picture;
  }
  QList<DFMediaItem> getMediaItems() override { return {}; }
  quint64 getMediaCapacityUsed() override { return 0; }
  QString getMediaPodcastsPath() override { return {}; }
  QString getMediaAudiobooksPath() override { return {}; }
  QString getMediaPlaylistsPath() override { return {}; }
  QString getMediaTracksPath() override { return {}; }
  QStringList asked;
};

TEST_F(MediaOperationsTest, AlbumArtIsReadOncePerAlbumNotYetCached) {
  const auto device = folderDevice();
  auto art = std::make_shared<ArtAgent>(device->mountPoint());
  services.agents = [art](const MountPointPtr&) -> DeviceAgentPtr { return art; };
  AlbumArtHelper cache(dir.path() + "/art");
  services.albumArt = &cache;
  QList<MediaItem> items;
  for (int i = 0; i < 10; ++i) items.append(song(QStringLiteral("t%1.mp3").arg(i), "Artist", "One"));
  const auto first = std::make_shared<LoadDeviceAlbumArtOperation>(device, services, items);
  ASSERT_TRUE(run(first, false));
  EXPECT_EQ(first->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(art->asked, QStringList{items.last().filePath()});
  if (cache.isUsable()) {
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return cache.haveCachedAlbumArtForArtist("Artist", "One"); }));
    QThreadPool::globalInstance()->waitForDone(10000);
    // Cached now: a second load asks the device for nothing.
    const auto second = std::make_shared<LoadDeviceAlbumArtOperation>(device, services, items);
    ASSERT_TRUE(run(second, false));
    EXPECT_EQ(art->asked.size(), 1);
  }
  QThreadPool::globalInstance()->waitForDone(10000);  // the cache's write, before the cache goes
}

TEST_F(MediaOperationsTest, SongsGoUnderSafeArtistAndAlbumFoldersWithTheirProperties) {
  const auto device = start();
  const QList<MediaItem> items{song("Thunder.mp3", "AC/DC", " Live ", 5000),
                               song("Track%231.mp3", "Kestrel Lane", "First Light", 3000),
                               song("Trail Talk 13.mp3", "Trail Talk", "Trail Talk", 2000, MediaItem::kCategoryPodcast),
                               // Already there: not copied again, but listed.
                               MediaItem("Dawn Chorus", "Kestrel Lane", "First Light", "Folk", 1, 1,
                                         dir.path() + "/library/01 Dawn Chorus.mp3", 4, QDateTime(), 6144)};
  const auto op = std::make_shared<WriteMediaFilesOperation>(device, services, items);
  EXPECT_EQ(op->relativeMediaItemPaths(),
            (QStringList{"Music/ACDC/Live/Thunder.mp3", "Music/Kestrel Lane/First Light/Track#1.mp3",
                         "Podcasts/Trail Talk 13.mp3", "Music/Kestrel Lane/First Light/01 Dawn Chorus.mp3"}));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(statusesOf(*op), (QList<qint64>{0, 0, 0}));
  EXPECT_EQ(op->progress().info().completedTransfers, 3u);
  EXPECT_EQ(ostrel::test::readFile(onDevice("Music/ACDC/Live/Thunder.mp3")).size(), 5000);
  EXPECT_TRUE(QFile::exists(onDevice("Music/Kestrel Lane/First Light/Track#1.mp3")));
  EXPECT_TRUE(QFile::exists(onDevice("Podcasts/Trail Talk 13.mp3")));
  const auto tags = mtpWatch->device().TagsOf("internal/Music/ACDC/Live/Thunder.mp3");
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->artist, "AC/DC");
  EXPECT_EQ(tags->track, 3);
  // The reported item is the song at its device path.
  const auto outcomes = op->progress().info().transferableMediaItems.value_or(QList<TransferableMediaItem>());
  EXPECT_EQ(outcomes[0].mediaItem().filePath(), QStringLiteral("Music/ACDC/Live/Thunder.mp3"));
  // The listing sees the new songs with their tags and categories.
  const QList<DFMediaItem> listed = agent->getMediaItems();
  EXPECT_EQ(listed.size(), 6);
}

// A song that does not fit is reported and the next one is tried; the write that left one out is
// no success: it ends failed, its error counting what did not arrive, its outcomes kept.
TEST_F(MediaOperationsTest, ASongThatDoesNotFitIsReportedAndTheNextOneIsTried) {
  const auto device = start([](usbsim::SimMtpDeviceData& data) {
    data.storages[0].capacity = 6144 + 7168 + 5120 + 100 + 40 + 30000;  // about 30 KB free
  });
  const QList<MediaItem> items{song("a.mp3", "A", "B", 10000), song("big.mp3", "A", "B", 100000),
                               song("c.mp3", "A", "B", 10000)};
  const auto op = std::make_shared<WriteMediaFilesOperation>(device, services, items);
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelMediaTransferIncompleteError));
  EXPECT_EQ(errorOf(*op).localizedDescription(), QStringLiteral("1 of the 3 files sent did not reach the device."));
  EXPECT_EQ(statusesOf(*op), (QList<qint64>{0, 1, 0}));
  EXPECT_FALSE(QFile::exists(onDevice("Music/A/B/big.mp3")));
}

TEST_F(MediaOperationsTest, ACancelDuringTheSecondCopyReportsEveryItem) {
  const auto device = start();
  const QList<MediaItem> items{song("one.mp3", "A", "B"), song("two.mp3", "A", "B", 300000),
                               song("three.mp3", "A", "B")};
  const auto op = std::make_shared<WriteMediaFilesOperation>(device, services, items);
  std::atomic<bool> canceled{false};
  mtpWatch->device().OnSendProgress([&](const std::string& name, uint64_t received) {
    if (name == "two.mp3" && received > 100000 && !canceled.exchange(true)) op->cancel();
  });
  const bool ended = run(op);
  mtpWatch->device().OnSendProgress(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  drainMainQueue();
  const auto outcomes = op->progress().info().transferableMediaItems.value_or(QList<TransferableMediaItem>());
  QMap<QString, QList<qint64>> byName;
  for (const auto& outcome : outcomes) byName[outcome.mediaItem().name()].append(outcome.transferStatus());
  EXPECT_EQ(byName.value("one"), (QList<qint64>{0, 3}));
  EXPECT_EQ(byName.value("two"), (QList<qint64>{4, 3}));
  EXPECT_EQ(byName.value("three"), (QList<qint64>{3}));
  EXPECT_FALSE(QFile::exists(onDevice("Music/A/B/three.mp3")));
}

TEST_F(MediaOperationsTest, AWriteOfSongsAllThereEndsAtOnce) {
  const auto device = start();
  const auto op = std::make_shared<WriteMediaFilesOperation>(
      device, services,
      QList<MediaItem>{MediaItem("Long Meadow", "Kestrel Lane", "First Light", "Folk", 1, 2,
                                 "/nowhere/02 Long Meadow.mp3", 4, QDateTime(), 7168)});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_TRUE(statusesOf(*op).isEmpty());
  EXPECT_EQ(op->progress().info().completedTransfers.value_or(0), 0u);
}

TEST_F(MediaOperationsTest, ARemovalPrunesEmptiedAlbumAndArtistFoldersOnly) {
  const auto device = start([&](usbsim::SimMtpDeviceData&) {
    ostrel::test::writeFile(dir.path() + "/watch/storages/internal/Music/Solo/Only/x.mp3", "x");
    ostrel::test::writeFile(dir.path() + "/watch/storages/internal/Music/Two/First/y.mp3", "y");
    ostrel::test::writeFile(dir.path() + "/watch/storages/internal/Music/Two/Second/z.mp3", "z");
    ostrel::test::writeFile(dir.path() + "/watch/storages/internal/Music/loose.mp3", "l");
  });
  const auto item = [](const QString& path) {
    return MediaItem(QString(), QString(), QString(), QString(), 0, 0, path, 4, QDateTime(), 1);
  };
  const auto op = std::make_shared<RemoveMediaFilesOperation>(
      device, services,
      QList<MediaItem>{item("Music/Solo/Only/x.mp3"), item("Music/Two/First/y.mp3"), item("Music/loose.mp3"),
                       item("Podcasts/Trail Talk 12.mp3")});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).localizedDescription().toStdString();
  EXPECT_FALSE(QDir(onDevice("Music/Solo")).exists());
  EXPECT_FALSE(QDir(onDevice("Music/Two/First")).exists());
  EXPECT_TRUE(QFile::exists(onDevice("Music/Two/Second/z.mp3")));
  // The media folders stay, emptied or not.
  EXPECT_TRUE(QDir(onDevice("Music")).exists());
  EXPECT_TRUE(QDir(onDevice("Podcasts")).exists());
}

TEST_F(MediaOperationsTest, ARemovalStaysInsideTheMediaFolders) {
  const auto device = start();
  for (const QString& path : {QStringLiteral("Dodoze/DodozeDevice.xml"), QStringLiteral("Music/../cpyright.txt"),
                              QStringLiteral("Music%2F..%2Fcpyright.txt"), QStringLiteral("cpyright.txt")}) {
    SCOPED_TRACE(path.toStdString());
    const auto op = std::make_shared<RemoveMediaFilesOperation>(
        device, services,
        QList<MediaItem>{MediaItem(QString(), QString(), QString(), QString(), 0, 0, path, 4, QDateTime(), 1)});
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*op).is(QString::fromLatin1(kVastelErrorDomain), kVastelMediaDeleteError));
  }
  EXPECT_TRUE(QFile::exists(onDevice("cpyright.txt")));
  EXPECT_TRUE(QFile::exists(onDevice("Dodoze/DodozeDevice.xml")));
}

TEST_F(MediaOperationsTest, ARemovalNeedsTheDeviceMounted) {
  const auto device = start();
  unplug(device);
  const auto op = std::make_shared<RemoveMediaFilesOperation>(
      device, services,
      QList<MediaItem>{MediaItem(QString(), QString(), QString(), QString(), 0, 0, "Podcasts/Trail Talk 12.mp3", 6,
                                 QDateTime(), 1)});
  ASSERT_TRUE(run(op));
  EXPECT_TRUE(errorOf(*op).is(QString::fromLatin1(kVastelErrorDomain), kVastelDeviceNotConnectedError));
  EXPECT_TRUE(QFile::exists(onDevice("Podcasts/Trail Talk 12.mp3")));
}

TEST_F(MediaOperationsTest, PlaylistsAreWrittenWithTheirSongsAndRemovedByTheSameName) {
  const auto device = start();
  const MediaItem a = song("a.mp3", "X", "Y"), b = song("b.mp3", "X", "Y"), c = song("c.mp3", "X", "Z");
  const QList<PlaylistMediaItem> playlists{PlaylistMediaItem("Road/Trip", {a, b, c}), PlaylistMediaItem("Mix", {a}),
                                           PlaylistMediaItem("Mix", {c, b})};
  const auto op = std::make_shared<WriteMediaPlaylistsOperation>(device, services, playlists);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).localizedDescription().toStdString();
  EXPECT_EQ(ostrel::test::readFile(onDevice("Playlists/RoadTrip.m3u8")),
            QByteArray("Music/X/Y/a.mp3\r\nMusic/X/Y/b.mp3\r\nMusic/X/Z/c.mp3"));
  // Equal titles stay apart: each playlist is written in its turn, the later one last.
  EXPECT_EQ(ostrel::test::readFile(onDevice("Playlists/Mix.m3u8")), QByteArray("Music/X/Z/c.mp3\r\nMusic/X/Y/b.mp3"));
  // Every playlist's songs were missing when the write was made: each playlist copies its own.
  EXPECT_EQ(statusesOf(*op), (QList<qint64>{0, 0, 0, 0, 0, 0}));
  // The removal finds the file the write made.
  const auto remove = std::make_shared<RemoveMediaPlaylistsOperation>(
      device, services, QList<PlaylistMediaItem>{PlaylistMediaItem("Road/Trip", {})});
  ASSERT_TRUE(run(remove));
  EXPECT_EQ(remove->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(QFile::exists(onDevice("Playlists/RoadTrip.m3u8")));
  EXPECT_TRUE(QFile::exists(onDevice("Music/X/Y/a.mp3")));
}

TEST_F(MediaOperationsTest, ACancelDuringTheSecondPlaylistLeavesOnlyTheFirstFile) {
  const auto device = start();
  const QList<PlaylistMediaItem> playlists{PlaylistMediaItem("First", {song("p1.mp3", "P", "Q")}),
                                           PlaylistMediaItem("Second", {song("p2.mp3", "P", "Q", 300000)}),
                                           PlaylistMediaItem("Third", {song("p3.mp3", "P", "Q")})};
  const auto op = std::make_shared<WriteMediaPlaylistsOperation>(device, services, playlists);
  std::atomic<bool> canceled{false};
  mtpWatch->device().OnSendProgress([&](const std::string& name, uint64_t received) {
    if (name == "p2.mp3" && received > 100000 && !canceled.exchange(true)) op->cancel();
  });
  const bool ended = run(op);
  mtpWatch->device().OnSendProgress(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  QThreadPool::globalInstance()->waitForDone(30000);
  EXPECT_TRUE(QFile::exists(onDevice("Playlists/First.m3u8")));
  EXPECT_FALSE(QFile::exists(onDevice("Playlists/Second.m3u8")));
  EXPECT_FALSE(QFile::exists(onDevice("Playlists/Third.m3u8")));
}

TEST_F(MediaOperationsTest, NoPlaylistsEndAtOnce) {
  const auto device = start();
  const auto op = std::make_shared<WriteMediaPlaylistsOperation>(device, services, QList<PlaylistMediaItem>{});
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(op->progress().info().completedTransfers.value_or(0), 0u);
  EXPECT_EQ(WriteMediaPlaylistsOperation::generatePlaylistFile({}), QByteArray());
}

TEST_F(MediaOperationsTest, TheSingleFileOperationsWorkOnTheWatch) {
  const auto device = start();
  // Read: the bytes of a file of the internal storage.
  const auto read = std::make_shared<ReadFileOperation>(device, services, QStringLiteral("cpyright.txt"));
  ASSERT_TRUE(run(read));
  ASSERT_EQ(read->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(responseAs<QByteArray>(*read), ostrel::test::readFile(onDevice("cpyright.txt")));
  // Write: a new file in a folder the device does not have yet, byte for byte.
  const QString source = dir.path() + "/settings.bin";
  QByteArray bytes(1012, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  ostrel::test::writeFile(source, bytes);
  const auto write = std::make_shared<WriteFileOperation>(
      device, services,
      TransferObject::transferObjectWithSource(source, QStringLiteral("Dodoze/Settings/settings.bin"),
                                               kStorageLocationInternal));
  ASSERT_TRUE(run(write));
  ASSERT_EQ(write->progress().phase(), kPhaseSucceeded) << errorOf(*write).localizedDescription().toStdString();
  EXPECT_EQ(ostrel::test::readFile(onDevice("Dodoze/Settings/settings.bin")), bytes);
  // Delete: the file goes, a path out of the device is refused.
  const auto remove =
      std::make_shared<DeleteFileOperation>(device, services, QStringLiteral("Dodoze/Settings/settings.bin"));
  ASSERT_TRUE(run(remove));
  EXPECT_EQ(remove->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(QFile::exists(onDevice("Dodoze/Settings/settings.bin")));
  const auto outside = std::make_shared<DeleteFileOperation>(device, services, QStringLiteral("../cpyright.txt"));
  ASSERT_TRUE(run(outside));
  EXPECT_EQ(outside->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(QFile::exists(onDevice("cpyright.txt")));
}

// Holds the device until released: the operation ahead of the others in the device's queue.
class HoldingOperation : public DeviceFileOperation {
 public:
  HoldingOperation(XMLDevicePtr device, DeviceFileServices services)
      : DeviceFileOperation(device, operation_tokens::writeFile(device->unitID()), std::move(services),
                            Presence::AsCreated) {}
  void release() {
    {
      std::lock_guard lock(mMutex);
      mReleased = true;
    }
    mChanged.notify_all();
  }

 protected:
  void work(const XMLDevicePtr&) override {
    {
      std::unique_lock lock(mMutex);
      mChanged.wait(lock, [this] { return mReleased; });
    }
    changePhase(kPhaseSucceeded);
  }
  QString operationClassName() const override { return QStringLiteral("HoldingOperation"); }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mReleased = false;
};

TEST_F(MediaOperationsTest, AListingRunsWhileAWriteOfTheSameDeviceWaits) {
  const auto device = start();
  auto queue = DeviceQueue::createForDevice(mtp_watch::kUnitId, {});
  const auto holder = std::make_shared<HoldingOperation>(device, services);
  const auto write =
      std::make_shared<WriteMediaFilesOperation>(device, services, QList<MediaItem>{song("w.mp3", "W", "W")});
  const auto listing = std::make_shared<ReadMediaFilesOperation>(device, services);
  queue->enqueueOperation(holder);
  queue->enqueueOperation(write);
  queue->enqueueOperation(listing);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return listing->isComplete(); }));
  EXPECT_EQ(listing->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(write->isComplete());
  EXPECT_TRUE(write->hasBarrier(kBarrierNoDeviceAccess));
  holder->release();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return write->isComplete(); }));
  EXPECT_EQ(write->progress().phase(), kPhaseSucceeded);
}

}  // namespace
