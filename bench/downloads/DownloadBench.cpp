// Downloads one 1 GB file and 200 files of 1 MB from the simulator on loopback with the download
// manager, with and without its MD5 check, and the same files with curl piped through tee into
// md5sum (curl writes nothing itself: tee writes the file while md5sum hashes the same stream).
// Every run starts from the same state (destination files removed), the kinds of run are
// interleaved in a new random order each round, and each figure is printed as min/median/max
// over the rounds, with the MD5 check's cost as the ratio of the medians; beside them, the MD5 of
// the same big file alone (read from the page cache), since the download and its digest run side
// by side and the check should cost little over the longer of the two.
//   download_bench [--simulator PATH] [--big BYTES] [--small COUNT] [--rounds N]

#include "download-manager/DownloadManager/DownloadManager.h"
#include "platform/Crypto.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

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

// curl fetching `urls` (up to `parallel` at once) into tee, which writes each file while md5sum
// hashes the stream: the peer of a download that is checked as it streams.
double curlSeconds(const QStringList& urls, const QString& folder, int parallel) {
  QString script = QStringLiteral("set -e\n");
  for (int i = 0; i < urls.size(); ++i) {
    script += QStringLiteral("curl -s --fail '%1' | tee '%2/c%3' | md5sum > /dev/null &\n").arg(urls[i], folder).arg(i);
    if ((i + 1) % parallel == 0 || i + 1 == urls.size()) script += QStringLiteral("wait\n");
  }
  QElapsedTimer t;
  t.start();
  QProcess shell;
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
  shell.waitForFinished(-1);
  if (shell.exitCode() != 0) std::fprintf(stderr, "curl failed (%d)\n", shell.exitCode());
  return double(t.nsecsElapsed()) / 1e9;
}

struct Figures {
  std::vector<double> values;
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  void print(const char* name, const char* unit) const {
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-34s min %8.3f  median %8.3f  max %8.3f %s\n", name, *lo, median(), *hi, unit);
  }
};

void removeFolderContents(const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
}

