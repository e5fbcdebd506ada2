// Dodoze Ostrel Service: the background program that owns devices, timers and downloads.

#include "UtilLib/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/reporting/CrashHandler.h"
#include "service/pellamService/reporting/ErrorReporter.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int sig) {
  const char c = char(sig);
  [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop from the main thread.
void quitOnSignals(QCoreApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char c = 0;
    [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
    DLOG_INFO("Received signal {}, quitting", int(c));
    app.quit();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(kServiceApplicationName);
  QCoreApplication::setApplicationVersion(kOstrelShortVersion);
  platform::Bundle::setMain(kVastelApplicationServiceBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);

  const QByteArray startLine = QStringLiteral("Dodoze Ostrel Service %1 has started.").arg(kOstrelShortVersion).toUtf8();
  openlog("dodoze-ostrel-service", LOG_PID, LOG_USER);
  syslog(LOG_NOTICE, "%s", startLine.constData());

  CrashHandler::install({kServiceApplicationName, {}, CrashHandler::crashReporterPath()});
  DodozeLogs::setUpServiceLogging(kOstrelShortVersion);
  dlog::installQtMessageHandler();

  auto instance = platform::InstanceLock::tryAcquire(kVastelApplicationServiceBundleId);
  if (!instance) {
    DLOG_INFO("Another copy of the service is running; quitting");
    return 0;
  }
  platform::RunningApplications::announce(kVastelApplicationServiceBundleId);
  NonVol::appSupportPath();
  ErrorReporter::sendReportsAtLaunch(CrashHandler::crashReporterPath());

  quitOnSignals(app);
  const int status = app.exec();
  DLOG_INFO("Dodoze Ostrel Service has stopped.");
  return status;
}
