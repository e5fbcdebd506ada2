// Start-up against a fake service: the launch and the poll timings, the give-up alert, the
// order of the first calls and the main window's conditions, the first-run login item, pending
// application updates, the command line, the quit rules and a lost service.

#include "client/AppDelegate.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeReachabilityProbe.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/ServiceStatus.h"
#include "core/account/AccountRecords.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/DeviceStatus.h"
#include "core/util/LoginItemHelper.h"
#include "platform/Autostart.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr double kScale = 0.1;  // 2.0 s of the program are 200 ms here

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
// Milliseconds of the test for seconds of the program.
double ms(double programSeconds) { return programSeconds * kScale * 1000.0; }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cases of a program share its home: each starts as a first run would, without the
    // settings and the login item an earlier start left.
    platform::UserDefaults::standard().setPersistentDomain({});
    env.runAsInstalled();
    QFile::remove(platform::Autostart::entryPath(LoginItemHelper::loginItemId()));
    fake.setListening(true);
    // The first window of a process loads fonts and the like; not part of what is timed here.
    QWidget warmUp;
    ostrel::uitest::saveSnapshot(&warmUp, QStringLiteral("warm-up"));
  }

  // `serviceProgram` set: the real launch of that program instead of the recorded one.
  AppDelegate& start(QStringList arguments = {}, const QString& serviceProgram = {}) {
    AppDelegate::Options options;
    options.client = &fake;
    options.arguments = std::move(arguments);
    options.serviceProgram = serviceProgram;
    if (serviceProgram.isEmpty()) {
      options.launchService = [this] {
        launches << nowMs();
        return true;
      };
    }
    options.endProgram = [this](int code) {
      ended = true;
      exitCode = code;
    };
    options.mainWindow.reachabilityProbe = std::make_shared<FakeReachabilityProbe>(true);
    options.mainWindow.overridesPath = QStringLiteral("/nonexistent/overrides.plist");
    options.setCallTimeLimit = [this](std::optional<double> seconds) { callTimeLimit = seconds; };
    options.startNetworkTime = false;
    options.watchMtpHolders = false;
    delegate = std::make_unique<AppDelegate>(std::move(options));
    QObject::connect(delegate.get(), &AppDelegate::mainWindowOpened, [this] { windowOpenedAt = nowMs(); });
    startedAt = nowMs();
    delegate->applicationWillFinishLaunching();
    return *delegate;
  }
  bool waitForWindow() {
    return waitUntil([this] { return delegate->mainWindowController() != nullptr; }, 5s);
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  std::unique_ptr<AppDelegate> delegate;
  // The quit rules' word (none while the question is held open).
  std::optional<bool> quits() {
    std::optional<bool> decided;
    delegate->applicationShouldTerminate([&decided](bool quit) { decided = quit; });
    return decided;
  }
  QList<qint64> launches;
  qint64 startedAt = 0;
  qint64 windowOpenedAt = 0;
  bool ended = false;
  int exitCode = -1;
  std::optional<double> callTimeLimit;
};

TEST_F(StartupTest, ServiceListeningLaterIsLaunchedAndPolledFromTwoSeconds) {
  fake.setListening(false);
  // The service listens 3.7 seconds after it was launched.
  fake.setListeningWhen([this] { return !launches.isEmpty() && nowMs() - launches.at(0) >= ms(3.7); });
  start();
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  ASSERT_EQ(launches.size(), 1);
  const qint64 launched = launches.at(0);
  const auto& attempts = fake.connectionAttempts();
  ASSERT_GE(attempts.size(), 3);
  EXPECT_LE(attempts.at(0), launched);                // the check at once, then the launch
  EXPECT_GE(attempts.at(1) - launched, ms(2.0) - 2);  // polling starts at 2.0 s
  EXPECT_LT(attempts.at(1) - launched, ms(3.7)) << "the first poll comes before the service listens";
  // The polls keep the repeating timer's schedule from the first one: a tick that comes late
  // under load is followed by one on time, so only the schedule, not each gap, is bound.
  for (qsizetype i = 2; i < attempts.size(); ++i)
    EXPECT_GE(attempts.at(i) - attempts.at(1), double(i - 1) * ms(0.5) - 5) << i;
  // Found at the first tick after it listens.
  EXPECT_GE(attempts.last() - launched, ms(3.7));
  EXPECT_LT(attempts.at(attempts.size() - 2) - launched, ms(3.7));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_EQ(delegate->state(), AppDelegate::State::WaitingForData);
}

