// Making sure a device is connected: the operation's remount table on a worker thread with the
// results fired on the main thread, the two mends (no token, cancel), and the request with its
// sync blackout and reconnect window.

#include "client/UI/Dashboard/ClientDeviceConnection.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/EnsureConnectionOperation.h"
#include "client/Util/Texts.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3816530305u;
constexpr double kScale = 0.05;  // the 2-second pause is 100 ms here

ClientDevice device(bool connected) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.connected = connected;
  return ClientDevice(f);
}

DeviceOpProgress remountResult(const RemountDeviceResponse& response, quint64 type = kOperationTypeRemountDevice,
                               qint32 phase = kPhaseSucceeded) {
  MutableDeviceOpProgress progress(OperationToken(QStringLiteral("remount"), type));
  progress.setPhase(phase);
  progress.setInfo(ProgressInfo{.response = response});
  return progress;
}

class EnsureConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    fake.setupConnection();
    fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(device(false)));
    fake.replyOptional(
        "startMassStorageRemountForDevice:",
        std::optional<OperationToken>(OperationToken(QStringLiteral("remount"), kOperationTypeRemountDevice)));
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector != "startMassStorageRemountForDevice:" || answers.isEmpty()) return;
      const QList<std::pair<DeviceOpProgress, quint32>> results = answers.takeFirst();
      // The result comes back later, as a callback.
      ostrel::uitest::onceRunning(context, [this, results] {
        for (const auto& result : results) {
          fake.fire([&](IPCClientListener& l) { l.updateStateChanged(result.first, result.second); });
        }
      });
    });
  }
  void TearDown() override {
    for (const auto& op : started) op->cancel();
    for (const auto& op : started) waitUntil([&] { return op->isFinished(); }, 5s);
    // Also those the flow under test started itself: no thread of theirs outlives the test.
    EXPECT_TRUE(waitUntil([] { return EnsureConnectionOperation::runningThreadCount() == 0; }, 10s));
  }
  std::shared_ptr<EnsureConnectionOperation> run(double timeout = 0) {
    auto op = EnsureConnectionOperation::operationWithUnitID(kUnit, timeout, fake);
    started << op;
    op->start({});
    return op;
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  // The callbacks that answer each remount request, in order.
  QList<QList<std::pair<DeviceOpProgress, quint32>>> answers;
  QList<std::shared_ptr<EnsureConnectionOperation>> started;
  QObject context;
};

TEST_F(EnsureConnectionTest, CreationRules) {
  auto once = EnsureConnectionOperation::operationWithUnitID(kUnit, fake);
  EXPECT_TRUE(once->runOnce());
  EXPECT_EQ(once->timeout(), std::numeric_limits<qint64>::max());
  EXPECT_TRUE(EnsureConnectionOperation::operationWithUnitID(kUnit, -3.0, fake)->runOnce());
  auto timed = EnsureConnectionOperation::operationWithUnitID(kUnit, 1.5, fake);
  EXPECT_FALSE(timed->runOnce());
  EXPECT_EQ(timed->timeout(), 1500000000);
  EXPECT_EQ(EnsureConnectionOperation::operationWithUnitID(kUnit, 2147483647.0, fake)->timeout(),
            qint64(2147483647) * 1000000000);
}

TEST_F(EnsureConnectionTest, RemountTable) {
  struct Case {
    const char* name;
    std::optional<ClientDevice> record;
    QList<QList<std::pair<DeviceOpProgress, quint32>>> answers;
    bool connected;
    int remounts;
  };
  const Case cases[] = {
      {"already connected", device(true), {}, true, 0},
      {"no record", std::nullopt, {}, false, 0},
      {"remount succeeds", device(false), {{{remountResult(RemountDeviceResponse(true, true, true)), kUnit}}}, true, 1},
      {"attached, not remountable",
       device(false),
       {{{remountResult(RemountDeviceResponse(false, false, true)), kUnit}}},
       false,
       1},
      {"not attached", device(false), {{{remountResult(RemountDeviceResponse(false, true, false)), kUnit}}}, false, 1},
      {"other unit, other type and unfinished ones are ignored",
       device(false),
       {{{remountResult(RemountDeviceResponse(false, false, true)), kUnit + 1},
         {remountResult(RemountDeviceResponse(false, false, true), kOperationTypeRemountDevice << 1), kUnit},
         {remountResult(RemountDeviceResponse(false, false, true), kOperationTypeRemountDevice, kPhaseCopying), kUnit},
         {remountResult(RemountDeviceResponse(true, true, true)), kUnit}}},
       true,
       1},
  };
  for (const Case& c : cases) {
    fake.replyOptional("getFullDevice:", c.record);
    answers = c.answers;
    fake.clearCalls();
    auto op = run();
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }, 5s)) << c.name;
    EXPECT_EQ(op->connected(), c.connected) << c.name;
    EXPECT_EQ(fake.count("startMassStorageRemountForDevice:"), c.remounts) << c.name;
    EXPECT_EQ(fake.listenerCount(), 0) << c.name;
  }
}

TEST_F(EnsureConnectionTest, ResultsBeforeTheWaitAreCounted) {
  answers = {{}};
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    // The result arrives before the body waits (during the request itself).
    if (call.selector == "startMassStorageRemountForDevice:")
      fake.fire([](IPCClientListener& l) {
        l.updateStateChanged(remountResult(RemountDeviceResponse(true, true, true)), kUnit);
      });
  });
  auto op = run();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }, 5s));
  EXPECT_TRUE(op->connected());
}

