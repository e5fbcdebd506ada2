// How fast the service program is ready for its client, and how much memory and processor time
// it takes when idle, with 50 managed devices on the computer, next to a minimal Qt program
// measured in the same run on the same machine, the two interleaved round by round (the order
// rotated every round).
//   start-up: from starting the process until a client has registered over IPC and the
//             service answered a call. The peer, from start until it has exited, makes a
//             QApplication and shows a tray icon: the same Qt start (libraries, platform
//             plugin, application object), without the service's own libraries, IPC server,
//             device library and start-up work.
//   idle RSS: resident memory of the service once its device library is loaded and its
//             start-up work has settled (VmRSS: every page of a shared library the service
//             touched counts whole, also where other programs share it). Beside it: the
//             anonymous part (RssAnon), the proportional size (Pss, shared pages divided among
//             the processes that map them) and the pages only the service maps (private).
//             And the program's own code that is resident (its executable mappings): the
//             functions a start and an idle run are linked first and together
//             (service/pellamService/code-order.txt), so that little of the rest is resident;
//             it grows when the recorded order is out of date (scripts/record-code-order.sh).
//   idle CPU: processor time of the whole service process (every thread, also those that
//             ended within it) over the idle window after that, as a share of one processor.
// Goals: start-up at most 1.3x the minimal program's, idle RSS at most 40 MB, idle CPU at most
// 0.01%.
//
//   build/bench/service_startup_bench [rounds [settle-seconds [idle-seconds]]] [--before PROGRAM]
//                                                                             (5, 20, 10)
//
// --before PROGRAM measures a second service program (a copy of an older build, kept in the
// same folder so that it finds the same resources) in the same rounds, interleaved with the
// other two, and prints its figures and the ratios of the medians between the two services.
//
// A run that fails (no IPC connection, devices not all loaded, no clean exit) is counted as a
// failure and leaves no figures. Runs in a private home folder; the web services point at a
// closed loopback port, so nothing leaves the machine. The runtime folder (XDG_RUNTIME_DIR: the
// service's instance lock, its announcement and its IPC socket) is a private folder on a memory
// file system (/dev/shm), as the desktop's login manager makes it (/run/user/<uid>); the home
// folder stays on the disk. The program is its own minimal Qt program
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
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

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

// Nanoseconds on a processor of a whole process so far: every thread's, those that ended too
// (a pooled thread that ran in the window and ended before its end still counts).
qint64 processorNs(qint64 pid) {
  clockid_t clock{};
  timespec time{};
  if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &time) != 0) return 0;
  return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// A figure of a process's memory, in MB: `field` ("RssAnon:") of /proc/PID/status, or of
