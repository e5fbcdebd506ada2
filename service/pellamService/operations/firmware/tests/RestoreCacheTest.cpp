// The restore cache on a folder that stands in for the device's volume (with a fixed capacity, so
// moving files away frees space): when stashing or deleting is needed at all, which files are
// stashed or deleted, and how stashed files come back, with those that cannot come back kept in
// the failed-restore folder.

#include "FirmwareTestSupport.h"
#include "core/util/NonVol.h"
#include "service/pellamService/operations/firmware/RestoreCacheManager.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace fwtest;
using namespace ostrel::test;

namespace {

const QDateTime kJanuary(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC);
const QDateTime kFebruary(QDate(2026, 2, 10), QTime(8, 0), Qt::UTC);
const QDateTime kMarch(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);

class RestoreCacheTest : public OperationTest, public FolderVolume {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    manager = std::make_unique<RestoreCacheManager>(io->agents());
    DataTypeContainer activities(QStringLiteral("FIT_TYPE_4"));
    activities.setFiles({devmgrtest::entry(QStringLiteral("Dodoze/Activity"), QString(), QStringLiteral("fit"),
                                           kTransferDirectionOutput)});
    device = valueDevice(mountPoint(), {activities});
    QDir(NonVol::deviceCachePath(device->unitID())).removeRecursively();
  }
  bool onDevice(const QString& relative) const { return exists(relative); }
  bool stashed(const QString& relative) const {
    return QFileInfo::exists(RestoreCacheManager::stashFolder(device->unitID()) + QLatin1Char('/') + relative);
  }
  // The need of stashing (or of deleting) is `need` bytes for an update of `size` bytes.
  void setNeed(qint64 need, qint64 reserve, quint64 size) {
    io->capacity = ScriptedDeviceIO::usedBytes(volume) + quint64(reserve - need + qint64(size));
  }
  MutableFirmwareUpdate update(quint64 size) const {
    MutableFirmwareUpdate u(FirmwareUpdateKey(kPartNumber, QStringLiteral("300")));
    u.setRelativePath(kFirmwarePath);
    u.setSize(size);
    return u;
  }

  std::unique_ptr<RestoreCacheManager> manager;
  XMLDevicePtr device;
};

}  // namespace

TEST_F(RestoreCacheTest, AnUpdateThatFitsNeedsNeitherStashNorDeletion) {
  put(QStringLiteral("Music/a.mp3"), 100);
  io->capacity = ScriptedDeviceIO::usedBytes(volume) + 3 * 1048576;
  EXPECT_FALSE(manager->stashToFit(update(1048576), device));
  // Exactly the reserve and the update free: the need is 0.
  setNeed(0, RestoreCacheManager::kStashReserve, 4000);
  EXPECT_FALSE(manager->stashToFit(update(4000), device));
  setNeed(0, RestoreCacheManager::kDeleteReserve, 4000);
  EXPECT_FALSE(manager->deleteActivityFilesToFit(update(4000), device));
  EXPECT_TRUE(onDevice(QStringLiteral("Music/a.mp3")));
  EXPECT_TRUE(io->deletedList().isEmpty());
}

// A free space that cannot be read counts as none: the stash is tried (the files come back after
// the update), while no activity is deleted on that guess.
TEST_F(RestoreCacheTest, AFailedSpaceQueryStashesButDeletesNoActivity) {
  put(QStringLiteral("Music/a.mp3"), 5000);
  put(QStringLiteral("Dodoze/Activity/old.fit"), 5000, kJanuary);
  io->failFreeSpace = true;
  EXPECT_FALSE(manager->deleteActivityFilesToFit(update(4000), device));
  EXPECT_TRUE(onDevice(QStringLiteral("Dodoze/Activity/old.fit")));
  EXPECT_TRUE(io->deletedList().isEmpty());
  EXPECT_TRUE(manager->stashToFit(update(4000), device));
  EXPECT_TRUE(stashed(QStringLiteral("Music/a.mp3")));
  EXPECT_FALSE(onDevice(QStringLiteral("Music/a.mp3")));
}

