// The fitness-service queries (registration, settings, profile, wellness, time zone, message
// queue) and the geolocation and minimum-age queries against the simulator: what each sends,
// that the simulator accepts its signature, and how each reply is read.

#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/Geolocation/GeolocationQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <functional>
#include <memory>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

namespace {

constexpr quint32 kUnit = 3000000001u;
const OAuthInfo kDeviceToken(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                             QStringLiteral("rider"));

QString deviceXml(quint64 id) { return QStringLiteral("<Device><Id>%1</Id><Model>Ostrel 5</Model></Device>").arg(id); }

struct QueryCase {
  const char* name;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  const char* method;
  const char* path;                // decoded, as the simulator saw it
  std::optional<QByteArray> body;  // exact bytes, when checked
  std::function<void(const webtest::QueryOutcome&, const webtest::ReceivedRequest&)> check;
};

class kinexaQueries : public webtest::SimulatorTest {
 protected:
  void runCases(const std::vector<QueryCase>& cases) {
    for (const QueryCase& c : cases) {
      SCOPED_TRACE(c.name);
      const auto outcome = run(c.make());
      const auto sent = lastRequest();
      EXPECT_EQ(sent.method, QLatin1String(c.method));
      EXPECT_EQ(sent.path, QLatin1String(c.path));
      if (c.body) {
        EXPECT_EQ(sent.body, *c.body);
      }
      // The simulator answers 401 to a signature it cannot verify.
      EXPECT_FALSE(outcome.error &&
                   outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusUnauthorized))
          << outcome.error->localizedDescription().toStdString();
      c.check(outcome, sent);
    }
  }
  template <typename T>
  static T resultOf(const webtest::QueryOutcome& outcome) {
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    const T* value = std::any_cast<T>(&outcome.result);
    EXPECT_NE(value, nullptr);
    return value ? *value : T{};
  }
};

