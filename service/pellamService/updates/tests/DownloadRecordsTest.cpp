// The service's download-side records and helpers: file and map update records, the file
// deleter, download manifests and the cache space check.

#include "UtilLib/SafeMethods.h"
#include "core/updates/UpdateKeys.h"
#include "core/util/NonVol.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/updates/deploy/FileDeleter.h"
#include "service/pellamService/updates/manifest/DownloadManifest.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using ostrel::test::writeFile;

namespace {

TEST(MutableFileInfoTest, SizesAreWholeKilobytesAndValuesStartEmpty) {
  EXPECT_EQ(MutableFileInfo::kilobytesFromBytes(1023), 0u);
  EXPECT_EQ(MutableFileInfo::kilobytesFromBytes(1024), 1u);
  EXPECT_EQ(MutableFileInfo::kilobytesFromBytes(1048575), 1023u);
  MutableFileInfo info;
  EXPECT_TRUE(info.downloadId().isNull());
  EXPECT_TRUE(info.md5().isNull());
  EXPECT_EQ(info.fileSizeKB(), 0u);
}

MutableMapUpdateEx sampleUpdate() {
  MutableMapUpdateEx u;
  u.setUpdateName(QStringLiteral("City Navigator"));
  u.setUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("NA"), 2024, 10));
  u.setMapInstallTypes(1);
  u.setTotalContentSize(5000);
  u.setTotalFilesToRemoveSize(700);
  u.setForegroundDownloadHost(QUrl(QStringLiteral("http://fg.example/")));
  u.setBackgroundDownloadHost(QUrl(QStringLiteral("http://bg.example/")));
  u.setFailoverDownloadHosts({QUrl(QStringLiteral("http://f1.example/"))});
  u.setFilesToRemove({QStringLiteral("gmap3d.img")});
  u.setPartNumbersToRemove({QStringLiteral("010-1")});
  auto region = std::make_shared<MapContentEx>();
  region->setDisplayName(QStringLiteral("region"));
  u.setContents({region});
  return u;
}

TEST(MutableMapUpdateExTest, ReinstallFlagTouchesOnlyItsBit) {
  MutableMapUpdateEx u;
  u.setMapInstallTypes(1);
  u.setIsReinstall(true);
  EXPECT_EQ(u.mapInstallTypes(), 3u);
  EXPECT_TRUE(u.isReinstall());
  u.setIsReinstall(false);
  EXPECT_EQ(u.mapInstallTypes(), 1u);
  u.setIsReinstall(false);
  EXPECT_EQ(u.mapInstallTypes(), 1u);
}

TEST(MutableMapUpdateExTest, CopiesKeepFieldsAndShareContentObjects) {
  MutableMapUpdateEx source = sampleUpdate();
  source.setMapInstallTypes(3);

  const MutableMapUpdateEx copy = source.mutableCopy();
  EXPECT_TRUE(copy.updateName().isEmpty());  // a mutable copy has no update name
  EXPECT_EQ(copy.mapInstallTypes(), 3u);
  EXPECT_EQ(copy.totalContentSize(), 5000u);
  EXPECT_EQ(copy.totalFilesToRemoveSize(), 700u);
  EXPECT_EQ(copy.foregroundDownloadHost(), source.foregroundDownloadHost());
  EXPECT_EQ(copy.failoverDownloadHosts(), source.failoverDownloadHosts());
  EXPECT_EQ(copy.updateKey(), source.updateKey());

  const MapUpdateEx frozen = source.copy();
  EXPECT_EQ(frozen.updateName(), source.updateName());
  EXPECT_EQ(frozen.backgroundDownloadHost(), source.backgroundDownloadHost());
  EXPECT_EQ(frozen.filesToRemove(), source.filesToRemove());
  EXPECT_EQ(frozen.partNumbersToRemove(), source.partNumbersToRemove());

  // Replacing the contents of a copy leaves the source's; changing a content object changes both.
  MutableMapUpdateEx changed = source.mutableCopy();
  changed.setContents({});
  EXPECT_EQ(source.contents().size(), 1);
  MutableMapUpdateEx shared = source.mutableCopy();
  shared.contents().first()->setDisplayName(QStringLiteral("changed"));
  EXPECT_EQ(source.contents().first()->displayName(), QStringLiteral("changed"));
}

class DeleteRecorder : public FileDeleteDelegate {
 public:
  void fileDeleteProgress(quint64 done, quint64 of) override {
    steps.append(QStringLiteral("%1/%2").arg(done).arg(of));
  }
  void fileDeleteComplete() override { steps.append(QStringLiteral("complete")); }
  void fileDeleteFailedWithError(const Error&) override { steps.append(QStringLiteral("failed")); }
  QStringList steps;
};