TEST_F(RestoreCacheTest, StashesTheSmallestSufficientFileElseTheLargestUntilEnough) {
  struct Case {
    qint64 need;
    QList<qint64> sizes;
    QList<bool> moved;
  };
  const QList<Case> cases{
      {500, {100, 600, 2000}, {false, true, false}},
      {2500, {1000, 1200, 900, 1100}, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.need);
    QDir(volume + QStringLiteral("/Music")).removeRecursively();
    QDir(RestoreCacheManager::stashFolder(device->unitID())).removeRecursively();
    QStringList paths;
    for (qint64 size : c.sizes) {
      paths << QStringLiteral("Music/f%1.mp3").arg(size);
      put(paths.last(), size);
    }
    setNeed(c.need, RestoreCacheManager::kStashReserve, 4000);
    EXPECT_TRUE(manager->stashToFit(update(4000), device));
    for (qsizetype i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(!onDevice(paths[i]), c.moved[i]) << paths[i].toStdString();
      EXPECT_EQ(stashed(paths[i]), c.moved[i]) << paths[i].toStdString();
    }
  }
  EXPECT_TRUE(manager->restoreNeededForDevice(*device));
}

TEST_F(RestoreCacheTest, DeletesTheOldestActivitiesUntilTheNeedIsPassed) {
  put(QStringLiteral("Dodoze/Activity/march.fit"), 2000, kMarch);
  put(QStringLiteral("Dodoze/Activity/january.fit"), 2000, kJanuary);
  put(QStringLiteral("Dodoze/Activity/february.fit"), 2000, kFebruary);
  put(QStringLiteral("Music/song.mp3"), 9000);
  setNeed(3000, RestoreCacheManager::kDeleteReserve, 4000);
  EXPECT_TRUE(manager->deleteActivityFilesToFit(update(4000), device));
  EXPECT_FALSE(onDevice(QStringLiteral("Dodoze/Activity/january.fit")));
  EXPECT_FALSE(onDevice(QStringLiteral("Dodoze/Activity/february.fit")));
  EXPECT_TRUE(onDevice(QStringLiteral("Dodoze/Activity/march.fit")));
  EXPECT_TRUE(onDevice(QStringLiteral("Music/song.mp3")));
}

TEST_F(RestoreCacheTest, RestoreWritesBackSkipsPathsInUseAndKeepsWhatFailsInTheFailedFolder) {
  for (const char* path : {"Music/a.mp3", "Music/b.mp3", "Music/c.mp3"}) put(QString::fromLatin1(path), 3000);
  const QByteArray c = readFile(volume + QStringLiteral("/Music/c.mp3"));
  setNeed(8000, RestoreCacheManager::kStashReserve, 4000);
  ASSERT_TRUE(manager->stashToFit(update(4000), device));
  for (const char* path : {"Music/a.mp3", "Music/b.mp3", "Music/c.mp3"})
    ASSERT_TRUE(stashed(QString::fromLatin1(path)));
  // The update's file is on the device; a new a.mp3 took the old one's place.
  writeFile(volume + QLatin1Char('/') + kFirmwarePath, "software");
  writeFile(volume + QStringLiteral("/Music/a.mp3"), "new");
  io->corruptDigestOf = QStringLiteral("Music/b.mp3");  // b is written back wrong

  manager->restoreStashForUpdate(update(4000), device);
  EXPECT_FALSE(onDevice(kFirmwarePath));
  EXPECT_EQ(readFile(volume + QStringLiteral("/Music/a.mp3")), QByteArray("new"));
  EXPECT_TRUE(stashed(QStringLiteral("Music/a.mp3")));
  EXPECT_FALSE(stashed(QStringLiteral("Music/b.mp3")));
  EXPECT_EQ(readFile(RestoreCacheManager::failedFolder(device->unitID()) + QStringLiteral("/Music/b.mp3")).size(),
            3000);
  EXPECT_EQ(readFile(volume + QStringLiteral("/Music/c.mp3")), c);
  EXPECT_FALSE(stashed(QStringLiteral("Music/c.mp3")));
  EXPECT_TRUE(manager->restoreNeededForDevice(*device));  // a.mp3 waits
}