TEST_F(kinexaQueries, RegistrationAndTheDeviceLink) {
  const auto noResult = [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
    EXPECT_FALSE(o.error);
    EXPECT_FALSE(o.result.has_value());
  };
  const auto hasClientHeaders = [](const webtest::ReceivedRequest& r) {
    return r.headers.contains("dodoze-client-name");
  };
  runCases({
      {"registration",
       [] { return std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(kUnit), kDeviceToken); }, "POST",
       "/device-service/deviceregistration/device", deviceXml(kUnit).toUtf8(),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         EXPECT_EQ(r.headers.value("content-type"), "application/xml");
         EXPECT_FALSE(r.headers.value("userlocale").isEmpty());
         EXPECT_FALSE(r.headers.contains("override"));
         EXPECT_TRUE(hasClientHeaders(r));
         const auto result = std::any_cast<KinexaRegistrationResult>(o.result);
         EXPECT_EQ(result.errorType(), 0);
         ASSERT_TRUE(result.oauthWifi());
         EXPECT_TRUE(result.oauthWifi()->isValid());
         EXPECT_EQ(result.oauthWifi()->oauthSecret(), QStringLiteral("wifi-token-secret"));
         EXPECT_TRUE(result.isDualFitnessWellness());
         EXPECT_EQ(result.deviceStatus(), QStringLiteral("retired"));
         EXPECT_EQ(result.shortName(), QStringLiteral("O5"));
         EXPECT_EQ(result.activeTrackerId(), 0u);
         EXPECT_TRUE(result.errorOverrides().isEmpty());
       }},
      {"registration refused with 409, the id read as unsigned",
       [] { return std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(3861234567u), kDeviceToken); }, "POST",
       "/device-service/deviceregistration/device", std::nullopt,
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         const auto result = std::any_cast<KinexaRegistrationResult>(o.result);
         EXPECT_EQ(result.errorType(), KinexaRegistrationResult::kDeviceHasOtherUser);
         EXPECT_EQ(result.activeTrackerId(), 3861234567u);
         EXPECT_EQ(result.activeTrackerName(), QStringLiteral("Someone's Ostrel"));
         EXPECT_EQ(result.errorOverrides().size(), 1);
         EXPECT_FALSE(result.oauthWifi());
       }},
      {"registration with an override",
       [] { return std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(3861234567u), kDeviceToken, 1); },
       "POST", "/device-service/deviceregistration/device", std::nullopt,
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         EXPECT_EQ(r.headers.value("override"), "1");
         EXPECT_EQ(std::any_cast<KinexaRegistrationResult>(o.result).errorType(), 0);
       }},
      {"registration: the user has the device already",
       [] { return std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(3000000002u), kDeviceToken); }, "POST",
       "/device-service/deviceregistration/device", std::nullopt,
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         const auto result = std::any_cast<KinexaRegistrationResult>(o.result);
         EXPECT_EQ(result.errorType(), KinexaRegistrationResult::kUserHasDevice);
         EXPECT_EQ(result.activeTrackerName(), QStringLiteral("Forelan 245"));
         EXPECT_TRUE(result.errorOverrides().isEmpty());
       }},
      {"supported part", [] { return std::make_shared<GetKinexaSupportedDelegate>(QStringLiteral("006-B3113-00")); },
       "GET", "/device-service/deviceregistration/device/support/006-B3113-00", QByteArray(),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         EXPECT_TRUE(resultOf<bool>(o));
         // Signed with the fixed support token, not a device's.
         EXPECT_TRUE(r.headers.value("authorization").contains("oauth_token=\"7b2e4f90-1c8d-4e36-a5f1-9d0c2b7e8a41\""));
       }},
      {"unsupported part", [] { return std::make_shared<GetKinexaSupportedDelegate>(QStringLiteral("006-B0000-00")); },
       "GET", "/device-service/deviceregistration/device/support/006-B0000-00", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(resultOf<bool>(o)); }},
      {"active devices", [] { return std::make_shared<GetActiveKinexaDevicesDelegate>(kDeviceToken); }, "GET",
       "/device-service/deviceservice/device-info/active/devices", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         // Id 0 is skipped, a later entry of the same id wins, null reads as 0.
         const GetActiveKinexaDevicesResponse expected{{QStringLiteral("3000000001"), 0},
                                                       {QStringLiteral("3000000009"), 0}};
         EXPECT_EQ(resultOf<GetActiveKinexaDevicesResponse>(o), expected);
       }},
      {"primary tracker", [] { return std::make_shared<SetDeviceAsPrimaryTrackerDelegate>(kUnit, kDeviceToken); },
       "PUT", "/device-service/deviceservice/device-info/3000000001/primary-activity-tracker", QByteArray("true"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_TRUE(resultOf<QByteArray>(o).isEmpty());
       }},
      {"back to active (bare signed)",
       [] { return std::make_shared<SetDeviceRetiredStatusDelegate>(kUnit, false, kDeviceToken); }, "PUT",
       "/device-service/deviceregistration/device/status/3000000001", QByteArray(R"({"deviceStatus":"active"})"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         noResult(o, r);
         EXPECT_FALSE(hasClientHeaders(r));
         EXPECT_EQ(r.headers.value("content-type"), "application/json");
       }},
      {"retired", [] { return std::make_shared<SetDeviceRetiredStatusDelegate>(kUnit, true, kDeviceToken); }, "PUT",
       "/device-service/deviceregistration/device/status/3000000001", QByteArray(R"({"deviceStatus":"retired"})"),
       noResult},
      {"removal", [] { return std::make_shared<DeleteDeviceFromKinexaDelegate>(kUnit, kDeviceToken); }, "DELETE",
       "/device-service/deviceregistration/device/3000000001", QByteArray(), noResult},
      {"queued message, id above 32 bits",
       [] { return std::make_shared<RemoveAppFromKinexaQueueDelegate>(kUnit, 4294967296123ull, kDeviceToken); },
       "DELETE", "/device-service/devicemessage/message/4294967296123", QByteArray(),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         noResult(o, r);
         EXPECT_FALSE(hasClientHeaders(r));
       }},
  });
}

