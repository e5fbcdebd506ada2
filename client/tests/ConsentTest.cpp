// The consent manager on the fake service (results, windows, refreshes, the turn, the time-out
// and the sign-in), the consent prompt windows and the withdrawal windows (the password check
// and the revocation against the simulator).

#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/ConsentWindows.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/SheetAttachment.h"
#include "client/tests/HubTestSupport.h"
#include "core/IPC/IPCRecords.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

using hubtest::settle;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;

GetConsentContentResponse text(ConsentType type, int paragraphs, const QString& version = QStringLiteral("v1")) {
  GetConsentContentResponse response;
  response.consentType = type;
  response.headline = QStringLiteral("Headline %1").arg(type);
  for (int i = 0; i < paragraphs; ++i)
    response.content << ConsentCopy{QStringLiteral("Paragraph %1 of %2").arg(i + 1).arg(type), {}, {}};
  response.links << ConsentLink{QStringLiteral("Read the policy"),
                                QUrl(QStringLiteral("https://www.dodoze.com/privacy/"))};
  response.primaryResponseText = QStringLiteral("Agree");
  response.secondaryResponseText = QStringLiteral("Decline");
  response.version = version;
  response.localeCode = QStringLiteral("en-US");
  return response;
}

SetConsentResponse stored(ConsentType type, bool success = true, quint32 unit = kUnit) {
  SetConsentResponse response;
  response.success = success;
  response.consentType = type;
  response.consentState = success ? kConsentStateGranted : kConsentStateUnknown;
  response.unitId = unit;
  return response;
}

// The records the fake received for one call, decoded.
template <class T>
QList<T> sent(const FakeIpcClient& fake, const QByteArray& selector) {
  return fake.sentRecords<T>(selector);
}

class ConsentTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    setProgramWindow(&mainWindow);
    mainWindow.resize(900, 700);
    mainWindow.show();
    dialogs.setOnSheet([this](QDialog* sheet) { shownSheets << sheet->objectName(); });
  }
  QDialog* sheetNamed(const QString& name) const {
    for (QDialog* sheet : dialogs.sheets())
      if (sheet && sheet->objectName() == name && sheet->isVisible()) return sheet;
    return nullptr;
  }
  // The sheets begun so far, in order.
  QStringList sheetNames() const { return shownSheets; }
  void fire(const std::function<void(IPCClientListener&)>& callback) { hubtest::fire(fake, callback); }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  QMainWindow mainWindow;
  QStringList shownSheets;
};

class ConsentManagerTest : public ConsentTestBase {
 protected:
  struct Outcome {
    std::optional<quint64> result;
    std::optional<Error> error;
    bool settled = false;
  };
  std::shared_ptr<Outcome> check(QList<ConsentType> types, quint32 unit = kUnit) {
    auto outcome = std::make_shared<Outcome>();
    CheckConsentsRequest request;
    request.unitId = unit;
    request.supportsKinexa = true;
    request.consentTypes = std::move(types);
    manager().checkForConsents(request,
                               [outcome](const std::optional<quint64>& result, const std::optional<Error>& error) {
                                 outcome->result = result;
                                 outcome->error = error;
                                 outcome->settled = true;
                               });
    settle();
    return outcome;
  }
  ConsentManager& manager() {
    ConsentManager& m = ConsentManager::forClient(fake);
    m.setWindowProvider([this] { return &mainWindow; });
    return m;
  }
  void answerCheck(ConsentResult result, quint32 unit = kUnit, quint64 requestId = 0) {
    fire([&](IPCClientListener& l) {
      l.checkConsentsComplete(CheckConsentsResponse{result, unit, requestId}, std::nullopt);
    });
  }
  void answerState(ConsentType type, ConsentState state, quint32 unit = kUnit) {
    fire([&](IPCClientListener& l) { l.getConsentComplete(GetConsentResponse{type, state, unit, {}}, std::nullopt); });
  }
  static bool rejectedWith(const Outcome& o, qint64 code) {
    return o.settled && !o.result && o.error && o.error->is(QString::fromLatin1(kVastelErrorDomain), code);
  }
};

