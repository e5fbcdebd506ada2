// How fast the user-interface program shows its device hub filled, and how much memory it holds
// when idle, next to a minimal Qt Widgets window that reads the same data over the same socket,
// measured in the same run, interleaved round by round (the order turned every round).
//
// Both run against one real service, started first with 50 managed devices (copies of the
// sample device) and web services pointed at a closed loopback port.
//   ours:  the program itself (bin/dodoze-ostrel, every page registered), a later launch (no
//          first-run login item, no welcome page): its service check, IPC connection and
//          registration, accounts and service status, the splash window, the main window with
//          the hub's real pages and their service calls. Its web pages and sound player are
//          modules it loads when first needed; none is needed for the hub.
//   peer:  minimal_window_host: a QApplication, the same IPC connection and registration, the
//          service's status and devices, and one main window of the same size with a plain
//          tile per device and one to add a device. No strings table, images, pages, settings,
//          logging or web engine.
// Both are timed alike: a probe library preloaded into each (ui_first_paint_probe) reports the
// end of the first frame of the main window that holds every tile (51: the devices and the
// add tile); the time runs from just before the process is started.
//   shown:          start until that frame; a launch without it within 30 s, or a program
//                   that ends, is a failure, counted apart and never a time.
//   minimum:        the time the program's own minimum display times held the window back
//                   (the splash window stays at least 1 s), as the program logs them.
//   work:           shown less minimum: what the goal is about.
//   idle RSS:       resident memory of the program two seconds after its hub was shown.
// Goal: work at most 2x the peer's shown.
//
//   build/bench/ui_startup_bench [rounds [program...]]
//     rounds: default 5; min / median / max are reported
//     program: the names of builds of the program in bin/ to measure (default: the program
//              itself); several (an earlier build beside this one, for a before and after) are
//              measured in the same rounds, each round launching the peer and every program in
//              an order that turns by one every round

#include "bench/support/BenchSupport.h"
#include "client/IPC/IPCClient.h"
#include "client/UI/Util/ClientSettings.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <ctime>

using namespace bench_support;

namespace {

constexpr int kDevices = 50;
constexpr int kTiles = kDevices + 1;  // and the add tile
constexpr quint32 kFirstUnit = 3810000000u;
constexpr int kLimitMs = 30000;

qint64 monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Launch {
  bool ok = false;
  double shownMs = 0;
  double heldMs = 0;
  double rssMB = 0;
  int tiles = -1;  // in the first frame of the main window; -1: no frame
  QString failure;
};

// The time the program's minimum display times held its window, from its log lines.
double heldMs(const QString& logPath) {
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) return 0;
  static const QRegularExpression held(QStringLiteral("waits (\\d+) ms for the splash window's minimum time"));
  double ms = 0;
  for (auto it = held.globalMatch(QString::fromUtf8(log.readAll())); it.hasNext();)
    ms += it.next().captured(1).toDouble();
  return ms;
}

// Starts `program` with the probe and waits for its filled main window; with `idleMs`, reads its
// resident memory that long after. The program is killed afterwards (a quit would end the
// service with it).
Launch launch(const QString& program, const QString& probe, const QString& errorLog, int idleMs) {
  Launch result;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_PRELOAD"), probe);
  environment.insert(QStringLiteral("OSTREL_PROBE_WINDOW"), QStringLiteral("MainWindow"));
  environment.insert(QStringLiteral("OSTREL_PROBE_TILES"), QStringLiteral("DeviceHubView,AddDeviceHubView"));
  environment.insert(QStringLiteral("OSTREL_PROBE_EXPECT"), QString::number(kTiles));
  process.setProcessEnvironment(environment);
  QFile::remove(errorLog);
  process.setStandardErrorFile(errorLog);
  const qint64 start = monotonicNs();
  process.start(program, {});
  QElapsedTimer limit;
  limit.start();
  QByteArray out;
  while (limit.elapsed() < kLimitMs) {
    if (!process.waitForReadyRead(50) && process.state() == QProcess::NotRunning) break;
    out += process.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
      const QList<QByteArray> words = line.split(' ');
      if (words.size() != 4 || words[0] != "probe") continue;
      if (words[1] == "painted") result.tiles = words[3].toInt();
      if (words[1] == "filled") {
        result.ok = true;
        result.shownMs = double(words[2].toLongLong() - start) / 1e6;
      }
    }
    if (result.ok) break;
  }
  if (!result.ok) {
    result.failure =
        process.state() == QProcess::NotRunning
            ? QStringLiteral("ended (exit %1) before its hub was shown").arg(process.exitCode())
        : result.tiles < 0
            ? QStringLiteral("no main window within %1 s").arg(kLimitMs / 1000)
            : QStringLiteral("%1 of %2 tiles within %3 s").arg(result.tiles).arg(kTiles).arg(kLimitMs / 1000);
  }
  if (result.ok && idleMs > 0) {
    QThread::msleep(idleMs);
    result.rssMB = residentMB(process.processId());
  }
  process.kill();
  process.waitForFinished(5000);
  result.heldMs = heldMs(errorLog);
  return result;
}

