#include "client/AppDelegate.h"

#include "client/IPC/IPCClient.h"
#include "client/IPC/PageListener.h"
#include "client/SplashScreenWindowController.h"
#include "client/UI/AboutWindowController.h"
#include "client/UI/Preferences/SettingsWindowController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/MtpGuard.h"
#include "client/UI/Util/SntpClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/ServiceStatus.h"
#include "core/account/AccountRecords.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/DeviceStatus.h"
#include "core/util/LoginItemHelper.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// "-key value" pairs of the command line.
QVariantMap argumentDomain(const QStringList& arguments) {
  QVariantMap domain;
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& flag = arguments.at(i);
    if (flag.size() > 1 && flag.startsWith(QLatin1Char('-')) && !flag.startsWith(QLatin1String("--"))) {
      domain.insert(flag.mid(1), arguments.at(i + 1));
      ++i;
    }
  }
  return domain;
}

}  // namespace

AppDelegate::AppDelegate(Options options) : mOptions(std::move(options)) {
  mClient = mOptions.client ? mOptions.client : &ServiceClient::shared();
  if (!mOptions.setCallTimeLimit && !mOptions.client)
    mOptions.setCallTimeLimit = [](std::optional<double> seconds) {
      IPCClient::sharedIPCClient().setCallTimeLimit(seconds);
    };
  mArgumentDomain = argumentDomain(mOptions.arguments);
  // Precise: the poll times are part of the program's behaviour.
  mLaunchTimer.setTimerType(Qt::PreciseTimer);
  mFirstPollTimer.setTimerType(Qt::PreciseTimer);
  mDataWaitTimer.setTimerType(Qt::PreciseTimer);
  mLaunchTimer.setSingleShot(false);
  connect(&mLaunchTimer, &QTimer::timeout, this, &AppDelegate::launchTimerTick);
  mFirstPollTimer.setSingleShot(true);
  connect(&mFirstPollTimer, &QTimer::timeout, this, [this] {
    mLaunchTimer.start(UIConstants::scaledMilliseconds(mOptions.timings.pollInterval));
    launchTimerTick();
  });
  mDataWaitTimer.setSingleShot(true);
  connect(&mDataWaitTimer, &QTimer::timeout, this, [this] {
    if (mState != State::WaitingForData) return;
    DLOG_ERROR("The service did not report its devices and accounts in time");
    mServiceTrouble = ServiceTrouble::NotReady;
    giveUp();
  });
  mListening = std::make_unique<ListenerRegistration>(client(), std::make_shared<PageListener>(this));
}

AppDelegate::~AppDelegate() {
  mListening.reset();
  client().setServiceLostHandler({});
  client().setTerminateHandler({});
  if (mSplashScreen) delete mSplashScreen.data();
  if (mHelpController) delete mHelpController.data();
  if (mAccountLaunchWindow) delete mAccountLaunchWindow.data();
}

// Work that can wait until the main window has been drawn.
constexpr int kAfterFirstDrawingMs = 100;

double AppDelegate::seconds(double programSeconds) { return programSeconds * UIConstants::timeScale(); }

QString AppDelegate::argumentOrDefault(const QString& key) const {
  const auto it = mArgumentDomain.constFind(key);
  if (it != mArgumentDomain.constEnd()) return it->toString();
  return platform::UserDefaults::standard().stringForKey(key);
}

QString AppDelegate::localizedStringForKey(const QString& key, const QString& defaultValue) {
  const QString text = localizedString(key);
  return text == key ? defaultValue : text;
}

// ---- Start

void AppDelegate::applicationWillFinishLaunching() {
  client_settings::registerDefaultSettings();
  platform::UserDefaults::standard().setString(kClientApplicationName, client_settings::kClientApplicationNameKey);
  client().setTerminateHandler([this] { terminate(); });
  client().setServiceLostHandler([this] { onServiceLost(); });
  checkAndLaunchService();
}

void AppDelegate::applicationDidFinishLaunching() {
  const auto& bundle = platform::Bundle::main();
  DLOG_INFO("{} {} ({}) has started.", kClientApplicationName, bundle.shortVersionString(), bundle.bundleVersion());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
  UsageTelemetry::shared().trackEvent(
      0, {{QStringLiteral("screen_resolution"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())}});
  if (mOptions.startNetworkTime) SntpClient::shared().start();
}