TEST_F(ConsentManagerTest, ResultsWithoutAsking) {
  const struct {
    const char* name;
    ConsentResult result;
    std::optional<quint64> fulfilled;
    qint64 rejected;
    bool alert;
  } cases[] = {
      {"0: nothing applies", kConsentResultNotApplicable, 0, 0, false},
      {"1: all granted", kConsentResultGranted, 1, 0, false},
      {"2: withdrawn", kConsentResultNotGranted, std::nullopt, kVastelConsentNotGrantedError, false},
      {"5: no account data", kConsentResultCountryUnknown, std::nullopt, kVastelConsentNotGrantedError, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype alerts = dialogs.alerts().size();
    auto outcome = check({kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy});
    ASSERT_EQ(sent<CheckConsentsRequest>(fake, "checkConsents:").last().consentTypes,
              (QList<ConsentType>{kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy}));
    // An answer for another unit is not this check's, nor one that names another check.
    answerCheck(kConsentResultGranted, kUnit + 1);
    EXPECT_FALSE(outcome->settled);
    const quint64 asked = sent<CheckConsentsRequest>(fake, "checkConsents:").last().requestId;
    EXPECT_NE(asked, 0u);
    answerCheck(kConsentResultGranted, kUnit, asked + 1);
    EXPECT_FALSE(outcome->settled);
    answerCheck(c.result, kUnit, asked);
    ASSERT_TRUE(outcome->settled);
    EXPECT_EQ(outcome->result, c.fulfilled);
    if (c.rejected) {
      EXPECT_TRUE(rejectedWith(*outcome, c.rejected));
    }
    settle();
    EXPECT_EQ(dialogs.alerts().size() - alerts, c.alert ? 1 : 0);
    if (c.alert) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, "GenericManifestFailureHeader");
    }
    EXPECT_TRUE(dialogs.sheets().isEmpty());
  }
}

TEST_F(ConsentManagerTest, StatesThatNeedNoWindow) {
  // Granted, or expired only where nothing is asked (type 2): fulfilled with 1 and no window.
  for (ConsentState state : {kConsentStateGranted, kConsentStateExpired}) {
    auto outcome = check({kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload});
    answerCheck(kConsentResultAskUser);
    const auto asked = sent<GetConsentRequest>(fake, "getConsent:");
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.at(asked.size() - 2), (GetConsentRequest{kUnit, kConsentTypeKinexaUpload, true}));
    answerState(kConsentTypeKinexaUpload, kConsentStateGranted);
    EXPECT_FALSE(outcome->settled);
    answerState(kConsentTypeAccountDeviceUpload, state);
    EXPECT_EQ(outcome->result, std::optional<quint64>(1));
    EXPECT_TRUE(dialogs.sheets().isEmpty());
  }
  // A state that could not be read ends the check with 220.
  auto unreadable = check({kConsentTypeKinexaUpload});
  answerCheck(kConsentResultAskUser);
  answerState(kConsentTypeKinexaUpload, kConsentStateFailed);
  EXPECT_TRUE(rejectedWith(*unreadable, kVastelConsentUnansweredError));
}

// Types 6 and 1 both need asking: the multiple window first; once agreed, types 1 and 2 are
// refreshed and only then the opt-in window shows; its answer fulfils with 1.
TEST_F(ConsentManagerTest, MultipleWindowThenOptIn) {
  auto outcome = check({kConsentTypeKinexaPrivacy, kConsentTypeKinexaUpload});
  answerCheck(kConsentResultAskUser);
  answerState(kConsentTypeKinexaPrivacy, kConsentStateExpired);
  answerState(kConsentTypeKinexaUpload, kConsentStateUnknown);
  EXPECT_EQ(sheetNames(), QStringList{"MultipleConsentWindowController"});
  EXPECT_TRUE(sent<RefreshConsentRequest>(fake, "refreshConsent:").isEmpty());
  sheetNamed("MultipleConsentWindowController")->done(1);
  settle();
  EXPECT_EQ(
      sent<RefreshConsentRequest>(fake, "refreshConsent:"),
      (QList<RefreshConsentRequest>{{kUnit, kConsentTypeKinexaUpload}, {kUnit, kConsentTypeAccountDeviceUpload}}));
  EXPECT_EQ(sheetNames(), (QStringList{"MultipleConsentWindowController", "RevokeConsentOptInOptOutWindowController"}));
  EXPECT_FALSE(outcome->settled);
  sheetNamed("RevokeConsentOptInOptOutWindowController")->done(kRevokeGoOnCode);
  settle();
  EXPECT_EQ(outcome->result, std::optional<quint64>(1));
}

