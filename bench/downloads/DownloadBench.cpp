// Downloads one 1 GB file and 200 files of 1 MB from the simulator on loopback with the download
// manager, with and without its MD5 check. The peer of the big file is curl piped through tee
// into md5sum (curl writes nothing itself: tee writes the file while md5sum hashes the same
// stream). The small files have two peers: the plain way to fetch them (ThreadedPeer.h: five
// threads in this process, one kept-alive connection each, the MD5 fed as the pieces arrive),
// with and without its check, which our side is judged against; and one curl process fetching
// them all, five at once on kept-alive connections like ours in its one warm process, then one
// md5sum over the files. Beside them the fastest form that keeps our side's rules (ThreadedPeer.h:
// five transfer threads move the bytes, every callback of every transfer runs on one networking
// thread, which holds the queue of five and frees a slot once the file's outcome is known),
// without a check, with the MD5 fed as the pieces arrive, and with each finished file hashed on
// another queue: what the rules themselves cost against the threaded peer, and how far our side
// is from them.
// Every run starts from the same state (destination files removed), the kinds of run are
// interleaved in a new random order each round, every file written is checked against its MD5
// after the run (outside the timing), a failed run or a wrong file is counted apart and never
// timed, and each figure is printed as min/median/max after every round, with the ratios of the
// medians; beside them, the MD5 of the same big file alone (read from the page cache), since the
// download and its digest run side by side and the check should cost little over the longer of
// the two. With --cores the bench, the simulator and every peer run on the same cores.
// --big 0 leaves the big file out; --only runs the kinds named (ours, ours-md5, curl, md5,
// peer, peer-md5, rule, rule-md5, rule-md5-after), for a profile or a system-call count of one.
//   download_bench [--simulator PATH] [--big BYTES] [--small COUNT] [--rounds N] [--cores LIST]
//                  [--only KIND,...]

#include "bench/downloads/ThreadedPeer.h"
#include "bench/support/Cores.h"
#include "download-manager/DownloadManager/DownloadManager.h"
#include "platform/Crypto.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/resource.h>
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

// Counts the ends of the downloads; the bench waits on it, woken by the last end (a wait that
// looked now and then would add its own delay to the run's time, which the peers do not have).
class Waiter : public DownloadManagerDelegate {
 public:
  std::atomic<int> ended{0};
  std::atomic<int> failed{0};
  void downloadProgress(const QString&, const FileInfoPtr&, quint64) override {}
  void downloadEnded(const QString&, const FileInfoPtr&) override {
    ++ended;
    wake();
  }
  void download(const QString&, const FileInfoPtr&, const Error& e) override {
    ++failed;
    std::fprintf(stderr, "failed: %s\n", e.localizedDescription().toUtf8().constData());
    wake();
  }
  // A run of `count` downloads begins.
  void expect(int count) {
    ended = 0;
    failed = 0;
    mTarget = count;
  }
  // Waits until the downloads of the run have ended; with a `tick`, calls it every few
  // milliseconds meanwhile.
  void waitForEnds(const std::function<void()>& tick) {
    std::unique_lock lock(mMutex);
    while (ended + failed < mTarget) {
      if (!tick) {
        mWake.wait(lock);
        continue;
      }
      mWake.wait_for(lock, std::chrono::milliseconds(2));
      tick();
    }
  }

 private:
  // Only the last end wakes the bench: a wake for each would take the networking thread's time.
  void wake() {
    if (ended + failed < mTarget.load()) return;
    std::lock_guard lock(mMutex);
    mWake.notify_all();
  }
  std::atomic<int> mTarget{0};
  std::mutex mMutex;
  std::condition_variable mWake;
};

// The CPU time (user and system) this process has used so far: the download manager's threads,
// not the simulator's or a peer's process.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The time on a core of this process's threads whose name starts with `prefix` (as the kernel
// keeps it: at most 15 characters), from the scheduler's own count in nanoseconds.
double threadCpuSeconds(const QString& prefix) {
  double seconds = 0;
  const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& task : tasks) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly) || !QString::fromUtf8(comm.readAll()).startsWith(prefix)) continue;
    QFile schedstat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
    if (schedstat.open(QIODevice::ReadOnly)) seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
  }
  return seconds;
}

