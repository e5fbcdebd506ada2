// The parallel downloader against the simulator: cached files, slot order, failures, stop,
// progress and the stored download rate.

#include "DownloadTestSupport.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "platform/Dispatch.h"
#include "platform/TransferPace.h"
#include "tests/support/DrippingServer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace dltest;
using ostrel::test::Simulator;

namespace {

// What the downloader tells its delegate, in order (all on the main thread).
class SetRecorder : public MultithreadedDownloadDelegate {
 public:
  void downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>& d) override { started = d; }
  void downloadProgress(quint64 done, quint64 total, double speed) override { progress.append({done, total, speed}); }
  void fileDownloadComplete(const FileInfoPtr& info) override { completed.append(info->relativePath()); }
  void allDownloadsComplete(quint64 kb) override { transferred = kb; }
  void fileDownloadFailedWithError(const Error& error) override {
    if (!platform::isMainThread()) ++callsOffTheMainThread;
    failure = error;
    ++failures;
  }
  bool ended() const { return transferred.has_value() || failures > 0; }

  struct Progress {
    quint64 done;
    quint64 total;
    double speed;
  };
  std::shared_ptr<MultithreadedDownloader> started;
  QList<Progress> progress;
  QStringList completed;
  std::optional<quint64> transferred;
  std::atomic<int> failures{0};
  std::atomic<int> callsOffTheMainThread{0};
  Error failure;
};

class MultithreadedDownloaderTest : public testing::Test {
 protected:
  void SetUp() override {
    mManager = DownloadManager::create(fastOptions());
    mDelegate = std::make_shared<SetRecorder>();
    MultithreadedDownloader::setDownloadRateRecorder([this](double rate) { mStoredRates.append(rate); });
  }
  void TearDown() override { MultithreadedDownloader::setDownloadRateRecorder({}); }

  std::shared_ptr<MultithreadedDownloader> run(const QList<FileInfoPtr>& files, bool wait = true) {
    auto downloader = MultithreadedDownloader::create(files, mDir.path(), {}, mManager);
    downloader->setDelegate(mDelegate);
    downloader->setProgressIntervalMs(100);
    downloader->start();
    if (wait) {
      EXPECT_TRUE(ostrel::test::waitUntil([&] { return mDelegate->ended(); }, std::chrono::seconds(30)));
    }
    return downloader;
  }
  QString pathOf(const FileInfo& f) const { return mDir.path() + QLatin1Char('/') + f.relativePath(); }
  void putGenerated(const FileInfo& f, quint64 size, quint64 seed) const {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    simulator::GeneratedContent(seed, 0).fill(0, bytes.data(), size);
    ostrel::test::writeFile(pathOf(f), bytes);
  }

  Simulator mSim;
  QTemporaryDir mDir;
  std::shared_ptr<DownloadManager> mManager;
  std::shared_ptr<SetRecorder> mDelegate;
  QList<double> mStoredRates;
};

TEST_F(MultithreadedDownloaderTest, ValidCachedFilesAreTakenWithoutAnyRequest) {
  QList<FileInfoPtr> files;
  for (int i = 0; i < 3; ++i) {
    files.append(generatedFile(mSim, QStringLiteral("-"), 40000 + quint64(i) * 1024, 30 + quint64(i),
                               QStringLiteral("c/%1.bin").arg(i)));
    putGenerated(*files.last(), 40000 + quint64(i) * 1024, 30 + quint64(i));
  }
  // An empty MD5 is valid as soon as the file exists.
  auto unchecked =
      std::make_shared<TestFile>(mSim.url(QStringLiteral("/downloads/-/10/1/x")), QStringLiteral("c/x"), QString(), 0);
  ostrel::test::writeFile(pathOf(*unchecked), "x");
  files.append(unchecked);

  run(files);
  EXPECT_EQ(mDelegate->transferred, 0u);
  EXPECT_EQ(mDelegate->completed.size(), 4);
  for (const auto& f : files) EXPECT_TRUE(requestLog(mSim, *f).isEmpty());
  EXPECT_TRUE(mStoredRates.isEmpty());
}