TEST_F(ConsentManagerTest, ClosedWindowsReject) {
  // The multiple window closed: 220, and no single window.
  auto closed = check({kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy, kConsentTypeKinexaUpload});
  answerCheck(kConsentResultAskUser);
  answerState(kConsentTypeKinexaPrivacy, kConsentStateExpired);
  answerState(kConsentTypeGolfPrivacy, kConsentStateUnknown);
  answerState(kConsentTypeKinexaUpload, kConsentStateUnknown);
  sheetNamed("MultipleConsentWindowController")->done(0);
  settle();
  EXPECT_TRUE(rejectedWith(*closed, kVastelConsentUnansweredError));
  EXPECT_EQ(sheetNames(), QStringList{"MultipleConsentWindowController"});

  // Two single windows, one closed without an answer: both stay until each ends; 220.
  auto singles = check({kConsentTypeKinexaUpload, kConsentTypeAutomotiveGeneral});
  answerCheck(kConsentResultAskUser);
  answerState(kConsentTypeKinexaUpload, kConsentStateExpired);
  answerState(kConsentTypeAutomotiveGeneral, kConsentStateUnknown);
  QDialog* optIn = sheetNamed("RevokeConsentOptInOptOutWindowController");
  QDialog* single = sheetNamed("ConsentModalWindowController");
  ASSERT_TRUE(optIn && single);
  single->done(0);
  settle();
  EXPECT_FALSE(singles->settled);
  optIn->done(kRevokeGoOnCode);
  settle();
  EXPECT_TRUE(rejectedWith(*singles, kVastelConsentUnansweredError));
  // Type 1 has nothing to refresh.
  EXPECT_TRUE(sent<RefreshConsentRequest>(fake, "refreshConsent:").isEmpty());
}

TEST_F(ConsentManagerTest, ChecksTakeTurnsAndALostReplyTimesOut) {
  // Long enough that the first check is still waiting when the second comes, on a loaded
  // machine too; short enough for the case to see it run out.
  platform::UserDefaults::standard().setObject(1.0, QString::fromLatin1(ConsentManager::kTimeoutSetting));
  auto first = check({kConsentTypeKinexaPrivacy});
  auto second = check({kConsentTypeKinexaUpload}, kUnit + 1);
  EXPECT_EQ(fake.count("checkConsents:"), 1) << "the second waits for its turn";
  EXPECT_EQ(manager().queuedCount(), 1);
  // No answer for the first: it ends with 220 and frees the turn.
  ASSERT_TRUE(waitUntil([&] { return first->settled; }, 5s));
  EXPECT_TRUE(rejectedWith(*first, kVastelConsentUnansweredError));
  ASSERT_TRUE(waitUntil([&] { return fake.count("checkConsents:") == 2; }, 5s));
  answerCheck(kConsentResultGranted, kUnit + 1);
  EXPECT_EQ(second->result, std::optional<quint64>(1));
  platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(ConsentManager::kTimeoutSetting));
}

// Result 4 asks for the sign-in; a sign-in sheet closed rejects with its error (202) and the
// next check can start; a sign-in that succeeds asks the service again in the same turn.
TEST_F(ConsentManagerTest, SignInFirst) {
  auto closed = check({kConsentTypeKinexaPrivacy});
  answerCheck(kConsentResultSignIn);
  QDialog* signIn = sheetNamed(QString::fromLatin1(kKinexaSignInWindow));
  ASSERT_NE(signIn, nullptr) << sheetNames().join(',').toStdString();
  signIn->done(0);
  settle();
  EXPECT_TRUE(rejectedWith(*closed, kVastelTicketExchangeFailedError));

  auto signedIn = check({kConsentTypeKinexaPrivacy});
  answerCheck(kConsentResultSignIn);
  const int asked = fake.count("checkConsents:");
  signIn = dialogs.openSheet();
  ASSERT_NE(signIn, nullptr);
  signIn->done(1);
  settle();
  EXPECT_EQ(fake.count("checkConsents:"), asked + 1);
  answerCheck(kConsentResultGranted);
  EXPECT_EQ(signedIn->result, std::optional<quint64>(1));
}