// /proc/PID/smaps_rollup ("Pss:", "Private_Clean:" ...).
double memoryMB(qint64 pid, const char* file, const QByteArray& field) {
  QFile figures(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
  if (!figures.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : figures.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The resident part, in MB, of the executable mappings of `program` in process `pid`: its own code.
double residentCodeMB(qint64 pid, const QString& program) {
  QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return 0;
  const QByteArray path = QFile::encodeName(QFileInfo(program).canonicalFilePath());
  double kB = 0;
  bool inCode = false;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A mapping's first line: "start-end perms offset device inode path".
    if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
      inCode = fields.size() >= 6 && fields[1].contains('x') && fields[5] == path;
    } else if (inCode && fields.value(0) == "Rss:") {
      kB += fields.value(1).toDouble();
    }
  }
  return kB / 1024.0;
}

struct ServiceRun {
  double readyMs = 0;
  double idleRssMB = 0;
  double idleAnonMB = 0;
  double idlePssMB = 0;
  double idlePrivateMB = 0;
  double idleCodeMB = 0;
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
  const qint64 pid = service.processId();
  run.idleRssMB = residentMB(pid);
  run.idleAnonMB = memoryMB(pid, "status", "RssAnon:");
  run.idlePssMB = memoryMB(pid, "smaps_rollup", "Pss:");
  run.idlePrivateMB = memoryMB(pid, "smaps_rollup", "Private_Clean:") + memoryMB(pid, "smaps_rollup", "Private_Dirty:");
  run.idleCodeMB = residentCodeMB(pid, program);
  const qint64 before = processorNs(pid);
  QElapsedTimer idle;
  idle.start();
  QThread::sleep(static_cast<unsigned long>(idleSeconds));
  const qint64 busy = processorNs(pid) - before;
  run.idleCpuPercent = 100.0 * double(busy) / double(idle.nsecsElapsed());
  ::kill(pid_t(pid), SIGTERM);
  service.waitForFinished(20000);
  run.ok = connected && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
  return run;
}

// The figures of one service program over the rounds.
struct ServiceSide {
  QString program;
  QList<double> readyMs, ratios, rssMB, anonMB, pssMB, privateMB, codeMB, cpuPercent;
  int failed = 0;

  void add(const ServiceRun& run, double minimalMs) {
    if (!run.ok) {
      ++failed;
      return;
    }
    readyMs << run.readyMs;
    rssMB << run.idleRssMB;
    anonMB << run.idleAnonMB;
    pssMB << run.idlePssMB;
    privateMB << run.idlePrivateMB;
    codeMB << run.idleCodeMB;
    cpuPercent << run.idleCpuPercent;
    if (minimalMs > 0) ratios << run.readyMs / minimalMs;
  }

  void print(const char* title, const QList<double>& minimalMs) const {
    const double ratio = readyMs.isEmpty() || minimalMs.isEmpty() ? 0 : median(readyMs) / median(minimalMs);
    std::printf("%s: %s\n", title, qPrintable(program));
    std::printf("  service to IPC ready (ms)    %s\n", qPrintable(spread(readyMs, 1)));
    std::printf("  ratio per round              %s\n", qPrintable(spread(ratios, 2)));
    std::printf("  ratio of the medians         %.2f  (goal <= 1.3)\n", ratio);
    std::printf("  idle RSS (MB)                %s  (goal <= 40)\n", qPrintable(spread(rssMB, 1)));
    std::printf("    of it anonymous (MB)       %s\n", qPrintable(spread(anonMB, 1)));
    std::printf("    of it the program's code   %s  (more when its recorded order is out of date)\n",
                qPrintable(spread(codeMB, 1)));
    std::printf("  idle PSS (MB)                %s\n", qPrintable(spread(pssMB, 1)));
    std::printf("  idle private (MB)            %s\n", qPrintable(spread(privateMB, 1)));
    std::printf("  idle CPU (%%)                 %s  (goal <= 0.01)\n", qPrintable(spread(cpuPercent, 4)));
    std::printf("  failed runs                  %d\n", failed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--minimal") == 0) {
    QApplication app(argc, argv);
    QSystemTrayIcon tray;
    tray.show();
    return 0;
  }
  QList<int> numbers;
  QString beforeProgram;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--before") == 0 && i + 1 < argc) beforeProgram = QFile::decodeName(argv[++i]);
    else numbers << atoi(argv[i]);
  }
  const int rounds = std::max(1, numbers.value(0, 5));
  const int settleSeconds = std::max(1, numbers.value(1, 20));
  const int idleSeconds = std::max(1, numbers.value(2, 10));
  const auto home = usePrivateHome();
  QTemporaryDir memoryRuntime(QStringLiteral("/dev/shm/service-startup-XXXXXX"));
  const QString runtimeFolder =
      memoryRuntime.isValid() ? memoryRuntime.path() : qEnvironmentVariable("XDG_RUNTIME_DIR");
  QFile::setPermissions(runtimeFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
  QCoreApplication app(argc, argv);
  prepareServiceData(kDevices, kFirstUnit);
  const QString self = QCoreApplication::applicationFilePath();

  ServiceSide service, before;
  service.program =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + kServiceProgramName);
  before.program = beforeProgram;
  const QString loadBefore = loadAverage();
  QList<double> minimalMs;
  int minimalFailed = 0;
  for (int i = 0; i < rounds; ++i) {
    // Each round runs every program once, starting with another one each round.
    const int programs = before.program.isEmpty() ? 2 : 3;
    double minimal = -1;
    ServiceRun run, beforeRun;
    for (int step = 0; step < programs; ++step) {
      switch ((i + step) % programs) {
        case 0: minimal = runMinimal(self); break;
        case 1: run = runService(service.program, settleSeconds, idleSeconds); break;
        default: beforeRun = runService(before.program, settleSeconds, idleSeconds); break;
      }
    }
    if (minimal < 0) ++minimalFailed;
    else minimalMs << minimal;
    service.add(run, minimal);
    if (!before.program.isEmpty()) before.add(beforeRun, minimal);
  }
  std::printf(
      "peer: a minimal Qt program (QApplication and a shown tray icon, then exit): the same Qt start,\n"
      "      none of the service's own libraries, IPC server, device library or start-up work\n");
  std::printf("rounds %d (interleaved, order rotated each round), %d managed devices, settle %d s, idle window %d s\n",
              rounds, kDevices, settleSeconds, idleSeconds);
  std::printf(
      "runtime folder %s (%s)\n", qPrintable(runtimeFolder),
      memoryRuntime.isValid() ? "memory file system, as the login manager makes it" : "no /dev/shm: the home's");
  std::printf("machine load (1/5/15 min) before %s, after %s, on %d processors\n", qPrintable(loadBefore),
              qPrintable(loadAverage()), QThread::idealThreadCount());
  std::printf("                               min / median / max\n");
  std::printf("minimal Qt program (ms)        %s  (failed runs %d)\n", qPrintable(spread(minimalMs, 1)), minimalFailed);
  service.print("service", minimalMs);
  if (!before.program.isEmpty()) {
    before.print("before", minimalMs);
    const auto ratioOf = [](const QList<double>& ours, const QList<double>& theirs) {
      return ours.isEmpty() || theirs.isEmpty() ? 0.0 : median(ours) / median(theirs);
    };
    std::printf("service / before, medians: start %.2f, RSS %.2f, PSS %.2f, private %.2f\n",
                ratioOf(service.readyMs, before.readyMs), ratioOf(service.rssMB, before.rssMB),
                ratioOf(service.pssMB, before.pssMB), ratioOf(service.privateMB, before.privateMB));
  }
  const bool ok = service.failed == 0 && before.failed == 0 && minimalFailed == 0;
  return ok ? 0 : 1;
}