TEST_F(MultithreadedDownloaderTest, WrongCachedFileIsReplacedAndItsResumeDataUsed) {
  auto wrong = generatedFile(mSim, QStringLiteral("-"), 70000, 40, QStringLiteral("w.bin"));
  ostrel::test::writeFile(pathOf(*wrong), "not the file");
  // A partial download of the other file, with its resume data, is continued.
  auto partial = generatedFile(mSim, QStringLiteral("-"), 90000, 41, QStringLiteral("p.bin"));
  QByteArray head(30000, Qt::Uninitialized);
  simulator::GeneratedContent(41, 0).fill(0, head.data(), size_t(head.size()));
  ostrel::test::writeFile(ResumeDataCacheManager::partialPathForFilePath(pathOf(*partial)), head);
  ResumeDataCacheManager::storeResumeData({{QStringLiteral("ETag"), QStringLiteral("\"41-90000-v0\"")}},
                                          pathOf(*partial));

  run({wrong, partial});
  ASSERT_TRUE(mDelegate->transferred.has_value());
  EXPECT_EQ(platform::toHex(platform::md5(ostrel::test::readFile(pathOf(*wrong)))), wrong->md5());
  EXPECT_EQ(platform::toHex(platform::md5(ostrel::test::readFile(pathOf(*partial)))), partial->md5());
  const auto log = requestLog(mSim, *partial);
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].range, QStringLiteral("bytes=30000-"));
}

TEST_F(MultithreadedDownloaderTest, LargestAndSmallestGoFirstThenTheNextSmallest) {
  QList<FileInfoPtr> files;
  for (quint64 kb : {300, 100, 500, 200, 400}) {
    // Slow enough that the order of requests is the order of the slots.
    files.append(generatedFile(mSim, QStringLiteral("rate=800000"), kb * 1024, kb, QStringLiteral("%1.bin").arg(kb)));
  }
  run(files);
  ASSERT_TRUE(mDelegate->transferred.has_value());
  EXPECT_EQ(*mDelegate->transferred, 1500u);
  QList<std::pair<quint64, QString>> order;
  for (const auto& f : files) order.append({requestLog(mSim, *f).value(0).sequence, f->relativePath()});
  std::sort(order.begin(), order.end());
  QStringList first2{order[0].second, order[1].second};
  first2.sort();
  EXPECT_EQ(first2, (QStringList{QStringLiteral("100.bin"), QStringLiteral("500.bin")}));
  EXPECT_EQ(order[2].second, QStringLiteral("200.bin"));
  EXPECT_EQ(mStoredRates.size(), 1);  // more than 500 kilobytes came in
}

TEST_F(MultithreadedDownloaderTest, FirstFailureEndsTheSetAfterTheOtherSlotEnds) {
  auto big = generatedFile(mSim, QStringLiteral("rate=2000000"), 600000, 50, QStringLiteral("big.bin"));
  auto broken = generatedFile(mSim, QStringLiteral("status=404"), 1000, 51, QStringLiteral("broken.bin"));
  auto later = generatedFile(mSim, QStringLiteral("-"), 300000, 52, QStringLiteral("later.bin"));
  run({big, broken, later});
  EXPECT_EQ(mDelegate->failures, 1);
  EXPECT_EQ(mDelegate->failure.domain(), QStringLiteral("VastelErrorDomain"));
  EXPECT_EQ(mDelegate->failure.code(), 200);
  EXPECT_EQ(mDelegate->failure.userInfo().value(QStringLiteral("NSErrorFailingURLKey")).toUrl(), broken->sourceUrl());
  EXPECT_TRUE(QFileInfo::exists(pathOf(*big)));  // the running download was let end
  EXPECT_TRUE(requestLog(mSim, *later).isEmpty());
  EXPECT_FALSE(mDelegate->transferred.has_value());
}