TEST_F(StartupTest, ServiceNeverListeningGetsTheAlertAfterTenSecondsAndTheProgramEnds) {
  fake.setListening(false);
  start();
  ASSERT_TRUE(waitUntil([this] { return ended; }, 5s));
  const qint64 endedAfter = nowMs() - startedAt;
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "WaitedTooLongForService");
  EXPECT_EQ(dialogs.alerts().at(0).informativeKey, "WaitedTooLongForServiceMessage");
  EXPECT_EQ(dialogs.alerts().at(0).style, AlertStyle::Critical);
  EXPECT_GT(endedAfter, ms(10.0));
  EXPECT_EQ(delegate->mainWindowController(), nullptr);
  EXPECT_TRUE(fake.calls().isEmpty());  // nothing to ask a service that is not there
  EXPECT_EQ(exitCode, 1);               // giving up is no success
}

// The give-up comes at the first tick past 10.0 seconds, the one at 10.5: the tick at 10.0
// that fires a fraction of a millisecond late (as timers do) is still the tick at 10.0.
TEST_F(StartupTest, ALateTickAtTenSecondsDoesNotGiveUpTheOneAtTenAndAHalfDoes) {
  ostrel::uitest::TestClock clock;
  fake.setListening(false);
  start();
  // Two more polls after the clock moved: at least one tick has read it in full.
  const auto ticksAfterThis = [this] {
    const qsizetype now = fake.connectionAttempts().size();
    return waitUntil([this, now] { return fake.connectionAttempts().size() >= now + 2; }, 5s);
  };
  clock.advance(10.0004);
  ASSERT_TRUE(ticksAfterThis());
  EXPECT_FALSE(ended);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  clock.advance(0.5);
  ASSERT_TRUE(waitUntil([this] { return ended; }, 5s));
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"WaitedTooLongForService"});
}

// Each way of losing the service has its own words: a program that is not there, a service
// that stopped and did not come back, one that never answered, one that never got ready.
TEST_F(StartupTest, TheAlertSaysWhyTheServiceIsNotThere) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* message;
    const char* informative;
  };
  const std::vector<Case> cases{
      {"the program is missing",
       [this] {
         fake.setListening(false);
         start({}, QStringLiteral("/nonexistent/dodoze-ostrel-service"));
       },
       "ServiceMissing", "ServiceMissingMessage"},
      {"it stopped and did not start again",
       [this] {
         start();
         fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
         ASSERT_TRUE(waitForWindow());
         fake.setListening(false);
         fake.loseConnection();
       },
       "ServiceStopped", "ServiceStoppedMessage"},
      {"it never got ready",
       [this] {
         platform::UserDefaults::standard().setObject(2.0, client_settings::kServiceDataWaitKey);
         fake.reply("getServiceStatus", ServiceStatus(true, 0));
         start();
       },
       "WaitedTooLongForService", "ServiceNotReadyMessage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const qsizetype before = dialogs.alerts().size();
    ended = false;
    exitCode = -1;
    c.run();
    ASSERT_TRUE(waitUntil([this] { return ended; }, 5s));
    ASSERT_EQ(dialogs.alerts().size(), before + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, c.message);
    EXPECT_EQ(dialogs.alerts().last().informativeKey, c.informative);
    EXPECT_NE(localizedString(QString::fromLatin1(c.informative)), QString::fromLatin1(c.informative));
    EXPECT_EQ(exitCode, 1);
    delegate.reset();
    fake.reply("getServiceStatus", ServiceStatus(false, 0));
  }
}

TEST_F(StartupTest, RunningServiceIsNotLaunchedAndTheWindowWaitsForDevicesAndAccounts) {
  // The splash window's minimum time is over by the program's clock: what the window still
  // waits for is the service's data.
  ostrel::uitest::TestClock clock;
  fake.reply("getServiceStatus", ServiceStatus(true, 0));
  start();
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_EQ(fake.selectors(), (QList<QByteArray>{"applicationUpdateProgress", "getAllAccounts:", "getServiceStatus"}));
  EXPECT_EQ(fake.listenerCount(), 1);
  clock.advance(2.0);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(delegate->mainWindowController(), nullptr);
  fake.fire([](IPCClientListener& l) { l.devicesLoaded(); });
  ostrel::test::runQueuedWork();
  EXPECT_EQ(delegate->mainWindowController(), nullptr) << "accounts are not in yet";
  EXPECT_NE(delegate->splashScreen(), nullptr);
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  EXPECT_EQ(delegate->splashScreen(), nullptr);
  EXPECT_EQ(delegate->state(), AppDelegate::State::Running);
}

