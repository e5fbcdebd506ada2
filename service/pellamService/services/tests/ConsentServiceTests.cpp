// The consent service against the simulator: the early answers, the day-long cache, the store
// of failed writes, the follow-up write of the device-sync preference and the consent texts.

#include "core/consent/ConsentUtil.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/services/consent/ConsentService.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QUrlQuery>

namespace {

using servicetest::countRequests;
using servicetest::Recorder;

constexpr quint32 kUnit = 3000000001u;
const QString kAccount = QStringLiteral("5550123");  // the simulator's profile of the signed-in user
const QString kAccountConsentPath = QStringLiteral("/gdprconsent-service/feature/consent/DI_KINEXA_KINEXA-PRIVACY");

struct ConsentCall {
  QString name;
  std::optional<SetConsentResponse> set;
  std::optional<GetConsentResponse> get;
  std::optional<GetConsentContentResponse> content;
  std::optional<ConfirmDeletionResponse> deletion;
  std::optional<Error> error;
};

class RecordingDelegate : public ConsentServiceDelegate {
 public:
  Recorder<ConsentCall> calls;
  void getContentComplete(const GetConsentContentResponse& r, const std::optional<Error>& e) override {
    calls.add({QStringLiteral("getContent"), {}, {}, r, {}, e});
  }
  void getConsentComplete(const std::optional<GetConsentResponse>& r, const std::optional<Error>& e) override {
    calls.add({QStringLiteral("getConsent"), {}, r, {}, {}, e});
  }
  void confirmDeletionComplete(const std::optional<ConfirmDeletionResponse>& r,
                               const std::optional<Error>& e) override {
    calls.add({QStringLiteral("confirmDeletion"), {}, {}, {}, r, e});
  }
  void setConsentComplete(const SetConsentResponse& r, const std::optional<Error>& e) override {
    calls.add({QStringLiteral("setConsent"), r, {}, {}, {}, e});
  }
  void revokeConsentComplete(const SetConsentResponse& r, const std::optional<Error>& e) override {
    calls.add({QStringLiteral("revokeConsent"), r, {}, {}, {}, e});
  }
};

class ConsentServiceTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    // The cases of a program share its home: the accounts an earlier case tied to devices go.
    QFile::remove(ConsentUtil::accountDictionaryFilePath());
    service = std::make_unique<ConsentService>(QStringLiteral("client-guid-1"));
    service->setClock([this] { return clock; });
    service->addConsentServiceDelegate(&delegate);
  }
  void TearDown() override {
    // Answers still under way must not reach a service that is gone.
    servicetest::settle();
    service->removeConsentServiceDelegate(&delegate);
    webtest::SimulatorTest::TearDown();
  }

  // Reads through the block form and waits for its one answer.
  std::pair<std::optional<GetConsentResponse>, std::optional<Error>> read(ConsentType type, bool cache,
                                                                          quint32 unit = kUnit) {
    Recorder<std::pair<std::optional<GetConsentResponse>, std::optional<Error>>> answers;
    service->getConsent(GetConsentRequest{unit, type, cache},
                        [&answers](const std::optional<GetConsentResponse>& r, const std::optional<Error>& e) {
                          answers.add({r, e});
                        });
    EXPECT_TRUE(answers.waitFor(1));
    return answers.values().value(0);
  }

  QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  std::unique_ptr<ConsentService> service;
  RecordingDelegate delegate;
};