// ---- The prompt windows

class ConsentWindowsTest : public ConsentTestBase {};

TEST_F(ConsentWindowsTest, SingleWindowAnswersAndErrors) {
  env.useShippedStrings();
  ConsentModalWindowController window(kUnit, fake, kConsentTypeAutomotiveGeneral, kConsentStateExpired, &mainWindow);
  window.show();
  EXPECT_TRUE(window.isLoading());
  EXPECT_EQ(sent<GetConsentContentRequest>(fake, "getContent:"),
            (QList<GetConsentContentRequest>{{kConsentStateExpired, kConsentTypeAutomotiveGeneral}}));
  // A text of another type changes nothing.
  fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeKinexaUpload, 2), std::nullopt); });
  EXPECT_TRUE(window.isLoading());
  GetConsentContentResponse reply = text(kConsentTypeAutomotiveGeneral, 2, "v7");
  reply.content[1].body = QStringLiteral("<b>not markup</b>");
  fire([&](IPCClientListener& l) { l.getContentComplete(reply, std::nullopt); });
  EXPECT_FALSE(window.isLoading());
  EXPECT_EQ(window.header()->text(), "Headline 3");
  EXPECT_EQ(window.header()->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.body()->text(), "Paragraph 1 of 3\r\n\r\n<b>not markup</b>");
  EXPECT_EQ(window.primaryButton()->text(), "Agree");
  EXPECT_TRUE(window.okButton()->isHidden());
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("consent-window"));

  std::optional<int> ended;
  QObject::connect(&window, &QDialog::finished, [&](int code) { ended = code; });
  window.secondaryButtonClicked();
  const auto stores = sent<SetConsentRequest>(fake, "setConsent:");
  ASSERT_EQ(stores.size(), 1);
  EXPECT_FALSE(stores.at(0).consented);
  EXPECT_EQ(stores.at(0).version, "v7");
  EXPECT_FALSE(stores.at(0).userInitiated);
  // A failed store: the error state; OK then ends with 1.
  fire([](IPCClientListener& l) { l.setConsentComplete(stored(kConsentTypeAutomotiveGeneral, false), std::nullopt); });
  EXPECT_FALSE(ended.has_value());
  EXPECT_EQ(window.header()->text(), "Dodoze Is Not Available");
  EXPECT_TRUE(window.primaryButton()->isHidden());
  window.okButtonClicked();
  EXPECT_EQ(ended, std::optional<int>(1));
}

TEST_F(ConsentWindowsTest, SingleWindowOfAGrantedConsentStoresNothing) {
  ConsentModalWindowController window(kUnit, fake, kConsentTypeAutomotiveGeneral, kConsentStateGranted, &mainWindow);
  std::optional<int> ended;
  QObject::connect(&window, &QDialog::finished, [&](int code) { ended = code; });
  fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeAutomotiveGeneral, 1), std::nullopt); });
  window.primaryButtonClicked();
  EXPECT_EQ(ended, std::optional<int>(0));
  EXPECT_EQ(fake.count("setConsent:"), 0);
  // A declined consent stored ends with 1, like an agreed one.
  ConsentModalWindowController other(kUnit, fake, kConsentTypeAutomotiveGeneral, kConsentStateExpired, &mainWindow);
  std::optional<int> otherEnded;
  QObject::connect(&other, &QDialog::finished, [&](int code) { otherEnded = code; });
  fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeAutomotiveGeneral, 1), std::nullopt); });
  other.secondaryButtonClicked();
  fire([](IPCClientListener& l) {
    l.setConsentComplete(stored(kConsentTypeAutomotiveGeneral, true, kUnit + 1), std::nullopt);
  });
  EXPECT_FALSE(otherEnded.has_value()) << "another unit's store";
  fire([](IPCClientListener& l) { l.setConsentComplete(stored(kConsentTypeAutomotiveGeneral), std::nullopt); });
  EXPECT_EQ(otherEnded, std::optional<int>(1));
}