bool startService(QProcess& service, const QString& program) {
  service.setStandardOutputFile(QProcess::nullDevice());
  service.setStandardErrorFile(QProcess::nullDevice());
  service.start(program, {});
  if (!service.waitForStarted()) return false;
  IPCClient::Options options;
  options.registerForCallbacks = false;  // the programs measured are the service's clients
  IPCClient probe(options);
  QElapsedTimer wait;
  wait.start();
  while (!probe.setupConnection() && wait.elapsed() < 30000) QThread::msleep(20);
  while (probe.service() && probe.service()->getServiceStatus().isLoadingDevices() && wait.elapsed() < 30000)
    QThread::msleep(20);
  return probe.service() && probe.service()->getDevices().size() == kDevices;
}

QList<double> minus(const QList<double>& a, const QList<double>& b) {
  QList<double> out;
  for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) out << a[i] - b[i];
  return out;
}

// What one program (or the peer) gave over all rounds.
struct Measured {
  QString name;
  bool peer = false;
  QList<double> shownMs, heldMs, rssMB;
  int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  // Other builds of the program may be measured beside it (an earlier one, for a before and
  // after); each needs the service beside it.
  QStringList programNames;
  for (int i = 2; i < argc; ++i) programNames << QString::fromLocal8Bit(argv[i]);
  if (programNames.isEmpty()) programNames << kClientProgramName;
  const auto home = usePrivateHome();
  QCoreApplication app(argc, argv);
  prepareServiceData(kDevices, kFirstUnit);
  // Later launches of the user interface: no first-run login item, no welcome page.
  auto& client = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId);
  client.setBool(true, client_settings::kFirstRunKey);
  client.setBool(true, QStringLiteral("Welcome_Shown"));

  const QString here = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  const QString bin = QDir(here).filePath(QStringLiteral("../bin/"));
  const QString probe = here + QStringLiteral("libui_first_paint_probe.so");
  QProcess service;
  if (!startService(service, bin + kServiceProgramName)) {
    std::fprintf(stderr, "the service did not load its %d devices\n", kDevices);
    ::kill(pid_t(service.processId()), SIGTERM);
    service.waitForFinished(20000);
    return 1;
  }

  QList<Measured> measured;
  measured.append(Measured{QStringLiteral("minimal_window_host"), true, {}, {}, {}, 0});
  for (const QString& name : programNames) measured.append(Measured{name, false, {}, {}, {}, 0});
  const QString errorLog = home->filePath(QStringLiteral("launch-errors.log"));
  for (int i = 0; i < rounds; ++i) {
    for (qsizetype k = 0; k < measured.size(); ++k) {
      Measured& m = measured[(k + i) % measured.size()];
      const Launch run =
          m.peer ? launch(here + m.name, probe, errorLog, 0) : launch(bin + m.name, probe, errorLog, 2000);
      if (!run.ok) {
        std::fprintf(stderr, "round %d, %s: %s\n", i + 1, qPrintable(m.name), qPrintable(run.failure));
        ++m.failures;
        continue;
      }
      m.shownMs << run.shownMs;
      m.heldMs << run.heldMs;
      m.rssMB << run.rssMB;
    }
  }
  ::kill(pid_t(service.processId()), SIGTERM);
  service.waitForFinished(20000);

  const Measured& peer = measured.first();
  bool failed = peer.failures > 0;
  std::printf("rounds                                %d (service running, %d devices, %d tiles)\n", rounds, kDevices,
              kTiles);
  std::printf("peer: minimal window, same data (ms)  %s  (min / median / max)\n", qPrintable(spread(peer.shownMs)));
  std::printf("peer: failed launches                 %d of %d\n", peer.failures, rounds);
  for (const Measured& m : measured) {
    if (m.peer) continue;
    failed = failed || m.failures > 0;
    const QList<double> workMs = minus(m.shownMs, m.heldMs);
    const double ratio =
        peer.shownMs.isEmpty() || workMs.isEmpty() ? 0 : median(workMs) / std::max(1.0, median(peer.shownMs));
    std::printf("%s\n", qPrintable(m.name));
    std::printf("  hub shown (ms)                      %s\n", qPrintable(spread(m.shownMs)));
    std::printf("  minimum display times (ms)          %s  (the splash window's 1 s)\n", qPrintable(spread(m.heldMs)));
    std::printf("  work (shown - minimum, ms)          %s\n", qPrintable(spread(workMs)));
    std::printf("  ratio of medians, work / peer       %.2f  (goal <= 2)\n", ratio);
    std::printf("  ratio of medians, shown / peer      %.2f\n",
                peer.shownMs.isEmpty() ? 0 : median(m.shownMs) / std::max(1.0, median(peer.shownMs)));
    std::printf("  idle RSS (MB)                       %s\n", qPrintable(spread(m.rssMB)));
    std::printf("  failed launches                     %d of %d\n", m.failures, rounds);
  }
  return failed ? 1 : 0;
}