TEST_F(StartupTest, WindowOpensNoSoonerThanOneSecondAfterTheStart) {
  start();  // the service is not loading devices: devices are ready at once
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  EXPECT_EQ(delegate->mainWindowController(), nullptr);
  ASSERT_TRUE(waitForWindow());
  EXPECT_GE(windowOpenedAt - startedAt, ms(1.0) - 2);
}

TEST_F(StartupTest, TheWindowOpensOnceWhenItsMakingComesBackToTheStart) {
  start();
  int opened = 0;
  QObject::connect(delegate.get(), &AppDelegate::mainWindowOpened, [&] { ++opened; });
  // A service call made while the window is being made runs the event loop, where the end of
  // the splash time comes back to open the window.
  bool reentered = false;
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector != "antHostStatus" || reentered) return;
    reentered = true;
    delegate->closeSplashScreenAndStart();
  });
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  // The splash time's end that came back while the window was made has run, and every timer
  // the start-up started since with it.
  ASSERT_TRUE(ostrel::uitest::timersDueWithin(1.5));
  EXPECT_TRUE(reentered) << fake.selectors().join(' ').toStdString();
  EXPECT_EQ(opened, 1);
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) windows += w->inherits("MainWindowController") ? 1 : 0;
  EXPECT_EQ(windows, 1);
}

TEST_F(StartupTest, FirstRunMakesTheServiceALoginItemOnce) {
  auto& defaults = platform::UserDefaults::standard();
  ASSERT_FALSE(LoginItemHelper::willStartAtLogin());
  start();
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  EXPECT_TRUE(QFile::exists(platform::Autostart::entryPath(LoginItemHelper::loginItemId())));
  EXPECT_TRUE(defaults.boolForKey(client_settings::kFirstRunKey));
  // The user removes the login item; later starts leave that as it is.
  LoginItemHelper::setStartAtLogin(false);
  delegate.reset();
  start();
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
}

// A service that does not answer must not hold the quitting program: each call of the quit
// waits a few seconds, not the minute a page's call may wait (two such calls kept a quitting
// program up for two minutes); the calls after the quit keep the usual limit.
TEST_F(StartupTest, TheQuitsCallsWaitOnlyAShortTimeForTheService) {
  start();
  for (const bool loginItem : {false, true}) {
    for (const qint32 updateStatus : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "login item " << loginItem << ", update status " << updateStatus);
      LoginItemHelper::setStartAtLogin(loginItem);
      fake.reply("getServiceStatus", ServiceStatus(false, updateStatus));
      fake.clearCalls();
      QList<std::optional<double>> limits;
      fake.setOnCall([&](const FakeIpcClient::Call&) { limits << callTimeLimit; });
      dialogs.answerAlerts({1});
      ASSERT_EQ(quits(), true);
      fake.setOnCall({});
      ASSERT_EQ(limits.size(), 2) << fake.selectors().join(' ').constData();
      for (const auto& limit : limits) EXPECT_EQ(limit, AppDelegate::kQuitCallSeconds);
      EXPECT_EQ(callTimeLimit, std::nullopt);
    }
  }
}

TEST_F(StartupTest, QuitRules) {
  struct Case {
    const char* name;
    qint32 updateStatus;
    bool loginItem;
    int answer;  // to the confirmation, when asked
    bool quits;
    bool asked;
    QList<QByteArray> sent;
  };
  const std::vector<Case> cases = {
      {"idle, login item", 0, true, 0, true, false, {"cancelAllOperations"}},
      {"idle, no login item", 0, false, 0, true, false, {"shutdownService"}},
      {"running operations, Don't Quit", 1, true, 0, false, true, {}},
      {"running operations, Quit, login item", 1, true, 1, true, true, {"cancelAllOperations"}},
      {"running operations, Quit, no login item", 1, false, 1, true, true, {"shutdownService"}},
  };
  // The service this program started for itself.
  fake.setListening(false);
  fake.setListeningWhen([this] { return !launches.isEmpty(); });
  start();
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginItemHelper::setStartAtLogin(c.loginItem);
    fake.reply("getServiceStatus", ServiceStatus(false, c.updateStatus));
    fake.clearCalls();
    const qsizetype alertsBefore = dialogs.alerts().size();
    dialogs.answerAlerts({c.answer});
    EXPECT_EQ(quits(), c.quits);
    EXPECT_EQ(dialogs.alerts().size() > alertsBefore, c.asked);
    if (c.asked) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, "QuitConfirmTitle");
    }
    QList<QByteArray> sent = fake.selectors();
    sent.removeAll("getServiceStatus");
    EXPECT_EQ(sent, c.sent);
  }
}

