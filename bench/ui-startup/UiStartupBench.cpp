// How fast the user-interface program shows its main window, and how much memory it holds when
// idle, with the service already running and managing 50 devices, next to a minimal Qt Widgets
// program (an application object and one shown main window) measured in the same run, the two
// interleaved round by round.
//   launch: from starting the process until its main window has been shown and drawn once;
//           the user interface runs its real start-up (IPC connection, listener, update check,
//           accounts, service status) with the minimum-display times at 0.
//   idle RSS: resident memory of the user interface two seconds after its window was shown.
// Goals: launch under 3x the minimal program's, idle RSS under 150 MB.
//
//   build/bench/ui_startup_bench [rounds]      (default 5; min / median / max are reported)
//
// Runs in a private home folder; the web services point at a closed loopback port. The two
// programs launched are ui_startup_host (the user interface's start-up, linked like the
// program) and minimal_window_host, both beside this one; each prints "SHOWN" when its main
// window has been drawn for the first time.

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
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>

using namespace bench_support;

namespace {

constexpr int kDevices = 50;
constexpr quint32 kFirstUnit = 3810000000u;

struct Launch {
  double shownMs = -1;
  double rssMB = 0;
};

// Starts a program and waits for its "SHOWN" line; with `idleMs`, reads its resident memory
// that long after. The program is ended afterwards.
Launch launch(const QString& program, int idleMs) {
  Launch result;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  QByteArray out;
  while (process.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
    process.waitForReadyRead(20);
    out += process.readAll();
    if (out.contains("SHOWN\n")) {
      result.shownMs = double(timer.nsecsElapsed()) / 1e6;
      break;
    }
  }
  if (result.shownMs > 0 && idleMs > 0) {
    QThread::msleep(idleMs);
    result.rssMB = residentMB(process.processId());
  }
  process.kill();
  process.waitForFinished(5000);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const auto home = usePrivateHome();
  QCoreApplication app(argc, argv);
  prepareServiceData(kDevices, kFirstUnit);
  // Later launches of the user interface: no first-run login item, no welcome page.
  auto& client = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId);
  client.setBool(true, client_settings::kFirstRunKey);
  client.setBool(true, QStringLiteral("Welcome_Shown"));

  const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/"));
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service.setStandardOutputFile(QProcess::nullDevice());
  service.start(bin + kServiceProgramName, {});
  if (!service.waitForStarted()) return 1;
  {
    IPCClient::Options options;
    options.registerForCallbacks = false;  // the interface is the service's client
    IPCClient probe(options);
    QElapsedTimer wait;
    wait.start();
    while (!probe.setupConnection() && wait.elapsed() < 30000) QThread::msleep(20);
    while (probe.service() && probe.service()->getServiceStatus().isLoadingDevices() && wait.elapsed() < 30000)
      QThread::msleep(20);
    if (!probe.service() || probe.service()->getDevices().size() != kDevices) {
      std::fprintf(stderr, "the service did not load its %d devices\n", kDevices);
      ::kill(pid_t(service.processId()), SIGTERM);
      return 1;
    }
  }

  const QString here = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  QList<double> minimalMs, uiMs, rssMB;
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    const Launch minimal = launch(here + QStringLiteral("minimal_window_host"), 0);
    const Launch ui = launch(here + QStringLiteral("ui_startup_host"), 2000);
    ok = ok && minimal.shownMs > 0 && ui.shownMs > 0 && ui.rssMB > 0;
    minimalMs << minimal.shownMs;
    uiMs << ui.shownMs;
    rssMB << ui.rssMB;
  }
  ::kill(pid_t(service.processId()), SIGTERM);
  service.waitForFinished(20000);

  const double ratio = median(uiMs) / std::max(1.0, median(minimalMs));
  std::printf("rounds                              %d\n", rounds);
  std::printf("minimal Qt window shown (ms)        %s  (min / median / max)\n", qPrintable(spread(minimalMs)));
  std::printf("user interface window shown (ms)    %s  (service running, %d devices)\n", qPrintable(spread(uiMs)),
              kDevices);
  std::printf("ratio of medians                    %.2f  (goal <= 3)\n", ratio);
  std::printf("user interface idle RSS (MB)        %s  (goal < 150)\n", qPrintable(spread(rssMB)));
  std::printf("every launch showed its window      %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
