// The Wi-Fi network editor on the fake service: the set-up sheet's list, checks, writes,
// verification outcomes and reverts; the Wi-Fi pod's states, list, changes, sign-in, error
// handling and its one report to the fitness service (the simulator); the add-device Wi-Fi step.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Manage/DeviceSettingsPages.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/SSO/SignInSheets.h"
#include "client/UI/Update/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Wifi/WifiSetupWindowController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/wifi/WifiUtilities.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUnit = 3000000002;

AccessPoint network(const char* ssid, qint32 security = kWifiSecurityWPA2, const char* password = "",
                    qint32 status = kWifiStatusUnknown) {
  AccessPoint p;
  p.setSsid(QString::fromUtf8(ssid));
  p.setSecurityType(security);
  p.setPassword(QString::fromUtf8(password));
  p.setStatus(status);
  return p;
}

QStringList ssids(const QList<AccessPoint>& points) {
  QStringList out;
  for (const AccessPoint& p : points) out << p.ssid();
  return out;
}

QStringList ssids(const QList<AccessPointModelPtr>& rows) {
  QStringList out;
  for (const AccessPointModelPtr& r : rows) out << r->ssid();
  return out;
}

ReadWifiSettingsResponse response(QList<AccessPoint> stored, QList<AccessPoint> scanned = {}, quint64 max = 7,
                                  bool needsCredentials = false) {
  return ReadWifiSettingsResponse(std::move(stored), std::move(scanned), needsCredentials, max, 3, std::nullopt);
}

// A clock the test moves; delayed blocks run when the test lets time pass.
struct TestClock {
  double time = 1000.0;
  struct Block {
    double due;
    std::function<void()> run;
  };
  QList<Block> blocks;
  WifiClock clock() {
    WifiClock c;
    c.now = [this] { return time; };
    c.after = [this](QObject*, double seconds, std::function<void()> block) {
      blocks << Block{time + seconds, std::move(block)};
    };
    return c;
  }
  // Lets `seconds` pass, running every block that falls due, in order.
  void pass(double seconds) {
    const double until = time + seconds;
    for (;;) {
      auto next =
          std::min_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.due < b.due; });
      if (next == blocks.end() || next->due > until) break;
      time = std::max(time, next->due);
      const std::function<void()> run = next->run;
      blocks.erase(next);
      run();
    }
    time = until;
  }
  QList<double> delays() const {
    QList<double> out;
    for (const Block& b : blocks) out << b.due - time;
    return out;
  }
};

class WifiTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    hubtest::sharedItemsClient();
    env.useStrings({});  // texts are their keys
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      ++connectAsked;
      return connectAnswer;
    });
    fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>(writeToken));
    fake.replyOptional("startReadWifiSettings:", std::optional<OperationToken>(readToken));
    setDevice({});
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), {});
    ActiveItem::sharedInstance().setDevice(nullptr);
    PendingItem::sharedInstance().setDevice(nullptr);
    OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    webtest::SimulatorTest::TearDown();
  }

  struct DeviceOptions {
    qint32 segment = 2;
    qint32 mountType = 0;
    bool connected = true;
    bool kinexa = false;
    bool verification = false;
    bool music = false;
  };
  void setDevice(const DeviceOptions& o) {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.name = QStringLiteral("Rita's Forelan");
    traits.segment = o.segment;
    traits.mountType = o.mountType;
    traits.connected = o.connected;
    traits.kinexa = o.kinexa;
    traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
    if (o.music) traits.dataTypes << QStringLiteral("MEDIA_TRACK");
    ClientDevice::Fields f = hubtest::device(traits).fields();
    f.wifiVerificationSupported = o.verification;
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(f));
  }

  void complete(const OperationToken& token, qint32 phase, const QVariantMap& userInfo = {}, quint32 unit = kUnit) {
    const DeviceOpProgress progress = ostrel::uitest::operationProgress(token, phase, 100, userInfo);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, unit); });
  }
  QVariantMap reported(const ReadWifiSettingsResponse& r) {
    return {{QString::fromLatin1(kProgressResponseKey), QVariant::fromValue(r)}};
  }
  QList<WriteWifiSettingsRequest> writes() const {
    QList<WriteWifiSettingsRequest> out;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "startWriteWifiSettings:") continue;
      Decoder decoder(call.arguments);
      out << decoder.decodeObject().value<WriteWifiSettingsRequest>();
    }
    return out;
  }

  std::unique_ptr<WifiSetupWindowController> sheet(const ReadWifiSettingsResponse& r,
                                                   std::optional<OAuthInfoWifi> oauth = std::nullopt) {
    auto s = std::make_unique<WifiSetupWindowController>(fake, r, oauth, ActiveItem::sharedInstance(),
                                                         PendingItem::sharedInstance(), &window);
    s->setClock(clock.clock());
    return s;
  }
  // Opens the sheet in add mode; the end code lands in `ended`.
  void openAdd(WifiSetupWindowController& s) {
    ASSERT_TRUE(s.beginSheetForWindow(&window, [this](int code) { ended = code; }));
  }
  void type(QLineEdit* field, const QString& value) {
    field->setText(value);
    emit field->textEdited(value);
  }
  void chooseSecurity(WifiSetupWindowController& s, qint32 type) {
    QComboBox* popup = s.securityTypesPopUp();
    const int index = popup->findData(type);
    popup->setCurrentIndex(index);
    emit popup->activated(index);
  }

  ostrel::uitest::UiTestEnvironment env{0.01};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  TestClock clock;
  QWidget window;
  int connectAnswer = ConnectDeviceWindowController::kConnected;
  int connectAsked = 0;
  std::optional<int> ended;
  const OperationToken writeToken{QStringLiteral("write-wifi"), kOperationTypeWifiWrite};
  const OperationToken readToken{QStringLiteral("read-wifi"), kOperationTypeWifiRead};
};

