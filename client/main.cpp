// Dodoze Ostrel: the desktop user interface. It starts the background service when it is not
// running, waits for it behind the splash window and then opens the main window.

#include "client/AppDelegate.h"
#include "client/OstrelApplication.h"
#include "client/UI/AllPages.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/MakerRegistry.h"
#ifdef OSTREL_HAS_WEB
#include "client/UI/WebPages.h"
#endif
#include "client/ClientModules.h"
#include "client/Util/LaunchRequestChannel.h"
#include "core/crash/CrashHandler.h"
#include "core/util/AppIcons.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/CommandLine.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include <QTimer>
#include <QUrl>

int main(int argc, char** argv) {
  // The command line is read first: --help, --version and a wrong option end the program
  // before it shows, starts or writes anything.
  platform::CommandLine commandLine(kClientProgramName, kOstrelShortVersion,
                                    QStringLiteral("Dodoze Ostrel: update and manage your Dodoze devices. The "
                                                   "program starts its background service when it is not running."),
                                    platform::CommandLine::Style::SingleDashWords);
  commandLine.addOption(
      {client_settings::kShowPrefsKey, QStringLiteral("\"true\" opens the preferences."), QStringLiteral("true")});
  commandLine.addOption(
      {client_settings::kUnitIdKey, QStringLiteral("Opens the dashboard of the device UNIT."), QStringLiteral("UNIT")});
  commandLine.addPositionalArgument(QStringLiteral("url"),
                                    QStringLiteral("A dodozeostrel:// or kinexaagent:// link to open."),
                                    QStringLiteral("[url]"));
  commandLine.acceptQtGuiOptions();
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;

  // Qt, this program and the service share one runtime folder.
  platform::shareRuntimeDirectory();
  // The web pages' engine shares its drawing contexts with the windows (it is loaded later, with
  // the first web page, and needs this set before the application object is made).
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  OstrelApplication app(argc, argv);
  QCoreApplication::setApplicationName(kClientApplicationName);
  QCoreApplication::setApplicationVersion(kOstrelShortVersion);
  QGuiApplication::setDesktopFileName(kApplicationId);
  // The icon theme's own icon (its look-up reads the theme's folders) follows the main window's
  // first drawing; until then windows show the built-in copy.
  QApplication::setWindowIcon(AppIcons::builtInApplicationIcon());
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);

  // One copy runs per user: a later one hands its URL (or a wish to come to the front) to the
  // running copy and ends.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  const QString launchUrl = LaunchRequestServer::urlArgument(arguments);
  const auto instanceLock = platform::InstanceLock::tryAcquire(kVastelApplicationClientBundleId);
  if (!instanceLock) {
    // The service opens the program for a device with "-unitId <unit>": the running copy gets
    // it as the same request by URL.
    QString message = launchUrl;
    const qsizetype unitFlag = arguments.indexOf(QStringLiteral("-unitId"));
    if (message.isEmpty() && unitFlag >= 0 && unitFlag + 1 < arguments.size())
      message = QStringLiteral("dodozeostrel://launch?deviceid=") +
                QString::fromLatin1(QUrl::toPercentEncoding(arguments.at(unitFlag + 1)));
    return LaunchRequestServer::send(message) ? 0 : 1;
  }

  // Crashes outside event handling (signals, exceptions elsewhere) go the service's way.
  CrashHandler::install({kClientApplicationName, {}, CrashHandler::crashReporterPath()});
  NonVol::appSupportPath();
  DodozeLogs::setUpClientLogging();
  DodozeLogs::rollLogFile();
  dlog::installQtMessageHandler();

  // A page the program is built without is never shown; the actions that open it are hidden.
  PageFactory::setStandInsAllowed(false);
#ifdef NDEBUG
  // A second maker for a name keeps the first one and is logged (a debug build stops on it).
  maker_registry::logRefusals();
#endif
  registerAllPages();
  // The web pages and the sound player are loaded when they are first needed.
#if defined(OSTREL_WEB_MODULE)
  client_modules::deferWebPages();
#elif defined(OSTREL_HAS_WEB)
  registerWebPages();
#endif
  client_modules::useSoundModule();
  AppDelegate::Options options;
  options.arguments = arguments;
  AppDelegate delegate(std::move(options));
  QObject::connect(
      &delegate, &AppDelegate::mainWindowOpened, &app,
      [] { QTimer::singleShot(100, qApp, [] { QApplication::setWindowIcon(AppIcons::applicationIcon()); }); },
      Qt::SingleShotConnection);
  LaunchRequestServer launchRequests;
  launchRequests.listen();
  delegate.setLaunchRequestServer(&launchRequests);
  delegate.applicationWillFinishLaunching();
  if (!launchUrl.isEmpty()) delegate.getURL(launchUrl);
  delegate.applicationDidFinishLaunching();
  // The program ends through the quit rules (menu, window, service), not with the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  return OstrelApplication::exec();
}