TEST_F(ConsentServiceTest, UploadConsentsWithoutSignInAreRevokedWithoutAQuery) {
  for (const ConsentType type : {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload}) {
    for (const bool cache : {true, false}) {
      const auto [reply, error] = read(type, cache);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->consentState, kConsentStateRevoked);
      EXPECT_EQ(reply->cacheKey, QString::number(kUnit));
      EXPECT_FALSE(error);
    }
  }
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(ConsentServiceTest, CachedAnswerLastsADayAndThenIsAskedAgain) {
  signInDevice(kUnit);
  auto [answer, error] = read(kConsentTypeKinexaPrivacy, true);
  ASSERT_TRUE(answer);
  ASSERT_FALSE(error);
  EXPECT_EQ(answer->consentState, kConsentStateDeletionConfirmed);  // the fixture's answer
  EXPECT_EQ(answer->cacheKey, kAccount);
  // The read also looked up the device's account (answered on the main thread).
  ASSERT_TRUE(ostrel::test::waitUntil([] { return ConsentUtil::getAccountIdForDevice(kUnit) == kAccount; }));

  const auto readsSoFar = [&] { return countRequests(received(), kAccountConsentPath); };
  ASSERT_EQ(readsSoFar(), 1);
  struct Step {
    qint64 secondsAfterFirst;
    bool cache;
    int readsAfter;
  };
  const Step steps[] = {
      {0, true, 1},              // cached
      {86399, true, 1},          // still within the day
      {86399, false, 2},         // the caller asked past the cache: a fresh answer, cached anew
      {86399 + 86399, true, 2},  // a day counted from the fresh answer
      {86399 + 86400, true, 3},  // a day after it: asked again
  };
  const QDateTime first = clock;
  for (const Step& step : steps) {
    clock = first.addSecs(step.secondsAfterFirst);
    const auto [reply, readError] = read(kConsentTypeKinexaPrivacy, step.cache);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->consentState, kConsentStateDeletionConfirmed);
    EXPECT_EQ(reply->cacheKey, kAccount);
    EXPECT_EQ(readsSoFar(), step.readsAfter) << step.secondsAfterFirst << " cache " << step.cache;
  }
}

TEST_F(ConsentServiceTest, CacheKeepsOneAnswerPerKey) {
  ConsentUtil::writeToAccountDictionary(QStringLiteral("9"), kUnit);
  service->saveResponseToCacheForKey(QStringLiteral("9"), kConsentTypeKinexaUpload, kConsentStateGranted);
  service->saveResponseToCacheForKey(QString::number(kUnit), kConsentTypeAutomotiveGeneral, kConsentStateRevoked);
  ASSERT_TRUE(service->getConsentCacheItemForDevice(kUnit, kConsentTypeKinexaUpload));
  // Saving type 2 under account 9 drops type 1 of that account, not the unit's own entry.
  service->saveResponseToCacheForKey(QStringLiteral("9"), kConsentTypeAccountDeviceUpload, kConsentStateRevoked);
  EXPECT_FALSE(service->getConsentCacheItemForDevice(kUnit, kConsentTypeKinexaUpload));
  EXPECT_EQ(service->getConsentCacheItemForDevice(kUnit, kConsentTypeAccountDeviceUpload)->consentState(),
            kConsentStateRevoked);
  EXPECT_EQ(service->getConsentCacheItemForDevice(kUnit, kConsentTypeAutomotiveGeneral)->cacheKey(),
            QString::number(kUnit));
  EXPECT_FALSE(service->getConsentCacheItemForDevice(kUnit + 1, kConsentTypeAutomotiveGeneral));
}