bool AppDelegate::launchService() {
  if (mOptions.launchService) return mLaunchedService = mOptions.launchService();
  const QString program = mOptions.serviceProgram.isEmpty()
                              ? QDir(platform::Bundle::executableFolder()).filePath(kServiceProgramName)
                              : mOptions.serviceProgram;
  if (!QFileInfo(program).isExecutable()) {
    DLOG_ERROR("The service program {} is missing", program);
    mServiceTrouble = ServiceTrouble::Missing;
    return false;
  }
  const bool started = QProcess::startDetached(program, {QStringLiteral("-fromClient"), QStringLiteral("true")});
  if (!started) DLOG_WARN("Failed to start the service program {}", program);
  mLaunchedService = mLaunchedService || started;
  return started;
}

void AppDelegate::checkAndLaunchService() {
  // Shown from the event loop: a service that answers at once may let the main window come
  // before the splash would have been drawn.
  mSplashScreen = new SplashScreenWindowController();
  QTimer::singleShot(0, mSplashScreen.data(), [splash = mSplashScreen] {
    if (splash) splash->show();
  });
  auto& defaults = platform::UserDefaults::standard();
  if (!defaults.boolForKey(client_settings::kFirstRunKey)) {
    LoginItemHelper::setStartAtLogin(true);
    defaults.setBool(true, client_settings::kFirstRunKey);
  }
  mStartTime = UIConstants::now();
  if (isServiceAvailable()) {
    onServiceAvailable();
    return;
  }
  mServiceTrouble = ServiceTrouble::DidNotAnswer;
  launchService();
  // No program to wait for: say so at once.
  if (mServiceTrouble == ServiceTrouble::Missing) return giveUp();
  startPolling();
}

void AppDelegate::startPolling() {
  mState = State::WaitingForService;
  mLaunchTimer.stop();
  mFirstPollTimer.start(UIConstants::scaledMilliseconds(mOptions.timings.firstPoll));
}

bool AppDelegate::isServiceAvailable() { return client().setupConnection(); }

void AppDelegate::launchTimerTick() {
  if (mState != State::WaitingForService) {
    mLaunchTimer.stop();
    return;
  }
  if (isServiceAvailable()) {
    mLaunchTimer.stop();
    onServiceAvailable();
    return;
  }
  if (pollTickSeconds() > mOptions.timings.giveUp) {
    mLaunchTimer.stop();
    giveUp();
  }
}

double AppDelegate::pollTickSeconds() const {
  const StartupTimings& timings = mOptions.timings;
  const double scale = UIConstants::timeScale() > 0 ? UIConstants::timeScale() : 1.0;
  const double elapsed = (UIConstants::now() - mStartTime) / scale;
  if (timings.pollInterval <= 0) return elapsed;
  // The ticks keep the timer's schedule (the first poll, then one every interval): a tick stands
  // at its place in it, so one that fires a fraction late decides as the tick on time does.
  return timings.firstPoll + std::round((elapsed - timings.firstPoll) / timings.pollInterval) * timings.pollInterval;
}

void AppDelegate::giveUp() {
  mState = State::Ended;
  mLaunchTimer.stop();
  mFirstPollTimer.stop();
  mDataWaitTimer.stop();
  mExitCode = 1;
  // What went wrong, and what the user can do about it.
  QString title = QStringLiteral("WaitedTooLongForService");
  QString message = QStringLiteral("WaitedTooLongForServiceMessage");
  switch (mServiceTrouble) {
    case ServiceTrouble::Missing:
      title = QStringLiteral("ServiceMissing");
      message = QStringLiteral("ServiceMissingMessage");
      break;
    case ServiceTrouble::Stopped:
      title = QStringLiteral("ServiceStopped");
      message = QStringLiteral("ServiceStoppedMessage");
      break;
    case ServiceTrouble::NotReady: message = QStringLiteral("ServiceNotReadyMessage"); break;
    case ServiceTrouble::None:
    case ServiceTrouble::DidNotAnswer: break;
  }
  DLOG_ERROR("Giving up on the service: {}", localizedString(message));
  // The program ends once the user has read why.
  DialogRunner::shared().ask({title, message, {QStringLiteral("ok")}, AlertStyle::Critical}, this,
                             [this](int) { terminate(); });
}