// The quit question says what quitting does: it cancels an update that runs; at the Restart step,
// where the software is on the device and the update only waits for its restart, it says so,
// naming the device. An update heard ending leaves the question's words.
TEST_F(StartupTest, TheQuitQuestionAtTheRestartStepSaysTheSoftwareIsOnTheDevice) {
  env.useShippedStrings();
  start();
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  fake.reply("getServiceStatus", ServiceStatus(false, 1));
  ClientDevice::Fields watch;
  watch.unitID = 7100;
  watch.model = QStringLiteral("Forelan 245");
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(watch)));
  const OperationToken token(QStringLiteral("RequiredSoftware-7100"), kOperationTypeRequiredSoftwareUpdate);
  const auto state = [&](qint32 phase, quint64 barriers) {
    MutableDeviceOpProgress progress(token);
    progress.setPhase(phase);
    progress.setBarriers(barriers);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, watch.unitID); });
  };
  const QString cancels = localizedString(QStringLiteral("QuitConfirmMessage"));
  const QString waits = fillPlaceholders(text("QuitConfirmRestartMessageNamed"), {QStringLiteral("Forelan 245")});
  const struct {
    const char* what;
    qint32 phase;
    quint64 barriers;
    QString words;
  } cases[] = {{"copying the software", kPhaseCopying, 0, cancels},
               {"waiting for the device's restart", kPhaseCopying,
                kBarrierDeviceRestart | kBarrierWaitingForReconnection, waits},
               {"the update heard ending", kPhaseSucceeded, 0, cancels}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state(c.phase, c.barriers);
    dialogs.answerAlerts({0});
    EXPECT_EQ(quits(), false);
    ASSERT_FALSE(dialogs.alerts().isEmpty());
    const AlertBox box = QtDialogRunner::alertBox(dialogs.alerts().last(), nullptr);
    EXPECT_EQ(box.box->informativeText(), c.words);
  }
}

// The quit question asked while a card job writes its card (the service counts its card jobs among
// the operations that run) closes by itself once the job's end is heard and nothing runs any more:
// a bulk software or subscription update by its closing report, a chart install by its end.
TEST_F(StartupTest, TheQuitQuestionGoesWithTheCardJobItWasAbout) {
  start();
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  const OperationToken software(QStringLiteral("MarineBulkSoftwareUpdateOperation-1"),
                                kOperationTypeMarineBulkSoftwareUpdate);
  const OperationToken chart(QStringLiteral("ChartInstallOperation-1"), kOperationTypeChartInstall);
  const struct {
    const char* what;
    std::function<void(IPCClientListener&, qint32 phase)> report;
  } cases[] = {{"a software job's closing report",
                [&](IPCClientListener& l, qint32 phase) {
                  MutableDeviceOpProgress progress(software);
                  progress.setPhase(phase);
                  l.installChartProgress(progress, QString());
                }},
               {"a chart install's end", [&](IPCClientListener& l, qint32 phase) {
                  if (phase == kPhaseSucceeded) l.installChartsComplete(chart, std::nullopt, QString(), std::nullopt);
                }}};
  dialogs.holdQuestions();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.reply("getServiceStatus", ServiceStatus(false, 1));
    EXPECT_EQ(quits(), std::nullopt);
    ASSERT_EQ(dialogs.openAlertMessages(), QStringList{"QuitConfirmTitle"});
    fake.fire([&](IPCClientListener& l) { c.report(l, kPhaseDownloading); });
    EXPECT_EQ(dialogs.openAlertMessages(), QStringList{"QuitConfirmTitle"}) << "the job still runs";
    fake.reply("getServiceStatus", ServiceStatus(false, 0));
    fake.fire([&](IPCClientListener& l) { c.report(l, kPhaseSucceeded); });
    EXPECT_TRUE(dialogs.openAlertMessages().isEmpty());
  }
}

