// The fitness-account ticket exchange against the simulator's fitness service, with the service
// program faked: its steps (consents, primary tracker, registration with or without "Override",
// the conflict, migration alerts, the account, the device's credentials or Wi-Fi networks), its
// statuses, cancellation, and the sign-in prompt that callers share.

#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"
#include "client/UI/Shared/KinexaTicketExchanger.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOUtilities.h"
#include "client/tests/HubTestSupport.h"
#include "core/consent/ConsentRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

using hubtest::settle;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUsersUnit = 3861234567;

struct RecordingDelegate final : SSODelegate {
  QList<int> statuses;
  std::optional<Error> error;
  void completedWithStatus(int status, const std::optional<Error>& e) override {
    statuses << status;
    error = e;
  }
};

class KinexaExchangeTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    KinexaTicketExchanger::setPrimaryTrackerQuestion([this](QObject*, std::function<void(int)> answered) {
      ++primaryQuestions;
      answered(primaryAnswer);
    });
  }
  void TearDown() override {
    KinexaTicketExchanger::setPrimaryTrackerQuestion({});
    webtest::SimulatorTest::TearDown();
  }
  static std::shared_ptr<const ClientDevice> device(quint32 unit, QStringList dataTypes = {}, qint32 segment = 4) {
    hubtest::DeviceTraits traits;
    traits.unit = unit;
    traits.kinexa = true;
    traits.segment = segment;
    traits.dataTypes = dataTypes;
    ClientDevice::Fields f = hubtest::device(traits).fields();
    f.dodozeDeviceXML = QStringLiteral("<Device><Id>%1</Id><Model>Forelan 245</Model></Device>").arg(unit);
    return std::make_shared<const ClientDevice>(f);
  }
  std::unique_ptr<KinexaTicketExchanger> exchanger(std::shared_ptr<const ClientDevice> d,
                                                   std::optional<QList<AccessPoint>> accessPoints = std::nullopt) {
    return std::make_unique<KinexaTicketExchanger>(fake, &delegate, false, std::move(accessPoints), std::move(d));
  }
  // Answers the consent check the exchange asks for.
  void grantConsents(quint32 unit = kUnit, ConsentResult result = kConsentResultGranted) {
    ASSERT_TRUE(waitUntil([&] { return fake.count("checkConsents:") > consentChecks; }, 10s));
    consentChecks = fake.count("checkConsents:");
    hubtest::fire(fake, [&](IPCClientListener& l) {
      l.checkConsentsComplete(CheckConsentsResponse{result, unit}, std::nullopt);
    });
  }
  QList<webtest::ReceivedRequest> registrations() const {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == "/device-service/deviceregistration/device" && r.method == "POST") out << r;
    return out;
  }
  bool reported() const { return !delegate.statuses.isEmpty(); }
  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}) {
    MutableDeviceOpProgress progress(token);
    progress.setPhase(phase);
    progress.setInfo(info);
    hubtest::fire(fake, [&](IPCClientListener& l) { l.updateStateChanged(progress, kUnit); });
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  RecordingDelegate delegate;
  int consentChecks = 0;
  int primaryQuestions = 0;
  int primaryAnswer = 0;
};