void AppDelegate::onServiceLost() {
  // What quitting would have cancelled ended with the service.
  mQuitQuestion.end();
  if (mTerminating || mState == State::Ended || mState == State::WaitingForService) return;
  DLOG_WARN("The service was lost; starting it again");
  // The service that starts finds these devices again, and asks to open the program for each.
  mFoundAgain = mConnectedUnits;
  mFoundAgainUntold.clear();
  mNewServicesDevicesUntold = true;
  mServiceTrouble = ServiceTrouble::Stopped;
  mStartTime = UIConstants::now();
  if (!launchService() && mServiceTrouble == ServiceTrouble::Missing) return giveUp();
  // Told apart from a service that never answered: it was there and stopped.
  mServiceTrouble = ServiceTrouble::Stopped;
  startPolling();
}

void AppDelegate::onServiceAvailable() {
  mServiceTrouble = ServiceTrouble::None;
  const bool firstConnection = !mMainWindowController;
  mState = firstConnection ? State::WaitingForData : State::Running;
  mListening->start();
  IPCServiceProtocol* service = client().service();
  if (!service) return;
  for (quint32 unit : std::exchange(mFoundAgainUntold, {})) tellFoundAgain(unit);
  service = client().service();
  if (!service) return;

  if (const auto progress = service->applicationUpdateProgress(); progress && progress->state() == kAppUpdateReady) {
    if (progress->userInfo().isRequired.value_or(false)) {
      DLOG_INFO("Client: launching required update.");
      service->installApplicationUpdate(false);
      terminate();
      return;
    }
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.hasKey(client_settings::kAutomaticAppUpdatesKey) &&
        !defaults.boolForKey(client_settings::kAutomaticAppUpdatesKey)) {
      DLOG_INFO("Client: Skipping non-required update, per user prefs");
    } else {
      DLOG_INFO("Client: launching optional update");
      service->installApplicationUpdate(false);
    }
  }

  if (firstConnection) {
    const double limit = platform::UserDefaults::standard().doubleForKey(client_settings::kServiceDataWaitKey);
    mDataWaitTimer.start(UIConstants::scaledMilliseconds(limit > 0 ? limit : 60.0));
  }
  service = client().service();
  if (!service) return;
  service->getAllAccounts(GetAllAccountsRequest{});
  service = client().service();
  if (!service) return;
  if (!service->getServiceStatus().isLoadingDevices()) {
    mDevicesReady = true;
    if (!firstConnection) tellTheNewServicesDevices();
    closeSplashScreenAndStart();
  }
}

void AppDelegate::tellTheNewServicesDevices() {
  if (!mNewServicesDevicesUntold) return;
  IPCServiceProtocol* service = client().service();
  if (!service) return;
  mNewServicesDevicesUntold = false;
  // Those it has connected; one it has not found (yet) is left as the pages last heard of it: the
  // new service tells of each device it finds later itself.
  for (const ClientDevice& device : service->getDevices()) {
    if (!device.connected()) continue;
    DLOG_INFO("The restarted service has device {} connected, with software {}", device.unitID(),
              device.softwareVersion().toStdString());
    client().tellListeners([&](IPCClientListener& listener) { listener.deviceConnected(device); });
  }
  client().tellListeners([](IPCClientListener& listener) { listener.serviceConnectionRestored(); });
}

void AppDelegate::tellFoundAgain(quint32 unitId) {
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kDeviceFoundAgainNotification),
                                                     QVariant::fromValue(unitId));
}

void AppDelegate::deviceConnected(const ClientDevice& device) { mConnectedUnits.insert(device.unitID()); }

void AppDelegate::deviceDisconnected(const ClientDevice& device) {
  mConnectedUnits.remove(device.unitID());
  mFoundAgain.remove(device.unitID());
}

void AppDelegate::devicesLoaded() {
  tellTheNewServicesDevices();
  mDevicesReady = true;
  closeSplashScreenAndStart();
}

void AppDelegate::getAllAccountsComplete() {
  mAccountsReady = true;
  closeSplashScreenAndStart();
}

