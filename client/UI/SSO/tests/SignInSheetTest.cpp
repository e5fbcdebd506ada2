// The sign-in sheets on the web engine against the simulator's sign-in service: the page's POST,
// the form filled by script, the tickets of its redirects, the store exchange with its alerts,
// retry and cancel, two tickets and the marine role, and the links that leave the page.

#include "client/UI/SSO/ITServicesSsoWindowController.h"
#include "client/UI/SSO/KinexaSsoWindowController.h"
#include "client/UI/SSO/SignInPages.h"
#include "client/UI/SSO/tests/SignInSheetFixture.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "client/tests/support/WebPageFonts.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

using namespace signin_test;

namespace {

class SignInSheetTest : public SignInSheetFixture {
 protected:
  void registerPages() override {
    prepareWebEngineForUser();
    registerSignInPages();
  }
};

TEST_F(SignInSheetTest, SignInKeepsAStoreSession) {
  auto* sheet = openStoreSheet(SSOConfig::lockedConfig(QString::fromLatin1(kRunner)));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  // The page was asked for with a POST of the locked address and the client headers.
  const auto embeds = receivedAt("/sso/embed");
  ASSERT_EQ(embeds.size(), 1);
  EXPECT_EQ(embeds.first().method, "POST");
  EXPECT_EQ(embeds.first().body, "lockToEmailAddress=runner%40example.com");
  EXPECT_EQ(QUrlQuery(embeds.first().query).queryItemValue("reauth"), "true");
  EXPECT_FALSE(embeds.first().headers.value("user-agent").isEmpty());
  EXPECT_TRUE(sheet->headerSection()->isVisible());
  EXPECT_EQ(sheet->closeButton()->text(), "Cancel");
  // The picture only: the page paints a moment after its load.
  EXPECT_TRUE(ostrel::uitest::webPagesDrawn(sheet));
  // The form asks for a sans-serif face: the program's font, not the engine's serif default.
  auto* web = sheet->findChild<QWebEngineView*>();
  ASSERT_NE(web, nullptr);
  const auto widths = ostrel::uitest::bodyAndProgramFontWidths(web->page());
  ASSERT_TRUE(widths);
  EXPECT_EQ(widths->first, widths->second);
  ostrel::uitest::saveSnapshot(sheet, QStringLiteral("sign-in-sheet"));

  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
  EXPECT_EQ(*endCode, 1);
  auto* store = dynamic_cast<StoreSignInSheet*>(sheet);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->result());
  const QString customer = store->result()->customerId();
  EXPECT_FALSE(customer.isEmpty());
  // Its openers read the same session from the window their door gave them.
  const std::optional<ITServicesData> read = storeSignInOf(sheet);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->customerId(), customer);
  EXPECT_EQ(read->email(), kRunner);
  // The token set is kept under the customer id; the ticket went to the exchange as issued.
  const auto kept = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(customer, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->accessToken(), store->result()->oauthInfo().accessToken());
  const auto exchanges = receivedAt("/api/oauth/token");
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_TRUE(QUrlQuery(QString::fromUtf8(exchanges.first().body)).queryItemValue("service_ticket").startsWith("ST-"));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  // One ticket asked for: no marine role.
  EXPECT_TRUE(receivedAt("/userprofile-service/userprofile/role/ROLE_MARINE_USER").isEmpty());
}