// The threads every transfer goes through: the download manager's networking thread, which runs
// every callback, and the threads that move the bytes: the download manager's transfer threads,
// or Qt's HTTP thread where a build of ours still reads its sockets through Qt.
const QString kNetworkingThread = QStringLiteral("Dodoze-Networki");
const QStringList kByteMovingThreads{QStringLiteral("Dodoze-Transfer"), QStringLiteral("QNetworkAccessM")};
double byteMovingCpuSeconds() {
  double seconds = 0;
  for (const QString& prefix : kByteMovingThreads) seconds += threadCpuSeconds(prefix);
  return seconds;
}

long rssKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

double runSeconds(const QString& program, const QStringList& arguments, bool* ok) {
  QElapsedTimer t;
  t.start();
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(-1);
  *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (!*ok) std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), process.exitCode());
  return double(t.nsecsElapsed()) / 1e9;
}

// The big file's peer: curl into tee, which writes the file while md5sum hashes the stream.
double curlTeeSeconds(const QString& url, const QString& file, bool* ok) {
  return runSeconds(
      QStringLiteral("bash"),
      {QStringLiteral("-c"),
       QStringLiteral("set -o pipefail; curl -s --fail '%1' | tee '%2' | md5sum > /dev/null").arg(url, file)},
      ok);
}

// The small files' peer, first half: one curl process fetching `urls` into `files`, five at once.
double curlParallelSeconds(const QStringList& urls, const QStringList& files, bool* ok) {
  QStringList arguments{QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                        QStringLiteral("--parallel-max"), QStringLiteral("5")};
  for (int i = 0; i < urls.size(); ++i) arguments << QStringLiteral("-o") << files[i] << urls[i];
  return runSeconds(QStringLiteral("curl"), arguments, ok);
}

// Second half: one md5sum over the files; false in `ok` when a digest is not the expected one.
double md5sumSeconds(const QStringList& files, const QStringList& md5s, bool* ok) {
  QElapsedTimer t;
  t.start();
  QProcess process;
  process.start(QStringLiteral("md5sum"), files);
  process.waitForFinished(-1);
  const double seconds = double(t.nsecsElapsed()) / 1e9;
  const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
  *ok = process.exitCode() == 0 && lines.size() > files.size();
  for (int i = 0; *ok && i < files.size(); ++i) *ok = lines[i].startsWith(md5s[i].toLatin1());
  if (!*ok) std::fprintf(stderr, "md5sum failed or found a wrong file\n");
  return seconds;
}

struct Figures {
  std::vector<double> values;
  int failures = 0;
  void add(double value, bool ok) {
    if (ok) values.push_back(value);
    else ++failures;
  }
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  void print(const char* name, const char* unit) const {
    if (values.empty() && failures == 0) return;  // a kind this run leaves out
    if (values.empty()) {
      std::printf("  %-34s no successful run (%d failed)\n", name, failures);
      return;
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-34s min %8.3f  median %8.3f  max %8.3f %s  (%zu runs, %d failed)\n", name, *lo, median(), *hi,
                unit, values.size(), failures);
  }
};

void emptyFolder(const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
}

QString md5OfFileHex(const QString& path) { return platform::toHex(platform::md5OfFile(path)); }

