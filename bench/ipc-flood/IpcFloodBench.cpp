// The service program under a flood of calls from a hostile peer of the same user, beside the
// user interface's calls. The peer sends backupsForDevice: calls back to back for a backup of
// 3,000 long file names (each answer some 300 KB, each call a look at the backup's 3,000 files);
// when the service closes its connection it connects again at once and goes on. Three cases,
// each on a service started afresh in the same home (one managed device with that backup):
//   idle       no flood: the other peer's calls alone (the baseline)
//   no-reads   the flooding peer never reads an answer
//   reads      the flooding peer reads every answer as fast as it can
// Meanwhile the other peer (a registered client, as the user interface is) makes one
// getServiceStatus call every 50 ms; each answer time is kept. The service's resident memory
// is sampled every 100 ms. Every round runs the three cases once, in a new random order.
// Printed per case: min/median/max of the other peer's answer times, the service's resident
// memory before the flood and at its peak (min/median/max over the rounds), the flood's calls
// sent and answers read, and how often the service closed the flooding peer.
// Goals: the other peer's median answer at most 100 ms in every case, and the service's peak
// resident memory at most 48 MB above its memory before the flood, however long the flood goes on
// (what waits for one peer is bounded at 4 MiB and an answer; the rest is the heap's working set
// of calls that list 3,000 files and write 300 KB answers, which the reading flood keeps busy).
//
//   build/bench/ipc_flood_bench [seconds [rounds [case]]]      (60 seconds of flood, 1 round, all cases)

#include "bench/support/BenchSupport.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/IPCFrame.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/DeviceRecords.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace bench_support;