// The form takes what is typed at once: the caret in its address field, or in the password
// field when the address is given and cannot be changed.
TEST_F(SignInSheetTest, TheFormTakesTheFocusInItsFirstFieldToFill) {
  struct Case {
    std::shared_ptr<SSOConfig> config;
    const char* focused;
  };
  const Case cases[] = {{std::make_shared<SSOConfig>(kSsoStateSignIn), "username"},
                        {SSOConfig::lockedConfig(QString::fromLatin1(kRunner)), "password"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    endCode.reset();
    auto* sheet = openStoreSheet(c.config);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
    auto* web = sheet->findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    // The answers come after the question; one question at a time, and none left for a later case.
    const auto active = std::make_shared<QString>();
    const auto asking = std::make_shared<bool>(false);
    EXPECT_TRUE(waitUntil(
        [&] {
          if (!*asking) {
            *asking = true;
            web->page()->runJavaScript(QStringLiteral("document.activeElement ? document.activeElement.id : ''"),
                                       [active, asking](const QVariant& id) {
                                         *active = id.toString();
                                         *asking = false;
                                       });
          }
          return *active == QLatin1String(c.focused);
        },
        20s))
        << "focused: " << active->toStdString();
    ASSERT_TRUE(waitUntil([&] { return !*asking; }, 20s));
    QWidget* focus = sheet->focusWidget();
    EXPECT_TRUE(focus && (focus == web || web->isAncestorOf(focus))) << "the page has the keyboard";
    sheet->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
  }
}

TEST_F(SignInSheetTest, AWrongPasswordKeepsTheFormAndSendsNoTicket) {
  auto* sheet = openStoreSheet(std::make_shared<SSOConfig>(kSsoStateSignIn));
  signIn(sheet, QString::fromLatin1(kRunner), QStringLiteral("wrong"));
  ASSERT_TRUE(waitUntil([&] { return receivedAt("/sso/embed/signin").size() == 1 && formShown(sheet); }, 20s));
  EXPECT_FALSE(sheet->headerSection()->isVisible()) << "no header without the sign-in instructions";
  EXPECT_TRUE(sheet->ssoViewController()->capture().tickets().isEmpty());
  EXPECT_FALSE(endCode.has_value());
  EXPECT_TRUE(receivedAt("/api/oauth/token").isEmpty());
  sheet->closeButtonPressed();
  EXPECT_EQ(endCode, std::optional<int>(0));
}

// A failed exchange offers Retry, which shows the page again; the second sign-in succeeds.
// A keychain that refuses keeps the sheet open with its own alert, the session unset.
TEST_F(SignInSheetTest, ServerFailureRetriesAndKeychainFailureStays) {
  script("POST", "/api/oauth/token", 500);
  dialogs.answerAlerts({0});  // Retry
  auto* sheet = openStoreSheet(std::make_shared<SSOConfig>(kSsoStateSignIn));
  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() == 1; }, 20s));
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ErrorConnectingToServers");
  EXPECT_EQ(dialogs.alerts().at(0).buttonKeys, (QStringList{"Retry", "Cancel"}));
  // Retried: the page loads again, with reauth, and shows.
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  EXPECT_EQ(QUrlQuery(receivedAt("/sso/embed").last().query).queryItemValue("reauth"), "true");
  EXPECT_FALSE(endCode.has_value());
  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
  EXPECT_EQ(*endCode, 1);
}

// Hears the exchanger's reports on their way to the sheet.
struct RecordingDelegate final : SSODelegate {
  SSODelegate* sheet = nullptr;
  QList<int> statuses;
  void completedWithStatus(int status, const std::optional<Error>& error) override {
    statuses << status;
    sheet->completedWithStatus(status, error);
  }
};

TEST_F(SignInSheetTest, CancelDuringTheExchangeEndsWithoutAlert) {
  script("POST", "/api/oauth/token", 500, {}, {}, 1500);  // late
  auto* sheet = openStoreSheet(std::make_shared<SSOConfig>(kSsoStateSignIn));
  RecordingDelegate recorder;
  recorder.sheet = sheet;
  sheet->ticketExchanger()->setDelegate(&recorder);
  QObject::connect(sheet->ssoViewController(), &SSOViewController::exchangeStarted, sheet,
                   [sheet] { sheet->closeButtonPressed(); });
  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
  EXPECT_EQ(*endCode, 0);
  EXPECT_TRUE(sheet->ticketExchanger()->isCancelled());
  // The late failure still reaches the sheet, which shows nothing for it.
  ASSERT_TRUE(waitUntil([&] { return recorder.statuses.size() == 2; }, 20s));
  EXPECT_EQ(recorder.statuses, (QList<int>{kSsoCompletionCancelled, kSsoCompletionFailedWithRetry}));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  sheet->ticketExchanger()->setDelegate(sheet);
}

// Two tickets: the page reloads without reauth (signed in at the service, no password asked),
// the exchange takes the second ticket and the first gives the fitness account the marine role.
TEST_F(SignInSheetTest, TwoTicketsGiveTheMarineRole) {
  auto* sheet = openStoreSheet(std::make_shared<SSOConfig>(kSsoStateCreateAccountShown, 2));
  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
  EXPECT_EQ(*endCode, 1);
  const auto embeds = receivedAt("/sso/embed");
  ASSERT_EQ(embeds.size(), 2);
  EXPECT_EQ(QUrlQuery(embeds.at(1).query).queryItemValue("reauth"), "false");
  const QList<ServiceTicket>& tickets = sheet->ssoViewController()->capture().tickets();
  ASSERT_EQ(tickets.size(), 2);
  EXPECT_NE(tickets.at(0).ticket, tickets.at(1).ticket);
  EXPECT_EQ(QUrlQuery(QString::fromUtf8(receivedAt("/api/oauth/token").first().body)).queryItemValue("service_ticket"),
            tickets.at(1).ticket);
  ASSERT_TRUE(
      waitUntil([&] { return !receivedAt("/userprofile-service/userprofile/role/ROLE_MARINE_USER").isEmpty(); }, 20s));
  const auto preauthorized = receivedAt("/oauth-service/oauth/preauthorized");
  ASSERT_EQ(preauthorized.size(), 1);
  EXPECT_EQ(QUrlQuery(QString::fromUtf8(preauthorized.first().body)).queryItemValue("ticket"), tickets.at(0).ticket);
}

