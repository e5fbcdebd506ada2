// How fast the service program is ready for its client, and how much memory and processor time
// it takes when idle, with 50 managed devices on the computer, next to a minimal Qt program
// measured in the same run on the same machine.
//   start-up: from starting the process until a client has registered over IPC and the
//             service answered a call. The peer, from start until it has exited, makes a
//             QApplication and shows a tray icon: the same Qt start (libraries, platform
//             plugin, application object), without the service's own libraries, IPC server,
//             device library and start-up work. Each round runs the peer right before and right
//             after the service, and the round's ratio is the service's time over the mean of
//             those two, so a change of the machine's load between rounds moves both sides of a
//             ratio alike; the verdict is the median of the rounds' ratios (the ratio of the
//             medians beside it). A service of a start-up round is ended once its devices are
//             loaded. Beside it, the floor of the service's own start: the service program run
//             with --version, which loads and binds it and exits before it starts anything.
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
//             ended within it) over the idle window after that, as a share of one processor,
//             and the times its threads woke up in the window (context switches of the threads
//             alive at its end).
// Goals: start-up at most 1.3x the minimal program's, idle RSS at most 40 MB, idle CPU at most
// 0.01% over a minute.
//
//   build/bench/service_startup_bench [rounds [settle-seconds [idle-seconds]]] [--before PROGRAM]
//                                     [--idle-runs N] [--cores LIST]          (21, 20, 60)
//
// The idle figures come from --idle-runs runs (3, or fewer when there are fewer rounds) after the
// start-up rounds. --cores LIST keeps the bench and every program it starts on those cores.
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
#include "bench/support/Cores.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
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