TEST_F(ConsentWindowsTest, MultipleWindowRowsInArrivalOrderAndTicks) {
  env.useShippedStrings();
  MultipleConsentWindowController window(
      kUnit, fake, {{kConsentTypeKinexaPrivacy, kConsentStateExpired}, {kConsentTypeGolfPrivacy, kConsentStateUnknown}},
      &mainWindow);
  window.show();
  EXPECT_EQ(window.consentTitle()->text(), "Dodoze Privacy Policy");
  EXPECT_FALSE(window.continueButton()->isEnabled());
  fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeGolfPrivacy, 1, "golf-1"), std::nullopt); });
  EXPECT_TRUE(window.isLoading());
  fire(
      [](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeKinexaPrivacy, 1, "kinexa-2"), std::nullopt); });
  EXPECT_FALSE(window.isLoading());
  ASSERT_EQ(window.numberOfRows(), 2);
  EXPECT_EQ(window.rowAt(0)->headline()->text(), "Paragraph 1 of 7");
  EXPECT_EQ(window.rowAt(1)->headline()->text(), "Paragraph 1 of 6");
  EXPECT_EQ(window.rowAt(2), nullptr);
  window.rowAt(0)->checkBox()->click();
  EXPECT_FALSE(window.continueButton()->isEnabled());
  window.rowAt(1)->checkBox()->click();
  EXPECT_TRUE(window.continueButton()->isEnabled());
  window.rowAt(1)->checkBox()->click();
  EXPECT_FALSE(window.continueButton()->isEnabled()) << "a second tick unticks";
  window.rowAt(1)->checkBox()->click();
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("multiple-consent-window"));
  std::optional<int> ended;
  QObject::connect(&window, &QDialog::finished, [&](int code) { ended = code; });
  window.continueClicked();
  const auto stores = sent<SetConsentRequest>(fake, "setConsent:");
  ASSERT_EQ(stores.size(), 2);
  for (const auto& store : stores) {
    EXPECT_TRUE(store.consented);
    EXPECT_EQ(store.version, "kinexa-2") << "the version of the text that came last";
  }
  fire([](IPCClientListener& l) { l.setConsentComplete(stored(kConsentTypeGolfPrivacy), std::nullopt); });
  EXPECT_FALSE(ended.has_value());
  fire([](IPCClientListener& l) { l.setConsentComplete(stored(kConsentTypeKinexaPrivacy), std::nullopt); });
  EXPECT_EQ(ended, std::optional<int>(1));
}

// ---- The withdrawal windows

class RevokeWindowsTest : public ConsentTestBase {
 protected:
  std::shared_ptr<const ClientDevice> device() {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.kinexa = true;
    ClientDevice d = hubtest::device(traits);
    ClientDevice::Fields f = d.fields();
    f.registrationEmail = QStringLiteral("runner@example.com");
    return std::make_shared<const ClientDevice>(f);
  }
};