void AppDelegate::closeSplashScreenAndStart() {
  if (!mDevicesReady || !mAccountsReady || mState == State::Ended) return;
  if (UIConstants::now() - mStartTime < seconds(mOptions.timings.minimumSplash)) {
    const int wait = UIConstants::scaledMilliseconds(mOptions.timings.minimumSplash);
    DLOG_INFO("The main window waits {} ms for the splash window's minimum time", wait);
    QTimer::singleShot(wait, this, &AppDelegate::closeSplashScreenAndStart);
    return;
  }
  if (mMainWindowController) return;  // pending launch requests come with the launch requests
  // Making the window calls the service, and a call may run the event loop, where another
  // callback (the splash time's end, devices loaded) comes back here: one window only.
  if (mOpeningMainWindow) return;
  mDataWaitTimer.stop();
  mState = State::Running;
  mOpeningMainWindow = true;
  mMainWindowController = std::make_unique<MainWindowController>(client(), mOptions.mainWindow);
  mOpeningMainWindow = false;
  mMainWindowController->setCloseHandler([this] { return terminate(); });
  buildMenus(mMainWindowController->menuBar());
  mMainWindowController->show();
  if (mSplashScreen) {
    mSplashScreen->close();
    mSplashScreen->deleteLater();
    mSplashScreen = nullptr;
  }
  mMtpGuard = std::make_unique<MtpGuard>(client(), ProcessTable());
  // The look for programs holding MTP devices follows the window's first drawing.
  QTimer::singleShot(kAfterFirstDrawingMs, this, [this] {
    if (!mMtpGuard || !mMainWindowController) return;
    mMtpGuard->checkAtWindowLoad();
    if (mOptions.watchMtpHolders) mMtpGuard->start();
  });
  emit mainWindowOpened();
  // The devices connected as the window opens; the service tells of the later ones.
  if (IPCServiceProtocol* service = client().service())
    for (const ClientDevice& device : service->getDevices())
      if (device.connected()) mConnectedUnits.insert(device.unitID());
  // The device's dashboard and the URLs that came meanwhile follow the preferences when they open
  // first.
  const auto goOn = [this] {
    const QString unitId = argumentOrDefault(client_settings::kUnitIdKey);
    if (!unitId.isEmpty()) openDashboardPage(unitId);
    takePendingLaunchRequests();
  };
  if (argumentOrDefault(client_settings::kShowPrefsKey) == QLatin1String("true") || mShowSettings) {
    mShowSettings = false;
    bringToForeground();
    return settingsPressed(goOn);
  }
  goOn();
}

void AppDelegate::openDashboardPage(const QString& unitId) {
  if (!mMainWindowController) return;
  NavigationController* navigation = mMainWindowController->navigationController();
  const PageContext context{navigation, mMainWindowController->notificationViewController()};
  QWidget* page = doors::open<doors::DashboardPage>(context, {.unitId = unitId, .sync = false});
  navigation->resetToRootAndPushViewController(page, false);
}

// ---- Windows

void AppDelegate::settingsPressed(std::function<void()> closed) {
  if (mSplashScreen) {
    mShowSettings = true;
    return;
  }
  if (!mMainWindowController) return;
  if (mSettingsController) {
    mSettingsController->show();
    return;
  }
  mMainWindowController->show();
  QDialog* window = new SettingsWindowController(mMainWindowController.get());
  mSettingsController = window;
  DialogRunner::shared().open(window, this, [closed = std::move(closed)](int) {
    if (closed) closed();
  });
}

void AppDelegate::startPreferences() {
  bringToForeground();
  settingsPressed();
}

void AppDelegate::bringToForeground() {
  if (!mMainWindowController) return;
  // Out of the dock or the tray as it was left: a maximised window stays maximised.
  mMainWindowController->setWindowState(mMainWindowController->windowState() & ~Qt::WindowMinimized);
  mMainWindowController->show();
  mMainWindowController->raise();
  mMainWindowController->activateWindow();
}

void AppDelegate::aboutPressed() {
  if (!mMainWindowController || mAboutController) return;
  mMainWindowController->show();
  QDialog* window = new AboutWindowController(mClient, mMainWindowController.get());
  mAboutController = window;
  DialogRunner::shared().open(window, this);
}

void AppDelegate::showHelp() {
  if (!mHelpController) mHelpController = new HelpWindowController(0, mClient);
  mHelpController->show();
  mHelpController->raise();
}