TEST_F(EnsureConnectionTest, ARequestWithoutTokenCountsAsNotConnected) {
  fake.replyOptional("startMassStorageRemountForDevice:", std::optional<OperationToken>());
  auto op = run();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }, 5s)) << "no result would ever come";
  EXPECT_FALSE(op->connected());
  EXPECT_EQ(op->remountAttempts(), 1);
}

TEST_F(EnsureConnectionTest, RetriesEveryPauseUntilCancelledAndCancelWakesTheWait) {
  const auto notAttached = remountResult(RemountDeviceResponse(false, true, false));
  answers = {{{notAttached, kUnit}}, {{notAttached, kUnit}}};  // the third request gets no answer
  auto op = run(2147483647.0);
  ASSERT_TRUE(waitUntil([&] { return op->remountAttempts() == 3; }, 5s));
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(op->isFinished()) << "waiting for the third result";
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }, 2s));
  EXPECT_FALSE(op->connected());
  EXPECT_EQ(op->remountAttempts(), 3);
  EXPECT_EQ(fake.listenerCount(), 0);
}

TEST_F(EnsureConnectionTest, ConnectedDeviceNeedsNoWindow) {
  fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(device(true)));
  std::optional<bool> result;
  client_device_connection::ensureConnection(kUnit, fake, [&](bool connected) { result = connected; });
  EXPECT_FALSE(result.has_value()) << "answers later, on the main thread";
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5s));
  EXPECT_TRUE(*result);
  const QList<QByteArray> selectors = fake.selectors();
  EXPECT_EQ(selectors.first(), "blackoutAutoSyncForDevice:timeout:");
  EXPECT_EQ(selectors.last(), "removeAutoSyncBlackoutForDevice:");
  EXPECT_EQ(fake.count("startMassStorageRemountForDevice:"), 0);
  EXPECT_TRUE(dialogs.modalNames().isEmpty());
}

TEST_F(EnsureConnectionTest, DeviceNotConnectedAsksTheUser) {
  for (int answer : {1, 0}) {
    fake.replyOptional("startMassStorageRemountForDevice:", std::optional<OperationToken>());
    dialogs.answerModals({answer});
    int remountsWhileAsked = 0;
    dialogs.setOnModal([&](QDialog&) {
      // The second operation retries behind the window.
      waitUntil([&] { return fake.count("startMassStorageRemountForDevice:") >= 3; }, 5s);
      remountsWhileAsked = fake.count("startMassStorageRemountForDevice:");
    });
    fake.clearCalls();
    std::optional<bool> result;
    client_device_connection::ensureConnection(kUnit, fake, [&](bool connected) { result = connected; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10s));
    EXPECT_EQ(*result, answer != 0);
    EXPECT_EQ(dialogs.modalNames().last(), "ConnectDeviceWindowController");
    EXPECT_GE(remountsWhileAsked, 3);
    EXPECT_EQ(fake.count("removeAutoSyncBlackoutForDevice:"), 0) << "the blackout ends by itself";
    ASSERT_TRUE(waitUntil([&] { return fake.listenerCount() == 0; }, 5s)) << "the second operation ends once cancelled";
  }
}

// The window asks for the device by the name the user gave it, as the header of its page shows it;
// a device without one by its model.
TEST_F(EnsureConnectionTest, TheConnectWindowNamesTheDeviceByItsNickname) {
  env.useShippedStrings();
  for (const QString& nickname : {QStringLiteral("Camper Van"), QString()}) {
    SCOPED_TRACE(nickname.toStdString());
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Pavlin 760");
    f.name = nickname;
    ConnectDeviceWindowController window(ClientDevice(f), fake);
    const QString name = nickname.isEmpty() ? f.model : nickname;
    EXPECT_EQ(window.bodyText(), fillText(QStringLiteral("PlugInDeviceContinue"), {name}));
    window.show();
    if (!nickname.isEmpty()) ostrel::uitest::saveSnapshot(&window, QStringLiteral("ConnectDeviceWindow-nickname"));
  }
}

// A window shown for a device the service has connected does not wait for it: the plain form ends
// at once as connected; the reconnect form (after an install the device takes in only when it is
// plugged in again) says so in its own words and waits for the next plug-in.
TEST_F(EnsureConnectionTest, TheConnectWindowNeverWaitsForAConnectedDeviceUnlessItAsksForAReplug) {
  env.useShippedStrings();
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Pavlin 760");
  f.name = QStringLiteral("Camper Van");
  f.connected = true;
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(f)));
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "plain");
    ConnectDeviceWindowController window(ClientDevice(f), fake, reconnect);
    window.setResult(-1);
    window.show();
    QCoreApplication::processEvents();
    if (!reconnect) {
      EXPECT_EQ(window.result(), ConnectDeviceWindowController::kConnected);
      continue;
    }
    EXPECT_EQ(window.headerText(), text("ReconnectDeviceHeader"));
    EXPECT_EQ(window.bodyText(), text("ReconnectDeviceBody"));
    ostrel::uitest::saveSnapshot(&window, QStringLiteral("ConnectDeviceWindow-reconnect"));
    EXPECT_EQ(window.result(), -1) << "the reconnect form waits for the plug-in";
    fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(f)); });
    EXPECT_EQ(window.result(), ConnectDeviceWindowController::kConnected);
  }
}

}  // namespace