// ---- The set-up sheet

// The chooser offers the networks the device sees and has not stored (the stored ones are on the
// device's page), by name, each with its security type and the secured ones with a lock.
TEST_F(WifiTest, TheListHoldsTheScannedNetworksNotStoredByName) {
  auto s = sheet(response({network("home"), network("Cafe", kWifiSecurityOpen)},
                          {network("home"), network("home", kWifiSecurityOpen), network("Attic")}));
  openAdd(*s);
  // The scanned "home" equivalent to the stored one is left out; another security type is not.
  EXPECT_EQ(ssids(s->accessPoints()), (QStringList{"Attic", "home"}));
  EXPECT_EQ(s->storedAccessPoints().size(), 2);
  ASSERT_EQ(s->collectionView()->count(), 2);
  EXPECT_EQ(s->collectionView()->item(0)->text(), "Attic  (WPA2)");
  EXPECT_FALSE(s->collectionView()->item(0)->icon().isNull()) << "a secured network shows the lock";
  EXPECT_EQ(s->collectionView()->item(1)->text(), "home  (Open)");
  EXPECT_TRUE(s->collectionView()->item(1)->icon().isNull());
  EXPECT_EQ(s->titleText()->text(), "WifiTitle");
  auto empty = sheet(response({}));
  EXPECT_EQ(empty->titleText()->text(), "WifiNoNetworksFound");
  EXPECT_EQ(empty->descriptionText()->text(), "WifiNoNetworksBody");
  EXPECT_EQ(empty->collectionView()->maximumHeight(), 0);
}

TEST_F(WifiTest, TheLimitAlertComesInAddModeOnly) {
  auto s = sheet(response({network("a"), network("b")}, {}, 2));
  EXPECT_FALSE(s->beginSheetForWindow(&window, [this](int code) { ended = code; }));
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "Error");
  EXPECT_EQ(dialogs.alerts().at(0).informativeText, "WifiStorageLimitBody");
  EXPECT_TRUE(dialogs.sheets().isEmpty());
  s->beginEditSheetForWindow(&window, network("a"), [this](int code) { ended = code; });
  EXPECT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::Manual);
  EXPECT_TRUE(s->networkNameInput()->isReadOnly());
}