// The menus as Linux desktops lay them out: File (Close, Quit), Edit (the clipboard, then
// Preferences), View (Minimize), Help (Help, About). Hiding the program or the other programs and
// bringing every window to the front are the window manager's business here: no items for them. Each menu opens
// with Alt and the first letter of its title, each item with a letter of its own in its menu.
void AppDelegate::buildMenus(QMenuBar* bar) {
  struct Item {
    const char* key;
    const char* fallback;
  };
  // The title with a mnemonic: the first letter of a word no other item of the menu has taken,
  // else any such letter.
  const auto withMnemonic = [](const QMenu* menu, QString title) {
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    QSet<QChar> taken;
    for (const QAction* other : menu->actions()) {
      const QString text = other->text();
      for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
           i = text.indexOf(QLatin1Char('&'), i + 2))
        if (text.at(i + 1) != QLatin1Char('&')) taken.insert(text.at(i + 1).toLower());
    }
    qsizetype at = -1;
    for (int pass = 0; pass < 2 && at < 0; ++pass)
      for (qsizetype i = 0; i < title.size() && at < 0; ++i) {
        const bool wordStart = i == 0 || title.at(i - 1).isSpace();
        if (title.at(i).isLetter() && (pass == 1 || wordStart) && !taken.contains(title.at(i).toLower())) at = i;
      }
    if (at >= 0) title.insert(at, QLatin1Char('&'));
    return title;
  };
  auto add = [withMnemonic](QMenu* menu, const Item& item, std::function<void()> action, QKeySequence shortcut = {}) {
    QAction* a = menu->addAction(
        withMnemonic(menu, localizedStringForKey(QString::fromLatin1(item.key), QString::fromLatin1(item.fallback))));
    a->setObjectName(QString::fromLatin1(item.key));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    if (action) QObject::connect(a, &QAction::triggered, a, std::move(action));
    return a;
  };
  // A menu whose title's first letter with Alt opens it.
  auto menu = [bar](const Item& item) {
    QString title = localizedStringForKey(QString::fromLatin1(item.key), QString::fromLatin1(item.fallback));
    QMenu* m = bar->addMenu(QLatin1Char('&') + title.replace(QLatin1Char('&'), QLatin1String("&&")));
    m->setObjectName(QString::fromLatin1(item.key));
    return m;
  };
  // A standard key where the desktop has one, else the common one.
  auto keys = [](QKeySequence::StandardKey standard, const char* common) {
    return QKeySequence::keyBindings(standard).value(0, QKeySequence(QString::fromLatin1(common)));
  };
  QMenu* file = menu({"MenuItemFile", "File"});
  add(
      file, {"MenuItemClose", "Close"},
      [this] {
        if (mMainWindowController) mMainWindowController->close();
      },
      QKeySequence(QStringLiteral("Ctrl+W")));
  file->addSeparator();
  add(
      file, {"MenuItemQuit", "Quit Dodoze Ostrel"}, [this] { terminate(); }, QKeySequence(QStringLiteral("Ctrl+Q")));
  QMenu* edit = menu({"MenuItemEdit", "Edit"});
  auto editAction = [](const char* slot) {
    return [slot] {
      if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
    };
  };
  add(edit, {"MenuItemCut", "Cut"}, editAction("cut"), QKeySequence::Cut);
  add(edit, {"MenuItemCopy", "Copy"}, editAction("copy"), QKeySequence::Copy);
  add(edit, {"MenuItemPaste", "Paste"}, editAction("paste"), QKeySequence::Paste);
  add(edit, {"MenuItemSelectAll", "Select All"}, editAction("selectAll"), QKeySequence::SelectAll);
  edit->addSeparator();
  add(
      edit, {"MenuItemPreferences", "Preferences..."}, [this] { settingsPressed(); },
      keys(QKeySequence::Preferences, "Ctrl+,"));
  QMenu* view = menu({"MenuItemView", "View"});
  add(
      view, {"MenuItemMinimize", "Minimize"},
      [this] {
        if (mMainWindowController) mMainWindowController->showMinimized();
      },
      QKeySequence(QStringLiteral("Ctrl+M")));
  QMenu* help = menu({"MenuItemHelp", "Help"});
  add(
      help, {"MenuItemOstrelHelp", "Dodoze Ostrel Help"}, [this] { showHelp(); },
      keys(QKeySequence::HelpContents, "F1"));
  help->addSeparator();
  add(help, {"MenuItemAbout", "About Dodoze Ostrel"}, [this] { aboutPressed(); });
}

// ---- Callbacks and the end

void AppDelegate::requiredAppUpdateAvailable(const QString&) {
  IPCServiceProtocol* service = client().service();
  if (!service || service->getServiceStatus().updateStatus() == 1) return;
  service->installApplicationUpdate(false);
  terminate();
}

void AppDelegate::setCallTimeLimit(std::optional<double> seconds) {
  if (mOptions.setCallTimeLimit) mOptions.setCallTimeLimit(seconds);
}