// A service the program found running (started from a terminal or by scripts/run.sh, where a
// build folder has no login item) is not the program's to end: quitting leaves it running.
TEST_F(StartupTest, QuittingLeavesAServiceItDidNotStart) {
  start();
  ASSERT_TRUE(launches.isEmpty());
  LoginItemHelper::setStartAtLogin(false);
  ASSERT_FALSE(LoginItemHelper::willStartAtLogin());
  fake.reply("getServiceStatus", ServiceStatus(false, 0));
  fake.clearCalls();
  EXPECT_EQ(quits(), true);
  QList<QByteArray> sent = fake.selectors();
  sent.removeAll("getServiceStatus");
  EXPECT_EQ(sent, QList<QByteArray>{"cancelAllOperations"});
}

TEST_F(StartupTest, QuittingPostsAppWillCloseAndEnds) {
  start();
  int closing = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kAppWillCloseNotification), [&](const platform::Notification&) { ++closing; });
  EXPECT_TRUE(delegate->terminate());
  EXPECT_EQ(closing, 1);
  EXPECT_TRUE(ended);
}

TEST_F(StartupTest, PendingApplicationUpdate) {
  struct Case {
    const char* name;
    bool required;
    std::optional<bool> automaticUpdates;
    bool installs;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"required", true, std::nullopt, true, true},
      {"optional, no preference", false, std::nullopt, true, false},
      {"optional, automatic updates on", false, true, true, false},
      {"optional, automatic updates off", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& defaults = platform::UserDefaults::standard();
    if (c.automaticUpdates) {
      defaults.setBool(*c.automaticUpdates, client_settings::kAutomaticAppUpdatesKey);
    } else {
      defaults.removeObjectForKey(client_settings::kAutomaticAppUpdatesKey);
    }
    AppUpdateProgress progress;
    progress.setState(kAppUpdateReady);
    progress.setUserInfo(AppUpdateInfo{std::nullopt, c.required});
    fake.replyOptional("applicationUpdateProgress", std::optional<AppUpdateProgress>(progress));
    fake.clearCalls();
    ended = false;
    delegate.reset();
    start();
    EXPECT_EQ(fake.count("installApplicationUpdate:"), c.installs ? 1 : 0);
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(fake.count("getAllAccounts:"), c.ends ? 0 : 1);
  }
}

TEST_F(StartupTest, CommandLineOpensPreferencesAndTheDashboard) {
  struct Case {
    QStringList arguments;
    QStringList modals;
    QString topPage;
  };
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  const std::vector<Case> cases = {
      {{"-showPrefs", "true"}, {"SettingsWindowController"}, "DeviceHubViewController"},
      {{"-showPrefs", "TRUE"}, {}, "DeviceHubViewController"},
      {{"-showPrefs", "1", "-unitId", ""}, {}, "DeviceHubViewController"},
      {{"-showPrefs", "true", "-unitId", "3816530305"}, {"SettingsWindowController"}, "DashboardViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    delegate.reset();
    const qsizetype before = dialogs.modalNames().size();
    start(c.arguments);
    fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
    ASSERT_TRUE(waitForWindow());
    EXPECT_EQ(dialogs.modalNames().mid(before), c.modals);
    QWidget* top = delegate->mainWindowController()->navigationController()->topViewController();
    EXPECT_EQ(PageStackController::pageName(top), c.topPage);
    if (c.topPage == "DashboardViewController") {
      EXPECT_EQ(static_cast<PlaceholderPage*>(top)->arguments().value("unitId").toString(), c.arguments.last());
    }
  }
}

TEST_F(StartupTest, PreferencesAskedForDuringTheSplashOpenOnceWithTheWindow) {
  start();
  delegate->settingsPressed();
  delegate->settingsPressed();
  EXPECT_TRUE(dialogs.modalNames().isEmpty());
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  EXPECT_EQ(dialogs.modalNames(), QStringList{"SettingsWindowController"});
}

// The tray's Preferences brings the window forward as the user left it: a maximised window
// stays maximised, a minimised one comes back.
TEST_F(StartupTest, PreferencesFromTheTrayKeepTheWindowsState) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  start();
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  MainWindowController* window = delegate->mainWindowController();
  window->showMaximized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->isMaximized());
  delegate->startPreferences();
  EXPECT_TRUE(window->isMaximized()) << "the preferences leave the window's size alone";
  EXPECT_EQ(dialogs.modalNames(), QStringList{"SettingsWindowController"});
  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  delegate->bringToForeground();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isMaximized());
}