TEST_F(WifiTest, AnOpenNetworkChosenEndsWithOneAndWritesNothing) {
  auto s = sheet(response({}, {network("Library", kWifiSecurityOpen)}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_EQ(ended, 1);
  ASSERT_TRUE(s->pendingAccessPoint());
  EXPECT_EQ(s->pendingAccessPoint()->ssid(), "Library");
  EXPECT_FALSE(s->savedAccessPoint());
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 0);
}

// The length error of a WPA password says which lengths are valid.
TEST_F(WifiTest, TheLengthErrorNamesTheValidLengths) {
  env.useShippedStrings();
  QString error;
  EXPECT_FALSE(WifiUtilities::isPasswordValid(QString(7, 'p'), kWifiSecurityWPA2, &error));
  EXPECT_EQ(error, "A WPA password has from 8 to 63 characters.");
}

TEST_F(WifiTest, NamesAndPasswordsAreCheckedInUtf16Units) {
  const QString thirtyTwo(32, QChar(0x00E9));
  const struct {
    QString ssid;
    qint32 security;
    QString password;
    QString ssidError;      // empty: accepted
    QString passwordError;  // empty: accepted
  } cases[] = {
      {thirtyTwo, kWifiSecurityOpen, {}, {}, {}},
      {thirtyTwo + QStringLiteral("x"), kWifiSecurityOpen, {}, "WifiInvalidSSIDLength", {}},
      {{}, kWifiSecurityOpen, {}, "WifiInvalidSSID", {}},
      {QStringLiteral("Home"), kWifiSecurityWPA, QString(7, 'p'), {}, "WifiPassError_InvalidWpaLength"},
      {QStringLiteral("Home"), kWifiSecurityWPA2, QString(64, 'p'), {}, "WifiPassError_InvalidWpaLength"},
      {QStringLiteral("Home"), kWifiSecurityWPA2, QString(8, 'p'), {}, {}},
      {QStringLiteral("Home"), kWifiSecurityWPA, QString(63, 'p'), {}, {}},
      {QStringLiteral("Home"), kWifiSecurityWPA2, {}, {}, "WifiPassError_CannotBeEmpty"},
      // Both wrong: both marks, the name's first.
      {{}, kWifiSecurityWPA2, QString(3, 'p'), "WifiInvalidSSID", "WifiPassError_InvalidWpaLength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.ssid + QStringLiteral(" / ") + c.password).toStdString());
    fake.clearCalls();
    auto s = sheet(response({}));
    openAdd(*s);
    s->addOrCreatePressed();
    type(s->networkNameInput(), c.ssid);
    chooseSecurity(*s, c.security);
    EXPECT_EQ(s->passwordBox()->isVisibleTo(s.get()), c.security != kWifiSecurityOpen);
    type(s->manualPasswordInput(), c.password);
    s->manualAddDone();
    EXPECT_EQ(s->manualSsidError()->isHidden(), c.ssidError.isEmpty());
    if (!c.ssidError.isEmpty()) {
      EXPECT_EQ(s->manualSsidError()->errorText(), WifiUtilities::errorText(c.ssidError.toLatin1().constData()));
    }
    EXPECT_EQ(s->manualPasswordError()->isHidden(), c.passwordError.isEmpty());
    if (!c.passwordError.isEmpty()) {
      // The checker's own text (a length error names the valid lengths).
      QString expected;
      WifiUtilities::isPasswordValid(c.password, c.security, &expected);
      EXPECT_EQ(s->manualPasswordError()->errorText(), expected);
      EXPECT_TRUE(expected.startsWith(
          WifiUtilities::errorText(c.passwordError.toLatin1().constData()).section(QStringLiteral("%@"), 0, 0)));
    }
    const bool accepted = c.ssidError.isEmpty() && c.passwordError.isEmpty();
    EXPECT_EQ(fake.count("startWriteWifiSettings:"), accepted ? 1 : 0);
  }
}

TEST_F(WifiTest, ADeclinedConnectWindowWritesNothing) {
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  auto s = sheet(response({}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  EXPECT_EQ(connectAsked, 1);
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 0);
}

// The edited network replaces every stored one of its name and goes last; verification only for
// a secured network the device saw, on a device that can try it.
TEST_F(WifiTest, SavingWritesTheWholeListAndAsksForVerificationOnlyWhereItCan) {
  const OAuthInfoWifi credentials(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("t"), QStringLiteral("s"));
  const struct {
    const char* ssid;
    qint32 security;
    bool deviceVerifies;
    bool verify;
  } cases[] = {
      {"Cafe", kWifiSecurityWPA2, true, true},  {"Cafe", kWifiSecurityWPA2, false, false},
      {"Cafe", kWifiSecurityOpen, true, false}, {"Unseen", kWifiSecurityWPA2, true, false},
      {"home", kWifiSecurityWPA2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssid);
    fake.clearCalls();
    setDevice({.verification = c.deviceVerifies});
    auto s = sheet(response({network("home", kWifiSecurityWPA2, "homepassword"), network("Attic"),
                             network("home", kWifiSecurityOpen)},
                            {network("Cafe")}),
                   credentials);
    openAdd(*s);
    s->addOrCreatePressed();
    type(s->networkNameInput(), QString::fromLatin1(c.ssid));
    chooseSecurity(*s, c.security);
    type(s->manualPasswordInput(), QStringLiteral("correct horse"));
    s->manualAddDone();
    ASSERT_EQ(writes().size(), 1);
    const WriteWifiSettingsRequest request = writes().first();
    EXPECT_EQ(request.unitID(), kUnit);
    EXPECT_EQ(request.verifyNetworks(), c.verify);
    const QStringList expected = QString::fromLatin1(c.ssid) == QLatin1String("home")
                                     ? QStringList{"Attic", "home"}
                                     : QStringList{"home", "Attic", "home", QString::fromLatin1(c.ssid)};
    EXPECT_EQ(ssids(request.accessPoints()), expected);
    ASSERT_TRUE(request.oAuthInfo().has_value());
    EXPECT_EQ(request.oAuthInfo()->oauthToken(), "t");
    EXPECT_TRUE(s->isSavingStatusShown());
    EXPECT_EQ(s->verificationText(), "Connecting");
  }
}

// The outcome of a verified write, by the status of the last report entry with the network's name.
TEST_F(WifiTest, TheVerificationReportDecides) {
  setDevice({.verification = true});
  const struct {
    QList<qint32> statuses;  // of "Cafe" entries, in report order
    std::optional<int> code;
    QString status;  // the status line (empty: hidden)
    bool incorrectPassword;
  } cases[] = {
      {{kWifiStatusInvalidCredentials, kWifiStatusConnectionSuccess}, 1, {}, false},
      {{kWifiStatusConnectionSuccess, kWifiStatusNotFound}, std::nullopt, "ConnectionTimeout", false},
      {{kWifiStatusInvalidCredentials}, std::nullopt, {}, true},
      // The network was written; the device's report leaves open whether it connected.
      {{7}, std::nullopt, "WifiVerificationNoAnswer", false},
      {{}, std::nullopt, "WifiVerificationNoAnswer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    ended.reset();
    auto s = sheet(response({}, {network("Cafe")}));
    openAdd(*s);
    s->add(s->accessPoints().at(0));
    type(s->passwordInput(), QStringLiteral("cafepassword"));
    s->passwordDone();
    ASSERT_TRUE(s->saveSettingsToken());
    QList<AccessPoint> entries{network("Other", kWifiSecurityWPA2, "", kWifiStatusConnectionSuccess)};
    for (qint32 status : c.statuses) entries << network("Cafe", kWifiStatusUnknown, "", status);
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded, reported(response(entries)));
    EXPECT_EQ(ended, c.code);
    ASSERT_TRUE(s->verificationResponse());
    EXPECT_EQ(ssids(s->verificationResponse()->scannedAccessPoints()), QStringList{"Cafe"});
    if (c.code) {
      ASSERT_TRUE(s->savedAccessPoint());
      EXPECT_EQ(s->savedAccessPoint()->password(), "cafepassword");
      continue;
    }
    EXPECT_TRUE(s->hasFailedVerification());
    EXPECT_EQ(s->isSavingStatusShown(), !c.status.isEmpty());
    if (!c.status.isEmpty()) {
      EXPECT_EQ(s->verificationText(), c.status);
    }
    EXPECT_EQ(s->passwordError()->isVisibleTo(s.get()), c.incorrectPassword);
    EXPECT_EQ(s->manualPasswordError()->isHidden(), !c.incorrectPassword);
    if (c.incorrectPassword) {
      EXPECT_EQ(s->passwordError()->errorText(), "IncorrectPassword");
    }
  }
}

// Failed writes: without verification the sheet ends with 0 and saveFailed; with verification it
// stays with a text for how the device is reached (the ANT stick only for devices on ANT).
TEST_F(WifiTest, AFailedWriteEndsOrExplainsByTheWayTheDeviceIsReached) {
  const struct {
    bool verify;
    qint32 mountType;
    qint32 antHostStatus;
    const char* text;
  } cases[] = {
      {false, 0, 0, nullptr},
      {true, 0, 0, "DeviceMissingReset"},
      {true, 3, 0, "AntStickTryAgain"},
      {true, 3, 2, "DeviceMissingReset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mountType);
    ended.reset();
    setDevice({.mountType = c.mountType, .verification = c.verify});
    Coder antHost;
    antHost.encodeInt(c.antHostStatus);
    fake.setReply("antHostStatus", antHost.data());
    auto s = sheet(response({}, {network("Cafe")}));
    openAdd(*s);
    s->add(s->accessPoints().at(0));
    type(s->passwordInput(), QStringLiteral("cafepassword"));
    s->passwordDone();
    clock.pass(1.0);
    complete(writeToken, kPhaseFailed);
    if (!c.text) {
      EXPECT_EQ(ended, 0);
      EXPECT_TRUE(s->saveFailed());
      continue;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(s->verificationText(), c.text);
    EXPECT_FALSE(s->saveSettingsToken());
  }
}

TEST_F(WifiTest, TheOutcomeShowsNoSoonerThanHalfASecondAfterTheWrite) {
  auto s = sheet(response({}, {}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  clock.pass(0.2);
  complete(writeToken, kPhaseSucceeded);
  EXPECT_FALSE(ended);
  // Another unit's or another token's progress is not the sheet's.
  complete(writeToken, kPhaseSucceeded, {}, kOtherUnit);
  complete(readToken, kPhaseSucceeded);
  EXPECT_EQ(clock.delays().size(), 1);
  EXPECT_NEAR(clock.delays().first(), 0.3, 1e-9);
  clock.pass(0.3);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(s->savedAccessPoint()->ssid(), "Home");
}

TEST_F(WifiTest, GivingUpAfterAFailedVerificationWritesThePreviousListBack) {
  setDevice({.verification = true});
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing);
    fake.clearCalls();
    ended.reset();
    auto s = sheet(response({network("Cafe", kWifiSecurityWPA2, "oldpassword"), network("Attic")},
                            {network("Cafe"), network("Lounge")}));
    if (editing) {
      s->beginEditSheetForWindow(&window, network("Cafe", kWifiSecurityWPA2, "oldpassword"),
                                 [this](int code) { ended = code; });
      type(s->manualPasswordInput(), QStringLiteral("newpassword"));
      s->manualAddDone();
    } else {
      openAdd(*s);
      s->add(s->accessPoints().at(0));
      ASSERT_EQ(s->editAccessPoint()->ssid(), "Lounge");
      type(s->passwordInput(), QStringLiteral("newpassword"));
      s->passwordDone();
    }
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded,
             reported(response(
                 {network(editing ? "Cafe" : "Lounge", kWifiSecurityWPA2, "", kWifiStatusInvalidCredentials)})));
    ASSERT_TRUE(s->hasFailedVerification());
    editing ? s->manualAddCancel() : s->passwordCancel();
    ASSERT_EQ(writes().size(), 2);
    const WriteWifiSettingsRequest revert = writes().last();
    EXPECT_FALSE(revert.verifyNetworks());
    const QStringList expected = editing ? QStringList{"Attic", "Cafe"} : QStringList{"Cafe", "Attic"};
    EXPECT_EQ(ssids(revert.accessPoints()), expected);
    if (editing) {
      EXPECT_EQ(revert.accessPoints().last().password(), "oldpassword");
    }
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded);
    if (editing) {
      EXPECT_EQ(ended, 0);
    } else {
      EXPECT_FALSE(ended);
      EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::List);
      EXPECT_FALSE(s->isSavingStatusShown());
    }
  }
}

// The sheet edits copies: a password typed for a stored network and cancelled is not written with
// the next network.
TEST_F(WifiTest, ACancelledPasswordIsNeverWrittenLater) {
  auto s = sheet(response({network("Home", kWifiSecurityWPA2, "oldpassword")}, {network("Lobby")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_EQ(s->passwordBody()->text(), "WifiPasswordBody1LobbyWifiPasswordBody2");
  type(s->passwordInput(), QStringLiteral("typedsecret"));
  s->passwordCancel();
  EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::List);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Guest"));
  s->manualAddDone();
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().first().accessPoints()), (QStringList{"Home", "Guest"}));
  EXPECT_EQ(writes().first().accessPoints().first().password(), "oldpassword");
}

TEST_F(WifiTest, PasswordsAreMaskedUntilShown) {
  auto s = sheet(response({}, {network("Cafe")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_FALSE(s->passwordVisible());
  EXPECT_EQ(s->passwordInput()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(s->manualPasswordInput()->echoMode(), QLineEdit::Password);
  s->setPasswordVisible(true);
  EXPECT_EQ(s->passwordInput()->echoMode(), QLineEdit::Normal);
}

TEST_F(WifiTest, AWriteTheServiceDoesNotStartFailsAtOnce) {
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>());
  auto s = sheet(response({}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(s->saveFailed());
}

TEST_F(WifiTest, ADisconnectEndsTheSheetWithZero) {
  auto s = sheet(response({}));
  openAdd(*s);
  ClientDevice::Fields gone = ActiveItem::sharedInstance().device()->fields();
  gone.connected = false;
  gone.unitID = kOtherUnit;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  EXPECT_FALSE(ended);
  gone.unitID = kUnit;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  EXPECT_EQ(ended, 0);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ConnectDevice");
  EXPECT_EQ(dialogs.alerts().at(0).informativeKey, "ConnectToManageNetworks");
}

// ---- The pod

class WifiPodTest : public WifiTest {
 protected:
  std::unique_ptr<WiFiPodViewController> pod(std::optional<ReadWifiSettingsResponse> handed = std::nullopt,
                                             bool wizard = false, std::optional<OAuthInfoWifi> oauth = std::nullopt) {
    auto p = std::make_unique<WiFiPodViewController>(nullptr, fake, OAuthUtil::sharedInstance(), &banners, handed,
                                                     oauth, wizard, ActiveItem::sharedInstance(),
                                                     PendingItem::sharedInstance(), clock.clock(), &window);
    return p;
  }
  // Completes the running read with these settings, past the minimum display time.
  void answerRead(const ReadWifiSettingsResponse& r) {
    clock.pass(1.0);
    complete(readToken, kPhaseSucceeded, reported(r));
    clock.pass(0.01);
  }
  void answerWrite(qint32 phase = kPhaseSucceeded) {
    clock.pass(1.0);
    complete(writeToken, phase);
    clock.pass(0.01);
  }
  void SetUp() override {
    WifiTest::SetUp();
    banners.setFilterUnitID(kUnit);
  }
  const OAuthInfoWifi credentials{QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"),
                                  QStringLiteral("sec")};
  NotificationViewController banners;
};

using State = WiFiPodViewController::State;

TEST_F(WifiPodTest, TheFirstStateDependsOnHowThePodIsMade) {
  const struct {
    const char* name;
    DeviceOptions device;
    bool account;
    bool wizard;
    bool handed;
    State state;
    int reads;
  } cases[] = {
      {"plain device: read", {}, false, false, false, State::Loading, 1},
      {"fitness device without account: sign in", {.kinexa = true}, false, false, false, State::SignInNeeded, 0},
      {"fitness device with account: read", {.kinexa = true}, true, false, false, State::Loading, 1},
      {"scale over ANT: search and read", {.segment = 17, .mountType = 3}, false, false, false, State::ScaleSearch, 1},
      {"scale over ANT in the wizard: handed settings",
       {.segment = 17, .mountType = 3},
       false,
       true,
       true,
       State::List,
       0},
      {"handed settings: no read", {}, false, true, true, State::List, 0},
      {"not connected: nothing started", {.connected = false}, false, false, false, State::NotConnected, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    setDevice(c.device);
    if (c.account) {
      signInDevice(kUnit);
    } else {
      OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    }
    std::optional<ReadWifiSettingsResponse> handed;
    if (c.handed) handed = response({network("Home")});
    auto p = pod(handed, c.wizard, c.wizard ? std::optional<OAuthInfoWifi>(credentials) : std::nullopt);
    clock.pass(0.01);
    EXPECT_EQ(int(p->state()), int(c.state));
    EXPECT_EQ(fake.count("startReadWifiSettings:"), c.reads);
    if (c.handed) {
      // The handed settings serve once; the next state change reads the device.
      EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home"});
    }
  }
}

TEST_F(WifiPodTest, AReadEndingEarlyIsHandledAtHalfASecond) {
  auto p = pod();
  ASSERT_EQ(p->state(), State::Loading);
  clock.pass(0.1);
  complete(readToken, kPhaseSucceeded, reported(response({network("Home")})));
  EXPECT_EQ(p->state(), State::Loading);
  ASSERT_EQ(clock.delays().size(), 1);
  EXPECT_NEAR(clock.delays().first(), 0.4, 1e-9);
  // Another unit, another token and an unfinished progress change nothing.
  complete(readToken, kPhaseSucceeded, {}, kOtherUnit);
  complete(writeToken, kPhaseSucceeded);
  complete(readToken, kPhaseCopying);
  EXPECT_EQ(clock.delays().size(), 1);
  clock.pass(0.4);
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(ssids(p->accessPoints()), (QStringList{"Home", "WifiAddANewNetwork"}));
}

// The client serves callbacks while a call waits for its reply: an end that comes before the
// read's token is kept for it.
TEST_F(WifiPodTest, AnEndThatComesBeforeItsTokenIsNotLost) {
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (call.selector == "startReadWifiSettings:")
      complete(readToken, kPhaseSucceeded, reported(response({network("Home")})));
  });
  auto p = pod();
  clock.pass(1.0);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home"});
}

TEST_F(WifiPodTest, TheListIsSortedWithTheLinkRowLastBelowTheLimit) {
  const struct {
    QList<AccessPoint> stored;
    quint64 max;
    QStringList rows;
    State state;
  } cases[] = {
      {{network("beta"), network("Alpha"), network("alpha2")},
       7,
       {"Alpha", "alpha2", "beta", "WifiAddANewNetwork"},
       State::List},
      {{network("Home")}, 1, {"Home"}, State::List},
      {{}, 0, {}, State::NoNetworks},
      {{network("a"), network("b")}, 2, {"a", "b"}, State::List},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    auto p = pod();
    answerRead(response(c.stored, {}, c.max));
    EXPECT_EQ(ssids(p->accessPoints()), c.rows);
    EXPECT_EQ(int(p->state()), int(c.state));
    EXPECT_EQ(p->hasSavedAccessPoints(), !c.stored.isEmpty());
    EXPECT_EQ(p->heightOfRow(int(c.rows.size())), 1);
    EXPECT_EQ(p->cellForRow(int(c.rows.size())), nullptr);
    if (!c.rows.isEmpty()) {
      EXPECT_EQ(p->heightOfRow(0), 35);
    }
    if (c.max == 1) {
      EXPECT_EQ(p->headerLabel()->text(), "WifiNetworkWizardTitle");
    }
  }
}

// Whether the pod asks for the fitness account's sign-in before it shows networks.
TEST_F(WifiPodTest, TheSignInTruthTable) {
  const struct {
    bool kinexa;
    bool account;
    bool credentials;
    bool wizard;
    bool needsCredentials;
    bool signIn;
  } cases[] = {
      {false, false, false, true, true, false}, {true, false, true, false, false, true},
      {true, true, false, false, false, false}, {true, true, false, false, true, true},
      {true, true, false, true, false, true},   {true, true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kinexa << c.account << c.credentials << c.wizard << c.needsCredentials);
    setDevice({.kinexa = c.kinexa});
    if (c.account) {
      signInDevice(kUnit);
    } else {
      OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    }
    auto p = pod(response({network("Home")}, {}, 7, c.needsCredentials), c.wizard,
                 c.credentials ? std::optional<OAuthInfoWifi>(credentials) : std::nullopt);
    clock.pass(0.01);
    EXPECT_EQ(p->state() == State::SignInNeeded, c.signIn);
    EXPECT_EQ(p->hasWifiCredentials(), !c.signIn);
    EXPECT_EQ(p->signInButton()->isVisibleTo(p.get()), c.signIn);
    if (c.signIn) {
      EXPECT_TRUE(p->accessPoints().isEmpty());
      EXPECT_EQ(p->bodyLabel()->text(), "WifiNoKinexaAccount");
      EXPECT_EQ(p->genericAddOrCreateButton()->text(), "KinexaCreateAccount");
    }
  }
}

// Deleting writes the other saved networks; the deleted row offers Undo after the re-read; Undo
// writes it back last, and it shows "Saved" for two seconds.
TEST_F(WifiPodTest, DeleteAndUndo) {
  auto p = pod();
  answerRead(response({network("a"), network("b"), network("c")}));
  p->deletePressed(1);
  EXPECT_EQ(p->state(), State::Loading);
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"a", "c"}));
  EXPECT_FALSE(writes().last().oAuthInfo());
  // A second press while the write runs is ignored.
  p->deletePressed(0);
  EXPECT_EQ(writes().size(), 1);
  answerWrite();
  ASSERT_EQ(fake.count("startReadWifiSettings:"), 2);
  answerRead(response({network("a"), network("c")}));
  EXPECT_EQ(ssids(p->accessPoints()), (QStringList{"a", "b", "c", "WifiAddANewNetwork"}));
  ASSERT_TRUE(p->accessPoints().at(1)->isUndoPoint());
  EXPECT_EQ(p->cellForRow(1)->objectName(), "UndoCell");
  p->undoPressed(1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"a", "c", "b"}));
  answerWrite();
  clock.time += 1.0;
  complete(readToken, kPhaseSucceeded, reported(response({network("a"), network("c"), network("b")})));
  clock.pass(0.01);
  const AccessPointModelPtr restored = p->accessPoints().at(1);
  EXPECT_EQ(restored->ssid(), "b");
  EXPECT_FALSE(restored->isUndoPoint());
  EXPECT_TRUE(restored->isNewlySaved());
  clock.pass(2.0);
  EXPECT_FALSE(restored->isNewlySaved());
}

TEST_F(WifiPodTest, AFailedWriteRestoresTheList) {
  auto p = pod();
  answerRead(response({network("a"), network("b")}));
  p->deletePressed(0);
  answerWrite(kPhaseFailed);
  EXPECT_FALSE(p->accessPoints().at(0)->isUndoPoint());
  EXPECT_FALSE(p->pendingDeleteAccessPoint());
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "ErrorSavingChanges");
  // A write the service does not start fails at once.
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>());
  clock.pass(0.01);
  p->deletePressed(0);
  EXPECT_FALSE(p->runningOperationToken());
  EXPECT_FALSE(p->pendingDeleteAccessPoint());
}