void AppDelegate::applicationShouldTerminate(std::function<void(bool)> decided) {
  // One question at a time: a second quit while it is open waits for its answer.
  if (mQuitQuestion.isOpen()) return;
  // The quit's own calls wait a short time for their answers: a service that does not answer
  // must not keep the program from ending for the usual limit of a minute per call. While the
  // question is up, the pages' calls keep their usual limit.
  setCallTimeLimit(kQuitCallSeconds);
  IPCServiceProtocol* service = client().service();
  const qint32 updateStatus = service ? service->getServiceStatus().updateStatus() : 0;
  if (updateStatus != 1) return decided(endService());
  setCallTimeLimit(std::nullopt);
  AlertSpec alert{QStringLiteral("QuitConfirmTitle"),
                  QStringLiteral("QuitConfirmMessage"),
                  {QStringLiteral("DontQuit"), QStringLiteral("Quit")},
                  AlertStyle::Normal};
  // Every update heard running waits for its device to restart with the software already on it:
  // quitting cancels no update then, it only stops the wait.
  const bool onlyRestartsWait =
      !mRunningOperations.isEmpty() &&
      std::all_of(mRunningOperations.cbegin(), mRunningOperations.cend(),
                  [](const auto& running) { return running.first.hasBarrier(kBarrierDeviceRestart); });
  if (onlyRestartsWait) {
    QStringList names;
    for (const auto& [progress, unitID] : std::as_const(mRunningOperations)) {
      const std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unitID) : std::nullopt;
      const QString name = !device ? QString() : device->name().isEmpty() ? device->model() : device->name();
      if (!names.contains(name)) names << name;
    }
    alert.informativeText = names.size() == 1 && !names.first().isEmpty()
                                ? fillPlaceholders(text("QuitConfirmRestartMessageNamed"), {names.first()})
                                : text("QuitConfirmRestartMessage");
  }
  // The question is about the updates that run: it closes once none does (updateStateChanged).
  mQuitQuestion = DialogRunner::shared().ask(alert, this, [this, decided = std::move(decided)](int answer) {
    if (answer == 0) return decided(false);
    setCallTimeLimit(kQuitCallSeconds);
    decided(endService());
  });
}

void AppDelegate::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (progress.isComplete()) mRunningOperations.remove(progress.token());
  else mRunningOperations.insert(progress.token(), {progress, unitID});
  if (progress.isComplete()) closeQuitQuestionOnceNothingRuns();
}

void AppDelegate::installChartProgress(const DeviceOpProgress& progress, const QString&) {
  if (progress.isComplete()) closeQuitQuestionOnceNothingRuns();
}

void AppDelegate::installChartsComplete(const OperationToken&, const std::optional<ChartInstallResponse>&,
                                        const QString&, const std::optional<Error>&) {
  closeQuitQuestionOnceNothingRuns();
}

void AppDelegate::closeQuitQuestionOnceNothingRuns() {
  if (!mQuitQuestion.isOpen()) return;
  IPCServiceProtocol* service = client().service();
  if (!service || service->getServiceStatus().updateStatus() != 1) {
    DLOG_INFO("The operations the quit question was about have ended; it closes");
    mQuitQuestion.end();
  }
}

bool AppDelegate::endService() {
  IPCServiceProtocol* service = client().service();
  if (service) {
    // A service that starts at login, or one this program did not start (run from a terminal,
    // scripts/run.sh), runs on; one it started for itself ends with it.
    if (LoginItemHelper::willStartAtLogin() || !mLaunchedService) {
      service->cancelAllOperations();
    } else {
      service->shutdownService();
    }
  }
  setCallTimeLimit(std::nullopt);
  return true;
}

void AppDelegate::applicationWillTerminate() {
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kAppWillCloseNotification));
}

bool AppDelegate::terminate() {
  if (mTerminating) return true;
  // Whether the program ended at once; a question asked first ends it (or not) with its answer.
  auto endedNow = std::make_shared<bool>(false);
  applicationShouldTerminate([this, endedNow](bool quit) {
    if (quit) *endedNow = endProgram();
  });
  return *endedNow;
}

bool AppDelegate::endProgram() {
  if (mTerminating) return true;
  mTerminating = true;
  mState = State::Ended;
  mLaunchTimer.stop();
  mFirstPollTimer.stop();
  mDataWaitTimer.stop();
  applicationWillTerminate();
  if (mOptions.endProgram) {
    mOptions.endProgram(mExitCode);
  } else {
    QMetaObject::invokeMethod(
        qApp, [code = mExitCode] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  }
  return true;
}