QString md5OfFileHex(const QString& path) { return platform::toHex(platform::md5OfFile(path)); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  QString simulatorPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator");
  quint64 big = 1ull << 30;
  int small = 200;
  int rounds = 5;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--simulator")) simulatorPath = args[++i];
    else if (args[i] == QLatin1String("--big")) big = args[++i].toULongLong();
    else if (args[i] == QLatin1String("--small")) small = args[++i].toInt();
    else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[++i].toInt());
  }
  QProcess sim;
  sim.start(simulatorPath, {QStringLiteral("--port"), QStringLiteral("0")});
  sim.waitForReadyRead(10000);
  const int port = sim.readLine().trimmed().toInt();
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  QTemporaryDir dir;
  const QString ours = dir.path() + QStringLiteral("/ours");
  const QString curl = dir.path() + QStringLiteral("/curl");

  auto manager = DownloadManager::sharedInstance();
  auto waiter = std::make_shared<Waiter>();
  manager->addDownloadEventDelegate(waiter);

  const QString bigUrl = QStringLiteral("%1/downloads/-/%2/7/big.bin").arg(base).arg(big);
  QStringList smallUrls;
  for (int i = 0; i < small; ++i)
    smallUrls << QStringLiteral("%1/downloads/-/1000000/%2/s%2.bin").arg(base).arg(100 + i);

  // The expected digests, from one download of each file outside the timed runs.
  removeFolderContents(curl);
  curlSeconds(QStringList{bigUrl} + smallUrls, curl, 5);
  const QString bigMd5 = md5OfFileHex(curl + QStringLiteral("/c0"));
  // The same bytes kept aside, for the MD5 alone (read from the page cache, hashed on one thread).
  const QString reference = dir.path() + QStringLiteral("/reference.bin");
  QFile::rename(curl + QStringLiteral("/c0"), reference);
  QStringList smallMd5;
  for (int i = 0; i < small; ++i) smallMd5 << md5OfFileHex(curl + QStringLiteral("/c%1").arg(i + 1));

  // Ours: the files given to the download manager, checked against their MD5 or not.
  auto runOurs = [&](const QStringList& urls, const QStringList& md5s, const QString& prefix, long* peakAboveIdle) {
    removeFolderContents(ours);
    waiter->ended = 0;
    waiter->failed = 0;
    const long idle = rssKB();
    long peak = idle;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < urls.size(); ++i) {
      auto file = std::make_shared<BenchFile>(QUrl(urls[i]), QStringLiteral("%1%2.bin").arg(prefix).arg(i));
      file->mMd5 = md5s.isEmpty() ? QString() : md5s[i];
      manager->addDownload(file, ours, {}, true, !md5s.isEmpty());
    }
    const int count = int(urls.size());
    waitFor([&] { return waiter->ended + waiter->failed >= count; },
            [&] {
              if (peakAboveIdle) peak = std::max(peak, rssKB());
            });
    if (peakAboveIdle) *peakAboveIdle = peak - idle;
    return double(t.nsecsElapsed()) / 1e9;
  };

  enum Kind { OursPlain, OursMd5, Curl, Md5Alone, KindCount };
  Figures bigTimes[KindCount], smallTimes[KindCount], bigPeak[2];
  std::mt19937 shuffle(20261217);
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order{OursPlain, OursMd5, Curl, Md5Alone};
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const int kind : order) {
      long peak = 0;
      switch (kind) {
        case OursPlain:
          bigTimes[kind].values.push_back(runOurs({bigUrl}, {}, QStringLiteral("big"), &peak));
          bigPeak[0].values.push_back(double(peak) / 1024);
          smallTimes[kind].values.push_back(runOurs(smallUrls, {}, QStringLiteral("small/s"), nullptr));
          break;
        case OursMd5:
          bigTimes[kind].values.push_back(runOurs({bigUrl}, {bigMd5}, QStringLiteral("big"), &peak));
          bigPeak[1].values.push_back(double(peak) / 1024);
          smallTimes[kind].values.push_back(runOurs(smallUrls, smallMd5, QStringLiteral("small/s"), nullptr));
          break;
        case Md5Alone: {
          QElapsedTimer t;
          t.start();
          if (md5OfFileHex(reference) != bigMd5) std::fprintf(stderr, "the reference file changed\n");
          bigTimes[kind].values.push_back(double(t.nsecsElapsed()) / 1e9);
          break;
        }
        default:
          removeFolderContents(curl);
          bigTimes[kind].values.push_back(curlSeconds({bigUrl}, curl, 1));
          removeFolderContents(curl);
          smallTimes[kind].values.push_back(curlSeconds(smallUrls, curl, 5));
          break;
      }
    }
  }
  removeFolderContents(ours);
  removeFolderContents(curl);

  std::printf("download_bench: %d rounds, kinds interleaved in random order; every run starts with no file in place\n",
              rounds);
  std::printf("peer: curl -s URL | tee FILE | md5sum (the file written and hashed as it streams)\n");
  std::printf("big file, %llu bytes (seconds):\n", static_cast<unsigned long long>(big));
  bigTimes[OursPlain].print("download manager, no MD5 check", "s");
  bigTimes[OursMd5].print("download manager, MD5 check", "s");
  bigTimes[Curl].print("curl | tee | md5sum", "s");
  bigTimes[Md5Alone].print("MD5 of the same bytes alone", "s");
  bigPeak[0].print("peak RSS above idle, no MD5 check", "MB");
  bigPeak[1].print("peak RSS above idle, MD5 check", "MB");
  std::printf("%d files of 1 MB, five at once (seconds):\n", small);
  smallTimes[OursPlain].print("download manager, no MD5 check", "s");
  smallTimes[OursMd5].print("download manager, MD5 check", "s");
  smallTimes[Curl].print("curl | tee | md5sum", "s");
  const double bigRatio = bigTimes[OursMd5].median() / bigTimes[OursPlain].median();
  const double smallRatio = smallTimes[OursMd5].median() / smallTimes[OursPlain].median();
  std::printf("MD5 check cost (median with / median without): big %.3fx, small files %.3fx (goal: at most 1.10x): %s\n",
              bigRatio, smallRatio, bigRatio <= 1.10 && smallRatio <= 1.10 ? "met" : "not met");
  // Download and digest run side by side: the check may cost at most 10% over the longer of the two.
  const double longer = std::max(bigTimes[OursPlain].median(), bigTimes[Md5Alone].median());
  const double sideBySide = bigTimes[OursMd5].median() / longer;
  std::printf("big file with MD5 / the longer of (download alone, MD5 alone): %.3fx (goal: at most 1.10x): %s\n",
              sideBySide, sideBySide <= 1.10 ? "met" : "not met");
  std::printf("against the peer (median ours with MD5 / median curl): big %.3fx, small files %.3fx\n",
              bigTimes[OursMd5].median() / bigTimes[Curl].median(),
              smallTimes[OursMd5].median() / smallTimes[Curl].median());
  sim.kill();
  sim.waitForFinished(3000);
  return waiter->failed == 0 ? 0 : 1;
}