TEST_F(StartupTest, WaitingForDevicesAndAccountsHasALimit) {
  platform::UserDefaults::standard().setObject(20.0, client_settings::kServiceDataWaitKey);
  fake.reply("getServiceStatus", ServiceStatus(true, 0));
  start();
  ASSERT_TRUE(waitUntil([this] { return ended; }, 5s));
  EXPECT_GE(nowMs() - startedAt, ms(20.0) - 5);
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"WaitedTooLongForService"});
  EXPECT_EQ(delegate->mainWindowController(), nullptr);
}

TEST_F(StartupTest, LostServiceIsStartedAgainAndPolled) {
  start();
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  const qint64 lostAt = nowMs();
  fake.loseConnection();
  ASSERT_EQ(launches.size(), 1);
  EXPECT_GE(launches.at(0), lostAt);
  fake.setListening(true);
  ASSERT_TRUE(waitUntil([this] { return fake.isConnected(); }, 5s));
  EXPECT_GE(fake.connectionAttempts().last() - lostAt, ms(2.0) - 2);
  EXPECT_EQ(delegate->state(), AppDelegate::State::Running);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(StartupTest, RequiredUpdateCallbackWaitsForRunningOperations) {
  start();
  fake.reply("getServiceStatus", ServiceStatus(false, 1));
  fake.clearCalls();
  fake.fire([](IPCClientListener& l) { l.requiredAppUpdateAvailable(QStringLiteral("2.0")); });
  EXPECT_EQ(fake.count("installApplicationUpdate:"), 0);
  EXPECT_FALSE(ended);
  fake.reply("getServiceStatus", ServiceStatus(false, 0));
  fake.fire([](IPCClientListener& l) { l.requiredAppUpdateAvailable(QStringLiteral("2.0")); });
  EXPECT_EQ(fake.count("installApplicationUpdate:"), 1);
  EXPECT_TRUE(ended);
}

TEST_F(StartupTest, MenuTitlesComeFromTheStringsTable) {
  env.useStrings({{"MenuItemQuit", "Leave"}});
  start();
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  auto* quit = delegate->mainWindowController()->menuBar()->findChild<QAction*>(QStringLiteral("MenuItemQuit"));
  auto* about = delegate->mainWindowController()->menuBar()->findChild<QAction*>(QStringLiteral("MenuItemAbout"));
  ASSERT_TRUE(quit && about);
  // Each title carries its mnemonic.
  EXPECT_EQ(quit->text(), "&Leave");
  EXPECT_EQ(about->text(), "&About Dodoze Ostrel");  // a missing key keeps the built-in title
}

// The menus as a Linux desktop lays them out, each opened by Alt and its first letter, each item
// with a letter of its own, with the common keys; nothing that hides programs.
TEST_F(StartupTest, MenusFollowTheLinuxLayout) {
  env.useShippedStrings();
  start();
  fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
  ASSERT_TRUE(waitForWindow());
  QStringList layout;
  for (QAction* menuAction : delegate->mainWindowController()->menuBar()->actions()) {
    if (!menuAction->isVisible()) continue;
    QStringList items;
    for (QAction* item : menuAction->menu()->actions()) {
      if (item->isSeparator()) items << QStringLiteral("-");
      else if (item->isVisible())
        items << item->text() + (item->shortcut().isEmpty() ? QString()
                                                            : QStringLiteral(" [%1]").arg(item->shortcut().toString()));
    }
    layout << menuAction->text() + QStringLiteral(": ") + items.join(QStringLiteral(" | "));
  }
  EXPECT_EQ(layout,
            QStringList({"&File: &Close [Ctrl+W] | - | &Quit Dodoze Ostrel [Ctrl+Q]",
                         "&Edit: &Cut [Ctrl+X] | C&opy [Ctrl+C] | &Paste [Ctrl+V] | &Select All [Ctrl+A] | - | "
                         "P&references… [Ctrl+,]",
                         "&View: &Minimize [Ctrl+M]", "&Help: &Dodoze Ostrel Help [F1] | - | &About Dodoze Ostrel"}));
  for (const char* gone :
       {"MenuItemHideOstrel", "MenuItemHideOthers", "MenuItemShowAll", "MenuItemWindow", "MenuItemBringAllToFront"})
    EXPECT_EQ(delegate->mainWindowController()->findChild<QAction*>(QString::fromLatin1(gone)), nullptr) << gone;

  // Ctrl+Q from the window quits the program.
  QWidget* window = delegate->mainWindowController();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return ended; }));
}

}  // namespace
