// The consent vocabulary, the account dictionary and the consent queries against the simulator.

#include "core/consent/ConsentDelegates.h"
#include "core/tests/web/WebTestSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>

namespace {

constexpr quint32 kUnit = 3000000001u;

TEST(ConsentVocabulary, TypesAndStatesConvertBothWays) {
  EXPECT_EQ(ConsentUtil::getConsentState(QStringLiteral("GRANTED")), kConsentStateGranted);
  EXPECT_EQ(ConsentUtil::getConsentState(QStringLiteral("granted")), kConsentStateUnknown);
  EXPECT_EQ(ConsentUtil::getConsentState(QStringLiteral("REVOKED & DELETED")), kConsentStateRevokedAndDeleted);
  EXPECT_EQ(ConsentUtil::getConsentStateString(kConsentStateFailed), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(ConsentUtil::getConsentStateString(99), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(ConsentUtil::getConsentStateString(kConsentStateAccountSuspended), QStringLiteral("ACCOUNT SUSPENDED"));
  EXPECT_FALSE(ConsentUtil::getConsentTypeString(11));
  EXPECT_FALSE(ConsentUtil::getConsentTypeString(0));
  EXPECT_EQ(ConsentUtil::getConsentType(QStringLiteral("GLOBAL_PRIVACY_POLICY")), kConsentTypeGlobalPrivacyPolicy);
  EXPECT_EQ(ConsentUtil::getConsentType(QStringLiteral("global_privacy_policy")), kConsentTypeNone);
  for (ConsentType t = 1; t <= 10; ++t)
    EXPECT_EQ(ConsentUtil::getConsentType(*ConsentUtil::getConsentTypeString(t)), t);
}

TEST(ConsentVocabulary, AccountDictionaryKeepsEachUnitUnderOneAccount) {
  QFile::remove(ConsentUtil::accountDictionaryFilePath());
  ConsentUtil::removeFromAccountDictionary(77);
  EXPECT_FALSE(QFileInfo::exists(ConsentUtil::accountDictionaryFilePath()));  // nothing to forget: no file made
  EXPECT_FALSE(ConsentUtil::getAccountIdForDevice(77));

  ConsentUtil::writeToAccountDictionary(QStringLiteral("111"), 77);
  ConsentUtil::writeToAccountDictionary(QStringLiteral("111"), 78);
  ConsentUtil::writeToAccountDictionary(QStringLiteral("222"), 77);
  EXPECT_EQ(ConsentUtil::getAccountIdForDevice(77), QStringLiteral("222"));
  EXPECT_EQ(ConsentUtil::getAccountIdForDevice(78), QStringLiteral("111"));
  ConsentUtil::removeFromAccountDictionary(78);
  EXPECT_FALSE(ConsentUtil::getAccountIdForDevice(78));
  QFile file(ConsentUtil::accountDictionaryFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray xml = file.readAll();
  EXPECT_FALSE(xml.contains("<key>111</key>"));  // emptied accounts are dropped
  EXPECT_TRUE(xml.contains("<key>222</key>"));

  const ConsentCacheItem item(QStringLiteral("k"), 1, 0, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_TRUE(item.isValid(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59), Qt::UTC)));
  EXPECT_FALSE(item.isValid(QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC)));
}

TEST(ConsentVocabulary, AccountConsentAnswersMapToStates) {
  struct Case {
    const char* json;
    ConsentState state;
  };
  const Case cases[] = {
      {R"({"sourceType":"CUSTOMER","userOption":"opt-out"})", kConsentStateRevoked},
      {R"({"sourceType":"CUSTOMER","userOption":"opt-out","deleteStatus":"NOT_CONFIRMED"})",
       kConsentStateRevokedNotDeleted},
      {R"({"sourceType":"CUSTOMER","userOption":"opt-out","deleteStatus":"COMPLETED"})",
       kConsentStateRevokedAndDeleted},
      {R"({"sourceType":"DEFAULT","userOption":"opt-out","deleteStatus":"LOCATION_CHANGED"})",
       kConsentStateRevokedNotDeleted},
      {R"({"sourceType":"DEFAULT","userOption":"opt-out","consentEnforcementState":"NONE"})", kConsentStateGranted},
      {R"({"sourceType":"DEFAULT","userOption":"opt-in"})", kConsentStateGranted},
      {R"({"sourceType":"DEFAULT","userOption":"opt-out"})", kConsentStateUnknown},
      {R"({"sourceType":"EXPIRED","userOption":"opt-in"})", kConsentStateExpired},
      {R"({"sourceType":"KINEXA_PRIVACY","userOption":5})", kConsentStateRevoked},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetConsentForAccountDelegate::stateForAnswer(QJsonDocument::fromJson(c.json).object()), c.state)
        << c.json;
}

class ConsentQueries : public webtest::SimulatorTest {};

TEST_F(ConsentQueries, ConsentTextChoosesNormalOrWithdrawalText) {
  auto outcome = run(std::make_shared<GetConsentContentDelegate>(kConsentTypeKinexaUpload, kConsentStateRevoked,
                                                                 QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  auto text = outcome.as<GetConsentContentResponse>();
  EXPECT_EQ(text.headline, QStringLiteral("Upload your activities"));
  ASSERT_EQ(text.content.size(), 2);  // the element that is no object is skipped
  EXPECT_TRUE(text.content[1].headline.isEmpty());
  EXPECT_EQ(text.primaryResponseText, QStringLiteral("Agree"));
  ASSERT_EQ(text.links.size(), 1);
  EXPECT_EQ(text.links[0].url, QUrl(QStringLiteral("https://www.dodoze.com/privacy")));
  EXPECT_EQ(text.version, QStringLiteral("3"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/consentTextServices/consentText"));
  EXPECT_EQ(sent.query, QStringLiteral("consentTypeId=DI_KINEXA_UPLOAD&locale=en_US"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("accept")), QStringLiteral("application/json"));

  text = run(std::make_shared<GetConsentContentDelegate>(kConsentTypeKinexaUpload, kConsentStateGranted,
                                                         QStringLiteral("en_US")))
             .as<GetConsentContentResponse>();
  EXPECT_EQ(text.headline, QStringLiteral("Stop uploading?"));
  EXPECT_EQ(text.secondaryResponseText, QStringLiteral("Withdraw"));
  EXPECT_EQ(text.links[0].text, QStringLiteral("Data deletion"));

  // Granted but with an empty withdrawal text: the normal text, with the withdrawal links of type 9.
  text = run(std::make_shared<GetConsentContentDelegate>(kConsentTypeDataDeletion, kConsentStateGranted,
                                                         QStringLiteral("en_US")))
             .as<GetConsentContentResponse>();
  EXPECT_TRUE(text.headline.isEmpty());
  EXPECT_TRUE(text.primaryResponseText.isEmpty());
  EXPECT_EQ(text.links[0].text, QStringLiteral("Revoke links"));

  // No text for the type: the server answers 404.
  outcome = run(std::make_shared<GetConsentContentDelegate>(kConsentTypeGolfPrivacy, kConsentStateRevoked,
                                                            QStringLiteral("de&x=1")));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 404);
  EXPECT_EQ(lastRequest().query, QStringLiteral("consentTypeId=DI_KINEXA_GOLF-PRIVACY&locale=de%26x%3D1"));
}

TEST_F(ConsentQueries, SignedQueriesNeedTheDeviceSignIn) {
  const auto outcome = run(std::make_shared<GetConsentForAccountDelegate>(kUnit, kConsentTypeKinexaUpload));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(received().isEmpty());  // nothing sent without a sign-in
}

TEST_F(ConsentQueries, AccountConsentReadWriteAndWithdrawal) {
  signInDevice(kUnit);
  auto outcome = run(std::make_shared<GetConsentForAccountDelegate>(kUnit, kConsentTypeKinexaUpload));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  auto read = outcome.as<GetConsentResponse>();
  EXPECT_EQ(read.consentState, kConsentStateDeletionConfirmed);
  EXPECT_EQ(read.cacheKey, QStringLiteral("5550123"));
  EXPECT_EQ(lastRequest().path, QStringLiteral("/gdprconsent-service/feature/consent/DI_KINEXA_UPLOAD"));

  outcome = run(std::make_shared<SetConsentForAccountDelegate>(kUnit, kConsentTypeKinexaPrivacy, true,
                                                               QStringLiteral("4"), QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  auto written = outcome.as<SetConsentResponse>();
  EXPECT_TRUE(written.success);
  EXPECT_EQ(written.consentState, kConsentStateGranted);
  EXPECT_EQ(lastRequest().path, QStringLiteral("/gdprconsent-service/consent/grant"));
  EXPECT_EQ(lastRequest().body,
            R"({"consentLocale":"en_US","consentTypeId":"DI_KINEXA_KINEXA-PRIVACY","consentVersion":"4"})");

  RevokeConsentRequest revoke;
  revoke.unitId = kUnit;
  revoke.consentType = kConsentTypeKinexaUpload;
  revoke.version = QStringLiteral("3");
  revoke.localeCode = QStringLiteral("en_US");
  revoke.userId = QStringLiteral("5550123");
  revoke.customerGuid = QStringLiteral("GUID");
  revoke.passwordCheckToken = QStringLiteral("pct-7f3a");
  revoke.clientInitiated = true;
  outcome = run(std::make_shared<RevokeConsentForAccountDelegate>(revoke));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<SetConsentResponse>().consentState, kConsentStateRevokedNotDeleted);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/gdprconsent-service/consent/revoke/DI_KINEXA_UPLOAD/true"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("user_id")), QStringLiteral("5550123"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("dodoze_guid")), QStringLiteral("GUID"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("passwordchallengetoken")), QStringLiteral("pct-7f3a"));

  // A reply that is no JSON object is a failure for the caller.
  script(QStringLiteral("POST"), QStringLiteral("/gdprconsent-service/consent/revoke"), 200, "[1]");
  outcome = run(std::make_shared<SetConsentForAccountDelegate>(kUnit, kConsentTypeKinexaUpload, false,
                                                               QStringLiteral("3"), QStringLiteral("en_US")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestUnreadableResponseError));
}

TEST_F(ConsentQueries, DeviceConsentsReadAndWrite) {
  auto outcome = run(
      std::make_shared<GetConsentForDeviceDelegate>(kUnit, kConsentTypeKinexaUpload, QStringLiteral("client-guid")));
  ASSERT_FALSE(outcome.error);
  auto read = outcome.as<GetConsentResponse>();
  EXPECT_EQ(read.consentState, kConsentStateExpired);
  EXPECT_EQ(read.unitId, kUnit);
  EXPECT_EQ(read.cacheKey, QStringLiteral("3000000001"));
  auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/api/upload-consent/units/3000000001/consents"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("dodoze-client-guid")), QStringLiteral("client-guid"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("accept-language")), QLocale::system().name());

  outcome =
      run(std::make_shared<GetConsentForDeviceDelegate>(kUnit, kConsentTypeGolfPrivacy, QStringLiteral("client-guid")));
  ASSERT_TRUE(outcome.error);  // no entry for the type

  outcome = run(std::make_shared<SetConsentForDeviceDelegate>(kUnit, kConsentTypeAutomotiveGeneral, false,
                                                              QStringLiteral("client-guid"), QStringLiteral("2+b"),
                                                              QStringLiteral("de_DE")));
  ASSERT_FALSE(outcome.error);
  auto written = outcome.as<SetConsentResponse>();
  EXPECT_TRUE(written.success);
  EXPECT_EQ(written.consentState, kConsentStateRevoked);
  sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("PUT"));
  EXPECT_EQ(sent.body, R"({"LocaleCode":"de_DE","State":"REVOKED"})");

  script(QStringLiteral("PUT"),
         QStringLiteral("/api/upload-consent/units/3000000001/consents/ARDLEY_AUTOMOTIVE_GENERAL/versions/1/state"),
         204);
  outcome = run(std::make_shared<SetConsentForDeviceDelegate>(kUnit, kConsentTypeAutomotiveGeneral, true,
                                                              QStringLiteral("client-guid"), QStringLiteral("1"),
                                                              QStringLiteral("de_DE")));
  ASSERT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.as<SetConsentResponse>().success);  // only a 200 counts
}

TEST_F(ConsentQueries, DeviceSyncPreference) {
  signInDevice(kUnit);
  ConsentUtil::writeToAccountDictionary(QStringLiteral("5550123"), kUnit);
  auto outcome = run(std::make_shared<GetConsentForDeviceUploadDelegate>(kUnit));
  ASSERT_FALSE(outcome.error);
  auto read = outcome.as<GetConsentResponse>();
  EXPECT_EQ(read.consentState, kConsentStateGranted);  // "FALSE" is not "false"
  EXPECT_EQ(read.consentType, kConsentTypeAccountDeviceUpload);
  EXPECT_EQ(read.cacheKey, QStringLiteral("5550123"));

  outcome = run(std::make_shared<SetConsentForDeviceUploadDelegate>(kUnit, false, true));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<SetConsentResponse>().consentState, kConsentStateRevoked);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/userpreference-service/"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("x-actor")), QStringLiteral("USER"));
  EXPECT_EQ(sent.body, R"({"key":"account.deviceSync","value":"false"})");
}

}  // namespace
