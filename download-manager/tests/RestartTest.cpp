// A program downloading five files is killed twice at different offsets; a fresh downloader
// then finishes the set. Every file must end with its MD5, each run after a kill must ask for
// the file from the last byte the killed one had reported (it writes every byte before it tells
// of it), so no byte of any file is fetched twice. The simulator stops sending each answer at a
// known offset and holds its connection, so every kill lands at that offset however busy the
// machine is.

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

// Runs the child until every file has the bytes the simulator sends it before it holds the
// answer (`heldAt`), kills it, and answers the last byte counts it printed for each file.
QList<quint64> runAndKill(const QString& folder, const QList<std::shared_ptr<TestFile>>& files,
                          const QList<quint64>& heldAt) {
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
        for (int i = 0; i < kFiles; ++i)
          if (last[i] < heldAt[i]) return false;
        return true;
      },
      std::chrono::seconds(20));
  QStringList reported;
  for (quint64 bytes : last) reported << QString::number(bytes);
  EXPECT_TRUE(reached) << "bytes reported: " << reported.join(QLatin1Char(' ')).toStdString();
  child.kill();  // SIGKILL: nothing of the program runs any more
  child.waitForFinished();
  return last;
}

TEST(RestartTest, KilledDownloadsResumeWithTheirBytes) {
  Simulator sim;
  QTemporaryDir dir;
  QList<std::shared_ptr<TestFile>> files;
  // Each file stops at its own offset: the first answer after 1.2 MB and more, the second (a
  // range from where the first run ended) after 0.9 MB and more; the third runs to the end.
  QList<quint64> firstHeld, secondHeld;
  for (int i = 0; i < kFiles; ++i) {
    firstHeld << 1200000 + quint64(i) * 300000;
    secondHeld << 900000 + quint64(i) * 200000;
    files.append(generatedFile(sim, QStringLiteral("stall=%1*2,stall=%2*1").arg(secondHeld[i]).arg(firstHeld[i]), kSize,
                               90 + quint64(i), QStringLiteral("k/%1.bin").arg(i)));
  }
  const auto first = runAndKill(dir.path(), files, firstHeld);
  QList<quint64> reachedSecond;
  for (int i = 0; i < kFiles; ++i) reachedSecond << first[i] + secondHeld[i];
  const auto second = runAndKill(dir.path(), files, reachedSecond);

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
    ASSERT_EQ(log.size(), 3) << "file " << i << "\n" << describe(log);
    // Each run after a kill starts at the last byte the killed one reported.
    const QList<quint64> before[] = {first, second};
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(log[run + 1].range.toStdString(), QStringLiteral("bytes=%1-").arg(before[run][i]).toStdString())
          << i << " run " << run;
    quint64 sent = 0;
    for (const auto& r : log) sent += r.sent;
    EXPECT_EQ(sent, kSize) << "file " << i << "\n" << describe(log);
  }
}

}  // namespace
