// Consent checks: each rule's result on its table, the highest result winning, and the
// country step of the privacy rules with its remembered country.

#include "core/oauth/OAuthUtil.h"
#include "service/pellamService/services/consent/ConsentRules.h"
#include "service/pellamService/services/consent/ConsentService.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"

#include <QJsonDocument>

namespace {

using servicetest::countRequests;
using servicetest::Recorder;

constexpr quint32 kUnit = 3000000001u;
constexpr qint32 kSegmentAccountRequired = 4;
constexpr qint32 kSegmentAccountOptional = 1;
const QString kLocationPath = QStringLiteral("/userprofile-service/userprofile/location");
const QString kGeolocationPath = QStringLiteral("/geolocation/whereami/akamai");
const QString kPrivacyConsentPath = QStringLiteral("/gdprconsent-service/feature/consent/DI_KINEXA_KINEXA-PRIVACY");

TEST(ConsentRuleTable, StatesMapToResults) {
  const ConsentResult expected[] = {1, 2, 3, 2, 3, 2, 2, 2, 2, 2};
  for (ConsentState state = 0; state < 10; ++state)
    EXPECT_EQ(ConsentRule::resultForState(state), expected[state]) << state;
}

class ConsentRulesTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    service = std::make_unique<ConsentService>(QStringLiteral("client-guid-1"));
  }
  void TearDown() override {
    servicetest::settle();
    webtest::SimulatorTest::TearDown();
  }

  CheckConsentsRequest request(QList<ConsentType> types, qint32 segment = kSegmentAccountRequired, bool kinexa = true,
                               bool driveLogs = true) {
    CheckConsentsRequest r;
    r.capabilities = Capabilities(segment, false, 0);
    r.unitId = kUnit;
    r.supportsKinexa = kinexa;
    r.supportsDriveLogs = driveLogs;
    r.cache = false;
    r.consentTypes = types;
    return r;
  }

  // Runs the check through the block form; exactly one answer, never with an error.
  ConsentResult check(const CheckConsentsRequest& r) {
    Recorder<std::pair<CheckConsentsResponse, std::optional<Error>>> answers;
    service->checkConsents(r, [&answers](const CheckConsentsResponse& response, const std::optional<Error>& error) {
      answers.add({response, error});
    });
    EXPECT_TRUE(answers.waitFor(1));
    servicetest::settle();
    EXPECT_EQ(answers.size(), 1);
    const auto answer = answers.values().value(0);
    EXPECT_FALSE(answer.second);
    EXPECT_EQ(answer.first.unitId, kUnit);
    return answer.first.consentResult;
  }

  void scriptJson(const QString& path, const char* json) {
    script(QStringLiteral("GET"), path, 200, QByteArray(json),
           QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
  }

  std::unique_ptr<ConsentService> service;
};