TEST(FileDeleterTest, ReportsEachPathOnTheStartingLoopAndStopsAtTheFirstFailure) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a"));
  const QString c = dir.filePath(QStringLiteral("c"));
  writeFile(a, "a");
  writeFile(c, "c");
  // A path nobody can remove, root included.
  const QString stuck = QStringLiteral("/proc/self/status");

  auto recorder = std::make_shared<DeleteRecorder>();
  auto deleter = FileDeleter::create({a, stuck, c});
  deleter->setDelegate(recorder);
  deleter->start();
  deleter->start();  // only logs
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return recorder->steps.contains(QStringLiteral("failed")); }));
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(recorder->steps, (QStringList{QStringLiteral("1/3"), QStringLiteral("failed")}));
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_TRUE(QFile::exists(c));  // left alone after the failure

  auto missing = std::make_shared<DeleteRecorder>();
  auto second = FileDeleter::create({dir.filePath(QStringLiteral("nothing")), c});
  second->setDelegate(missing);
  second->start();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return missing->steps.contains(QStringLiteral("complete")); }));
  EXPECT_EQ(missing->steps, (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2"), QStringLiteral("complete")}));

  auto empty = std::make_shared<DeleteRecorder>();
  auto none = FileDeleter::create({});
  none->setDelegate(empty);
  none->start();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !empty->steps.isEmpty(); }));
  EXPECT_EQ(empty->steps, QStringList{QStringLiteral("complete")});
}

const QUrl kHost(QStringLiteral("http://host.example/base/"));

TEST(DownloadManifestTest, ReadsFilesSkipsInstallersAndSumsSizes) {
  const QByteArray xml = R"(<?xml version="1.0"?>
<Manifest><Files>
  <File><SourceUrl> http://cdn.example/maps/gmapsupp.img </SourceUrl><RelativeUrl>ignored/x.img</RelativeUrl>
        <RelativeDLPath>Maps</RelativeDLPath><MD5>ABC</MD5><Size>2048</Size></File>
  <Group><File><RelativeUrl>sub/dir/data.bin</RelativeUrl><RelativeDLPath>Data/Extra</RelativeDLPath><Size>1024</Size></File></Group>
  <File><SourceUrl>http://cdn.example/setup.msi</SourceUrl><Size>99</Size></File>
  <File><SourceUrl>http://cdn.example/Disk1.CAB</SourceUrl><Size>1</Size></File>
  <File><Size>5</Size></File>
</Files></Manifest>)";
  const auto manifest = DownloadManifest::withData(xml, kHost);
  ASSERT_TRUE(manifest.has_value());
  const auto& files = manifest->files();
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(files[0]->sourceUrl(), QUrl(QStringLiteral("http://cdn.example/maps/gmapsupp.img")));
  EXPECT_EQ(files[0]->relativePath(), QStringLiteral("Maps/gmapsupp.img"));
  EXPECT_EQ(files[0]->md5(), QStringLiteral("ABC"));
  EXPECT_EQ(files[1]->sourceUrl(), QUrl(QStringLiteral("http://host.example/base/sub/dir/data.bin")));
  EXPECT_EQ(files[1]->relativePath(), QStringLiteral("Data/Extra/data.bin"));
  EXPECT_TRUE(files[1]->md5().isEmpty());
  EXPECT_EQ(files[2]->relativePath(), QStringLiteral("Disk1.CAB"));  // only lower-case "cab" is skipped
  EXPECT_EQ(manifest->totalExpectedKB(), 3073);

  const auto installersOnly =
      DownloadManifest::withData("<M><File><SourceUrl>http://a/b.cab</SourceUrl><Size>3</Size></File></M>", kHost);
  ASSERT_TRUE(installersOnly.has_value());
  EXPECT_TRUE(installersOnly->files().isEmpty());
  EXPECT_EQ(installersOnly->totalExpectedKB(), 0);
  EXPECT_FALSE(DownloadManifest::withData("<M><Other/></M>", kHost));
}

TEST(DownloadManifestTest, RefusesEntitiesAndPathsLeavingTheFolder) {
  EXPECT_FALSE(DownloadManifest::withData(R"(<?xml version="1.0"?><!DOCTYPE M [<!ENTITY e SYSTEM "file:///etc/passwd">]>
<M><File><SourceUrl>http://a/&e;.img</SourceUrl></File></M>)",
                                          kHost));
  for (const char* folder : {"../../.ssh", "/etc", "a/../.."}) {
    const QByteArray xml = QByteArray("<M><File><SourceUrl>http://a/x.img</SourceUrl><RelativeDLPath>") + folder +
                           "</RelativeDLPath></File></M>";
    EXPECT_FALSE(DownloadManifest::withData(xml, kHost)) << folder;
  }
  EXPECT_FALSE(DownloadManifest::withData("<M><File><SourceUrl>http://a/dir/</SourceUrl></File></M>", kHost));
}

