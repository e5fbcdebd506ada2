// Downloads one 1 GB file and 200 files of 1 MB from the simulator on loopback with the
// download manager, and the same files with curl in the same run (five at once for the small
// files), and prints times, throughput and the peak RSS above idle during the big download.
//   download_bench [--simulator PATH] [--big BYTES] [--small COUNT]

#include "download-manager/DownloadManager/DownloadManager.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace {

class BenchFile final : public FileInfo {
 public:
  BenchFile(QUrl url, QString rel) : mUrl(std::move(url)), mRel(std::move(rel)) {}
  QUrl sourceUrl() const override { return mUrl; }
  QString relativePath() const override { return mRel; }
  QString md5() const override { return mMd5; }
  quint64 fileSizeKB() const override { return 0; }
  QString downloadId() const override { return {}; }
  void setDownloadId(const QString&) override {}
  QString mMd5;

 private:
  QUrl mUrl;
  QString mRel;
};

class Waiter : public DownloadManagerDelegate {
 public:
  std::atomic<int> ended{0};
  std::atomic<int> failed{0};
  void downloadProgress(const QString&, const FileInfoPtr&, quint64) override {}
  void downloadEnded(const QString&, const FileInfoPtr&) override { ++ended; }
  void download(const QString&, const FileInfoPtr&, const Error& e) override {
    ++failed;
    std::fprintf(stderr, "failed: %s\n", e.localizedDescription().toUtf8().constData());
  }
};

long rssKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void waitFor(const std::function<bool()>& done, const std::function<void()>& tick = {}) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (tick) tick();
    QThread::msleep(2);
  }
}

double curlSeconds(const QStringList& urls, const QString& folder, int parallel) {
  QStringList args{QStringLiteral("-s"), QStringLiteral("--fail")};
  if (parallel > 1) args << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QString::number(parallel);
  for (int i = 0; i < urls.size(); ++i) args << QStringLiteral("-o") << QStringLiteral("%1/c%2").arg(folder).arg(i) << urls[i];
  QElapsedTimer t;
  t.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), args);
  curl.waitForFinished(-1);
  if (curl.exitCode() != 0) std::fprintf(stderr, "curl failed (%d)\n", curl.exitCode());
  return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  QString simulatorPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator");
  quint64 big = 1ull << 30;
  int small = 200;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--simulator")) simulatorPath = args[++i];
    else if (args[i] == QLatin1String("--big")) big = args[++i].toULongLong();
    else if (args[i] == QLatin1String("--small")) small = args[++i].toInt();
  }
  QProcess sim;
  sim.start(simulatorPath, {QStringLiteral("--port"), QStringLiteral("0")});
  sim.waitForReadyRead(10000);
  const int port = sim.readLine().trimmed().toInt();
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + QStringLiteral("/curl"));

  auto manager = DownloadManager::sharedInstance();
  auto waiter = std::make_shared<Waiter>();
  manager->addDownloadEventDelegate(waiter);

  // The big file: ours first, then curl's, from the same server.
  const QString bigUrl = QStringLiteral("%1/downloads/-/%2/7/big.bin").arg(base).arg(big);
  const long idle = rssKB();
  long peak = idle;
  QElapsedTimer t;
  t.start();
  manager->addDownload(std::make_shared<BenchFile>(QUrl(bigUrl), QStringLiteral("big.bin")), dir.path(), {}, true, false);
  waitFor([&] { return waiter->ended + waiter->failed >= 1; }, [&] { peak = std::max(peak, rssKB()); });
  const double ours = double(t.nsecsElapsed()) / 1e9;
  QFile::remove(dir.path() + QStringLiteral("/big.bin"));
  const double theirs = curlSeconds({bigUrl}, dir.path() + QStringLiteral("/curl"), 1);
  QFile::remove(dir.path() + QStringLiteral("/curl/c0"));
  std::printf("big file %llu bytes: download manager %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s): %.0f%% of curl's throughput\n",
              static_cast<unsigned long long>(big), ours, double(big) / ours / 1e6, theirs, double(big) / theirs / 1e6,
              100.0 * theirs / ours);
  std::printf("peak RSS during the big download: %ld KB above idle (%ld KB idle)\n", peak - idle, idle);

  // The small files, five at once on both sides.
  QStringList urls;
  for (int i = 0; i < small; ++i) urls << QStringLiteral("%1/downloads/-/1000000/%2/s%2.bin").arg(base).arg(100 + i);
  waiter->ended = 0;
  t.restart();
  for (int i = 0; i < small; ++i) {
    manager->addDownload(std::make_shared<BenchFile>(QUrl(urls[i]), QStringLiteral("small/s%1.bin").arg(i)), dir.path(), {},
                         true, false);
  }
  waitFor([&] { return waiter->ended + waiter->failed >= small; });
  const double oursSmall = double(t.nsecsElapsed()) / 1e9;
  const double theirsSmall = curlSeconds(urls, dir.path() + QStringLiteral("/curl"), 5);
  std::printf("%d files of 1 MB, five at once: download manager %.3f s, curl %.3f s\n", small, oursSmall, theirsSmall);
  sim.kill();
  sim.waitForFinished(3000);
  return waiter->failed == 0 ? 0 : 1;
}