TEST_F(RevokeWindowsTest, OptInAndOptOut) {
  env.useShippedStrings();
  const struct {
    const char* name;
    bool optIn;
    const char* button;  // "cancel", "refuse", "delete"
    std::optional<SetConsentResponse> reply;
    std::optional<qint64> errorCode;
    std::optional<int> ended;
    bool alert;
  } cases[] = {
      {"opt-in: an agreement stored", true, "cancel", stored(kConsentTypeKinexaUpload), {}, kRevokeGoOnCode, false},
      {"opt-in: a refusal stored", true, "refuse", stored(kConsentTypeKinexaUpload), {}, kRevokeGoOnCode, false},
      {"opt-in: refused by the service with 406", true, "cancel", stored(kConsentTypeKinexaUpload, false), 406, 0,
       false},
      {"opt-in: another failure stays with an alert", true, "cancel", stored(kConsentTypeKinexaUpload, false), 500,
       std::nullopt, true},
      {"opt-in: delete my data", true, "delete", std::nullopt, {}, 0, false},
      {"opt-out: cancel keeps the consent", false, "cancel", std::nullopt, {}, 0, false},
      {"opt-out: delete my data", false, "delete", std::nullopt, {}, kRevokeGoOnCode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    const qsizetype alerts = dialogs.alerts().size();
    RevokeConsentOptInOptOutWindowController window(device(), fake, c.optIn, nullptr, nullptr, &mainWindow);
    std::optional<int> ended;
    QObject::connect(&window, &QDialog::finished, [&](int code) { ended = code; });
    window.show();
    EXPECT_EQ(sent<GetConsentContentRequest>(fake, "getContent:"),
              (QList<GetConsentContentRequest>{
                  {c.optIn ? kConsentStateUnknown : kConsentStateGranted, kConsentTypeKinexaUpload}}));
    fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeKinexaUpload, 4), std::nullopt); });
    ASSERT_TRUE(window.showsContent());
    EXPECT_TRUE(window.paragraphs().at(4)->isHidden()) << "four items: the fifth field hides";
    EXPECT_EQ(window.doNotAgreeButton()->isHidden(), !c.optIn);
    EXPECT_EQ(window.deleteDataButton()->isHidden(), c.optIn);
    if (c.optIn && QLatin1String(c.button) == "cancel") ostrel::uitest::saveSnapshot(&window, "opt-in-window");
    if (QLatin1String(c.button) == "cancel") window.cancelButton()->click();
    if (QLatin1String(c.button) == "refuse") window.doNotAgreeClicked();
    if (QLatin1String(c.button) == "delete") window.deleteMyDataClicked();
    const auto stores = sent<SetConsentRequest>(fake, "setConsent:");
    const bool stores_ = c.optIn && QLatin1String(c.button) != "delete";
    ASSERT_EQ(stores.size(), stores_ ? 1 : 0);
    if (stores_) {
      EXPECT_EQ(stores.at(0).consented, QLatin1String(c.button) == "cancel");
    }
    if (c.reply) {
      std::optional<Error> error;
      if (c.errorCode)
        error = Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain), *c.errorCode, QString());
      fire([&](IPCClientListener& l) { l.setConsentComplete(*c.reply, error); });
    }
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(dialogs.alerts().size() - alerts, c.alert ? 1 : 0);
  }
}

TEST_F(RevokeWindowsTest, ATextThatCannotBeHadShowsTheErrorWithCancel) {
  env.useShippedStrings();
  RevokeConsentPrimaryWindowController window(device(), fake, nullptr, nullptr, &mainWindow);
  window.show();
  EXPECT_EQ(sent<GetConsentRequest>(fake, "getConsent:"),
            (QList<GetConsentRequest>{{kUnit, kConsentTypeKinexaUpload, false}}));
  // Another window's text does not fill this one.
  fire([](IPCClientListener& l) { l.getContentComplete(text(kConsentTypeKinexaUpload, 4), std::nullopt); });
  EXPECT_FALSE(window.showsContent());
  fire([](IPCClientListener& l) {
    l.getContentComplete(GetConsentContentResponse{}, vastelError(kVastelInvalidConsentContentError, QString()));
  });
  ASSERT_TRUE(window.showsContent());
  EXPECT_TRUE(window.showsTextError());
  EXPECT_EQ(window.pageHeader()->text(), "Dodoze Is Not Available");
  EXPECT_TRUE(window.deleteDataButton()->isHidden());
  EXPECT_EQ(window.cancelButton()->text(), "Cancel");
  std::optional<int> ended;
  QObject::connect(&window, &QDialog::finished, [&](int code) { ended = code; });
  window.cancelButton()->click();
  EXPECT_EQ(ended, std::optional<int>(0));
}

class RevokeSecondaryTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    env.useShippedStrings();
    signInDevice(kUnit);
    ServicesOAuthInfo tokens =
        ServicesOAuthInfo::initWithJsonResponse(QJsonObject{{"access_token", "store-access"},
                                                            {"token_type", "Bearer"},
                                                            {"refresh_token", "r"},
                                                            {"customerId", "C0FFEE00-1234-4321-8888-000000000001"},
                                                            {"expires_in", 3600}});
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeItInfo(
        ITServicesData(tokens, "runner@example.com", "md-1", tokens.customerId()), QString::number(kUnit), nullptr));
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.kinexa = true;
    ClientDevice::Fields f = hubtest::device(traits).fields();
    f.registrationEmail = QStringLiteral("registered@example.com");
    window = std::make_unique<RevokeConsentSecondaryWindowController>(std::make_shared<const ClientDevice>(f), fake,
                                                                      nullptr, &bar, nullptr);
    QObject::connect(window.get(), &QDialog::finished, [this](int code) { ended = code; });
    window->show();
    GetConsentContentResponse reply = text(kConsentTypeDataDeletionConfirmation, 2, "del-3");
    reply.content[0].style = QStringLiteral("emphasis");
    fake.fire([&](IPCClientListener& l) { l.getContentComplete(reply, std::nullopt); });
  }
  void type(const QString& password) {
    window->hiddenPasswordField()->setText(password);
    emit window->hiddenPasswordField()->textEdited(password);
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  NotificationViewController bar;
  std::unique_ptr<RevokeConsentSecondaryWindowController> window;
  std::optional<int> ended;
};

