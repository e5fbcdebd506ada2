// The sign-in page's configuration (its address and POST body), the capture of service tickets
// from its redirects and where its navigations may go, the signed-in addresses of the maker's
// pages (against the simulator) and the privacy policy addresses.

#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/PrivacyPolicyUtilities.h"
#include "client/UI/Shared/SSOConfig.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/TicketCapture.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"

#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

QUrlQuery queryOf(const QString& address) { return QUrlQuery(QUrl(address).query(QUrl::FullyEncoded)); }

// The keys of the page address, in order.
QStringList keysOf(const QString& address) {
  QStringList keys;
  for (const auto& [key, value] : queryOf(address).queryItems()) keys << key;
  return keys;
}

}  // namespace

TEST(SSOConfigTest, PageAddressByStateAndFlags) {
  struct Case {
    const char* name;
    SSOConfig config;
    bool reauth;
    const char* createAccountShown;
    const char* openCreateAccount;
  } cases[] = {
      {"1: sign in", SSOConfig(kSsoStateSignIn), true, "false", "false"},
      {"3: create-account form without the link", SSOConfig(3), false, "false", "true"},
      {"4: sign in with the link", SSOConfig(kSsoStateCreateAccountShown), true, "true", "false"},
      {"6: create-account form with the link", SSOConfig(6), true, "true", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString address = SSOConfig::generateSSOUrl(c.config, c.reauth);
    EXPECT_TRUE(
        address.startsWith(ServerUtil::ssoURL().toString() + QStringLiteral("sso/embed?clientId=DodozeOstrelMac&")));
    EXPECT_EQ(keysOf(address),
              (QStringList{"clientId", "socialEnabled", "locale", "reauth", "createAccountShown", "openCreateAccount",
                           "usernameShown", "displayNameShown", "globalOptInShown", "globalOptInChecked",
                           "kinexaLegalTerms", "cssUrl", "locationPromptShown"}));
    const QUrlQuery query = queryOf(address);
    EXPECT_EQ(query.queryItemValue("reauth"), c.reauth ? "true" : "false");
    EXPECT_EQ(query.queryItemValue("createAccountShown"), c.createAccountShown);
    EXPECT_EQ(query.queryItemValue("openCreateAccount"), c.openCreateAccount);
    EXPECT_EQ(query.queryItemValue("usernameShown"), "false");
    EXPECT_EQ(query.queryItemValue("locationPromptShown"), "true");
    EXPECT_EQ(query.queryItemValue("locale"), SSOConfig::getLocale());
  }
}

TEST(SSOConfigTest, InitialisersAndFlagsInTheAddress) {
  const SSOConfig plain(4);
  EXPECT_EQ(plain.ticketQuantity(), 1);
  EXPECT_EQ(plain.ssoInstructions(), kSsoInstructionsNone);
  EXPECT_TRUE(plain.displayOptIn() && plain.socialEnabled() && plain.optInChecked());
  EXPECT_FALSE(plain.showKinexaLegalTerms());
  EXPECT_EQ(SSOConfig(4, 2).ticketQuantity(), 2);
  EXPECT_TRUE(SSOConfig::kinexaConfig(1)->showKinexaLegalTerms());
  const auto locked = SSOConfig::lockedConfig(QStringLiteral("a@b.c"));
  EXPECT_EQ(locked->ssoState(), kSsoStateSignIn);
  EXPECT_EQ(locked->ssoInstructions(), kSsoInstructionsSignIn);
  EXPECT_EQ(locked->email(), QStringLiteral("a@b.c"));

  // The opt-in box ticked by a caller still asks for it unticked; the other flags go as set.
  SSOConfig config(1);
  config.setOptInChecked(true);
  config.setDisplayOptIn(false);
  config.setSocialEnabled(false);
  config.setShowKinexaLegalTerms(true);
  const QUrlQuery query = queryOf(SSOConfig::generateSSOUrl(config, false));
  EXPECT_EQ(query.queryItemValue("globalOptInChecked"), "false");
  EXPECT_EQ(query.queryItemValue("globalOptInShown"), "false");
  EXPECT_EQ(query.queryItemValue("socialEnabled"), "false");
  EXPECT_EQ(query.queryItemValue("kinexaLegalTerms"), "true");
}

// What the sheets of the page factory make of their openers' arguments.
TEST(SSOConfigTest, ConfigurationFromWindowArguments) {
  auto given = std::make_shared<SSOConfig>(6);
  EXPECT_EQ(signInConfigFromArguments({{"config", QVariant::fromValue(SignInConfigArgument{given})}}), given)
      << "shared, not copied";
  const auto plain = signInConfigFromArguments({});
  EXPECT_EQ(plain->ssoState(), 4u);
  EXPECT_EQ(plain->ticketQuantity(), 1);
  const auto pods = signInConfigFromArguments({{"ssoState", 4}, {"showKinexaLegalTerms", true}});
  EXPECT_TRUE(pods->showKinexaLegalTerms());
  EXPECT_EQ(signInConfigFromArguments({{"state", 4}, {"ticketCount", 2}})->ticketQuantity(), 2);
  const auto locked = signInConfigFromArguments({{"lockedEmail", "a@b.c"}});
  EXPECT_EQ(locked->email(), QStringLiteral("a@b.c"));
  EXPECT_EQ(locked->ssoInstructions(), kSsoInstructionsSignIn);
}

TEST(SSOConfigTest, StyleSheetFromTheOverridesOrTheDefault) {
  const QString overrides = NonVol::overridesPath();
  struct Case {
    const char* name;
    std::optional<QVariant> value;  // none: no overrides file
    QString expected;               // empty: the default
  } cases[] = {
      {"no overrides file", std::nullopt, {}},
      {"an empty text", QVariant(QString()), {}},
      {"not a text", QVariant(7), {}},
      {"a text holding &, as it is", QVariant(QStringLiteral("https://css.example/a.css?x=1&y=2")),
       QStringLiteral("https://css.example/a.css?x=1&y=2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(overrides);
    if (c.value) {
      ASSERT_TRUE(platform::PropertyList::write(overrides, QVariantMap{{"SsoCssUrl", *c.value}}));
    }
    const QString address = SSOConfig::generateSSOUrl(SSOConfig(1), true);
    const QString css = c.expected.isEmpty()
                            ? ServerUtil::staticCdnBaseUrl().toString() + "ostrel/sorvik-mac-neue-1.0.min.css"
                            : c.expected;
    EXPECT_TRUE(address.endsWith("&cssUrl=" + css + "&locationPromptShown=true")) << address.toStdString();
  }
  QFile::remove(overrides);
}

TEST(SSOConfigTest, PostBodyLocksTheAddress) {
  const struct {
    std::optional<QString> email;
    const char* body;
  } cases[] = {
      {std::nullopt, ""},
      {QString(), ""},
      {QStringLiteral("jo+runs@example.com"), "lockToEmailAddress=jo%2Bruns%40example.com"},
      {QStringLiteral("a/b?c d&e=f"), "lockToEmailAddress=a/b?c%20d%26e%3Df"},
      {QStringLiteral("jürgen@例え.jp"), "lockToEmailAddress=jürgen%40例え.jp"},
      {QStringLiteral("x\U0001F600y"), "lockToEmailAddress=x%F0%9F%98%80y"},
  };
  for (const auto& c : cases) EXPECT_EQ(SSOConfig::generatePostBody(c.email), QString::fromUtf8(c.body));
}

TEST(SSOConfigTest, LocaleOfThePage) {
  const struct {
    const char* language;
    const char* country;
    const char* locale;
  } cases[] = {
      {"en-GB", "US", "en_GB"},  {"zh-Hans", "US", "zh_CN"}, {"zh-Hant", "US", "zh_TW"}, {"zh-Hans-CN", "CN", "zh_US"},
      {"es-419", "MX", "es_US"}, {"de", "AT", "de_AT"},      {"fil-PH", "PH", "en_PH"},  {"de", "", "de_US"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ServerUtil::composeLocaleForServer(QString::fromLatin1(c.language), QString::fromLatin1(c.country)),
              QString::fromLatin1(c.locale))
        << c.language;
}

// ---- Ticket capture

namespace {
const QUrl kSignIn(QStringLiteral("https://sso.dodoze.com/"));
QUrl on(const char* pathAndQuery) {
  return QUrl(QStringLiteral("https://sso.dodoze.com") + QLatin1String(pathAndQuery));
}
}  // namespace

TEST(TicketCaptureTest, RedirectsInOrder) {
  using O = TicketCapture::Outcome;
  struct Step {
    QUrl address;
    O outcome;
  };
  struct Case {
    const char* name;
    qint64 quantity;
    QList<Step> steps;
    QList<ServiceTicket> tickets;
    QString serviceUrl;
  } cases[] = {
      {"service, then ticket",
       1,
       {{on("/sso/embed/done?service=https%3A%2F%2Fsso.dodoze.com%2Fsso%2Fembed"), O::Ignored},
        {on("/sso/embed/done?ticket=ST-1"), O::Complete}},
       {{"ST-1", "https://sso.dodoze.com/sso/embed"}},
       "https://sso.dodoze.com/sso/embed"},
      {"service before ticket in one redirect: only the service is read",
       1,
       {{on("/x?service=S&ticket=ST-1"), O::Ignored}},
       {},
       "S"},
      {"ticket before service in one redirect: only the ticket, and no service yet",
       1,
       {{on("/x?ticket=ST-1&service=S"), O::Ignored}, {on("/x?service=S"), O::Complete}},
       {{"ST-1", "S"}},
       "S"},
      {"a repeated ticket is collected once",
       2,
       {{on("/x?service=S"), O::Ignored},
        {on("/x?ticket=ST-1"), O::NeedsAnother},
        {on("/x?ticket=ST-1"), O::Ignored},
        {on("/x?ticket=ST-2"), O::Complete}},
       {{"ST-1", "S"}, {"ST-2", "S"}},
       "S"},
      {"a value holding '=' is the text after its last '='",
       1,
       {{on("/x?service=a=b=S2&ticket=T"), O::Ignored}, {on("/x?ticket=ST=1=ST-9"), O::Complete}},
       {{"ST-9", "S2"}},
       "S2"},
      {"keys and values are percent-decoded",
       1,
       {{on("/x?%73ervice=https%3A%2F%2Fa%2Fb%3Fc%3D1%26d"), O::Ignored}, {on("/x?tick%65t=ST%2D%2B1"), O::Complete}},
       {{"ST-+1", "https://a/b?c=1&d"}},
       "https://a/b?c=1&d"},
      {"parts without '=' and empty queries count for nothing",
       1,
       {{on("/x"), O::Ignored},
        {on("/x?service&ticket"), O::Ignored},
        {on("/x?service=S&&"), O::Ignored},
        {on("/x?foo=1&ticket=T"), O::Complete}},
       {{"T", "S"}},
       "S"},
      {"other hosts, other ports and plain http elsewhere are no sign-in redirects",
       1,
       {{QUrl("https://evil.example/x?service=S"), O::Ignored},
        {QUrl("https://sso.dodoze.com:8443/x?service=S"), O::Ignored},
        {QUrl("http://sso.dodoze.com/x?service=S"), O::Ignored},
        {on("/x?ticket=T"), O::Ignored}},
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicketCapture capture(c.quantity);
    for (const Step& step : c.steps)
      EXPECT_EQ(capture.redirected(step.address, kSignIn), step.outcome) << step.address.toString().toStdString();
    EXPECT_EQ(capture.tickets(), c.tickets);
    EXPECT_EQ(capture.serviceUrl(), c.serviceUrl);
  }
}

// The sign-in page's origin holds its scheme: the other scheme on its host and port is another page.
TEST(TicketCaptureTest, TheSignInAddressHasTheSignInPagesScheme) {
  const QUrl local(QStringLiteral("http://127.0.0.1:8443/"));
  EXPECT_TRUE(TicketCapture::isSignInAddress(QUrl(QStringLiteral("http://127.0.0.1:8443/x?ticket=T")), local));
  EXPECT_FALSE(TicketCapture::isSignInAddress(QUrl(QStringLiteral("https://127.0.0.1:8443/x?ticket=T")), local));
  EXPECT_FALSE(TicketCapture::isSignInAddress(QUrl(QStringLiteral("http://127.0.0.1:443/x?ticket=T")),
                                              QUrl(QStringLiteral("https://127.0.0.1/"))));
}

TEST(TicketCaptureTest, TwoTicketsKeepTheOlderAsTheExtraOne) {
  TicketCapture capture(2);
  EXPECT_EQ(capture.redirected(on("/x?service=S"), kSignIn), TicketCapture::Outcome::Ignored);
  EXPECT_EQ(capture.redirected(on("/x?ticket=ST-1"), kSignIn), TicketCapture::Outcome::NeedsAnother);
  EXPECT_TRUE(capture.extraTicket().isEmpty());
  EXPECT_EQ(capture.redirected(on("/x?ticket=ST-2"), kSignIn), TicketCapture::Outcome::Complete);
  // The exchange takes the ticket collected last; the other one is the extra ticket.
  EXPECT_EQ(capture.serviceTicket(), "ST-2");
  EXPECT_EQ(capture.extraTicket(), "ST-1");
  // A new showing starts counting again; a repeat of the last ticket is still a repeat.
  capture.reset();
  EXPECT_EQ(capture.redirected(on("/x?ticket=ST-2"), kSignIn), TicketCapture::Outcome::Ignored);
  EXPECT_EQ(capture.redirected(on("/x?ticket=ST-3"), kSignIn), TicketCapture::Outcome::NeedsAnother);
}

TEST(TicketCaptureTest, LoopbackSignInServiceOfTheTests) {
  TicketCapture capture;
  const QUrl base(QStringLiteral("http://127.0.0.1:4567/"));
  EXPECT_EQ(capture.redirected(QUrl("http://127.0.0.1:4567/x?service=S"), base), TicketCapture::Outcome::Ignored);
  EXPECT_EQ(capture.redirected(QUrl("http://127.0.0.1:4568/x?ticket=T"), base), TicketCapture::Outcome::Ignored);
  EXPECT_EQ(capture.redirected(QUrl("http://127.0.0.1:4567/x?ticket=T"), base), TicketCapture::Outcome::Complete);
}

TEST(TicketCaptureTest, WhereTheSignInPageMayGo) {
  const QUrl site(QStringLiteral("https://www.dodoze.com/"));
  const struct {
    const char* address;
    WebNavigation navigation;
  } cases[] = {
      {"https://sso.dodoze.com/sso/embed?x=1", WebNavigation::Load},
      {"https://social.example/oauth", WebNavigation::Load},
      {"http://127.0.0.1:9/sso/embed", WebNavigation::Load},
      {"http://localhost/sso/embed", WebNavigation::Load},
      {"https://www.dodoze.com/terms", WebNavigation::OpenInBrowser},
      {"https://www.dodoze.com/terms-of-use/de", WebNavigation::OpenInBrowser},
      {"https://www.dodoze.com/privacy/global/", WebNavigation::OpenInBrowser},
      {"https://www.dodoze.com/support", WebNavigation::Load},
      {"http://sso.dodoze.com/sso/embed", WebNavigation::Refuse},
      {"file:///etc/passwd", WebNavigation::Refuse},
      {"javascript:alert(1)", WebNavigation::Refuse},
      {"dodozeostrel://launch", WebNavigation::Refuse},
      {"ftp://sso.dodoze.com/", WebNavigation::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signInNavigation(QUrl(QString::fromLatin1(c.address)), site), c.navigation) << c.address;
}

// ---- Signed-in addresses

TEST(AuthenticatedSSOURLTest, RequestAddressAndBody) {
  const struct {
    const char* name;
    std::shared_ptr<GetAuthenticatedSSOURLDelegate> delegate;
    const char* service;  // as sent
    const char* body;
  } cases[] = {
      {"a page with a query",
       std::make_shared<GetAuthenticatedSSOURLDelegate>("https://shop.example/a?b=1&c=2", "tok", "GUID-1"),
       "https%3A%2F%2Fshop.example%2Fa%3Fb%3D1%26c%3D2", "accesstoken=tok&customerGUID=GUID-1"},
      {"escapes of the page are decoded, then encoded once",
       std::make_shared<GetAuthenticatedSSOURLDelegate>("https://shop.example/my%20maps", "tok", "G"),
       "https%3A%2F%2Fshop.example%2Fmy%20maps", "accesstoken=tok&customerGUID=G"},
      {"the token and the GUID are form-encoded",
       std::make_shared<GetAuthenticatedSSOURLDelegate>("https://a/", "t+k&x=1%", "G&U=ID"), "https%3A%2F%2Fa%2F",
       "accesstoken=t%2Bk%26x%3D1%25&customerGUID=G%26U%3DID"},
      {"the fitness token's key",
       GetAuthenticatedSSOURLDelegate::withKinexaOAuth("key/1", "https://apps.example/", "G"),
       "https%3A%2F%2Fapps.example%2F", "kinexaAccessToken=key%2F1&customerGUID=G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = c.delegate->createRequest(nullptr);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->httpMethod(), "POST");
    EXPECT_EQ(request->valueForHeader("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request->url().toString(QUrl::FullyEncoded),
              ServerUtil::ssoURL().toString() +
                  "sso/requestToken?version=4&appid=DodozeOstrelMac&service=" + QLatin1String(c.service));
    EXPECT_EQ(request->httpBody(), QByteArray(c.body));
  }
}

TEST(AuthenticatedSSOURLTest, Replies) {
  const QString page = QStringLiteral("https://shop.example/a?b=1&c=\"2\"");
  const struct {
    const char* name;
    QByteArray body;
    const char* address;  // empty: a failure
    qint64 code;
  } cases[] = {
      {"a login token", R"({"logintoken":"LT-1"})",
       "sso/login?generateExtraServiceTicket=true&logintoken=LT-1&service="
       "https%3A%2F%2Fshop.example%2Fa%3Fb%3D1%26c%3D%222%22&reauth=true",
       0},
      {"the page echoed unescaped in the reply",
       R"({"service":"https://shop.example/a?b=1&c="2"","logintoken":"LT-2"})",
       "sso/login?generateExtraServiceTicket=true&logintoken=LT-2&service="
       "https%3A%2F%2Fshop.example%2Fa%3Fb%3D1%26c%3D%222%22&reauth=true",
       0},
      {"a token holding '&' stays one value", R"({"logintoken":"LT&x=1"})",
       "sso/login?generateExtraServiceTicket=true&logintoken=LT%26x%3D1&service="
       "https%3A%2F%2Fshop.example%2Fa%3Fb%3D1%26c%3D%222%22&reauth=true",
       0},
      {"no login token is a failure", R"({"other":1})", "", kVastelInvalidJSONResponseError},
      {"a login token that is no text", R"({"logintoken":5})", "", kVastelInvalidJSONResponseError},
      {"no body", "", "", kVastelNothingToDeserializeError},
      {"not JSON", "<html>", "", 3840},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetAuthenticatedSSOURLDelegate delegate(page, "tok", "G");
    Error error;
    const auto result = delegate.translateResponse(HTTPURLResponse(), c.body, &error);
    if (*c.address) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(std::any_cast<QUrl>(result).toString(QUrl::FullyEncoded),
                ServerUtil::ssoURL().toString() + QLatin1String(c.address));
    } else {
      EXPECT_FALSE(result.has_value());
      EXPECT_EQ(error.code(), c.code);
    }
  }
}

class AuthenticatedSSOURLSimulatorTest : public webtest::SimulatorTest {};

TEST_F(AuthenticatedSSOURLSimulatorTest, TheSignInServiceAnswersWithALoginToken) {
  const auto outcome =
      run(std::make_shared<GetAuthenticatedSSOURLDelegate>("https://shop.example/order?id=7", "access+1", "GUID-7"));
  ASSERT_FALSE(outcome.error) << outcome.error->message().toStdString();
  const QUrl address = outcome.as<QUrl>();
  const QUrlQuery query(address.query(QUrl::FullyEncoded));
  EXPECT_EQ(address.path(), "/sso/login");
  EXPECT_TRUE(query.queryItemValue("logintoken").startsWith("LT-"));
  EXPECT_EQ(query.queryItemValue("service", QUrl::FullyDecoded), "https://shop.example/order?id=7");
  const webtest::ReceivedRequest sent = lastRequest();
  EXPECT_EQ(sent.path, "/sso/requestToken");
  EXPECT_EQ(sent.body, "accesstoken=access%2B1&customerGUID=GUID-7");

  // Without a token the service refuses, and the caller gets the failure.
  const auto refused = run(std::make_shared<GetAuthenticatedSSOURLDelegate>("https://shop.example/", "", "GUID-7"));
  ASSERT_TRUE(refused.error);
  EXPECT_FALSE(refused.result.has_value());
}

// ---- Privacy policies

TEST(PrivacyPolicyUtilitiesTest, PathsByLocale) {
  const PrivacyPolicyUtilities german(QStringLiteral("de_DE"));
  EXPECT_EQ(german.locale(), "de-DE");
  EXPECT_EQ(german.globalPrivacyPolicy(), QUrl("https://www.dodoze.com/de-DE/privacy/global/policy/"));
  EXPECT_EQ(german.kinexaPrivacyPolicy(), QUrl("https://www.dodoze.com/de-DE/privacy/kinexa/policy/"));
  EXPECT_EQ(german.drovasPrivacyPolicy(), QUrl("https://www.dodoze.com/de-DE/privacy/drovas/policy/"));
  EXPECT_EQ(PrivacyPolicyUtilities(QStringLiteral("fr")).golfPrivacyPolicy(),
            QUrl("https://www.dodoze.com/fr/privacy/golf/policy/"));
  // The shared one is of the system locale.
  EXPECT_EQ(PrivacyPolicyUtilities::sharedInstance().locale(), QLocale::system().name().replace('_', '-'));
}