TEST_F(SignInSheetTest, TermsPrivacyAndNewWindowsOpenInTheBrowser) {
  auto* sheet = openStoreSheet(std::make_shared<SSOConfig>(kSsoStateSignIn));
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  for (const char* id : {"terms", "privacy", "help"})
    sheet->ssoViewController()->runJavaScript(
        QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(id)));
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }, 20s));
  EXPECT_EQ(opened.at(0), simulator->url("/terms/"));
  EXPECT_EQ(opened.at(1), simulator->url("/privacy/"));
  EXPECT_EQ(opened.at(2), QUrl("https://support.dodoze.com/"));
  EXPECT_TRUE(receivedAt("/terms/").isEmpty());
  EXPECT_TRUE(formShown(sheet));
  sheet->closeButtonPressed();
}

// The fitness-account sheet as the program makes it for its openers (the Wi-Fi pod's arguments):
// the sign-in form for the device being added, whose ticket starts that device's exchange with the
// service program.
TEST_F(SignInSheetTest, TheFitnessSheetOpensThroughTheFactoryAndExchangesItsTicket) {
  constexpr quint32 kUnit = 3000000001;
  FakeIpcClient& service = hubtest::sharedItemsClient();
  service.setListening(true);
  ASSERT_TRUE(service.setupConnection());
  hubtest::DeviceTraits traits;
  traits.unit = kUnit;
  traits.name = QStringLiteral("Forelan 245");
  traits.kinexa = true;
  ClientDevice::Fields fields = hubtest::device(traits).fields();
  fields.dodozeDeviceXML = QStringLiteral("<Device><Id>%1</Id><Model>Forelan 245</Model></Device>").arg(kUnit);
  PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(fields));
  const int consentChecks = service.count("checkConsents:");

  QDialog* window = PageFactory::createWindow(
      QString::fromLatin1(kKinexaSignInWindow), &mainWindow,
      {{"state", 4}, {"showKinexaLegalTerms", true}, {"accessPoints", QVariant::fromValue(QList<AccessPoint>{})}});
  auto* sheet = dynamic_cast<KinexaSsoWindowController*>(window);
  ASSERT_NE(sheet, nullptr) << (window ? window->objectName().toStdString() : "no window");
  safeBeginSheet(window, &mainWindow, [this](QDialog*, int code) { endCode = code; });
  ASSERT_TRUE(sheet->device());
  EXPECT_EQ(sheet->device()->unitID(), kUnit);
  EXPECT_EQ(sheet->config()->ssoState(), quint64(4));
  EXPECT_TRUE(sheet->config()->showKinexaLegalTerms());
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  EXPECT_EQ(sheet->closeButton()->text(), "Cancel");
  EXPECT_TRUE(ostrel::uitest::webPagesDrawn(sheet));
  ostrel::uitest::saveSnapshot(sheet, QStringLiteral("fitness-sign-in-sheet"));

  signIn(sheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return service.count("checkConsents:") > consentChecks; }, 20s));
  // The ticket became the device's token before the consents were asked.
  EXPECT_EQ(sheet->ssoViewController()->capture().tickets().size(), 1);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  EXPECT_FALSE(endCode.has_value());
  sheet->closeButtonPressed();
  EXPECT_EQ(endCode, std::optional<int>(0));
  PendingItem::sharedInstance().reset();
}

}  // namespace

namespace {

// A root start of the program, where the web engine's sandbox cannot start: the sign-in sheet
// still shows its form (the engine runs without the sandbox, and says so in the log) instead of
// the program ending with the engine.
TEST_F(SignInSheetTest, RunAsRootTheSheetShowsItsForm) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root only";
  // The program starts without the test main's setting and with no makers registered; nothing has
  // made the web engine yet.
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  ostrel::uitest::clearMakers();
  prepareWebEngineForUser();
  registerSignInPages();
  auto* sheet = openStoreSheet(SSOConfig::lockedConfig(QString::fromLatin1(kRunner)));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
  sheet->close();
}

}  // namespace