namespace {

constexpr quint32 kUnit = 3800000000u;
constexpr double kGoalMedianMs = 100;
constexpr double kGoalGrowthMiB = 48;

enum class Case { Idle, NoReads, Reads };
const char* nameOf(Case c) { return c == Case::Idle ? "idle" : c == Case::NoReads ? "no-reads" : "reads"; }

// The backup of 3,000 long file names of the managed device.
void writeBackup() {
  const QString folder = NonVol::deviceBackupPath(kUnit) + QStringLiteral("/2026-01-02_03.04.05/Garmin/Activities");
  QDir().mkpath(folder);
  for (int i = 0; i < 3000; ++i) {
    QFile file(folder + QStringLiteral("/%1-a-rather-long-name-of-an-activity-of-a-ride-in-the-hills.fit")
                            .arg(i, 6, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly)) std::abort();
  }
}

int connectTo(const QString& path) {
  sockaddr_un address{};
  if (!ipc::socketAddress(path, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The flooding peer: backup calls back to back over a connection, again over a new one when the
// service closes it; a second thread reads the answers when it reads.
class Flood {
 public:
  Flood(const QString& path, bool reads) : mPath(path), mReads(reads) {
    const IPCAuthDelegate auth(IPCSettings::builtInKey());
    Coder unit;
    unit.encodeUInt32(kUnit);
    for (quint32 sequence = 1; sequence <= 64; ++sequence)
      mBatch += IPCFrame{IPCFrameKind::Call, sequence, "backupsForDevice:", unit.data()}.encode(auth);
    mThread = std::thread([this] { run(); });
  }
  ~Flood() {
    mStop = true;
    const int fd = mFd.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    mThread.join();
  }
  qint64 callsSent() const { return mSent.load() / (mBatch.size() / 64); }
  qint64 bytesRead() const { return mRead.load(); }
  int closedByService() const { return mClosed.load(); }

 private:
  void run() {
    while (!mStop) {
      const int fd = connectTo(mPath);
      if (fd < 0) return;
      mFd = fd;
      std::thread reader;
      if (mReads) {
        reader = std::thread([this, fd] {
          char buffer[64 * 1024];
          for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            mRead += n;
          }
        });
      }
      for (qsizetype at = 0; !mStop;) {
        const ssize_t n = ::send(fd, mBatch.constData() + at, size_t(mBatch.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (!mStop) ++mClosed;
          break;
        }
        mSent += n;
        at = (at + n) % mBatch.size();
      }
      ::shutdown(fd, SHUT_RDWR);
      if (reader.joinable()) reader.join();
      mFd = -1;
      ::close(fd);
    }
  }

  const QString mPath;
  const bool mReads;
  QByteArray mBatch;
  std::atomic<bool> mStop{false};
  std::atomic<int> mFd{-1};
  std::atomic<qint64> mSent{0};
  std::atomic<qint64> mRead{0};
  std::atomic<int> mClosed{0};
  std::thread mThread;
};

struct CaseRun {
  QList<double> answerMs;
  double rssBeforeMB = 0;
  double rssPeakMB = 0;
  double rssLastMB = 0;  // in the last second of the flood
  qint64 callsSent = 0;
  qint64 answerBytesRead = 0;
  int closed = 0;
  bool ok = false;
};

CaseRun runCase(const QString& program, Case c, int seconds) {
  CaseRun run;
  QProcess service;
  // The service's log goes to its log file as well: its console output is left out.
  service.setStandardOutputFile(QProcess::nullDevice());
  service.setStandardErrorFile(QProcess::nullDevice());
  service.start(program, {});
  if (!service.waitForStarted()) return run;
  const qint64 pid = service.processId();
  {
    IPCClient client(IPCClient::Options{});
    QElapsedTimer start;
    start.start();
    while (!client.setupConnection() && start.elapsed() < 30000) QThread::msleep(5);
    while (client.service() && client.service()->getServiceStatus().isLoadingDevices() && start.elapsed() < 30000)
      QThread::msleep(20);
    if (!client.service() || client.service()->backupsForDevice(kUnit).value(0).files().size() != 3000) {
      std::fprintf(stderr, "the service is not ready or has not the backup\n");
      ::kill(pid_t(pid), SIGKILL);
      service.waitForFinished();
      return run;
    }
    run.rssBeforeMB = residentMB(pid);
    run.rssPeakMB = run.rssBeforeMB;
    std::unique_ptr<Flood> flood;
    if (c != Case::Idle) flood = std::make_unique<Flood>(ipc::socketPath(), c == Case::Reads);
    QElapsedTimer window;
    window.start();
    qint64 nextCall = 0;
    qint64 nextSample = 0;
    bool answered = true;
    while (window.elapsed() < qint64(seconds) * 1000) {
      const qint64 now = window.elapsed();
      if (now >= nextSample) {
        const double rss = residentMB(pid);
        run.rssPeakMB = std::max(run.rssPeakMB, rss);
        if (now >= qint64(seconds - 1) * 1000) run.rssLastMB = std::max(run.rssLastMB, rss);
        nextSample = now + 100;
      }
      if (now >= nextCall) {
        QElapsedTimer call;
        call.start();
        Error error;
        (void)client.service()->getServiceStatus(&error);
        run.answerMs << double(call.nsecsElapsed()) / 1e6;
        answered = answered && error.domain().isEmpty();
        nextCall = now + 50;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(5);
    }
    if (flood) {
      run.callsSent = flood->callsSent();
      run.answerBytesRead = flood->bytesRead();
      run.closed = flood->closedByService();
      flood.reset();
    }
    run.ok = answered;
  }
  ::kill(pid_t(pid), SIGTERM);
  run.ok = service.waitForFinished(30000) && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0 &&
           run.ok;
  return run;
}

struct CaseFigures {
  QList<double> answerMs, medians, maxima, before, peak, last, growth;
  qint64 callsSent = 0, answerBytesRead = 0;
  int closed = 0, failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  // A third argument runs that case alone (idle, no-reads or reads).
  const QString only = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
  const auto home = usePrivateHome();
  prepareServiceData(1, kUnit);
  writeBackup();
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-ostrel-service");
  if (!QFile::exists(program)) {
    std::fprintf(stderr, "no service program at %s\n", qPrintable(program));
    return 1;
  }
  std::map<Case, CaseFigures> figures;
  std::vector<Case> order;
  for (const Case c : {Case::Idle, Case::NoReads, Case::Reads})
    if (only.isEmpty() || only == QLatin1String(nameOf(c))) order.push_back(c);
  std::mt19937 random(20260101);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (const Case c : order) {
      const CaseRun run = runCase(program, c, seconds);
      CaseFigures& f = figures[c];
      if (!run.ok) {
        ++f.failed;
        std::fprintf(stderr, "round %d, %s: the run failed\n", round + 1, nameOf(c));
        continue;
      }
      f.answerMs += run.answerMs;
      f.medians << median(run.answerMs);
      f.maxima << *std::max_element(run.answerMs.begin(), run.answerMs.end());
      f.before << run.rssBeforeMB;
      f.peak << run.rssPeakMB;
      f.last << run.rssLastMB;
      f.growth << run.rssPeakMB - run.rssBeforeMB;
      f.callsSent += run.callsSent;
      f.answerBytesRead += run.answerBytesRead;
      f.closed += run.closed;
    }
  }
  std::printf("%d s of flood per case, %d round(s), cases in a random order per round; load %s\n", seconds, rounds,
              qPrintable(loadAverage()));
  std::printf("flood: backupsForDevice: of a backup of 3,000 long names, back to back, connecting again when closed\n");
  std::printf("other peer: a registered client, one getServiceStatus every 50 ms\n\n");
  bool met = true;
  for (const Case c : order) {
    const CaseFigures& f = figures[c];
    std::printf("%s%s\n", nameOf(c), f.failed ? qPrintable(QStringLiteral(" (%1 failed)").arg(f.failed)) : "");
    if (f.answerMs.isEmpty()) {
      met = false;
      continue;
    }
    std::printf("  other peer's answers, all (ms)   %s  (%lld calls)\n", qPrintable(spread(f.answerMs, 2)),
                static_cast<long long>(f.answerMs.size()));
    std::printf("  median answer per round (ms)     %s\n", qPrintable(spread(f.medians, 2)));
    std::printf("  longest answer per round (ms)    %s\n", qPrintable(spread(f.maxima, 1)));
    std::printf("  service RSS before (MB)          %s\n", qPrintable(spread(f.before, 1)));
    std::printf("  service RSS at its peak (MB)     %s\n", qPrintable(spread(f.peak, 1)));
    std::printf("  service RSS in the last second   %s\n", qPrintable(spread(f.last, 1)));
    std::printf("  growth (MB)                      %s\n", qPrintable(spread(f.growth, 1)));
    if (c != Case::Idle)
      std::printf("  flood: %lld calls sent, %.1f MB of answers read, closed by the service %d times\n",
                  static_cast<long long>(f.callsSent), double(f.answerBytesRead) / 1e6, f.closed);
    const double answer = median(f.answerMs);
    const double growth = *std::max_element(f.growth.begin(), f.growth.end());
    const bool caseMet = answer <= kGoalMedianMs && growth <= kGoalGrowthMiB;
    met = met && caseMet;
    std::printf("  goal: median answer <= %.0f ms (%.2f), growth <= %.0f MB (%.1f): %s\n\n", kGoalMedianMs, answer,
                kGoalGrowthMiB, growth, caseMet ? "met" : "NOT MET");
  }
  std::printf("%s\n", met ? "all goals met" : "a goal is NOT MET");
  return 0;
}
