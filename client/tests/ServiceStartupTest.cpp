// Start-up with the real service program over the real socket: the program launches the service,
// finds it by polling, and opens the main window only after the service reported its devices
// and accounts, and no sooner than one second after the start.

#include "client/AppDelegate.h"
#include "client/IPC/IPCClient.h"
#include "client/tests/support/FakeReachabilityProbe.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/util/NonVol.h"
#include "tests/support/InstanceLockProbe.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

class ReadinessListener final : public IPCClientListener {
 public:
  void devicesLoaded() override { devicesAt = nowMs(); }
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>&) override { accountsAt = nowMs(); }
  qint64 devicesAt = 0;
  qint64 accountsAt = 0;
};

class ServiceStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    ipc.registerListener(readiness);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  void TearDown() override {
    if (service.state() == QProcess::NotRunning) return;
    ::kill(pid_t(service.processId()), SIGTERM);
    EXPECT_TRUE(service.waitForFinished(20000));
  }
  bool startService() {
    ++launches;
    // A copy that was killed is reaped first (it has ended, or is ending).
    if (service.state() != QProcess::NotRunning) service.waitForFinished(10000);
    service.start(ostrel::test::programPath(QStringLiteral("dodoze-ostrel-service")), {"-fromClient", "true"});
    return service.waitForStarted();
  }
  // Starts the program; true when its main window opened.
  bool startProgram() {
    AppDelegate::Options options;
    options.client = &client;
    options.launchService = [this] { return startService(); };
    options.endProgram = [this](int code) {
      ended = true;
      exitCode = code;
    };
    options.mainWindow.reachabilityProbe = std::make_shared<FakeReachabilityProbe>(true);
    options.startNetworkTime = false;
    options.timings = timings;
    options.watchMtpHolders = false;
    delegate = std::make_unique<AppDelegate>(std::move(options));
    QObject::connect(delegate.get(), &AppDelegate::mainWindowOpened, [this] { windowAt = nowMs(); });
    startedAt = nowMs();
    delegate->applicationWillFinishLaunching();
    stateAfterLaunch = delegate->state();
    return waitUntil([this] { return windowAt != 0 || ended; }, 30s) && windowAt != 0;
  }
  void expectReadyBeforeTheWindow() {
    EXPECT_NE(readiness->accountsAt, 0);
    EXPECT_LE(readiness->accountsAt, windowAt);
    if (readiness->devicesAt != 0) {
      EXPECT_LE(readiness->devicesAt, windowAt);
    }
    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_TRUE(delegate->terminate());
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  ostrel::test::Simulator simulator;
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  std::shared_ptr<ReadinessListener> readiness = std::make_shared<ReadinessListener>();
  QProcess service;
  std::unique_ptr<AppDelegate> delegate;
  StartupTimings timings;
  int launches = 0;
  bool ended = false;
  int exitCode = -1;
  qint64 startedAt = 0;
  qint64 windowAt = 0;
  AppDelegate::State stateAfterLaunch = AppDelegate::State::Starting;
};

TEST_F(ServiceStartup, ProgramLaunchesTheServiceAndOpensTheWindowWhenItIsReady) {
  ASSERT_TRUE(startProgram()) << dialogs.alertMessages().join(',').toStdString();
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(service.state(), QProcess::Running);
  EXPECT_GE(windowAt - startedAt, 2000) << "the launched service is found by the poll from 2.0 s on";
  expectReadyBeforeTheWindow();
}

TEST_F(ServiceStartup, RunningServiceIsUsedAndTheWindowWaitsOneSecond) {
  ASSERT_TRUE(startService());
  // The service listens once its socket is there.
  ASSERT_TRUE(waitUntil([this] { return ipc.setupConnection(); }, 20s));
  ASSERT_TRUE(startProgram()) << dialogs.alertMessages().join(',').toStdString();
  EXPECT_EQ(launches, 1) << "not launched again";
  // Connected at the start, without the poll's wait: only the service's data and the splash
  // window's second stand before the window (how long those take is the machine's, not ours).
  EXPECT_EQ(stateAfterLaunch, AppDelegate::State::WaitingForData) << "the program waited for a service that runs";
  EXPECT_GE(windowAt - startedAt, 1000);
  expectReadyBeforeTheWindow();
}

// The service killed (SIGKILL) under the running program, twenty times: each time the program
// starts it again at once; the new copy finds the lock still held by the killed one (a copy of its
// descriptor kept here stands in for the kernel still closing them) and waits for it, and the
// program connects to it again and goes on, without an alert.
TEST_F(ServiceStartup, AServiceKilledUnderTheProgramIsStartedAgainAndReconnectedEveryTime) {
  // Looked for soon and often (the waits are the program's timers, not the test's).
  timings.firstPoll = 0.1;
  timings.pollInterval = 0.1;
  ASSERT_TRUE(startProgram()) << dialogs.alertMessages().join(',').toStdString();
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const int before = launches;
    const pid_t killed = pid_t(service.processId());
    const int held = ostrel::test::copyOfTheServiceLock(killed);
    ASSERT_GE(held, 0) << "no instance lock in the service's descriptors";
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return launches == before + 1; }, 20s)) << "not started again";
    EXPECT_TRUE(waitUntil(
        [&] { return ostrel::test::someoneWaitsForTheServiceLock() || service.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(service.state(), QProcess::Running) << "the new copy took itself for a second one";
    ::close(held);
    EXPECT_TRUE(waitUntil([&] { return ipc.isConnected() && delegate->state() == AppDelegate::State::Running; }, 20s));
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(launches, kRounds + 1);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alertMessages().join(',').toStdString();
  EXPECT_TRUE(delegate->terminate());
}

}  // namespace