TEST_F(MultithreadedDownloaderTest, StopCancelsOnlyWhatNoOtherDownloaderWants) {
  auto shared = generatedFile(mSim, QStringLiteral("rate=300000"), 600000, 60, QStringLiteral("shared.bin"));
  auto own = generatedFile(mSim, QStringLiteral("rate=300000"), 50000, 61, QStringLiteral("own.bin"));
  auto otherDelegate = std::make_shared<SetRecorder>();
  auto other = MultithreadedDownloader::create({shared}, mDir.path(), {}, mManager);
  other->setDelegate(otherDelegate);
  other->start();
  auto mine = run({shared, own}, false);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return requestLog(mSim, *own).size() == 1; }));
  mine->stop();
  EXPECT_TRUE(
      ostrel::test::waitUntil([&] { return otherDelegate->transferred.has_value(); }, std::chrono::seconds(30)));
  EXPECT_EQ(otherDelegate->failures, 0);
  EXPECT_FALSE(QFileInfo::exists(pathOf(*own)));
  EXPECT_FALSE(mDelegate->ended());  // a stopped run reports nothing more
  EXPECT_TRUE(mine->isStopped());
}

TEST_F(MultithreadedDownloaderTest, ProgressCountsValidFilesAndSmallRunsStoreNoRate) {
  auto cached = generatedFile(mSim, QStringLiteral("-"), 200 * 1024, 70, QStringLiteral("cached.bin"));
  putGenerated(*cached, 200 * 1024, 70);
  auto slow = generatedFile(mSim, QStringLiteral("rate=400000"), 300 * 1024, 71, QStringLiteral("slow.bin"));
  run({cached, slow});
  ASSERT_FALSE(mDelegate->progress.isEmpty());
  EXPECT_GE(mDelegate->progress.first().done, 200u);
  EXPECT_EQ(mDelegate->progress.first().total, 500u);
  EXPECT_EQ(mDelegate->transferred, 300u);
  EXPECT_TRUE(mStoredRates.isEmpty());  // 500 kilobytes or less
}

TEST_F(MultithreadedDownloaderTest, UnreadableManifestFailsBeforeAnyDownload) {
  auto file = generatedFile(mSim, QStringLiteral("-"), 1000, 80, QStringLiteral("m.bin"));
  const QUrl manifest = mSim.url(QStringLiteral("/no/such/manifest.xml"));
  MultithreadedDownloader::startDownloaderWithFiles(
      {file}, mSim.baseUrl(), {manifest}, mDir.path(), {}, mDelegate,
      [](const QUrl&, const QUrl&) -> std::optional<QList<FileInfoPtr>> { return std::nullopt; }, mManager);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mDelegate->failures > 0; }));
  EXPECT_EQ(mDelegate->callsOffTheMainThread, 0);
  EXPECT_EQ(mDelegate->failure.code(), 200);
  EXPECT_TRUE(mDelegate->failure.localizedDescription().contains(manifest.toString()));
  EXPECT_TRUE(requestLog(mSim, *file).isEmpty());
  EXPECT_EQ(mDelegate->started, nullptr);
}

// An update's files through a link that only drips: the set fails with the transfer's reason as
// its own words (what the install's page shows), the transfer's error beneath.
TEST(StalledTransfer, AnUpdatesFileSetFailsWithTheReason) {
  ostrel::test::PaceClock clock;
  ostrel::test::DrippingServer server;
  QTemporaryDir dir;
  DownloadOptions options = fastOptions();
  options.maxAttempts = 0;
  options.stallTimeoutMs = 60000;
  auto manager = DownloadManager::create(options);
  auto delegate = std::make_shared<SetRecorder>();
  auto downloader =
      MultithreadedDownloader::create({std::make_shared<TestFile>(server.url(QStringLiteral("/GUPDATE.GCD")),
                                                                  QStringLiteral("GUPDATE.GCD"), QString(), 977)},
                                      dir.path(), {}, manager);
  downloader->setDelegate(delegate);
  downloader->start();
  ASSERT_TRUE(server.waitForRequests(1));
  server.sendHead(1'000'000);
  ASSERT_TRUE(ostrel::test::holdLink(server, clock, ostrel::test::StalledLink::Drips, 61.5,
                                     [&] { return delegate->failures > 0; }));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate->failures > 0; }));
  const Error* transfer = delegate->failure.underlyingError();
  ASSERT_NE(transfer, nullptr);
  ASSERT_TRUE(platform::TransferSpeedLimit::ofError(*transfer).has_value());
  EXPECT_EQ(delegate->failure.localizedDescription(), transfer->localizedDescription());
  EXPECT_TRUE(delegate->failure.localizedDescription().contains(QLatin1String("too slow")))
      << delegate->failure.localizedDescription().toStdString();
}

}  // namespace