TEST_F(kinexaQueries, DeviceSettingsNamesAndFlags) {
  runCases({
      {"device info", [] { return std::make_shared<GetKinexaDeviceInfoDelegate>(kUnit, kDeviceToken); }, "GET",
       "/device-service/deviceservice/device-info/3000000001", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_EQ(resultOf<QString>(o), QStringLiteral("ostrel-5-setup"));
       }},
      {"settings", [] { return std::make_shared<GetKinexaDeviceSettingsDelegate>(kUnit, kDeviceToken); }, "GET",
       "/device-service/deviceservice/device-info/settings/3000000001", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         const auto settings = resultOf<GetKinexaDeviceSettingsResponse>(o);
         // Empty names and missing ids are skipped; the later id of a name wins.
         EXPECT_EQ(settings.supportedLanguages.keys(),
                   (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English")}));
         EXPECT_EQ(settings.supportedLanguages.value(QStringLiteral("Deutsch")).toInt(), 4);
         EXPECT_EQ(settings.supportedLanguages.value(QStringLiteral("English")).toInt(), 0);
         EXPECT_TRUE(settings.wrist.isEmpty());
         EXPECT_EQ(settings.screenOrientation, QStringLiteral("PORTRAIT"));
       }},
      {"settings written",
       [] {
         return std::make_shared<SetKinexaDeviceSettingsDelegate>(
             QJsonObject{{QStringLiteral("mountingSide"), QStringLiteral("LEFT")},
                         {QStringLiteral("screenOrientation"), QJsonValue()}},
             kUnit, kDeviceToken);
       },
       "PUT", "/device-service/deviceservice/device-info/settings/3000000001",
       QByteArray(R"({"mountingSide":"LEFT","screenOrientation":null})"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_FALSE(resultOf<QByteArray>(o).isEmpty());
       }},
      {"name", [] { return std::make_shared<GetKinexaNicknameDelegate>(kUnit, kDeviceToken); }, "GET",
       "/device-service/deviceregistration/device/name/3000000001", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_EQ(resultOf<QString>(o), QStringLiteral("Rider's Ostrel"));
       }},
      {"name written",
       [] { return std::make_shared<KinexaNicknameDelegate>(kUnit, QStringLiteral("Trail \"One\""), kDeviceToken); },
       "PUT", "/device-service/deviceregistration/device/3000000001", QByteArray(R"({"displayName":"Trail \"One\""})"),
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(o.error); }},
      {"short name as plain text",
       [] { return std::make_shared<SetKinexaShortNameDelegate>(kUnit, QStringLiteral("ABC"), kDeviceToken); }, "PUT",
       "/device-service/deviceservice/device-info/3000000001/setting/shortName", QByteArray("ABC"),
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(o.error); }},
      {"language", [] { return std::make_shared<SetDeviceLanguageOnKinexaDelegate>(17, kUnit, kDeviceToken); }, "PUT",
       "/device-service/deviceservice/device-info/3000000001/setting/language", QByteArray("17"),
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(o.error); }},
      {"Wi-Fi status as a string",
       [] { return std::make_shared<SetDeviceWifiStatusDelegate>(kUnit, true, kDeviceToken); }, "PUT",
       "/device-service/deviceregistration/device/3000000001", QByteArray(R"({"wifiSetup":"true"})"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_TRUE(resultOf<bool>(o)); }},
      {"Wi-Fi status cleared", [] { return std::make_shared<SetDeviceWifiStatusDelegate>(kUnit, false, kDeviceToken); },
       "PUT", "/device-service/deviceregistration/device/3000000001", QByteArray(R"({"wifiSetup":"false"})"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(resultOf<bool>(o)); }},
      {"watch-app auto-update", [] { return std::make_shared<GetAutoUpdateZantrioAppsDelegate>(kUnit, kDeviceToken); },
       "GET", "/device-service/deviceservice/device-info/3000000001/setting/zantrio", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_TRUE(resultOf<bool>(o)); }},
      {"watch-app auto-update set",
       [] { return std::make_shared<SetAutoUpdateZantrioAppsDelegate>(kUnit, false, kDeviceToken); }, "PUT",
       "/device-service/deviceservice/device-info/3000000001/setting/zantrio", QByteArray(R"({"autoUpdate":"false"})"),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(resultOf<bool>(o)); }},
  });
}