TEST_F(KinexaExchangeTest, ADeviceWithoutActivityTrackingRegistersPlainAndGetsItsCredentialsWritten) {
  const OperationToken write(QStringLiteral("write-oauth"), kOperationTypeWriteOauth);
  fake.replyOptional("startWriteOauthSettings:", std::optional<OperationToken>(write));
  auto exchange = exchanger(device(kUnit, {QStringLiteral("KinexaConfig")}));
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents();
  ASSERT_TRUE(waitUntil([&] { return fake.count("startWriteOauthSettings:") == 1; }, 10s));
  // The token of the ticket is kept for the device; the consents asked are 6 and 7.
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  ASSERT_EQ(registrations().size(), 1);
  EXPECT_FALSE(registrations().first().headers.contains("override"));
  EXPECT_EQ(primaryQuestions, 0);
  EXPECT_EQ(fake.count("setIsDualFitnessWellness:unitID:"), 1);
  // The write names the unit and carries no credentials.
  Decoder decoder(fake.calls().last().arguments);
  const QVariant written = decoder.decodeObject();
  ASSERT_TRUE(written.canConvert<WriteOauthSettingsRequest>());
  EXPECT_EQ(written.value<WriteOauthSettingsRequest>().unitID(), kUnit);
  EXPECT_FALSE(written.value<WriteOauthSettingsRequest>().oAuthInfo().isValid());
  EXPECT_FALSE(reported());
  complete(write, kPhaseFailed);  // a failed write still ends the exchange well
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
  ASSERT_TRUE(exchange->results().dodozeAccount);
  EXPECT_EQ(exchange->results().kinexaName, "Ostrel 5");
  EXPECT_EQ(exchange->results().shortName, "O5");
  ASSERT_TRUE(exchange->results().oauthInfoWifi);
  EXPECT_TRUE(exchange->results().oauthInfoWifi->isValid());
  // The retired device is set back to active.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : received())
          if (r.path == QStringLiteral("/device-service/deviceregistration/device/status/%1").arg(kUnit)) return true;
        return false;
      },
      10s));
}

TEST_F(KinexaExchangeTest, AnActivityTrackerOnTheAccountRegistersWithOverride) {
  auto exchange = exchanger(device(kUnit, {QStringLiteral("FIT_TYPE_32")}));
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents();
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 15s));
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
  // The device is among the account's active devices: "Override" 1 and no question.
  ASSERT_EQ(registrations().size(), 1);
  EXPECT_EQ(registrations().first().headers.value("override"), "1");
  EXPECT_EQ(primaryQuestions, 0);
  EXPECT_TRUE(exchange->results().wellnessData.has_value());
}

TEST_F(KinexaExchangeTest, ADeviceOfAnotherUserAsksAndResetsOnContinue) {
  dialogs.answerAlerts({0});  // Continue
  auto exchange = exchanger(device(kOtherUsersUnit, {}, 8));
  signInDevice(kOtherUsersUnit);
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents(kOtherUsersUnit);
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 15s));
  ASSERT_GE(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().first().messageKey, "AlreadyLinkedTitle");
  EXPECT_TRUE(dialogs.alerts().first().informativeText.contains("Forelan 245"));
  const auto sent = registrations();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent.at(1).headers.value("override"), "1");
  EXPECT_EQ(fake.count("factoryResetDevice:"), 1);
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
}

// A tracker of activities that the account does not know while another device is its primary
// tracker: the program's question asks the user, and Yes makes the device the primary tracker.
TEST_F(KinexaExchangeTest, TheProgramsQuestionMakesTheDeviceThePrimaryTrackerOnYes) {
  constexpr quint32 kNewTracker = 3000000005;
  const PageFactory::Makers saved = PageFactory::makers();
  registerAddDevicePages();
  KinexaTicketExchanger::setPrimaryTrackerQuestion({});
  for (const char* button : {"yesButton", "noButton"}) {
    SCOPED_TRACE(button);
    const bool yes = QByteArray(button) == "yesButton";
    QStringList asked;
    dialogs.setOnModal([&](QDialog& window) {
      asked << window.objectName();
      auto* question = qobject_cast<PrimaryActivityTrackerWindowController*>(&window);
      ASSERT_NE(question, nullptr);
      window.show();
      settle();
      EXPECT_FALSE(
          ostrel::uitest::saveSnapshot(&window, QStringLiteral("add-device-preferred-tracker-asked")).isEmpty());
      window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
      // The window's answer is what the user's click ended it with.
      dialogs.answerModals({window.result()});
    });
    delegate.statuses.clear();
    const qsizetype before = received().size();
    signInDevice(kNewTracker);
    // Another device of the account is its primary tracker.
    script("GET", "/device-service/deviceservice/device-info/active/devices", 200,
           R"([{"deviceId": 3000000002, "primaryActivityTrackerIndicator": 1}])");
    auto exchange = exchanger(device(kNewTracker, {QStringLiteral("FIT_TYPE_32")}));
    exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
    grantConsents(kNewTracker);
    ASSERT_TRUE(waitUntil([&] { return reported(); }, 15s));
    EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
    EXPECT_EQ(asked, QStringList{QStringLiteral("PrimaryActivityTrackerWindowController")});
    const QString primary =
        QStringLiteral("/device-service/deviceservice/device-info/%1/primary-activity-tracker").arg(kNewTracker);
    if (yes) {
      ASSERT_TRUE(waitUntil(
          [&] {
            for (const auto& r : received().mid(before))
              if (r.path == primary && r.method == "PUT") return true;
            return false;
          },
          10s));
    } else {
      settle();
      for (const auto& r : received().mid(before)) EXPECT_NE(r.path, primary);
    }
  }
  dialogs.setOnModal({});
  PageFactory::setMakers(saved);
}