// Start to exit of the minimal program (with --loaded: loaded and bound, then out at once), in
// ms; -1 when it failed.
double runMinimal(const QString& self, bool loadedOnly = false) {
  QProcess minimal;
  QElapsedTimer timer;
  timer.start();
  minimal.start(self, {loadedOnly ? QStringLiteral("--loaded") : QStringLiteral("--minimal")});
  if (!minimal.waitForFinished(30000) || minimal.exitStatus() != QProcess::NormalExit || minimal.exitCode() != 0)
    return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// Start to exit of `program --version`, in ms (-1 when it failed): the service program loaded,
// its libraries bound and its static objects made, and nothing started (the command line is read
// first): the floor of the service's start under which no work of its own can go.
double runVersion(const QString& program) {
  QProcess version;
  version.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  version.start(program, {QStringLiteral("--version")});
  if (!version.waitForFinished(30000) || version.exitStatus() != QProcess::NormalExit || version.exitCode() != 0)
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

// The context switches so far of the threads of process `pid` alive now: the times they woke
// up, or were taken off a processor.
qint64 contextSwitches(qint64 pid) {
  qint64 total = 0;
  QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
  while (tasks.hasNext()) {
    QFile status(tasks.next() + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
        total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
  }
  return total;
}

struct ServiceRun {
  double readyMs = 0;
  double idleRssMB = 0;
  double idleAnonMB = 0;
  double idlePssMB = 0;
  double idlePrivateMB = 0;
  double idleCodeMB = 0;
  double idleCpuPercent = 0;
  double idleWakeups = 0;
  bool ok = false;
};

// One run of the service: its start until it is ready and its devices are loaded, then, with
// `idle`, the settling and the idle window.
ServiceRun runService(const QString& program, bool idle, int settleSeconds, int idleSeconds) {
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
  const qint64 pid = service.processId();
  if (idle) {
    // Idle: the start-up's own later work (the application update check comes 15 s after the
    // start) is left to end first, then processor time is counted over the window (this process
    // sleeps meanwhile, so that it does not wake the service).
    QThread::sleep(static_cast<unsigned long>(settleSeconds));
    run.idleRssMB = residentMB(pid);
    run.idleAnonMB = memoryMB(pid, "status", "RssAnon:");
    run.idlePssMB = memoryMB(pid, "smaps_rollup", "Pss:");
    run.idlePrivateMB =
        memoryMB(pid, "smaps_rollup", "Private_Clean:") + memoryMB(pid, "smaps_rollup", "Private_Dirty:");
    run.idleCodeMB = residentCodeMB(pid, program);
    const qint64 switchesBefore = contextSwitches(pid);
    const qint64 before = processorNs(pid);
    QElapsedTimer window;
    window.start();
    QThread::sleep(static_cast<unsigned long>(idleSeconds));
    const qint64 after = processorNs(pid);
    if (before <= 0 || after <= 0) {
      std::fprintf(stderr, "the processor time of the service could not be read\n");
      ::kill(pid_t(pid), SIGTERM);
      service.waitForFinished(20000);
      return run;
    }
    const qint64 busy = after - before;
    run.idleCpuPercent = 100.0 * double(busy) / double(window.nsecsElapsed());
    run.idleWakeups = double(contextSwitches(pid) - switchesBefore);
  }
  ::kill(pid_t(pid), SIGTERM);
  service.waitForFinished(20000);
  run.ok = connected && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
  return run;
}

// The figures of one service program over the rounds.
struct ServiceSide {
  QString program;
  QList<double> readyMs, ratios, versionMs, rssMB, anonMB, pssMB, privateMB, codeMB, cpuPercent, wakeups;
  int failed = 0;

  // A start-up run, with the peer's times right before and after it.
  void addStart(const ServiceRun& run, double minimalBefore, double minimalAfter) {
    if (!run.ok) {
      ++failed;
      return;
    }
    readyMs << run.readyMs;
    if (minimalBefore > 0 && minimalAfter > 0) ratios << run.readyMs / ((minimalBefore + minimalAfter) / 2);
  }
  void addIdle(const ServiceRun& run) {
    if (!run.ok) {
      ++failed;
      return;
    }
    rssMB << run.idleRssMB;
    anonMB << run.idleAnonMB;
    pssMB << run.idlePssMB;
    privateMB << run.idlePrivateMB;
    codeMB << run.idleCodeMB;
    cpuPercent << run.idleCpuPercent;
    wakeups << run.idleWakeups;
  }

  void print(const char* title, const QList<double>& minimalMs, int idleSeconds) const {
    const double ratio = readyMs.isEmpty() || minimalMs.isEmpty() ? 0 : median(readyMs) / median(minimalMs);
    const double roundRatio = ratios.isEmpty() ? 0 : median(ratios);
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("%s: %s\n", title, qPrintable(program));
    std::printf("  service to IPC ready (ms)    %s\n", qPrintable(spread(readyMs, 1)));
    std::printf("  the program to --version exit (ms)  %s  (loading and binding alone, nothing started)\n",
                qPrintable(spread(versionMs, 1)));
    std::printf("  ratio per round (to the mean of the peer's runs before and after)  %s\n",
                qPrintable(spread(ratios, 2)));
    std::printf("  median of the rounds' ratios %.2f  (goal <= 1.3: %s); ratio of the medians %.2f\n", roundRatio,
                verdict(roundRatio > 0 && roundRatio <= 1.3), ratio);
    std::printf("  idle RSS (MB)                %s  (goal <= 40: %s)\n", qPrintable(spread(rssMB, 1)),
                verdict(!rssMB.isEmpty() && median(rssMB) <= 40));
    std::printf("    of it anonymous (MB)       %s\n", qPrintable(spread(anonMB, 1)));
    std::printf("    of it the program's code   %s  (more when its recorded order is out of date)\n",
                qPrintable(spread(codeMB, 1)));
    std::printf("  idle PSS (MB)                %s\n", qPrintable(spread(pssMB, 1)));
    std::printf("  idle private (MB)            %s\n", qPrintable(spread(privateMB, 1)));
    std::printf("  idle CPU over %d s (%%)       %s  (goal <= 0.01: %s)\n", idleSeconds,
                qPrintable(spread(cpuPercent, 4)), verdict(!cpuPercent.isEmpty() && median(cpuPercent) <= 0.01));
    std::printf("  wake-ups in the idle window  %s\n", qPrintable(spread(wakeups, 0)));
    std::printf("  failed runs                  %d\n", failed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The minimal program's own floor: loaded and bound, then out.
  if (argc > 1 && qstrcmp(argv[1], "--loaded") == 0) return 0;
  if (argc > 1 && qstrcmp(argv[1], "--minimal") == 0) {
    QApplication app(argc, argv);
    QSystemTrayIcon tray;
    tray.show();
    return 0;
  }
  QList<int> numbers;
  QString beforeProgram;
  int idleRuns = -1;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--before") == 0 && i + 1 < argc) beforeProgram = QFile::decodeName(argv[++i]);
    else if (qstrcmp(argv[i], "--idle-runs") == 0 && i + 1 < argc) idleRuns = atoi(argv[++i]);
    else if (qstrcmp(argv[i], "--cores") == 0 && i + 1 < argc) ++i;
    else numbers << atoi(argv[i]);
  }
  const char* cores = coresArgument(argc, argv);
  if (cores && !pinToCores(cores)) return 2;
  const int rounds = std::max(1, numbers.value(0, 21));
  const int settleSeconds = std::max(1, numbers.value(1, 20));
  const int idleSeconds = std::max(1, numbers.value(2, 60));
  if (idleRuns < 0) idleRuns = std::min(rounds, 3);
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
  QList<double> minimalMs, minimalLoadedMs;
  int minimalFailed = 0;
  const auto minimalRun = [&] {
    const double ms = runMinimal(self);
    if (ms < 0) ++minimalFailed;
    else minimalMs << ms;
    return ms;
  };
  // Start-up: each service run between two runs of the peer; the services take turns first.
  for (int i = 0; i < rounds; ++i) {
    const bool withBefore = !before.program.isEmpty();
    for (int step = 0; step < (withBefore ? 2 : 1); ++step) {
      ServiceSide& side = (i + step) % 2 == 1 && withBefore ? before : service;
      const double peerBefore = minimalRun();
      if (const double ms = runMinimal(self, true); ms > 0) minimalLoadedMs << ms;
      if (const double ms = runVersion(side.program); ms > 0) side.versionMs << ms;
      const ServiceRun run = runService(side.program, false, settleSeconds, idleSeconds);
      side.addStart(run, peerBefore, minimalRun());
    }
  }
  const QString loadAfterStart = loadAverage();
  // Idle: settled services, the programs taking turns first.
  for (int i = 0; i < idleRuns; ++i) {
    service.addIdle(runService(service.program, true, settleSeconds, idleSeconds));
    if (!before.program.isEmpty()) before.addIdle(runService(before.program, true, settleSeconds, idleSeconds));
  }
  std::printf(
      "peer: a minimal Qt program (QApplication and a shown tray icon, then exit): the same Qt start,\n"
      "      none of the service's own libraries, IPC server, device library or start-up work\n");
  std::printf(
      "start-up rounds %d (the peer right before and after each service run), %d managed devices;\n"
      "idle runs %d, settle %d s, idle window %d s; cores %s\n",
      rounds, kDevices, idleRuns, settleSeconds, idleSeconds, cores ? cores : "all");
  std::printf(
      "runtime folder %s (%s)\n", qPrintable(runtimeFolder),
      memoryRuntime.isValid() ? "memory file system, as the login manager makes it" : "no /dev/shm: the home's");
  std::printf("machine load (1/5/15 min) before %s, after the start-up rounds %s, at the end %s, on %d processors\n",
              qPrintable(loadBefore), qPrintable(loadAfterStart), qPrintable(loadAverage()),
              QThread::idealThreadCount());
  std::printf("                               min / median / max\n");
  std::printf("minimal Qt program (ms)        %s  (failed runs %d)\n", qPrintable(spread(minimalMs, 1)), minimalFailed);
  std::printf("  the program loaded, then out %s\n", qPrintable(spread(minimalLoadedMs, 1)));
  service.print("service", minimalMs, idleSeconds);
  if (!minimalMs.isEmpty() && !minimalLoadedMs.isEmpty() && !service.versionMs.isEmpty() &&
      !service.readyMs.isEmpty()) {
    // Where the service's time goes, by the medians: its loading, and the rest of its start
    // against the rest of the minimal program's (Qt's start, the tray icon).
    const double qtStart = median(minimalMs) - median(minimalLoadedMs);
    const double floor = median(service.versionMs) + qtStart;
    std::printf(
        "where it goes (medians): the service loads in %.1f ms against the minimal program's %.1f; after that "
        "it takes %.1f ms to be ready against the minimal program's %.1f to start Qt and show its icon\n",
        median(service.versionMs), median(minimalLoadedMs), median(service.readyMs) - median(service.versionMs),
        qtStart);
    std::printf(
        "fastest form: the service's loading plus the minimal program's Qt start, %.1f ms, %.2fx the minimal "
        "program\n",
        floor, floor / median(minimalMs));
  }
  if (!before.program.isEmpty()) {
    before.print("before", minimalMs, idleSeconds);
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