// Whether every file holds the bytes of its digest (said when not).
bool filesMatch(const QStringList& files, const QStringList& md5s) {
  for (int i = 0; i < files.size(); ++i) {
    if (md5OfFileHex(files[i]) != md5s[i]) {
      std::fprintf(stderr, "wrong or missing file: %s\n", qPrintable(files[i]));
      return false;
    }
  }
  return true;
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread and child process keeps to the same cores.
  const char* cores = bench_support::coresArgument(argc, argv);
  if (cores && !bench_support::pinToCores(cores)) return 2;
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  QString simulatorPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator");
  quint64 big = 1ull << 30;
  int small = 200;
  int rounds = 5;
  QStringList only;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--simulator")) simulatorPath = args[++i];
    else if (args[i] == QLatin1String("--big")) big = args[++i].toULongLong();
    else if (args[i] == QLatin1String("--small")) small = args[++i].toInt();
    else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--only")) only = args[++i].split(QLatin1Char(','));
  }
  QProcess sim;
  sim.start(simulatorPath, {QStringLiteral("--port"), QStringLiteral("0")});
  sim.waitForReadyRead(10000);
  const int port = sim.readLine().trimmed().toInt();
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  QTemporaryDir dir;
  const QString ours = dir.path() + QStringLiteral("/ours");
  const QString curl = dir.path() + QStringLiteral("/curl");
  const QString peer = dir.path() + QStringLiteral("/peer");

  auto manager = DownloadManager::sharedInstance();
  auto waiter = std::make_shared<Waiter>();
  manager->addDownloadEventDelegate(waiter);

  const QString bigUrl = QStringLiteral("%1/downloads/-/%2/7/big.bin").arg(base).arg(big);
  QStringList smallUrls;
  for (int i = 0; i < small; ++i)
    smallUrls << QStringLiteral("%1/downloads/-/1000000/%2/s%2.bin").arg(base).arg(100 + i);

  // The expected digests, from one download of each file outside the timed runs.
  emptyFolder(curl);
  QStringList smallFiles;
  for (int i = 0; i < small; ++i) smallFiles << curl + QStringLiteral("/s%1.bin").arg(i);
  // The same bytes kept aside, for the MD5 alone (read from the page cache, hashed on one thread).
  const QString reference = dir.path() + QStringLiteral("/reference.bin");
  bool fetched = big == 0;
  if (big != 0) curlTeeSeconds(bigUrl, reference, &fetched);
  bool fetchedSmall = false;
  curlParallelSeconds(smallUrls, smallFiles, &fetchedSmall);
  if (!fetched || !fetchedSmall) {
    std::fprintf(stderr, "the files could not be fetched once\n");
    return 1;
  }
  const QString bigMd5 = big == 0 ? QString() : md5OfFileHex(reference);
  QStringList smallMd5;
  for (const QString& file : smallFiles) smallMd5 << md5OfFileHex(file);
  QStringList oursSmallFiles;
  for (int i = 0; i < small; ++i) oursSmallFiles << ours + QStringLiteral("/small/s%1.bin").arg(i);

  // Ours: the files given to the download manager, checked against their MD5 or not; `ok` false
  // when a download failed or a file written is not the one sent.
  auto runOurs = [&](const QStringList& urls, const QStringList& md5s, const QString& prefix, long* peakAboveIdle,
                     bool* ok, double* cpu = nullptr, double* networkingCpu = nullptr, double* httpCpu = nullptr) {
    emptyFolder(ours);
    const double cpuBefore = cpuSeconds();
    const double networkingBefore = threadCpuSeconds(kNetworkingThread);
    const double httpBefore = byteMovingCpuSeconds();
    waiter->expect(int(urls.size()));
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
    std::function<void()> sample;
    if (peakAboveIdle) sample = [&] { peak = std::max(peak, rssKB()); };
    waiter->waitForEnds(sample);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (cpu) *cpu = cpuSeconds() - cpuBefore;
    if (networkingCpu) *networkingCpu = threadCpuSeconds(kNetworkingThread) - networkingBefore;
    if (httpCpu) *httpCpu = byteMovingCpuSeconds() - httpBefore;
    if (peakAboveIdle) *peakAboveIdle = peak - idle;
    *ok = waiter->failed == 0 && waiter->ended == count;
    return seconds;
  };
  const QString oursBig = ours + QStringLiteral("/big0.bin");
  std::vector<download_bench::PeerFile> peerFiles;
  QStringList peerPaths;
  for (int i = 0; i < small; ++i) {
    const QString path = peer + QStringLiteral("/s%1.bin").arg(i);
    peerPaths << path;
    peerFiles.push_back({QUrl(smallUrls[i]).path().toStdString(), path.toStdString(), smallMd5[i].toStdString()});
  }
  // The peers' CPU time beside their run time.
  auto runPeer = [&](const std::function<double(bool*)>& run, bool* ok, double* cpu) {
    emptyFolder(peer);
    const double cpuBefore = cpuSeconds();
    const double seconds = run(ok);
    *cpu = cpuSeconds() - cpuBefore;
    *ok = *ok && filesMatch(peerPaths, smallMd5);
    return seconds;
  };

  enum Kind { OursPlain, OursMd5, Curl, Md5Alone, PeerPlain, PeerMd5, RulePlain, RuleMd5, RuleMd5After, KindCount };
  const char* const kindNames[KindCount] = {"ours",     "ours-md5", "curl",     "md5",           "peer",
                                            "peer-md5", "rule",     "rule-md5", "rule-md5-after"};
  for (const QString& name : only) {
    if (std::find_if(std::begin(kindNames), std::end(kindNames),
                     [&](const char* k) { return name == QLatin1String(k); }) == std::end(kindNames)) {
      std::fprintf(stderr, "unknown kind: %s\n", qPrintable(name));
      return 2;
    }
  }
  Figures bigTimes[KindCount], smallTimes[KindCount], bigPeak[2], smallMd5sum, smallCpu[2], networkingCpu[2],
      httpCpu[2], networkingShare[2], peerCpu[KindCount];
  auto print = [&](int done) {
    std::printf("after round %d of %d (load %s):\n", done, rounds, qPrintable(loadAverage()));
    std::printf(" big file, %llu bytes:\n", static_cast<unsigned long long>(big));
    bigTimes[OursPlain].print("download manager, no MD5 check", "s");
    bigTimes[OursMd5].print("download manager, MD5 check", "s");
    bigTimes[Curl].print("curl | tee | md5sum", "s");
    bigTimes[Md5Alone].print("MD5 of the same bytes alone", "s");
    bigPeak[0].print("peak RSS above idle, no MD5 check", "MB");
    bigPeak[1].print("peak RSS above idle, MD5 check", "MB");
    std::printf(" %d files of 1 MB, five at once:\n", small);
    smallTimes[OursPlain].print("download manager, no MD5 check", "s");
    smallTimes[OursMd5].print("download manager, MD5 check", "s");
    smallCpu[0].print("  its CPU time, no MD5 check", "s");
    smallCpu[1].print("  its CPU time, MD5 check", "s");
    networkingCpu[0].print("  networking thread, no MD5 check", "s");
    networkingCpu[1].print("  networking thread, MD5 check", "s");
    networkingShare[0].print("  networking thread busy, no MD5 check", "%");
    networkingShare[1].print("  networking thread busy, MD5 check", "%");
    httpCpu[0].print("  threads moving bytes, no MD5 check", "s");
    httpCpu[1].print("  threads moving bytes, MD5 check", "s");
    smallTimes[PeerPlain].print("threaded peer, no MD5 check", "s");
    smallTimes[PeerMd5].print("threaded peer, MD5 as it arrives", "s");
    peerCpu[PeerPlain].print("  its CPU time, no MD5 check", "s");
    peerCpu[PeerMd5].print("  its CPU time, MD5 check", "s");
    smallTimes[RulePlain].print("rule form, no MD5 check", "s");
    smallTimes[RuleMd5].print("rule form, MD5 as it arrives", "s");
    smallTimes[RuleMd5After].print("rule form, MD5 of each finished file", "s");
    peerCpu[RulePlain].print("  its CPU time, no MD5 check", "s");
    peerCpu[RuleMd5].print("  its CPU time, MD5 as it arrives", "s");
    peerCpu[RuleMd5After].print("  its CPU time, MD5 of finished files", "s");
    smallTimes[Curl].print("curl --parallel, one process", "s");
    smallMd5sum.print("curl --parallel, then md5sum", "s");
    std::fflush(stdout);
  };
  std::printf(
      "download_bench: %d rounds, kinds interleaved in random order; every run starts with no file in place;\n"
      "every file is checked after its run, failed runs are counted apart and not timed\n",
      rounds);
  std::printf(
      "peers: big file curl -s URL | tee FILE | md5sum (written and hashed as it streams); small files five\n"
      "threads here, one kept-alive connection each, MD5 fed as the pieces arrive (or none), and one curl\n"
      "--parallel --parallel-max 5 for all of them (kept-alive connections), then one md5sum over them; beside\n"
      "them the fastest form that keeps our rules (five transfer threads, every callback on one networking\n"
      "thread, which frees a queue slot once a file's outcome is known)\n");
  std::printf("cores: %s\n", cores ? cores : "any (no --cores given)");
  std::mt19937 shuffle(20261217);
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order;
    for (int kind = 0; kind < KindCount; ++kind) {
      if (only.isEmpty() || only.contains(QLatin1String(kindNames[kind]))) order.push_back(kind);
    }
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const int kind : order) {
      long peak = 0;
      bool ok = false;
      switch (kind) {
        case OursPlain:
        case OursMd5: {
          const bool check = kind == OursMd5;
          if (big != 0) {
            const double bigSeconds =
                runOurs({bigUrl}, check ? QStringList{bigMd5} : QStringList{}, QStringLiteral("big"), &peak, &ok);
            ok = ok && filesMatch({oursBig}, {bigMd5});
            bigTimes[kind].add(bigSeconds, ok);
            bigPeak[check ? 1 : 0].add(double(peak) / 1024, ok);
          }
          double cpu = 0;
          double networking = 0;
          double http = 0;
          const double smallSeconds = runOurs(smallUrls, check ? smallMd5 : QStringList{}, QStringLiteral("small/s"),
                                              nullptr, &ok, &cpu, &networking, &http);
          const bool right = ok && filesMatch(oursSmallFiles, smallMd5);
          smallTimes[kind].add(smallSeconds, right);
          smallCpu[check ? 1 : 0].add(cpu, right);
          networkingCpu[check ? 1 : 0].add(networking, right);
          httpCpu[check ? 1 : 0].add(http, right);
          networkingShare[check ? 1 : 0].add(100 * networking / smallSeconds, right);
          break;
        }
        case PeerPlain:
        case PeerMd5:
        case RulePlain:
        case RuleMd5:
        case RuleMd5After: {
          double cpu = 0;
          const auto check = kind == RuleMd5        ? download_bench::RuleCheck::AsItArrives
                             : kind == RuleMd5After ? download_bench::RuleCheck::FinishedFile
                                                    : download_bench::RuleCheck::None;
          const double seconds = runPeer(
              [&](bool* fine) {
                return kind == PeerPlain || kind == PeerMd5
                           ? download_bench::threadedPeerSeconds(port, peerFiles, 5, kind == PeerMd5, fine)
                           : download_bench::ruleFormSeconds(port, peerFiles, check, fine);
              },
              &ok, &cpu);
          smallTimes[kind].add(seconds, ok);
          peerCpu[kind].add(cpu, ok);
          break;
        }
        case Md5Alone: {
          if (big == 0) break;
          QElapsedTimer t;
          t.start();
          const bool same = md5OfFileHex(reference) == bigMd5;
          if (!same) std::fprintf(stderr, "the reference file changed\n");
          bigTimes[kind].add(double(t.nsecsElapsed()) / 1e9, same);
          break;
        }
        default: {
          emptyFolder(curl);
          if (big != 0) {
            const QString curlBig = curl + QStringLiteral("/big.bin");
            const double bigSeconds = curlTeeSeconds(bigUrl, curlBig, &ok);
            bigTimes[kind].add(bigSeconds, ok && filesMatch({curlBig}, {bigMd5}));
          }
          emptyFolder(curl);
          const double fetch = curlParallelSeconds(smallUrls, smallFiles, &ok);
          bool hashed = false;
          const double hash = ok ? md5sumSeconds(smallFiles, smallMd5, &hashed) : 0;
          smallTimes[kind].add(fetch, ok && hashed);
          smallMd5sum.add(fetch + hash, ok && hashed);
          break;
        }
      }
    }
    print(round + 1);
  }
  emptyFolder(ours);
  emptyFolder(curl);
  emptyFolder(peer);

  // A ratio of medians with its goal (none when 0) and whether it was met; "not measured" when a
  // side did not run.
  const auto ratio = [](const char* what, const Figures& a, const Figures& b, double goal = 0, bool below = false) {
    if (a.values.empty() || b.values.empty()) {
      std::printf("  %s: not measured\n", what);
      return;
    }
    const double r = a.median() / std::max(1e-9, b.median());
    if (goal <= 0) {
      std::printf("  %s: %.3fx\n", what, r);
      return;
    }
    const bool met = below ? r < goal : r <= goal;
    std::printf("  %s: %.3fx (goal: %s %.2fx): %s\n", what, r, below ? "below" : "at most", goal,
                met ? "met" : "not met");
  };
  std::printf("ratios of medians (load at the end %s):\n", qPrintable(loadAverage()));
  ratio("small files, with MD5 / the threaded peer with MD5", smallTimes[OursMd5], smallTimes[PeerMd5], 1.10);
  ratio("small files, without MD5 / the threaded peer without", smallTimes[OursPlain], smallTimes[PeerPlain], 1.25);
  ratio("the threaded peer's own MD5 check cost", smallTimes[PeerMd5], smallTimes[PeerPlain]);
  // What the rules themselves cost, and how far our side is from the fastest form of them.
  ratio("the rule form without MD5 / the threaded peer without", smallTimes[RulePlain], smallTimes[PeerPlain]);
  ratio("the rule form, MD5 as it arrives / the threaded peer with MD5", smallTimes[RuleMd5], smallTimes[PeerMd5]);
  ratio("the rule form, finished files hashed on another queue / the threaded peer with MD5", smallTimes[RuleMd5After],
        smallTimes[PeerMd5]);
  ratio("small files, without MD5 / the rule form without", smallTimes[OursPlain], smallTimes[RulePlain]);
  ratio("small files, with MD5 / the rule form with MD5 as it arrives", smallTimes[OursMd5], smallTimes[RuleMd5]);
  ratio("small files, with MD5 / the rule form with finished files hashed", smallTimes[OursMd5],
        smallTimes[RuleMd5After]);
  ratio("small files, MD5 check cost (with / without)", smallTimes[OursMd5], smallTimes[OursPlain], 1.10);
  ratio("small files' CPU time, with MD5 / without", smallCpu[1], smallCpu[0]);
  ratio("small files, without MD5 / curl --parallel", smallTimes[OursPlain], smallTimes[Curl]);
  ratio("small files, with MD5 / curl --parallel then md5sum", smallTimes[OursMd5], smallMd5sum);
  ratio("big file, MD5 check cost (with / without)", bigTimes[OursMd5], bigTimes[OursPlain]);
  ratio("big file with MD5 / curl | tee | md5sum", bigTimes[OursMd5], bigTimes[Curl], 1.0, true);
  // Download and digest run side by side: the check may cost at most 10% over the longer of the two.
  if (!bigTimes[OursMd5].values.empty() && !bigTimes[OursPlain].values.empty() && !bigTimes[Md5Alone].values.empty()) {
    const double longer = std::max(bigTimes[OursPlain].median(), bigTimes[Md5Alone].median());
    const double sideBySide = bigTimes[OursMd5].median() / longer;
    std::printf("  big file with MD5 / the longer of (download alone, MD5 alone): %.3fx (goal: at most 1.10x): %s\n",
                sideBySide, sideBySide <= 1.10 ? "met" : "not met");
  } else {
    std::printf("  big file with MD5 / the longer of (download alone, MD5 alone): not measured\n");
  }
  int failures = smallMd5sum.failures;
  for (int kind = 0; kind < KindCount; ++kind) failures += bigTimes[kind].failures + smallTimes[kind].failures;
  sim.kill();
  sim.waitForFinished(3000);
  return failures == 0 ? 0 : 1;
}