TEST_F(KinexaExchangeTest, FailuresByKind) {
  const struct {
    const char* name;
    int status;
    QByteArray body;
    QList<int> statuses;
    const char* alert;
  } cases[] = {
      {"moved to another data centre: the alert, then cancelled",
       403,
       "originDataCenter=EU",
       {kSsoCompletionCancelled},
       "MigratedUserHeader"},
      {"moving: the alert, then cancelled",
       403,
       "waitingMigrated",
       {kSsoCompletionCancelled},
       "TemporarilyUnavailable"},
      {"a server failure: retry", 500, "", {kSsoCompletionFailedWithRetry}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.statuses.clear();
    const qsizetype alerts = dialogs.alerts().size();
    script("POST", "/device-service/deviceregistration/device", c.status, c.body);
    auto exchange = exchanger(device(kUnit));
    exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
    grantConsents();
    ASSERT_TRUE(waitUntil([&] { return reported(); }, 15s));
    EXPECT_EQ(delegate.statuses, c.statuses);
    EXPECT_EQ(dialogs.alerts().size() - alerts, c.alert ? 1 : 0);
    if (c.alert) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, QLatin1String(c.alert));
    }
  }
}

TEST_F(KinexaExchangeTest, RefusedConsentsAndABadTicketEndTheExchange) {
  auto refused = exchanger(device(kUnit));
  refused->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents(kUnit, kConsentResultNotGranted);
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 10s));
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionCancelled});
  EXPECT_TRUE(registrations().isEmpty());

  delegate.statuses.clear();
  auto unknown = exchanger(device(kUnit));
  unknown->startSsoTicketExchange(QStringLiteral("ST-not-issued"));
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 10s));
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionFailedWithRetry});
  ASSERT_TRUE(delegate.error);
  EXPECT_TRUE(delegate.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelTicketExchangeFailedError));
}

// Wi-Fi devices without networks given: their networks are read, then written back with the
// credentials (the service fills them in); with networks given, one write.
TEST_F(KinexaExchangeTest, WifiReadThenWriteOrASingleWrite) {
  const OperationToken read(QStringLiteral("read-wifi"), kOperationTypeWifiRead);
  const OperationToken write(QStringLiteral("write-wifi"), kOperationTypeWifiWrite);
  fake.replyOptional("startReadWifiSettings:", std::optional<OperationToken>(read));
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>(write));
  auto exchange = exchanger(device(kUnit, {QStringLiteral("WiFiConfiguration")}));
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents();
  ASSERT_TRUE(waitUntil([&] { return fake.count("startReadWifiSettings:") == 1; }, 10s));
  EXPECT_EQ(fake.count("cancelOperationsOfType:forDevice:"), 2);
  AccessPoint home;
  home.setSsid(QStringLiteral("Home"));
  const ReadWifiSettingsResponse stored({home}, {}, false, 7, 3, std::nullopt);
  // Another unit's progress, an unfinished one and another token are not the exchange's.
  complete(OperationToken(QStringLiteral("other"), kOperationTypeWifiRead), kPhaseSucceeded);
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 0);
  complete(read, kPhaseSucceeded, ProgressInfo{.response = stored});
  ASSERT_EQ(fake.count("startWriteWifiSettings:"), 1);
  Decoder decoder(fake.calls().last().arguments);
  const auto request = decoder.decodeObject().value<WriteWifiSettingsRequest>();
  EXPECT_EQ(request.accessPoints().size(), 1);
  EXPECT_FALSE(request.oAuthInfo().has_value()) << "no credentials cross to the service";
  EXPECT_FALSE(reported());
  complete(write, kPhaseSucceeded);
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
  ASSERT_TRUE(exchange->results().wifiResponse);
}