TEST(DownloadManifestTest, EqualEntriesHashAlikeAndFetchingNeedsAnAnswer) {
  const QUrl url(QStringLiteral("http://a/x.img"));
  const ManifestEntry one(url, QStringLiteral("Maps"), QStringLiteral("m"), 7);
  const ManifestEntry two(url, QStringLiteral("Maps"), QStringLiteral("m"), 7);
  const ManifestEntry bigger(url, QStringLiteral("Maps"), QStringLiteral("m"), 8);
  EXPECT_TRUE(one == two);
  EXPECT_EQ(one.hash(), two.hash());
  EXPECT_FALSE(one == bigger);

  ostrel::test::Simulator sim;
  EXPECT_FALSE(DownloadManifest::withContentsOfUrl(QUrl(), kHost));
  EXPECT_FALSE(DownloadManifest::withContentsOfUrl(sim.url(QStringLiteral("/downloads/status=404/10/1/m.xml")), kHost));
}

struct SetEnd : MultithreadedDownloadDelegate {
  void downloadProgress(quint64, quint64, double) override {}
  void fileDownloadComplete(const FileInfoPtr& info) override { files.append(info->relativePath()); }
  void allDownloadsComplete(quint64) override { done = true; }
  void fileDownloadFailedWithError(const Error&) override { failed = true; }
  QStringList files;
  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
};

TEST(DownloadManifestTest, ManifestsFromTheServerFeedTheDownloader) {
  QTemporaryDir fixtures;
  QTemporaryDir target;
  writeFile(fixtures.filePath(QStringLiteral("manifest.xml")),
            "<Manifest><File><RelativeUrl>/downloads/-/40000/5/part.img</RelativeUrl>"
            "<RelativeDLPath>Maps</RelativeDLPath><Size>39</Size></File></Manifest>");
  ostrel::test::Simulator sim(fixtures.path());
  const QUrl manifest = sim.url(QStringLiteral("/files/manifest.xml"));
  const auto read = DownloadManifest::withContentsOfUrl(manifest, sim.baseUrl());
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->files().size(), 1);
  EXPECT_EQ(read->files()[0]->sourceUrl(), sim.url(QStringLiteral("/downloads/-/40000/5/part.img")));

  auto delegate = std::make_shared<SetEnd>();
  MultithreadedDownloader::startDownloaderWithFiles({}, sim.baseUrl(), {manifest}, target.path(), {}, delegate,
                                                    DownloadManifest::fileReader());
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate->done || delegate->failed; }, std::chrono::seconds(30)));
  EXPECT_TRUE(delegate->done);
  EXPECT_EQ(delegate->files, QStringList{QStringLiteral("Maps/part.img")});
  EXPECT_EQ(QFileInfo(target.filePath(QStringLiteral("Maps/part.img"))).size(), 40000);
}

class CacheSpaceTest : public testing::Test {
 protected:
  // Sparse cache files: sizes without using the disk.
  static void putSparse(const QString& folder, qint64 size) {
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/cache.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
  }
  quint64 caches() const {
    return sizeOfItemAtPath(NonVol::mapCachePath()) + sizeOfItemAtPath(NonVol::brindleCachePath()) +
           sizeOfItemAtPath(NonVol::chartsCachePath());
  }
  // The volume's free space grows by what leaves the caches.
  DownloadUtil::FreeSpace freeSpace(quint64 freeWithCaches) {
    const quint64 before = caches();
    return [this, freeWithCaches, before](const QString&, Error*) -> std::optional<quint64> {
      return freeWithCaches + (before - caches());
    };
  }
  static constexpr quint64 GB = 1000000000;
};

TEST_F(CacheSpaceTest, ClearsAllCachesOnlyWhenThatIsEnoughAndNothingElseRuns) {
  putSparse(NonVol::mapCachePath(), qint64(GB));
  putSparse(NonVol::brindleCachePath(), qint64(GB / 4));
  putSparse(NonVol::chartsCachePath(), qint64(GB / 4));

  // Not enough even with every cache gone: nothing deleted, the shortfall reported.
  Error error;
  DownloadUtil alone([](quint64 mask) { return mask == 0xFFFFFFFF ? 1u : 0u; }, freeSpace(GB));
  EXPECT_FALSE(alone.tryClearMapCacheWithSizeNeeded(3 * GB, &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelDiskFullError));
  EXPECT_EQ(error.userInfo().value(QStringLiteral("com.dodoze.service.diskSpaceNeeded")).toLongLong(), qint64(2 * GB));
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("Insufficient disk space cache on computer."));
  EXPECT_EQ(caches(), GB + GB / 2);

  // Another operation running: nothing deleted whatever the sizes.
  DownloadUtil busy([](quint64) { return 2u; }, freeSpace(GB));
  EXPECT_FALSE(busy.tryClearMapCacheWithSizeNeeded(GB + 1, &error));
  EXPECT_EQ(error.code(), 99);
  EXPECT_EQ(caches(), GB + GB / 2);

  // Enough: all three go, although the map cache alone would have done.
  DownloadUtil enough([](quint64) { return 1u; }, freeSpace(GB));
  EXPECT_TRUE(enough.tryClearMapCacheWithSizeNeeded(GB + GB / 2, &error));
  EXPECT_EQ(caches(), 0u);
  EXPECT_FALSE(QFile::exists(NonVol::chartsCachePath()));
}

}  // namespace