// Adding an open network from the sheet writes the saved rows and it, with the credentials;
// editing writes without them and without the edited row.
TEST_F(WifiPodTest, AddingAndEditingThroughTheSheet) {
  signInDevice(kUnit);
  setDevice({});
  auto p = pod(response({network("Home", kWifiSecurityWPA2, "homepassword")}, {network("Library", kWifiSecurityOpen)}),
               false, credentials);
  clock.pass(0.01);
  ASSERT_EQ(p->state(), State::List);
  // The row that adds a network is a button that opens the chooser.
  QWidget* linkRow = p->cellForRow(int(p->accessPoints().size()) - 1);
  ASSERT_NE(linkRow, nullptr);
  auto* add = linkRow->findChild<QPushButton*>(QStringLiteral("addNetworkButton"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "+ WifiAddANewNetwork");
  add->click();
  ASSERT_TRUE(p->setupWindow());
  EXPECT_EQ(p->setupWindow()->windowTitle(), "WifiTitle");
  // The stored network is not offered again.
  EXPECT_EQ(ssids(p->setupWindow()->accessPoints()), QStringList{"Library"});
  p->setupWindow()->add(p->setupWindow()->accessPoints().at(0));
  QCoreApplication::processEvents();
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().last().accessPoints()), (QStringList{"Home", "Library"}));
  ASSERT_TRUE(writes().last().oAuthInfo());
  EXPECT_EQ(writes().last().oAuthInfo()->oauthToken(), "tok");
  answerWrite();
  answerRead(response({network("Home", kWifiSecurityWPA2, "homepassword"), network("Library", kWifiSecurityOpen)}));
  EXPECT_TRUE(p->accessPoints().at(1)->isNewlySaved());

  p->editPressed(0);
  WifiSetupWindowController* edit = p->setupWindow();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isEditing());
  EXPECT_EQ(edit->windowTitle(), "UpdatePassword") << "the edit sheet says what it changes";
  chooseSecurity(*edit, kWifiSecurityOpen);
  edit->manualAddDone();
  // The sheet wrote the network itself; the pod only updates its list.
  ASSERT_EQ(writes().size(), 2);
  EXPECT_TRUE(writes().last().oAuthInfo()) << "the sheet's own write carries the credentials it was given";
  clock.pass(1.0);
  complete(writeToken, kPhaseSucceeded);
  QCoreApplication::processEvents();
  EXPECT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Home", "Library"}));
  EXPECT_EQ(p->savedAccessPoints().at(0)->securityType(), kWifiSecurityOpen);
}