// The device's Wi-Fi read and the write after it can each end while their start calls still
// wait (the real client delivers such ends under load): the exchange still ends, once.
TEST_F(KinexaExchangeTest, WifiOperationsThatEndInsideTheirStartCallsStillEndTheExchange) {
  const OperationToken read(QStringLiteral("read-wifi"), kOperationTypeWifiRead);
  const OperationToken write(QStringLiteral("write-wifi"), kOperationTypeWifiWrite);
  AccessPoint home;
  home.setSsid(QStringLiteral("Home"));
  const ReadWifiSettingsResponse stored({home}, {}, false, 7, 3, std::nullopt);
  fake.replyOptional("startReadWifiSettings:", std::optional<OperationToken>(read));
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>(write));
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector == "startReadWifiSettings:") complete(read, kPhaseSucceeded, ProgressInfo{.response = stored});
    else if (call.selector == "startWriteWifiSettings:") complete(write, kPhaseSucceeded);
  });
  auto exchange = exchanger(device(kUnit, {QStringLiteral("WiFiConfiguration")}));
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents();
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 10s)) << "an end heard inside its start call was lost";
  fake.setOnCall({});
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionSuccess});
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 1);
  ASSERT_TRUE(exchange->results().wifiResponse);
  EXPECT_EQ(exchange->results().wifiResponse->storedAccessPoints().size(), 1);
}

// A cancel while the registration is under way: its failure is still reported (the sheet shows
// no alert for a cancelled exchanger) and nothing follows it.
TEST_F(KinexaExchangeTest, CancelledDuringTheRegistrationGoesNoFurther) {
  script("POST", "/device-service/deviceregistration/device", 500, {}, {}, 600);
  auto exchange = exchanger(device(kUnit));
  exchange->startSsoTicketExchange(QStringLiteral("ST-0001-device"));
  grantConsents();
  ASSERT_TRUE(waitUntil([&] { return !registrations().isEmpty(); }, 10s));
  exchange->setIsCancelled(true);
  ASSERT_TRUE(waitUntil([&] { return reported(); }, 10s));
  EXPECT_EQ(delegate.statuses, QList<int>{kSsoCompletionFailedWithRetry});
  for (const auto& r : received()) EXPECT_NE(r.path, "/userprofile-service/userprofile/userProfileBase");
}

// Two callers asking for the sign-in at once get one sheet and the same outcome.
TEST_F(KinexaExchangeTest, TwoCallersShareOneSignInSheet) {
  QMainWindow window;
  window.show();
  QList<std::optional<int>> outcomes;
  for (int i = 0; i < 2; ++i)
    SSOUtilities::promptForOAuth(
        &window, std::make_shared<SSOConfig>(kSsoStateCreateAccountShown),
        [&](const std::optional<int>& signedIn, const std::optional<Error>&) { outcomes << signedIn; });
  EXPECT_EQ(dialogs.sheets().size(), 1);
  // The missing-authorisation alert is not shown while the prompt is open.
  SSOUtilities::showMissingOAuthAlert(
      &window, [&](const std::optional<int>& signedIn, const std::optional<Error>&) { outcomes << signedIn; });
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  dialogs.openSheet()->done(1);
  EXPECT_EQ(outcomes, (QList<std::optional<int>>{1, 1, 1}));
  EXPECT_FALSE(SSOUtilities::isPromptPending());
}

}  // namespace