TEST_F(kinexaQueries, AccountProfileRoleAndLocation) {
  runCases({
      {"account", [] { return std::make_shared<KinexaAccountDelegate>(kUnit, kDeviceToken); }, "GET",
       "/userprofile-service/userprofile/userProfileBase", QByteArray(),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest& r) {
         EXPECT_EQ(r.headers.value("content-type"), "application/octet-stream");
         EXPECT_EQ(resultOf<DodozeAccount>(o).userId(), QStringLiteral("5550123"));
         // The profile is the signed-in account's: the one whose fitness token signed the ask.
         EXPECT_EQ(resultOf<DodozeAccount>(o).email(), QStringLiteral("runner@example.com"));
       }},
      {"another account's profile",
       [] {
         return std::make_shared<KinexaAccountDelegate>(
             kUnit, OAuthInfo(QStringLiteral("device-token-3000000003"), QStringLiteral("device-secret-3000000003"),
                              QString()));
       },
       "GET", "/userprofile-service/userprofile/userProfileBase", QByteArray(),
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_EQ(resultOf<DodozeAccount>(o).email(), QStringLiteral("rider@example.com"));
       }},
      {"profile", [] { return std::make_shared<KinexaProfileDelegate>(7, kDeviceToken); }, "GET",
       "/userprofile-service/socialProfile", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         ASSERT_FALSE(o.error);
         EXPECT_EQ(std::any_cast<std::shared_ptr<KinexaProfile>>(o.result)->fullName(), QStringLiteral("Rhea Runner"));
       }},
      {"marine role", [] { return std::make_shared<KinexaConsumerRoleDelegate>(kDeviceToken); }, "POST",
       "/userprofile-service/userprofile/role/ROLE_MARINE_USER", QByteArray(),
       [](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) { EXPECT_FALSE(o.error); }},
      {"location", [] { return std::make_shared<GetUserLocationDelegate>(kDeviceToken); }, "GET",
       "/userprofile-service/userprofile/location", std::nullopt,
       [&](const webtest::QueryOutcome& o, const webtest::ReceivedRequest&) {
         EXPECT_EQ(resultOf<GetUserLocationResponse>(o).countryCode, QStringLiteral("US"));
       }},
  });
  const auto location = GetUserLocationResponse::initWithJSON(
      QJsonDocument::fromJson(R"({"countryCode":null,"countryCodeVerified":true,"userProfileId":"12"})").object());
  EXPECT_TRUE(location.countryCode.isEmpty());
  EXPECT_TRUE(location.countryCodeVerified);
  EXPECT_EQ(location.userProfileId, 0);
}