// A Wi-Fi scale over ANT keeps searching: 30 seconds while another ANT device is attached, else 5.
TEST_F(WifiPodTest, AScaleOverAntRetriesItsRead) {
  setDevice({.segment = 17, .mountType = 3});
  for (const bool otherAnt : {false, true}) {
    SCOPED_TRACE(otherAnt);
    clock.blocks.clear();
    ClientDevice::Fields other = ActiveItem::sharedInstance().device()->fields();
    other.unitID = kOtherUnit;
    other.mountType = otherAnt ? 3 : 0;
    fake.replyList("getDevices", QList<ClientDevice>{*ActiveItem::sharedInstance().device(), ClientDevice(other)});
    auto p = pod();
    ASSERT_EQ(p->state(), State::ScaleSearch);
    fake.clearCalls();
    clock.pass(1.0);
    complete(readToken, kPhaseFailed);
    clock.pass(0.01);
    EXPECT_EQ(p->state(), State::ScaleSearch);
    EXPECT_FALSE(banners.currentNotification());
    ASSERT_EQ(clock.delays().size(), 1);
    EXPECT_NEAR(clock.delays().first(), otherAnt ? 29.99 : 4.99, 1e-6);
    EXPECT_EQ(fake.count("startReadWifiSettings:"), 0);
    clock.pass(30.0);
    EXPECT_EQ(fake.count("startReadWifiSettings:"), 1);
  }
}

