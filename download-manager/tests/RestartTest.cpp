// A program downloading five files is killed twice at different offsets; a fresh downloader
// then finishes the set. Every file must end with its MD5, and no file may have been fetched
// more than 1 MiB beyond its size over all runs.

#include "DownloadTestSupport.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dltest;
using ostrel::test::Simulator;

namespace {

constexpr quint64 kSize = 5000000;
constexpr int kFiles = 5;

struct Finished : MultithreadedDownloadDelegate {
  void downloadProgress(quint64, quint64, double) override {}
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64) override { done = true; }
  void fileDownloadFailedWithError(const Error& e) override { error = e; }
  bool done = false;
  std::optional<Error> error;
};

// Runs the child until file 0 has `killAt` bytes, kills it, and answers the last byte counts
// it printed for each file.
QList<quint64> runAndKill(const QString& folder, const QList<std::shared_ptr<TestFile>>& files, quint64 killAt) {
  QStringList args{folder};
  for (const auto& f : files) args << f->sourceUrl().toString() << f->relativePath() << f->md5();
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(ostrel::test::binaryDir() + QStringLiteral("/tests/download_child"), args);
  EXPECT_TRUE(child.waitForStarted());
  QList<quint64> last(kFiles, 0);
  const bool reached = ostrel::test::waitUntil(
      [&] {
        while (child.canReadLine()) {
          const QList<QByteArray> parts = child.readLine().trimmed().split(' ');
          if (parts.size() == 3 && parts[0] == "P") last[parts[1].toInt()] = parts[2].toULongLong();
        }
        return last[0] >= killAt;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(reached);
  child.kill();  // SIGKILL: nothing of the program runs any more
  child.waitForFinished();
  return last;
}

TEST(RestartTest, KilledDownloadsResumeWithTheirBytes) {
  Simulator sim;
  QTemporaryDir dir;
  QList<std::shared_ptr<TestFile>> files;
  for (int i = 0; i < kFiles; ++i) {
    // Different speeds put the files at different offsets when the program dies.
    const quint64 rate = 1000000 + quint64(i) * 300000;
    files.append(generatedFile(sim, QStringLiteral("rate=%1").arg(rate), kSize, 90 + quint64(i),
                               QStringLiteral("k/%1.bin").arg(i)));
  }
  const auto first = runAndKill(dir.path(), files, 1200000);
  const auto second = runAndKill(dir.path(), files, 2400000);

  auto manager = DownloadManager::create(fastOptions());
  auto delegate = std::make_shared<Finished>();
  QList<FileInfoPtr> all(files.begin(), files.end());
  auto downloader = MultithreadedDownloader::create(all, dir.path(), {}, manager);
  downloader->setDelegate(delegate);
  downloader->start();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate->done || delegate->error; }, std::chrono::seconds(40)));
  ASSERT_TRUE(delegate->done);

  for (int i = 0; i < kFiles; ++i) {
    const auto& f = *files[i];
    const QString path = dir.path() + QLatin1Char('/') + f.relativePath();
    EXPECT_EQ(platform::toHex(platform::md5(ostrel::test::readFile(path))), f.md5()) << i;
    EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(path))) << i;
    const auto log = requestLog(sim, f);
    ASSERT_FALSE(log.isEmpty());
    quint64 sent = 0;
    for (const auto& r : log) sent += r.sent;
    EXPECT_LE(sent, kSize + (1 << 20)) << "file " << i << " fetched " << sent << "\n" << describe(log);
    // Each run after a kill starts no earlier than 1 MiB before what the killed one had.
    const QList<quint64> before[] = {first, second};
    for (int run = 0; run < 2 && run + 1 < log.size(); ++run) {
      const QString range = log[run + 1].range;
      if (before[run][i] < (1u << 20) || before[run][i] >= kSize) continue;
      ASSERT_TRUE(range.startsWith(QStringLiteral("bytes="))) << i << " run " << run;
      const quint64 offset = range.mid(6).section(QLatin1Char('-'), 0, 0).toULongLong();
      EXPECT_GE(offset + (1 << 20), before[run][i]) << i << " run " << run;
    }
  }
}

}  // namespace
