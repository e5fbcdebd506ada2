// A user-interface program for the crash tests: the real application object and start-up
// against a fake service that runs operations (so quitting would ask), then a test-only throw
// inside an event handler. Prints what happened for the test to read:
//   "WINDOW" when the main window opened, "ASKED <key>" for every alert, "SENT <selector>" for
//   every call after the throw, "FORCE <n>" with the forceTerminate() count at the end.
// Arguments: --reporter <path> (the crash reporter to start), --crash-folder <path>.

#include "client/AppDelegate.h"
#include "client/OstrelApplication.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeReachabilityProbe.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "core/IPC/ServiceStatus.h"
#include "core/account/AccountRecords.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace {
QString option(const QStringList& arguments, const QString& name) {
  const qsizetype at = arguments.indexOf(name);
  return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}
}  // namespace

int main(int argc, char** argv) {
  OstrelApplication app(argc, argv);
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);
  const QStringList arguments = QCoreApplication::arguments();
  app.setCrashReporterPath(option(arguments, QStringLiteral("--reporter")));
  app.setCrashReportDirectory(option(arguments, QStringLiteral("--crash-folder")));
  UIConstants::setTimeScale(0.05);

  ScriptedDialogRunner dialogs;
  dialogs.setOnAlert([](const AlertSpec& alert) {
    std::printf("ASKED %s\n", qPrintable(alert.messageKey));
    std::fflush(stdout);
  });
  FakeIpcClient fake;
  fake.setListening(true);
  fake.reply("getServiceStatus", ServiceStatus(false, 1));
  app.setServiceClient(&fake);

  AppDelegate::Options options;
  options.client = &fake;
  options.launchService = [] { return false; };
  options.mainWindow.reachabilityProbe = std::make_shared<FakeReachabilityProbe>(true);
  options.mainWindow.overridesPath = QStringLiteral("/nonexistent");
  options.startNetworkTime = false;
  options.watchMtpHolders = false;
  AppDelegate delegate(std::move(options));
  QObject::connect(&delegate, &AppDelegate::mainWindowOpened, [&] {
    std::printf("WINDOW\n");
    std::fflush(stdout);
    fake.setOnCall([](const FakeIpcClient::Call& call) {
      std::printf("SENT %s\n", call.selector.constData());
      std::fflush(stdout);
    });
    QTimer::singleShot(0, [] { throw std::runtime_error("test-only throw from an event handler"); });
  });
  delegate.applicationWillFinishLaunching();
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  const int code = OstrelApplication::exec();
  std::printf("FORCE %d\n", fake.forceTerminateCount());
  return code;
}