TEST_F(WifiPodTest, AFailedReadShowsTheBannerForTheDevice) {
  for (const bool music : {false, true}) {
    SCOPED_TRACE(music);
    setDevice({.music = music});
    auto p = pod();
    clock.pass(1.0);
    complete(readToken, kPhaseFailed);
    clock.pass(0.01);
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
    EXPECT_EQ(banners.currentNotification()->displayText(),
              music ? "ErrorSavingChangesFreeUpSpace" : "ErrorSavingChanges");
    EXPECT_EQ(p->state(), State::NoNetworks);
    EXPECT_EQ(p->settingsResponse()->maxAccessPoints(), 7u);
  }
}

// After the first successful write the fitness service hears once that the device's Wi-Fi is set up.
TEST_F(WifiPodTest, TheWifiReportIsSentOnce) {
  signInDevice(kUnit);
  auto p = pod();
  answerRead(response({network("a"), network("b")}));
  const auto reports = [this] {
    int n = 0;
    for (const auto& r : received())
      if (r.method == "PUT" && r.path == QStringLiteral("/device-service/deviceregistration/device/%1").arg(kUnit)) ++n;
    return n;
  };
  p->deletePressed(0);
  answerWrite();
  ASSERT_TRUE(waitUntil([&] { return p->hasSentWifiStatus(); }, 10s));
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(lastRequest().json().value(QStringLiteral("wifiSetup")).toString(), "true");
  answerRead(response({network("b")}));
  p->deletePressed(0);
  answerWrite();
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(p->hasSentWifiStatus());
  EXPECT_EQ(reports(), 1);
}

