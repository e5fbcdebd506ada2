// How fast the service program is ready for its client, and how much memory and processor time
// it takes when idle, with 50 managed devices on the computer, next to a minimal Qt program
// measured in the same run on the same machine, the two interleaved round by round (the order
// swapped every round).
//   start-up: from starting the process until a client has registered over IPC and the
//             service answered a call. The peer, from start until it has exited, makes a
//             QApplication and shows a tray icon: the same Qt start (libraries, platform
//             plugin, application object), without the service's own libraries, IPC server,
//             device library and start-up work.
//   idle RSS: resident memory of the service once its device library is loaded and its
//             start-up work has settled (shared library pages included, as VmRSS counts them;
//             the anonymous part is printed beside it).
//   idle CPU: processor time of all the service's threads over the idle window after that,
//             as a share of one processor.
// Goals: start-up at most 1.3x the minimal program's, idle RSS at most 40 MB, idle CPU at most
// 0.01%.
//
//   build/bench/service_startup_bench [rounds [settle-seconds [idle-seconds]]]   (5, 20, 10)
//
// A run that fails (no IPC connection, devices not all loaded, no clean exit) is counted as a
// failure and leaves no figures. Runs in a private home folder; the web services point at a
// closed loopback port, so nothing leaves the machine. The program is its own minimal Qt program
// when started with --minimal.

#include "bench/support/BenchSupport.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace bench_support;

namespace {

constexpr int kDevices = 50;
constexpr quint32 kFirstUnit = 3800000000u;

// Start to exit of the minimal program, in ms; -1 when it failed.
double runMinimal(const QString& self) {
  QProcess minimal;
  QElapsedTimer timer;
  timer.start();
  minimal.start(self, {QStringLiteral("--minimal")});
  if (!minimal.waitForFinished(30000) || minimal.exitStatus() != QProcess::NormalExit || minimal.exitCode() != 0)
    return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// Nanoseconds on a processor of each thread of a process so far (their schedstat run times).
QMap<QString, qint64> threadProcessorNs(qint64 pid) {
  QMap<QString, qint64> times;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
    if (stat.open(QIODevice::ReadOnly)) times.insert(task, stat.readAll().split(' ').value(0).toLongLong());
  }
  return times;
}

// The processor time the threads alive at the end took since `before` (threads started since
// count whole; one that ended meanwhile is not seen, a pooled thread ends after 30 s of rest).
qint64 processorNsSince(const QMap<QString, qint64>& before, qint64 pid) {
  qint64 total = 0;
  const QMap<QString, qint64> after = threadProcessorNs(pid);
  for (auto thread = after.begin(); thread != after.end(); ++thread)
    total += thread.value() - before.value(thread.key());
  return total;
}

// The anonymous resident memory of a process (RssAnon), in MB.
double anonymousMB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

struct ServiceRun {
  double readyMs = 0;
  double idleRssMB = 0;
  double idleAnonMB = 0;
  double idleCpuPercent = 0;
  bool ok = false;
};

ServiceRun runService(const QString& program, int settleSeconds, int idleSeconds) {
  ServiceRun run;
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  service.start(program, {});
  if (!service.waitForStarted()) return run;
  bool connected = false;
  {
    IPCClient client(IPCClient::Options{});
    while (!client.setupConnection() && timer.elapsed() < 30000) QThread::usleep(500);
    if (client.service()) {
      client.service()->getServiceStatus();
      run.readyMs = double(timer.nsecsElapsed()) / 1e6;
      QElapsedTimer loading;
      loading.start();
      while (client.service() && client.service()->getServiceStatus().isLoadingDevices() && loading.elapsed() < 30000) {
        QThread::msleep(20);
      }
      connected = client.service() && client.service()->getDevices().size() == kDevices;
    }
  }
  // Idle: the start-up's own later work (the application update check comes 15 s after the
  // start) is left to end first, then processor time is counted over the window (this process
  // sleeps meanwhile, so that it does not wake the service).
  QThread::sleep(static_cast<unsigned long>(settleSeconds));
  run.idleRssMB = residentMB(service.processId());
  run.idleAnonMB = anonymousMB(service.processId());
  const QMap<QString, qint64> before = threadProcessorNs(service.processId());
  QElapsedTimer idle;
  idle.start();
  QThread::sleep(static_cast<unsigned long>(idleSeconds));
  const qint64 busy = processorNsSince(before, service.processId());
  run.idleCpuPercent = 100.0 * double(busy) / double(idle.nsecsElapsed());
  ::kill(pid_t(service.processId()), SIGTERM);
  service.waitForFinished(20000);
  run.ok = connected && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
  return run;
}

// "min / median / max" with `decimals` decimals.
QString figures(const QList<double>& values, int decimals) {
  if (values.isEmpty()) return QStringLiteral("-");
  QList<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return QStringLiteral("%1 / %2 / %3")
      .arg(sorted.first(), 0, 'f', decimals)
      .arg(median(sorted), 0, 'f', decimals)
      .arg(sorted.last(), 0, 'f', decimals);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--minimal") == 0) {
    QApplication app(argc, argv);
    QSystemTrayIcon tray;
    tray.show();
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int settleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
  const int idleSeconds = argc > 3 ? std::max(1, atoi(argv[3])) : 10;
  const auto home = usePrivateHome();
  QCoreApplication app(argc, argv);
  prepareServiceData(kDevices, kFirstUnit);
  const QString self = QCoreApplication::applicationFilePath();
  const QString service =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + kServiceProgramName);