TEST_F(ConsentServiceTest, FailedWriteIsAnsweredAsUnknownUntilAWriteSucceeds) {
  signInDevice(kUnit);
  ConsentUtil::writeToAccountDictionary(kAccount, kUnit);
  ConsentUtil::writeToAccountDictionary(kAccount, kUnit + 1);  // another device of the same account
  script(QStringLiteral("POST"), QStringLiteral("/gdprconsent-service/consent/grant"), 500);
  service->setConsent(
      SetConsentRequest{kUnit, kConsentTypeKinexaPrivacy, true, QStringLiteral("3"), QStringLiteral("en_US"), true});
  ASSERT_TRUE(delegate.calls.waitFor(1));
  const auto failed = delegate.calls.values().at(0);
  EXPECT_EQ(failed.name, QStringLiteral("setConsent"));
  EXPECT_EQ(*failed.set, (SetConsentResponse{false, kConsentTypeKinexaPrivacy, kConsentStateUnknown, kUnit, kAccount}));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code(), 500);
  const QVariantMap store =
      platform::PropertyList::readDictionaryOrEmpty(ConsentService::consentErrorDatastoreFilePath());
  EXPECT_EQ(store.value(kAccount).toStringList(), QStringList{QStringLiteral("DI_KINEXA_KINEXA-PRIVACY")});

  const int readsBefore = countRequests(received(), kAccountConsentPath);
  for (const quint32 unit : {kUnit, kUnit + 1}) {
    const auto [reply, error] = read(kConsentTypeKinexaPrivacy, false, unit);
    EXPECT_EQ(reply->consentState, kConsentStateUnknown);
    EXPECT_EQ(reply->cacheKey, kAccount);
  }
  EXPECT_EQ(countRequests(received(), kAccountConsentPath), readsBefore);

  // A successful write clears the entry, and the store file goes with its last key.
  service->setConsent(
      SetConsentRequest{kUnit, kConsentTypeKinexaPrivacy, true, QStringLiteral("3"), QStringLiteral("en_US"), true});
  ASSERT_TRUE(delegate.calls.waitFor(2));
  EXPECT_TRUE(delegate.calls.values().at(1).set->success);
  EXPECT_FALSE(QFileInfo::exists(ConsentService::consentErrorDatastoreFilePath()));
  EXPECT_EQ(read(kConsentTypeKinexaPrivacy, true).first->consentState,
            kConsentStateGranted);  // the write's answer, cached

  // The device-sync preference is never recorded.
  script(QStringLiteral("POST"), QStringLiteral("/userpreference-service/"), 500);
  service->setConsent(SetConsentRequest{kUnit, kConsentTypeAccountDeviceUpload, false, {}, {}, true});
  ASSERT_TRUE(delegate.calls.waitFor(3));
  EXPECT_FALSE(delegate.calls.values().at(2).set->success);
  EXPECT_FALSE(QFileInfo::exists(ConsentService::consentErrorDatastoreFilePath()));
}

TEST_F(ConsentServiceTest, UploadConsentCarriesTheDeviceSyncPreferenceAlong) {
  signInDevice(kUnit);
  ConsentUtil::writeToAccountDictionary(kAccount, kUnit);
  struct Case {
    bool revoke;
    const char* expectedPreference;
  };
  for (const Case c : {Case{false, "true"}, Case{true, "false"}}) {
    SCOPED_TRACE(c.revoke ? "revoke" : "grant");
    const qsizetype before = delegate.calls.size();
    const int preferencesBefore = countRequests(received(), QStringLiteral("/userpreference-service/"));
    if (c.revoke) {
      RevokeConsentRequest request;
      request.unitId = kUnit;
      request.consentType = kConsentTypeKinexaUpload;
      request.passwordCheckToken = QStringLiteral("pct-7f3a");
      service->revokeConsent(request);
    } else {
      service->setConsent(
          SetConsentRequest{kUnit, kConsentTypeKinexaUpload, true, QStringLiteral("2"), QStringLiteral("en_US"), true});
    }
    ASSERT_TRUE(delegate.calls.waitFor(before + 2));
    QStringList names;
    for (const auto& call : delegate.calls.values().mid(before)) {
      names << call.name + QString::number(call.set->consentType);
      EXPECT_TRUE(call.set->success);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{c.revoke ? QStringLiteral("revokeConsent1") : QStringLiteral("setConsent1"),
                                  QStringLiteral("setConsent2")}));
    // The follow-up is the system's choice, not the user's.
    QList<webtest::ReceivedRequest> preferences;
    for (const auto& r : received())
      if (r.path == QStringLiteral("/userpreference-service/")) preferences << r;
    ASSERT_EQ(preferences.size(), preferencesBefore + 1);
    const auto& last = preferences.last();
    EXPECT_EQ(last.headers.value(QStringLiteral("x-actor")), QStringLiteral("SYSTEM"));
    EXPECT_EQ(last.json().value(QStringLiteral("value")).toString(), QLatin1String(c.expectedPreference));
  }
}