TEST_F(RevokeSecondaryTest, AnEmptyPasswordSendsNothing) {
  ASSERT_TRUE(window->showsContent());
  // The account's address replaces the registration's once the account query answers.
  ASSERT_TRUE(waitUntil([&] { return window->paragraphs().at(2)->text().contains("runner@example.com"); }, 10s))
      << window->paragraphs().at(2)->text().toStdString();
  ostrel::uitest::saveSnapshot(window.get(), QStringLiteral("delete-data-window"));
  const qsizetype before = received().size();
  window->deleteMyDataClicked();
  EXPECT_TRUE(window->isErrorShown());
  EXPECT_EQ(window->errorText()->text(), "Enter a password.");
  EXPECT_EQ(received().size(), before);
  type(QStringLiteral("x"));
  EXPECT_FALSE(window->isErrorShown()) << "typing takes the error away";
}

TEST_F(RevokeSecondaryTest, APasswordAnsweredFalseRevokesNothing) {
  script("POST", "/accountProcessServices/customerAccounts/C0FFEE00-1234-4321-8888-000000000001/checkPasswordForToken",
         200, "false");
  type(QStringLiteral("not it"));
  window->deleteMyDataClicked();
  EXPECT_TRUE(window->currentValue().isEmpty()) << "the password is cleared once sent";
  ASSERT_TRUE(waitUntil([&] { return window->isErrorShown(); }, 10s));
  EXPECT_EQ(window->errorText()->text(), "That password is not right.");
  EXPECT_TRUE(window->hiddenPasswordField()->text().isEmpty());
  EXPECT_EQ(fake.count("revokeConsent:"), 0);
  EXPECT_FALSE(ended.has_value());
}

TEST_F(RevokeSecondaryTest, ARevocationShowsTheAlertAndTheBannerAndGoesOn) {
  type(QStringLiteral("correct horse"));
  window->deleteMyDataClicked();
  ASSERT_TRUE(waitUntil([&] { return fake.count("revokeConsent:") == 1; }, 10s));
  const auto revoke = sent<RevokeConsentRequest>(fake, "revokeConsent:").first();
  EXPECT_EQ(revoke.passwordCheckToken, "pct-7f3a");
  EXPECT_EQ(revoke.customerGuid, "C0FFEE00-1234-4321-8888-000000000001");
  EXPECT_EQ(revoke.version, "del-3");
  EXPECT_FALSE(revoke.userId.isEmpty());
  EXPECT_TRUE(revoke.clientInitiated);
  // The typed password went to the account service in the body alone.
  for (const auto& request : received()) {
    EXPECT_FALSE(request.target.contains("correct")) << request.target.toStdString();
    for (const QString& value : request.headers) EXPECT_FALSE(value.contains("correct horse"));
  }
  fake.fire([](IPCClientListener& l) { l.revokeConsentComplete(stored(kConsentTypeKinexaUpload), std::nullopt); });
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "DataBeingDeletedTitle");
  // The device's banner (type 3, warning icon).
  EXPECT_TRUE(bar.hasNotificationOfType(3, kUnit));
  bar.setFilterUnitID(kUnit);
  ASSERT_NE(bar.currentNotification(), nullptr);
  EXPECT_EQ(bar.currentNotification()->displayText(), "Your Dodoze Kinexa data is being deleted.");
  EXPECT_EQ(ended, std::optional<int>(kRevokeGoOnCode));
}

}  // namespace