TEST_F(ConsentRulesTest, RulesThatNeedNoQuery) {
  struct Case {
    const char* what;
    QList<ConsentType> types;
    qint32 segment;
    bool kinexa;
    bool driveLogs;
    ConsentResult expected;
  };
  const Case cases[] = {
      {"no fitness service", {1, 2, 6, 7}, kSegmentAccountRequired, false, true, 0},
      {"no sign-in, account required", {1, 2}, kSegmentAccountRequired, true, true, 4},
      {"no sign-in, account optional", {1, 2, 6}, kSegmentAccountOptional, true, true, 0},
      {"no drive logs", {3}, kSegmentAccountRequired, true, false, 0},
      {"only a type no rule covers", {8}, kSegmentAccountRequired, true, true, 0},
      {"nothing asked", {}, kSegmentAccountRequired, true, true, 0},
      {"type 4 has no query: a missing reply counts as granted", {4}, kSegmentAccountRequired, true, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check(request(c.types, c.segment, c.kinexa, c.driveLogs)), c.expected) << c.what;
  EXPECT_TRUE(received().isEmpty());

  // Without capabilities the account counts as required.
  CheckConsentsRequest bare = request({1});
  bare.capabilities.reset();
  EXPECT_EQ(check(bare), kConsentResultSignIn);
}

TEST_F(ConsentRulesTest, HighestResultOfTheReadConsentsWins) {
  signInDevice(kUnit);
  const QString uploadPath = QStringLiteral("/gdprconsent-service/feature/consent/DI_KINEXA_UPLOAD");
  const QString preferencePath = QStringLiteral("/userpreference-service/account.deviceSync");
  struct Case {
    const char* upload;
    const char* preference;
    ConsentResult expected;
  };
  const Case cases[] = {
      {R"({"sourceType":"DEFAULT","userOption":"opt-in","userProfilePk":5550123})", R"({"value":"false"})",
       2},  // granted, revoked
      {R"({"sourceType":"EXPIRED","userOption":"opt-in","userProfilePk":5550123})", R"({"value":"true"})",
       3},  // expired, granted
      {R"({"sourceType":"DEFAULT","userOption":"opt-in","userProfilePk":5550123})", R"({"value":"true"})",
       1},  // both granted
  };
  for (const Case& c : cases) {
    scriptJson(uploadPath, c.upload);
    scriptJson(preferencePath, c.preference);
    EXPECT_EQ(check(request({kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload})), c.expected)
        << c.upload << c.preference;
  }

  // An unreadable consent counts as not granted.
  script(QStringLiteral("GET"), uploadPath, 500);
  EXPECT_EQ(check(request({kConsentTypeKinexaUpload})), kConsentResultNotGranted);
}

TEST_F(ConsentRulesTest, PrivacyRuleReadsTheConsentOnlyForUsersInChina) {
  signInDevice(kUnit);
  const auto locationQueries = [&] { return countRequests(received(), kLocationPath); };
  const auto consentReads = [&] { return countRequests(received(), kPrivacyConsentPath); };

  scriptJson(kLocationPath, R"({"countryCode":"DE"})");
  EXPECT_EQ(check(request({kConsentTypeKinexaPrivacy})), kConsentResultNotApplicable);
  EXPECT_EQ(consentReads(), 0);

  // The same sign-in again: the remembered country, no location query.
  EXPECT_EQ(check(request({kConsentTypeKinexaPrivacy})), kConsentResultNotApplicable);
  EXPECT_EQ(locationQueries(), 1);

  // Another sign-in: asked again; in China the consent is read (the fixture: deletion confirmed).
  signInDevice(kUnit, QStringLiteral("dev-token+/=1"), QStringLiteral("dev-secret&%=1"));
  scriptJson(kLocationPath, R"({"countryCode":"CN"})");
  EXPECT_EQ(check(request({kConsentTypeKinexaPrivacy})), kConsentResultNotGranted);
  EXPECT_EQ(locationQueries(), 2);
  EXPECT_EQ(consentReads(), 1);

  // Each privacy rule remembers its own country.
  scriptJson(kLocationPath, R"({"countryCode":"CN"})");
  EXPECT_EQ(check(request({kConsentTypeGolfPrivacy})), kConsentResultNotGranted);
  EXPECT_EQ(locationQueries(), 3);
}

// The checks of one unit asked over the connection answer in the order they were asked, also
// when the first waits for the web service and the second needs none: an answer names only its
// unit, so a client that asked two takes the first answer for its first check.
TEST_F(ConsentRulesTest, AUnitsChecksAnswerInTheOrderTheyWereAsked) {
  signInDevice(kUnit);
  struct Checks : ConsentServiceDelegate {
    Recorder<CheckConsentsResponse> answers;
    void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>&) override {
      answers.add(response);
    }
  } checks;
  service->addConsentServiceDelegate(&checks);
  // The privacy check asks for the user's country and then reads the consent (not granted); the
  // upload check of a device without the fitness service answers at once.
  scriptJson(kLocationPath, R"({"countryCode":"CN"})");
  service->checkConsents(request({kConsentTypeKinexaPrivacy}));
  service->checkConsents(request({kConsentTypeKinexaUpload}, kSegmentAccountRequired, false));
  ASSERT_TRUE(checks.answers.waitFor(2));
  servicetest::settle();
  service->removeConsentServiceDelegate(&checks);
  QList<ConsentResult> results;
  for (const CheckConsentsResponse& answer : checks.answers.values()) results << answer.consentResult;
  EXPECT_EQ(results, (QList<ConsentResult>{kConsentResultNotGranted, kConsentResultNotApplicable}));
}

TEST_F(ConsentRulesTest, PrivacyRuleFallsBackToTheComputersCountry) {
  signInDevice(kUnit);
  struct Case {
    const char* what;
    const char* location;  // nullptr: the location query fails
    int geolocationStatus;
    const char* geolocation;
    ConsentResult expected;
  };
  const Case cases[] = {
      {"profile without country, computer in China", R"({"countryCode":""})", 200, R"({"country":"CN"})",
       kConsentResultNotGranted},
      {"profile without country, computer elsewhere", R"({})", 200, R"({"country":"FR"})", kConsentResultNotApplicable},
      // Not knowing where the user is does not count as "not in China".
      {"profile without country, geolocation fails", R"({"countryCode":null})", 500, "", kConsentResultCountryUnknown},
      {"profile without country, geolocation unreadable", R"({})", 200, "<html>", kConsentResultCountryUnknown},
      {"location query fails", nullptr, 200, "", kConsentResultCountryUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh service: no remembered country.
    service = std::make_unique<ConsentService>(QStringLiteral("client-guid-1"));
    if (c.location) {
      scriptJson(kLocationPath, c.location);
    } else {
      script(QStringLiteral("GET"), kLocationPath, 503);
    }
    if (c.location) script(QStringLiteral("GET"), kGeolocationPath, c.geolocationStatus, QByteArray(c.geolocation));
    EXPECT_EQ(check(request({kConsentTypeKinexaPrivacy})), c.expected);
  }
}

}  // namespace
