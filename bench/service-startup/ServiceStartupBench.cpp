// How fast the service program is ready for its client, and how much memory it holds when idle,
// with 50 managed devices on the computer, next to a minimal Qt program (an application object
// and a tray icon, then exit) measured in the same run on the same machine.
//   start-up: from starting the process until a client has registered over IPC and the
//             service answered a call; the minimal program: from start until it has exited.
//   idle RSS: resident memory of the service once its device library is loaded and it has
//             been idle for two seconds.
// Goals: start-up under 3x the minimal program's, idle RSS under 80 MB.
//
//   build/bench/service_startup_bench [rounds]      (default 5; medians are reported)
//
// Runs in a private home folder; the web services point at a closed loopback port, so nothing
// leaves the machine. The program is its own minimal Qt program when started with --minimal.

#include "bench/support/BenchSupport.h"
#include "client/IPC/IPCClient.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "tools/devices/SampleDevice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// Start to exit of the minimal program, in ms.
double runMinimal(const QString& self) {
  QProcess minimal;
  QElapsedTimer timer;
  timer.start();
  minimal.start(self, {QStringLiteral("--minimal")});
  minimal.waitForFinished(30000);
  return double(timer.nsecsElapsed()) / 1e6;
}

struct ServiceRun {
  double readyMs = 0;
  double idleRssMB = 0;
  bool ok = false;
};

ServiceRun runService(const QString& program) {
  ServiceRun run;
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  service.start(program, {});
  if (!service.waitForStarted()) return run;
  IPCClient client(IPCClient::Options{});
  while (!client.setupConnection() && timer.elapsed() < 30000) QThread::usleep(500);
  if (!client.service()) return run;
  client.service()->getServiceStatus();
  run.readyMs = double(timer.nsecsElapsed()) / 1e6;
  QElapsedTimer loading;
  loading.start();
  while (client.service() && client.service()->getServiceStatus().isLoadingDevices() && loading.elapsed() < 30000) {
    QThread::msleep(20);
  }
  run.ok = client.service() && client.service()->getDevices().size() == kDevices;
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  run.idleRssMB = residentMB(service.processId());
  ::kill(pid_t(service.processId()), SIGTERM);
  service.waitForFinished(20000);
  run.ok = run.ok && service.exitStatus() == QProcess::NormalExit && service.exitCode() == 0;
  return run;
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
  const auto home = usePrivateHome();
  QCoreApplication app(argc, argv);
  prepareServiceData(kDevices, kFirstUnit);
  const QString self = QCoreApplication::applicationFilePath();
  const QString service =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/") + kServiceProgramName);

  QList<double> minimalMs, readyMs, rssMB;
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    minimalMs << runMinimal(self);
    const ServiceRun run = runService(service);
    ok = ok && run.ok;
    readyMs << run.readyMs;
    rssMB << run.idleRssMB;
  }
  const double ratio = median(readyMs) / std::max(1.0, median(minimalMs));
  std::printf("rounds                      %d\n", rounds);
  std::printf("minimal Qt program (ms)     %.1f\n", median(minimalMs));
  std::printf("service to IPC ready (ms)   %.1f  (%d managed devices)\n", median(readyMs), kDevices);
  std::printf("ratio                       %.2f  (goal < 3)\n", ratio);
  std::printf("service idle RSS (MB)       %.1f  (goal < 80)\n", median(rssMB));
  std::printf("devices loaded, clean exit  %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