// Sign-in: no list goes to the sheet when the pod shows no networks; a cancel puts the device's
// previous fitness-service entry back; a success takes the settings the sheet read.
TEST_F(WifiPodTest, SignIn) {
  setDevice({.kinexa = true});
  signInDevice(kUnit, QStringLiteral("old-token"), QStringLiteral("old-secret"));
  QVariantMap arguments;
  KinexaSignInResults results;
  PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), [&](QWidget* parent, const QVariantMap& a) {
    arguments = a;
    struct Sheet final : QDialog, KinexaSignInSheet {
      explicit Sheet(QWidget* parent, KinexaSignInResults r) : QDialog(parent), r(std::move(r)) {}
      const KinexaSignInResults& results() const override { return r; }
      KinexaSignInResults r;
    };
    return static_cast<QDialog*>(new Sheet(parent, results));
  });
  auto p = pod(response({network("Home")}, {}, 7, true));
  clock.pass(0.01);
  ASSERT_EQ(p->state(), State::SignInNeeded);
  p->signIn();
  EXPECT_EQ(arguments.value(QStringLiteral("state")).toInt(), 4);
  EXPECT_TRUE(arguments.value(QStringLiteral("showKinexaLegalTerms")).toBool());
  EXPECT_FALSE(arguments.contains(QStringLiteral("accessPoints")));
  // The sheet replaced the keychain entry and then was cancelled: the old one is back.
  OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(dialogs.openSheet());
  dialogs.openSheet()->done(0);
  const auto kept = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->authKey(), "old-token");
  EXPECT_EQ(p->state(), State::SignInNeeded);

  results.oauthInfoWifi = credentials;
  results.dodozeAccount =
      DodozeAccount(QStringLiteral("u1"), QStringLiteral("rita"), QStringLiteral("rita@example.com"), 0, false);
  results.wifiResponse = response({network("Home"), network("Cabin")});
  p->addOrCreatePressed();
  EXPECT_EQ(arguments.value(QStringLiteral("state")).toInt(), 6);
  dialogs.openSheet()->done(1);
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::List);
  EXPECT_EQ(p->wifiOAuth()->oauthToken(), "tok");
  EXPECT_EQ(ssids(p->savedAccessPoints()), (QStringList{"Cabin", "Home"}));
  EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 1);
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 0);
}