TEST_F(ConsentServiceTest, ConsentTextIsAskedLocaleByLocale) {
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  EXPECT_EQ(ConsentService::contentLocales(),
            (QStringList{QStringLiteral("de-DE"), QStringLiteral("de-DE"), QStringLiteral("en-US")}));
  const QString path = QStringLiteral("/consentTextServices/consentText");

  // The first two locales fail; the third answers.
  script(QStringLiteral("GET"), path, 404);
  script(QStringLiteral("GET"), path, 404);
  service->getContent(GetConsentContentRequest{kConsentStateRevoked, kConsentTypeKinexaUpload});
  ASSERT_TRUE(delegate.calls.waitFor(1));
  auto call = delegate.calls.values().at(0);
  EXPECT_FALSE(call.error);
  EXPECT_EQ(call.content->headline, QStringLiteral("Upload your activities"));
  QStringList locales;
  for (const auto& r : received()) locales << QUrlQuery(r.query).queryItemValue(QStringLiteral("locale"));
  EXPECT_EQ(locales, (QStringList{QStringLiteral("de-DE"), QStringLiteral("de-DE"), QStringLiteral("en-US")}));

  // Every locale fails: an empty text of the type and kVastelInvalidConsentContentError.
  for (int i = 0; i < 3; ++i) script(QStringLiteral("GET"), path, 404);
  service->getContent(GetConsentContentRequest{kConsentStateRevoked, kConsentTypeKinexaUpload});
  ASSERT_TRUE(delegate.calls.waitFor(2));
  call = delegate.calls.values().at(1);
  ASSERT_TRUE(call.error);
  EXPECT_TRUE(call.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidConsentContentError));
  EXPECT_EQ(call.error->localizedDescription(), QStringLiteral("Invalid consent content for DI_KINEXA_UPLOAD"));
  EXPECT_EQ(call.content->consentType, kConsentTypeKinexaUpload);
  EXPECT_TRUE(call.content->content.isEmpty());
  QLocale::setDefault(QLocale::c());
}

TEST_F(ConsentServiceTest, FailedAndQuerylessReadsAndQuietRefresh) {
  signInDevice(kUnit);
  ConsentUtil::writeToAccountDictionary(kAccount, kUnit);

  // A failed read: state 3 with the query's error, nothing cached.
  script(QStringLiteral("GET"), kAccountConsentPath, 500);
  auto [failed, error] = read(kConsentTypeKinexaPrivacy, true);
  EXPECT_EQ(failed->consentState, kConsentStateFailed);
  EXPECT_EQ(failed->cacheKey, kAccount);
  ASSERT_TRUE(error);
  EXPECT_FALSE(service->getConsentCacheItemForDevice(kUnit, kConsentTypeKinexaPrivacy));

  // A type without a query: no reply, no error, nothing sent.
  const int sent = int(received().size());
  auto [none, noError] = read(kConsentTypeGlobalPrivacyPolicy, true);
  EXPECT_FALSE(none);
  EXPECT_FALSE(noError);
  EXPECT_EQ(received().size(), sent);

  // A refresh renews the cache and tells nobody.
  service->refreshConsent(RefreshConsentRequest{kUnit, kConsentTypeKinexaPrivacy});
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return service->getConsentCacheItemForDevice(kUnit, kConsentTypeKinexaPrivacy).has_value(); }));
  servicetest::settle();
  EXPECT_EQ(delegate.calls.size(), 0);

  // The plain read tells the delegates.
  service->getConsent(GetConsentRequest{kUnit, kConsentTypeKinexaPrivacy, true});
  ASSERT_TRUE(delegate.calls.waitFor(1));
  EXPECT_EQ(delegate.calls.values().at(0).get->consentState, kConsentStateDeletionConfirmed);

  // The deletion confirmation passes the reply on as it comes.
  service->confirmDeletion(
      ConfirmDeletionRequest{kUnit, kConsentTypeDataDeletionConfirmation, QStringLiteral("5550123")});
  ASSERT_TRUE(delegate.calls.waitFor(2));
  const auto confirmation = delegate.calls.values().at(1);
  EXPECT_EQ(*confirmation.deletion, (ConfirmDeletionResponse{true, kConsentTypeDataDeletionConfirmation, kUnit}));
}

}  // namespace