  const QString loadBefore = loadAverage();
  QList<double> minimalMs, readyMs, ratios, rssMB, anonMB, cpuPercent;
  int minimalFailed = 0, serviceFailed = 0;
  for (int i = 0; i < rounds; ++i) {
    double minimal = -1;
    ServiceRun run;
    if (i % 2 == 0) {
      minimal = runMinimal(self);
      run = runService(service, settleSeconds, idleSeconds);
    } else {
      run = runService(service, settleSeconds, idleSeconds);
      minimal = runMinimal(self);
    }
    if (minimal < 0) ++minimalFailed;
    else minimalMs << minimal;
    if (!run.ok) {
      ++serviceFailed;
      continue;
    }
    readyMs << run.readyMs;
    rssMB << run.idleRssMB;
    anonMB << run.idleAnonMB;
    cpuPercent << run.idleCpuPercent;
    if (minimal > 0) ratios << run.readyMs / minimal;
  }
  const double ratio = readyMs.isEmpty() || minimalMs.isEmpty() ? 0 : median(readyMs) / median(minimalMs);
  std::printf(
      "peer: a minimal Qt program (QApplication and a shown tray icon, then exit): the same Qt start,\n"
      "      none of the service's own libraries, IPC server, device library or start-up work\n");
  std::printf("rounds %d (interleaved, order swapped each round), %d managed devices, settle %d s, idle window %d s\n",
              rounds, kDevices, settleSeconds, idleSeconds);
  std::printf("machine load (1/5/15 min) before %s, after %s, on %d processors\n", qPrintable(loadBefore),
              qPrintable(loadAverage()), QThread::idealThreadCount());
  std::printf("                               min / median / max\n");
  std::printf("minimal Qt program (ms)        %s\n", qPrintable(figures(minimalMs, 1)));
  std::printf("service to IPC ready (ms)      %s\n", qPrintable(figures(readyMs, 1)));
  std::printf("ratio per round                %s\n", qPrintable(figures(ratios, 2)));
  std::printf("ratio of the medians           %.2f  (goal <= 1.3)\n", ratio);
  std::printf("service idle RSS (MB)          %s  (goal <= 40)\n", qPrintable(figures(rssMB, 1)));
  std::printf("  of it anonymous (MB)         %s\n", qPrintable(figures(anonMB, 1)));
  std::printf("service idle CPU (%%)           %s  (goal <= 0.01)\n", qPrintable(figures(cpuPercent, 4)));
  std::printf("failed runs                    service %d, minimal program %d\n", serviceFailed, minimalFailed);
  return serviceFailed == 0 && minimalFailed == 0 ? 0 : 1;
}
