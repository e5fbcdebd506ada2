// Dodoze Ostrel: the desktop user interface. It starts the background service when it is not
// running, waits for it behind the splash window and then opens the main window.

#include "UtilLib/DodozeLogs.h"
#include "client/AppDelegate.h"
#include "client/OstrelApplication.h"
#include "client/UI/Hub/HubPages.h"
#include "core/crash/CrashHandler.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

int main(int argc, char** argv) {
  // Qt, this program and the service share one runtime folder.
  platform::shareRuntimeDirectory();
  OstrelApplication app(argc, argv);
  QCoreApplication::setApplicationName(kClientApplicationName);
  QCoreApplication::setApplicationVersion(kOstrelShortVersion);
  QGuiApplication::setDesktopFileName(QStringLiteral("dodoze-ostrel"));
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);

  // Crashes outside event handling (signals, exceptions elsewhere) go the service's way.
  CrashHandler::install({kClientApplicationName, {}, CrashHandler::crashReporterPath()});
  NonVol::appSupportPath();
  DodozeLogs::setUpClientLogging();
  DodozeLogs::rollLogFile();
  dlog::installQtMessageHandler();

  registerHubPages();
  AppDelegate::Options options;
  options.arguments = QCoreApplication::arguments().mid(1);
  AppDelegate delegate(std::move(options));
  delegate.applicationWillFinishLaunching();
  delegate.applicationDidFinishLaunching();
  // The program ends through the quit rules (menu, window, service), not with the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  return OstrelApplication::exec();
}
