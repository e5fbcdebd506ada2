// crashreporter: started by either program after it crashed (or by the service at its next
// start when crash files wait), it queues the newest crash file of each program with the
// error reports and sends every queued report.
//   crashreporter [--include-logs] [--message TEXT]
// Without arguments no log files and no message go with the report. One copy runs at a time.

#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/CommandLine.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/reporting/ErrorReporter.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  platform::CommandLine commandLine(kCrashReporterProgramName, kOstrelShortVersion,
                                    QStringLiteral("Sends the crash reports of Dodoze Ostrel."));
  const QCommandLineOption includeLogs(QStringLiteral("include-logs"),
                                       QStringLiteral("Send the newest log files along."));
  const QCommandLineOption message(QStringLiteral("message"), QStringLiteral("A message from the user."),
                                   QStringLiteral("text"));
  commandLine.addOption(includeLogs);
  commandLine.addOption(message);
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Dodoze Ostrel Crash Reporter"));
  QCoreApplication::setApplicationVersion(kOstrelShortVersion);
  platform::Bundle::setMain(kVastelApplicationCrashReporterBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationCrashReporterBundleId);

  auto instance = platform::InstanceLock::tryAcquire(kVastelApplicationCrashReporterBundleId);
  if (!instance) {
    DLOG_INFO("Another crash reporter is running; quitting");
    return 0;
  }

  const bool sendLogs = commandLine.isSet(includeLogs);
  const std::optional<QString> userMessage =
      commandLine.isSet(message) ? std::optional<QString>(commandLine.value(message)) : std::nullopt;
  // The reports wait for requests that start on the main thread, so they are sent from another.
  platform::dispatchGlobal([sendLogs, userMessage] {
    ErrorReporter().reportErrors(sendLogs, userMessage);
    platform::dispatchMain([] { QCoreApplication::quit(); });
  });
  return app.exec();
}