// Replies the queries refuse, and the ones that only look alike.
TEST_F(kinexaQueries, RepliesThatFail) {
  const QString registration = QStringLiteral("/device-service/deviceregistration/device");
  for (const QByteArray& body : {QByteArray(), QByteArray("<html/>")}) {
    script(QStringLiteral("POST"), registration, 200, body);
    const auto outcome = run(std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(kUnit), kDeviceToken));
    ASSERT_TRUE(outcome.error) << body.toStdString();
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError));
  }
  // 201 and a null "error" are read as a success; a 500 fails with its status.
  script(QStringLiteral("POST"), registration, 201, R"({"error":null,"consumer":"c"})");
  auto outcome = run(std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(kUnit), kDeviceToken));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(std::any_cast<KinexaRegistrationResult>(outcome.result).errorType(), 0);
  script(QStringLiteral("POST"), registration, 500);
  outcome = run(std::make_shared<RegisterDeviceWithKinexaDelegate>(deviceXml(kUnit), kDeviceToken));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusInternalServerError));

  // The truthy-text rule of the support answer.
  const QString support = QStringLiteral("/device-service/deviceregistration/device/support/P");
  for (const auto& [body, expected] : std::vector<std::pair<QByteArray, bool>>{
           {"false", false}, {" \tTRUE", true}, {"1", true}, {"0", false}, {"", false}, {"yes", true}, {"no", false}}) {
    script(QStringLiteral("GET"), support, 200, body);
    outcome = run(std::make_shared<GetKinexaSupportedDelegate>(QStringLiteral("P")));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(std::any_cast<bool>(outcome.result), expected) << body.toStdString();
  }

  script(QStringLiteral("GET"), QStringLiteral("/device-service/deviceservice/device-info/active/devices"), 200,
         "nope");
  outcome = run(std::make_shared<GetActiveKinexaDevicesDelegate>(kDeviceToken));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError));

  script(QStringLiteral("GET"), QStringLiteral("/device-service/deviceservice/device-info/3000000001"), 200,
         R"({"deviceId":1})");
  outcome = run(std::make_shared<GetKinexaDeviceInfoDelegate>(kUnit, kDeviceToken));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError));
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Missing applicationKey"));

  script(QStringLiteral("GET"), QStringLiteral("/device-service/deviceservice/device-info/3000000001/setting/zantrio"),
         200, "{}");
  outcome = run(std::make_shared<GetAutoUpdateZantrioAppsDelegate>(kUnit, kDeviceToken));
  ASSERT_FALSE(outcome.error);
  EXPECT_FALSE(std::any_cast<bool>(outcome.result));

  // A token the simulator does not know fails its signature check, and nothing is signed
  // without one.
  outcome = run(
      std::make_shared<GetKinexaNicknameDelegate>(kUnit, OAuthInfo(QStringLiteral("other"), QStringLiteral("x"), {})));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusUnauthorized));
  const auto before = received().size();
  outcome = run(std::make_shared<GetKinexaNicknameDelegate>(kUnit, OAuthInfo()));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(kinexaQueries, TicketExchangeKeepsTheTokenOnlyForADevice) {
  auto keychain = std::make_shared<MemoryKeychain>();
  OAuthUtil::sharedInstance().setKeychain(keychain);

  auto outcome = run(std::make_shared<SSOTicketToTokenDelegate>(QStringLiteral("ST-0002-plus&=")));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto token = std::any_cast<oauth1::Token>(outcome.result);
  EXPECT_EQ(token.key, QStringLiteral("dev-token+/=1"));
  EXPECT_EQ(token.secret, QStringLiteral("dev-secret&%=1"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/oauth-service/oauth/preauthorized"));
  EXPECT_FALSE(sent.headers.value("authorization").contains("oauth_token="));
  // Each value is form-encoded on its own, so the ticket's "&" and "=" arrive as they are.
  EXPECT_TRUE(sent.body.endsWith("&ticket=ST-0002-plus%26%3D")) << sent.body.toStdString();
  EXPECT_TRUE(sent.body.startsWith("login-url=http%3A%2F%2F127.0.0.1%3A"));
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForDevice(0, nullptr));

  outcome = run(std::make_shared<SSOTicketToTokenDelegate>(kUnit, QStringLiteral("ST-0001-device")));
  ASSERT_FALSE(outcome.error);
  const auto stored = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->authKey(), QStringLiteral("device-token-3000000001"));
  EXPECT_EQ(stored->secret(), QStringLiteral("device-secret-3000000001"));
  EXPECT_TRUE(stored->username().value_or(QString()).isEmpty());

  // A refused ticket: kVastelTicketExchangeFailedError, and nothing new stored.
  OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
  outcome = run(std::make_shared<SSOTicketToTokenDelegate>(kUnit, QStringLiteral("ST-unknown")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelTicketExchangeFailedError));
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
}

TEST(kinexaSupportToken, SecretsFollowTheEnvironment) {
  const QString production = QStringLiteral("Hq3Vn8Rt2Wk6Ym1Zp4Ls9Dx7Cb5Fj0Gu3Nq");
  EXPECT_EQ(KinexaSupportToken::forEnvironment(ServerUtil::Production).secret(), production);
  EXPECT_EQ(KinexaSupportToken::forEnvironment(ServerUtil::Stage).secret(), production);
  EXPECT_EQ(KinexaSupportToken::forEnvironment(ServerUtil::China).secret(),
            QStringLiteral("Pw5Tz2Mk8Xr4Bn7Qs1Vh9Ld3Jc6Gy0Fa2Ke"));
  EXPECT_EQ(KinexaSupportToken::forEnvironment(ServerUtil::Test).secret(),
            QStringLiteral("Rm7Qe4Uk1Zt8Hb5Wn2Cx6Vj9Lp3Dg0Sy4Af"));
  EXPECT_EQ(KinexaSupportToken::forEnvironment(3).secret(), QStringLiteral("Rm7Qe4Uk1Zt8Hb5Wn2Cx6Vj9Lp3Dg0Sy4Af"));
  EXPECT_EQ(KinexaSupportToken::forEnvironment(ServerUtil::China).authKey(),
            QStringLiteral("7b2e4f90-1c8d-4e36-a5f1-9d0c2b7e8a41"));
}