TEST_F(WifiPodTest, TheDeviceComingAndGoing) {
  auto p = pod();
  answerRead(response({network("a")}));
  ClientDevice::Fields gone = ActiveItem::sharedInstance().device()->fields();
  gone.connected = false;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  clock.pass(0.01);
  EXPECT_EQ(p->state(), State::NotConnected);
  EXPECT_TRUE(p->accessPoints().isEmpty());
  EXPECT_EQ(p->bodyLabel()->text(), "WifiNotConnectedError");
  EXPECT_FALSE(p->genericAddOrCreateButton()->isEnabled());
  // Nothing is asked while the pod waits for the device.
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  p->addOrCreatePressed();
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 1);
  gone.connected = true;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(gone)); });
  clock.pass(0.01);
  EXPECT_EQ(fake.count("startReadWifiSettings:"), 2);
}

// ---- The add-device step

TEST_F(WifiPodTest, TheStepGoesOnAtOnceExceptForAScaleWithoutNetworks) {
  for (const bool scale : {false, true}) {
    SCOPED_TRACE(scale);
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.segment = scale ? 17 : 2;
    traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
    PendingItem::sharedInstance().setDevice(hubtest::devicePtr(traits));
    ActiveItem::sharedInstance().setDevice(nullptr);
    AddDeviceData data;
    data.setWifiResponse(response({}));
    WifiViewController step(&data, fake, &banners, PendingItem::sharedInstance());
    int made = 0;
    step.setPodMaker([&](WifiViewController&) {
      ++made;
      return new WiFiPodViewController(nullptr, fake, OAuthUtil::sharedInstance(), &banners, data.wifiResponse(),
                                       data.wifiOAuth(), true, ActiveItem::sharedInstance(),
                                       PendingItem::sharedInstance(), clock.clock());
    });
    EXPECT_EQ(step.canMoveForward(), !scale);
    step.viewDidAppear(false);
    clock.pass(0.01);
    ASSERT_TRUE(step.wifiController());
    EXPECT_EQ(step.canMoveForward(), !scale);
    EXPECT_EQ(step.nextButton()->isEnabled(), !scale);
    // A network saved by the sheet lets a scale go on; deleting it stops it again.
    fake.clearCalls();
    step.wifiController()->addOrCreatePressed();
    WifiSetupWindowController* sheet = step.wifiController()->setupWindow();
    ASSERT_TRUE(sheet);
    sheet->addOrCreatePressed();
    type(sheet->networkNameInput(), QStringLiteral("Home"));
    sheet->manualAddDone();
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded);
    QCoreApplication::processEvents();
    clock.pass(0.01);
    EXPECT_TRUE(step.wifiController()->hasSavedAccessPoints());
    EXPECT_TRUE(step.canMoveForward());
    step.wifiController()->deletePressed(0);
    answerWrite();
    answerRead(response({}));
    EXPECT_EQ(step.canMoveForward(), !scale);
    step.viewDidAppear(false);
    EXPECT_EQ(made, 1);
  }
}

TEST_F(WifiPodTest, TheStepIsRegisteredForTheWizard) {
  registerDeviceSettingsPages();
  AddDeviceData data;
  QWidget* page = PageFactory::createPage(QStringLiteral("WifiViewController"), PageContext{nullptr, &banners},
                                          {{QStringLiteral("addDeviceData"), QVariant::fromValue<QObject*>(&data)}});
  ASSERT_TRUE(page);
  EXPECT_TRUE(qobject_cast<WifiViewController*>(page));
  delete page;
  PageFactory::registerPage(QStringLiteral("WifiViewController"), {});
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kWiFiPod), {});
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod), {});
}

}  // namespace