TEST(kinexaTimeZones, EveryListedNameIsKnownToTheTzDatabase) {
  QSet<QString> known;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> all(icu::TimeZone::createEnumeration(status));
  ASSERT_TRUE(U_SUCCESS(status));
  while (const icu::UnicodeString* id = all->snext(status))
    known.insert(QString::fromUtf16(reinterpret_cast<const char16_t*>(id->getBuffer()), id->length()).toLower());
  const auto& names = SetTimezoneDelegate::supportedTimeZones();
  EXPECT_EQ(names.size(), 66);
  for (const QString& name : names) EXPECT_TRUE(known.contains(name)) << name.toStdString();

  struct Case {
    const char* zone;
    std::optional<QString> sent;
  };
  for (const Case& c :
       {Case{"Europe/Paris", QStringLiteral("Europe/Paris")}, Case{"GMT", QStringLiteral("GMT")},
        Case{"Asia/Yangon", QStringLiteral("Asia/Rangoon")}, Case{"Asia/Calcutta", QStringLiteral("Asia/Kolkata")},
        Case{"Europe/Berlin", std::nullopt}, Case{"Europe/Madrid", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(SetTimezoneDelegate::kinexaTimeZoneName(QString::fromLatin1(c.zone)), c.sent) << c.zone;
  }
}

// The computer's zone is read afresh for each request, honouring TZ.
TEST_F(kinexaQueries, TimeZoneIsSentOnlyWhenTheServiceKnowsIt) {
  const QByteArray saved = qgetenv("TZ");
  const bool hadTz = qEnvironmentVariableIsSet("TZ");
  qputenv("TZ", "Europe/Paris");
  auto outcome = run(std::make_shared<SetTimezoneDelegate>(kUnit, kDeviceToken));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.path, QStringLiteral("/user-service-1.0/json/timezone"));
  EXPECT_EQ(sent.query, QStringLiteral("value=Europe/Paris"));
  EXPECT_EQ(std::any_cast<QJsonDocument>(outcome.result).object().value(QStringLiteral("timeZone")).toString(),
            QStringLiteral("Europe/Paris"));

  qputenv("TZ", "Europe/Madrid");
  const auto before = received().size();
  outcome = run(std::make_shared<SetTimezoneDelegate>(kUnit, kDeviceToken));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kOstrelTimeZoneDomain), kOstrelTimeZoneUnsupportedError));
  EXPECT_EQ(outcome.error->localizedDescription(),
            QStringLiteral("TimeZone [Europe/Madrid] is not supported by Dodoze Kinexa"));
  EXPECT_EQ(received().size(), before);
  if (hadTz) qputenv("TZ", saved);
  else qunsetenv("TZ");
}

class wellnessQueries : public webtest::SimulatorTest {};

TEST_F(wellnessQueries, ReadAndWrittenBack) {
  auto outcome = run(std::make_shared<GetWellnessDataDelegate>(kUnit, kDeviceToken));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  EXPECT_EQ(lastRequest().query, QStringLiteral("id=rider"));
  const auto data = std::any_cast<WellnessData>(outcome.result);
  EXPECT_EQ(data.unitPreference(), QStringLiteral("metric"));
  EXPECT_EQ(data.height(), 171.3);
  EXPECT_EQ(data.weight(), 62.55);
  EXPECT_EQ(data.activityLevel(), 6);
  EXPECT_EQ(data.sleepSecondsFromMidnight(), -1);  // no "userSleep"
  EXPECT_EQ(data.wakeSecondsFromMidnight(), -1);
  EXPECT_FALSE(data.handedness());  // null
  EXPECT_EQ(data.dateFormat(), QStringLiteral("date_day_month"));

  outcome = run(std::make_shared<WellnessDataDelegate>(data, kUnit, kDeviceToken));
  ASSERT_FALSE(outcome.error);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("PUT"));
  EXPECT_EQ(sent.path, QStringLiteral("/userprofile-service/userprofile/user-settings"));
  EXPECT_EQ(sent.headers.value("x-app-ver"), QStringLiteral("7.1.2"));
  EXPECT_FALSE(sent.headers.value("x-lang").isEmpty());
  const QJsonObject body = sent.json();
  EXPECT_EQ(body.value(QStringLiteral("id")).toString(), QStringLiteral("rider"));
  const QJsonObject user = body.value(QStringLiteral("userData")).toObject();
  EXPECT_FALSE(user.contains(QStringLiteral("dateFormat")));
  EXPECT_FALSE(user.contains(QStringLiteral("handedness")));
  EXPECT_EQ(user.value(QStringLiteral("weight")).toDouble(), 62.55);
  EXPECT_EQ(body.value(QStringLiteral("userSleep")).toObject(),
            (QJsonObject{{QStringLiteral("sleepTime"), -1}, {QStringLiteral("wakeTime"), -1}}));
}

TEST(wellnessData, JsonRulesAndCoding) {
  const WellnessData bare = WellnessData::initWithJSON(
      QJsonDocument::fromJson(R"({"userData":null,"userSleep":{"sleepTime":79200,"wakeTime":null}})").object());
  EXPECT_FALSE(bare.gender());
  EXPECT_EQ(bare.height(), 0.0);
  EXPECT_EQ(bare.activityLevel(), 0);
  EXPECT_EQ(bare.sleepSecondsFromMidnight(), 79200);
  EXPECT_EQ(bare.wakeSecondsFromMidnight(), -1);
  const QJsonObject written = QJsonDocument::fromJson(bare.toJSONDataWithUserName(QStringLiteral("u"))).object();
  EXPECT_TRUE(written.value(QStringLiteral("userData")).toObject().value(QStringLiteral("gender")).isNull());

  // The doubles cross bit for bit, including ones without a short decimal form.
  registerSharedRecordClasses();
  const WellnessData sent(QStringLiteral("statute_us"), std::nullopt, 0.1 + 0.2, -0.0, 3, 1, 2,
                          QStringLiteral("1990-01-02"), std::nullopt, QStringLiteral("date_month_day"),
                          QStringLiteral("LEFT"));
  const QByteArray bytes = encodedRecord(sent);
  const auto decoded = decodedRecord<WellnessData>(bytes);
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_TRUE(*decoded == sent);
  EXPECT_TRUE(std::signbit(decoded->weight()));
  EXPECT_FALSE(*decoded == WellnessData(QStringLiteral("statute_us"), std::nullopt, 0.3, -0.0, 3, 1, 2,
                                        QStringLiteral("1990-01-02"), std::nullopt, QStringLiteral("date_month_day"),
                                        QStringLiteral("LEFT")));
}

class geolocationQueries : public webtest::SimulatorTest {};

TEST_F(geolocationQueries, CountriesAndMinimumAges) {
  auto outcome = run(std::make_shared<GetGeolocationCountriesDelegate>());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(std::any_cast<QJsonValue>(outcome.result).toArray().first().toString(), QStringLiteral("US"));
  EXPECT_EQ(lastRequest().path, QStringLiteral("/geolocation/countries"));

  script(QStringLiteral("GET"), QStringLiteral("/geolocation/countries"), 200, "not json");
  outcome = run(std::make_shared<GetGeolocationCountriesDelegate>());
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError));
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Nil response from geolocation/countries"));

  outcome = run(std::make_shared<GetMinimumAgeDelegate>());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(std::any_cast<QJsonObject>(outcome.result).value(QStringLiteral("DEFAULT")).toInt(), 16);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/com.dodoze.sso/createAccount/countryAgeMapping.json"));
  EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
}

}  // namespace
