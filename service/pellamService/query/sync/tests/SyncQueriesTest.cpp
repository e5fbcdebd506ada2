// The web queries of the activity sync: what each sends (against the simulator, whose routes check
// the signatures) and how each reads its answer, with tables of the status rule, the upload
// answer's JSON, the upload settings, the matches and the multi-tracker text.

#include "OstrelSyncEventRequest.pb.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/KeptConnection.h"
#include "core/consent/ConsentUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/SyncUploadFile.h"
#include "service/pellamService/operations/sync/UploadDelegate.h"
#include "service/pellamService/query/WebDeviceQueries.h"
#include "service/pellamService/query/sync/ActivityQueries.h"
#include "service/pellamService/query/sync/DeviceXMLUploadDelegate.h"
#include "service/pellamService/query/sync/SyncEventDelegate.h"
#include "service/pellamService/query/sync/UploadHosts.h"
#include "service/pellamService/query/sync/UploadSettings.h"
#include "tests/support/PeakResident.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QJsonDocument>
#include <httplib.h>

namespace {

constexpr quint32 kUnit = 3000000001u;

QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

template <typename Result>
struct Outcome {
  std::optional<Result> result;
  std::optional<Error> error;
};

class SyncQueriesTest : public webtest::SimulatorTest {
 protected:
  template <typename Result>
  Outcome<Result> send(std::shared_ptr<ServerRequestDelegate> query,
                       std::shared_ptr<webnet::KeptConnection> connection = nullptr) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<Outcome<Result>>();
    sendQuery<Result>(
        query,
        [done, out](const std::optional<Result>& result, const std::optional<Error>& error) {
          out->result = result;
          out->error = error;
          done->store(true);
        },
        ServerRequest::mainQueue(), std::move(connection));
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }, std::chrono::seconds(20)));
    return *out;
  }
  // The error the query ended with, or none.
  struct Ending {
    std::optional<Error> error;
  };
  Ending sendUntyped(std::shared_ptr<ServerRequestDelegate> query) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<Ending>();
    sendQuery(query, [done, out](const std::optional<Error>& error) {
      out->error = error;
      done->store(true);
    });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }, std::chrono::seconds(20)));
    return *out;
  }
  std::shared_ptr<SyncUploadFile> fileWith(const QByteArray& bytes) {
    const QString path = QDir::temp().filePath(QStringLiteral("upload-%1.fit").arg(++mFiles));
    ostrel::test::writeFile(path, bytes);
    auto type = std::make_shared<UploadSettingsDataType>();
    return std::make_shared<SyncUploadFile>(QStringLiteral("Run"), QStringLiteral("Dodoze/Activity/a.fit"), path,
                                            quint64(bytes.size()), type,
                                            DataTypeContainer(QStringLiteral("FIT_TYPE_4")), kStorageLocationInternal);
  }
  QString uploadUrl() const { return simulator->url(QStringLiteral("/upload-service/upload/.fit")).toString(); }
  OAuthInfo deviceToken() const {
    return OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                     QStringLiteral("rider"));
  }

 private:
  int mFiles = 0;
};

// ---- Upload settings

TEST(UploadSettingsTest, ReadsTheAnswer) {
  const GetUnitUploadSettingsResponse response(json(R"({
    "AuthenticationServiceUrl": "https://sso.example.com",
    "DataTypes": [
      {"DataTypeName": "FIT_TYPE_4", "ShouldDelete": true,
       "ExpectedSources": [{"BaseName": null, "FileExtension": "fit", "Path": "Dodoze\\Activity\\Old"}],
       "UploadLocations": [{"Url": "https://kinexaapi.dodoze.com/up", "RequiresAuthentication": true,
                            "RequiredConsentTypes": [{"Name": "DI_KINEXA_UPLOAD", "Flow": 3},
                                                     {"Name": "NOT_A_CONSENT"}, {"Name": 7, "Flow": "x"}]}]},
      {"DataTypeName": "FitnessHistory", "UploadLocations": [{"Url": "https://a/b", "RequiresUserConsent": true}]}
    ]})"));
  EXPECT_EQ(response.authenticationServiceUrl(), QStringLiteral("https://sso.example.com"));
  ASSERT_EQ(response.dataTypes().size(), 2);
  const UploadSettingsDataType& activity = response.dataTypes().at(0);
  EXPECT_EQ(activity.dataTypeName(), QStringLiteral("FIT_TYPE_4"));
  EXPECT_TRUE(activity.shouldDelete());
  ASSERT_EQ(activity.expectedSources().size(), 1);
  EXPECT_TRUE(activity.expectedSources().at(0).fileBase().isNull());
  EXPECT_EQ(activity.expectedSources().at(0).fileExtension(), QStringLiteral("fit"));
  EXPECT_EQ(activity.expectedSources().at(0).filePath(), QStringLiteral("Dodoze/Activity/Old"));
  const UploadSettingsUploadLocation& location = activity.uploadLocations().at(0);
  EXPECT_TRUE(location.requiresAuthentication());
  EXPECT_FALSE(location.requiresUserConsent());
  ASSERT_EQ(location.requiredConsentTypes().size(), 3);
  EXPECT_EQ(location.requiredConsentTypes().at(0).consentType(), quint64(kConsentTypeKinexaUpload));
  EXPECT_EQ(location.requiredConsentTypes().at(0).flow(), 3u);
  // A name the table does not know, and one that is no text, are consent type 0.
  EXPECT_EQ(location.requiredConsentTypes().at(1).consentType(), 0u);
  EXPECT_EQ(location.requiredConsentTypes().at(2).consentType(), 0u);
  EXPECT_EQ(location.requiredConsentTypes().at(2).flow(), 0u);
  const UploadSettingsDataType& history = response.dataTypes().at(1);
  EXPECT_FALSE(history.shouldDelete());
  EXPECT_TRUE(history.uploadLocations().at(0).requiresUserConsent());
  EXPECT_TRUE(history.uploadLocations().at(0).requiredConsentTypes().isEmpty());
  EXPECT_TRUE(GetUnitUploadSettingsResponse(json("{}")).dataTypes().isEmpty());
}

TEST(AnswerCapsTest, TextsBeyondTheCapsAreLeftOut) {
  const QString huge(answer::kMaximumFieldLength + 1, QLatin1Char('a'));
  const QString longCode(answer::kMaximumCodeLength + 1, QLatin1Char('7'));
  QJsonObject source{{"BaseName", huge}, {"FileExtension", "fit"}, {"Path", huge}};
  QJsonObject location{{"Url", huge}};
  QJsonObject type{
      {"DataTypeName", huge}, {"ExpectedSources", QJsonArray{source}}, {"UploadLocations", QJsonArray{location}}};
  const GetUnitUploadSettingsResponse settings(
      QJsonObject{{"AuthenticationServiceUrl", huge}, {"DataTypes", QJsonArray{type}}});
  EXPECT_TRUE(settings.authenticationServiceUrl().isNull());
  ASSERT_EQ(settings.dataTypes().size(), 1);
  EXPECT_TRUE(settings.dataTypes().at(0).dataTypeName().isNull());
  EXPECT_TRUE(settings.dataTypes().at(0).expectedSources().at(0).fileBase().isNull());
  EXPECT_TRUE(settings.dataTypes().at(0).expectedSources().at(0).filePath().isNull());
  EXPECT_EQ(settings.dataTypes().at(0).expectedSources().at(0).fileExtension(), QStringLiteral("fit"));
  EXPECT_TRUE(settings.dataTypes().at(0).uploadLocations().at(0).url().isNull());

  HTTPURLResponse http;
  http.statusCode = 202;
  http.headerFields = {{"location", huge.toUtf8()}, {"location-in-milliseconds", longCode.toUtf8()}};
  QJsonObject message{{"code", longCode}, {"content", huge}};
  QJsonObject failure{{"externalId", huge}, {"messages", QJsonArray{message}}};
  const UploadResponse upload(
      http, QJsonObject{{"detailedImportResult", QJsonObject{{"fileName", huge}, {"failures", QJsonArray{failure}}}}},
      false);
  EXPECT_FALSE(upload.statusUrl());
  EXPECT_EQ(upload.delayTime(), 0);
  EXPECT_TRUE(upload.detailedImportResult().fileName().isNull());
  ASSERT_EQ(upload.detailedImportResult().failures().size(), 1);
  EXPECT_TRUE(upload.detailedImportResult().failures().at(0).externalId().isNull());
  EXPECT_EQ(upload.detailedImportResult().failures().at(0).messages().at(0).code(), 0);
  EXPECT_TRUE(upload.detailedImportResult().failures().at(0).messages().at(0).content().isNull());

  const MatchesResponse matches(
      QJsonObject{{"matches", QJsonObject{{"1", QJsonObject{{"match", QJsonObject{{"activityId", huge}}}}}}}});
  EXPECT_TRUE(matches.matches().value(QStringLiteral("1")).isNew());
}

TEST_F(SyncQueriesTest, UploadSettingsOverrideAndRequest) {
  QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  overrides.insert(QStringLiteral("kinexa_upload_url"), QStringLiteral("https://upload.example.com/x"));
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));
  const auto outcome = send<GetUnitUploadSettingsResponse>(std::make_shared<GetUnitUploadSettingsDelegate>(kUnit));
  ASSERT_TRUE(outcome.result) << (outcome.error ? outcome.error->message().toStdString() : "");
  ASSERT_FALSE(outcome.result->dataTypes().isEmpty());
  for (const auto& type : outcome.result->dataTypes()) {
    for (const auto& location : type.uploadLocations())
      EXPECT_EQ(location.url(), QStringLiteral("https://upload.example.com/x"));
  }
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("GET"));
  EXPECT_EQ(sent.path, QStringLiteral("/UploadConfigurationService/UnitUploadSettings/%1").arg(kUnit));
  EXPECT_EQ(sent.query, QStringLiteral("clientId=Ostrel-Mac&enforceConsent=false"));
  EXPECT_FALSE(sent.headers.value(QStringLiteral("dodoze-client-guid")).isEmpty());
  EXPECT_FALSE(sent.headers.contains(QStringLiteral("authorization")));

  script(QStringLiteral("GET"), sent.path, 200, "not json");
  const auto broken = send<GetUnitUploadSettingsResponse>(std::make_shared<GetUnitUploadSettingsDelegate>(kUnit));
  EXPECT_FALSE(broken.result);
  EXPECT_TRUE(broken.error);
}

// ---- Upload: status rule, answer, request

TEST(UploadStatusRuleTest, WhichStatusesAreAnswers) {
  struct Case {
    int status;
    bool analytic;
    bool answer;
  };
  const Case cases[] = {{200, false, true},  {201, false, true},  {202, false, true},  {203, false, true},
                        {204, false, true},  {205, false, false}, {299, false, false}, {400, false, true},
                        {401, false, true},  {402, false, false}, {403, false, true},  {404, false, false},
                        {405, false, false}, {406, false, true},  {409, false, true},  {410, false, false},
                        {412, false, true},  {413, false, true},  {415, false, true},  {419, false, true},
                        {500, false, false}, {500, true, true},   {404, true, true},   {302, true, true}};
  for (const Case& c : cases)
    EXPECT_EQ(UploadDelegate::isAnswerStatus(c.status, c.analytic), c.answer) << c.status << " analytic " << c.analytic;
}

TEST(UploadStatusRuleTest, RequestLayerOutcomes) {
  auto file = std::make_shared<SyncUploadFile>(QStringLiteral("Run"), std::nullopt, QStringLiteral("/nonexistent"), 0,
                                               std::make_shared<UploadSettingsDataType>(),
                                               DataTypeContainer(QStringLiteral("FIT_TYPE_4")), 1);
  UploadDelegate analytic(kUnit, file, QStringLiteral("https://a/b"), true);
  const auto five = webtest::outcomeFor(analytic, 500, "{}");
  ASSERT_FALSE(five.error);
  EXPECT_TRUE(five.result.has_value());
  HTTPURLResponse http;
  http.statusCode = 500;
  const auto response = analytic.answer(http, "{}", nullptr);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->responseCode(), 500);
  EXPECT_TRUE(response->analyticUpload());
  UploadDelegate plain(kUnit, file, QStringLiteral("https://a/b"), false);
  for (int status : {402, 404, 405, 410, 205}) {
    const auto failed = webtest::outcomeFor(plain, status, "{}");
    ASSERT_TRUE(failed.error) << status;
    EXPECT_EQ(failed.error->domain(), QString::fromLatin1(kHttpStatusCodeErrorDomain));
    EXPECT_EQ(failed.error->code(), status);
  }
  for (int status : {409, 412, 419, 401, 201, 202, 203}) {
    const auto answered = webtest::outcomeFor(plain, status, "{}");
    EXPECT_FALSE(answered.error) << status;
    EXPECT_TRUE(answered.result.has_value()) << status;
  }
}

TEST(UploadResponseTest, ReadsHeadersAndImportResult) {
  HTTPURLResponse http;
  http.statusCode = 202;
  http.headerFields = {{"location", "https://kinexaapi.dodoze.com/activity-service/upload/9"},
                       {"location-in-milliseconds", "1500"}};
  const UploadResponse response(http, json(R"({"status": null, "detailedImportResult": {
      "uploadId": 12.9, "owner": "55 owners", "fileName": "a.fit", "ipAddress": null,
      "failures": [{"internalId": 1, "messages": [{"code": 202, "content": "dup"}]}, 3,
                   {"externalId": "x", "messages": [{"code": "419", "content": "tracker"}, "skip"]}],
      "successes": {"not": "a list"}}})"),
                                false);
  EXPECT_EQ(response.responseCode(), 202);
  EXPECT_EQ(response.delayTime(), 1500);
  EXPECT_EQ(response.statusUrl(), QStringLiteral("https://kinexaapi.dodoze.com/activity-service/upload/9"));
  ASSERT_TRUE(response.status());
  EXPECT_TRUE(response.status()->isNull());
  const auto& result = response.detailedImportResult();
  EXPECT_EQ(result.uploadId(), 12);
  EXPECT_EQ(result.owner(), 55);
  EXPECT_TRUE(result.ipAddress().isNull());
  EXPECT_TRUE(result.successes().isEmpty());
  ASSERT_EQ(result.failures().size(), 2);
  EXPECT_EQ(result.failures().at(0).messages().at(0).code(), 202);
  EXPECT_EQ(result.failures().at(0).messages().at(0).content(), QStringLiteral("dup"));
  EXPECT_EQ(result.failures().at(1).externalId(), QStringLiteral("x"));
  ASSERT_EQ(result.failures().at(1).messages().size(), 1);
  EXPECT_EQ(result.failures().at(1).messages().at(0).code(), 419);

  HTTPURLResponse bare;
  bare.statusCode = 200;
  const UploadResponse empty(bare, std::nullopt, true);
  EXPECT_EQ(empty.delayTime(), 0);
  EXPECT_FALSE(empty.statusUrl());
  EXPECT_FALSE(empty.status());
  EXPECT_TRUE(empty.detailedImportResult().failures().isEmpty());
}

TEST_F(SyncQueriesTest, UploadSendsTheFileSignedOrNot) {
  const QByteArray bytes = sample_device::activityFit(1'000'000'000u, 30);
  auto file = fileWith(bytes);
  auto signedUpload = std::make_shared<UploadDelegate>(kUnit, file, uploadUrl(), deviceToken(), false);
  signedUpload->setIsLastFile(true);
  const auto accepted = send<UploadResponse>(signedUpload);
  ASSERT_TRUE(accepted.result) << (accepted.error ? accepted.error->message().toStdString() : "");
  EXPECT_EQ(accepted.result->responseCode(), 202);
  ASSERT_TRUE(accepted.result->statusUrl());
  EXPECT_TRUE(accepted.result->statusUrl()->contains(QStringLiteral("activity-service")));
  auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.body, bytes);
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("lastfile")), QStringLiteral("true"));
  EXPECT_TRUE(sent.headers.value(QStringLiteral("authorization")).startsWith(QStringLiteral("OAuth ")));

  // The same bytes again, unsigned: the service has them.
  const auto again = send<UploadResponse>(std::make_shared<UploadDelegate>(kUnit, file, uploadUrl(), false));
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.result->responseCode(), 409);
  sent = lastRequest();
  EXPECT_FALSE(sent.headers.contains(QStringLiteral("authorization")));
  EXPECT_FALSE(sent.headers.contains(QStringLiteral("lastfile")));

  // A broken file is refused with an import message.
  QByteArray broken = sample_device::activityFit(1'000'000'100u, 30);
  broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 0x5a);
  const auto refused =
      send<UploadResponse>(std::make_shared<UploadDelegate>(kUnit, fileWith(broken), uploadUrl(), false));
  ASSERT_TRUE(refused.result);
  EXPECT_EQ(refused.result->responseCode(), 400);
  ASSERT_FALSE(refused.result->detailedImportResult().failures().isEmpty());
  EXPECT_NE(refused.result->detailedImportResult().failures().at(0).messages().at(0).code(), 202);

  // A wrong token: the service answers 401, which is an answer.
  auto forged = std::make_shared<UploadDelegate>(
      kUnit, fileWith(sample_device::activityFit(1'000'000'200u, 3)), uploadUrl(),
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("wrong"), QString()), false);
  const auto unauthorized = send<UploadResponse>(forged);
  ASSERT_TRUE(unauthorized.result);
  EXPECT_EQ(unauthorized.result->responseCode(), 401);
}

// An upload sends its file as it goes, never whole in memory: sending a file of 48 MiB raises the
// process's peak by far less than the file, on the sync's kept connection as on the plain one,
// and the service still gets all of it (it reads the whole body before it answers).
TEST_F(SyncQueriesTest, AnUploadStreamsItsFile) {
  constexpr qint64 kSize = 48 * 1024 * 1024;
  const QString path = QDir::temp().filePath(QStringLiteral("upload-large.fit"));
  {
    QFile large(path);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(large.resize(kSize));  // sparse: zeros that cost no disk
  }
  auto file =
      std::make_shared<SyncUploadFile>(QStringLiteral("Run"), QStringLiteral("Dodoze/Activity/a.fit"), path,
                                       quint64(kSize), std::make_shared<UploadSettingsDataType>(),
                                       DataTypeContainer(QStringLiteral("FIT_TYPE_4")), kStorageLocationInternal);
  Error error;
  const auto request = UploadDelegate(kUnit, file, uploadUrl(), false).createRequest(&error);
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->httpBody());
  EXPECT_EQ(request->httpBodyFile(), path);
  EXPECT_EQ(request->httpBodyLength(), kSize);
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept connection" : "plain connection");
    const ostrel::test::PeakResident peak;
    const auto answered = send<UploadResponse>(std::make_shared<UploadDelegate>(kUnit, file, uploadUrl(), false),
                                               kept ? std::make_shared<webnet::KeptConnection>() : nullptr);
    ASSERT_TRUE(answered.result) << (answered.error ? answered.error->message().toStdString() : "");
    // Zeros are no FIT file: refused once the whole body was read.
    EXPECT_EQ(answered.result->responseCode(), 400);
    RecordProperty(kept ? "peakGrowthKiBKept" : "peakGrowthKiBPlain", int(peak.growthKiB()));
    EXPECT_GE(peak.growthKiB(), 0);
    // Under the address sanitizer the freed buffers of the read wait in its quarantine: the
    // growth is the sanitizer's, not the upload's.
    if (!ostrel::test::kAddressSanitizer) {
      EXPECT_LT(peak.growthKiB(), 16 * 1024);
    }
  }
  QFile::remove(path);
}

// ---- Matches and multi-tracker

TEST_F(SyncQueriesTest, MatchesQueryTextAndAnswer) {
  signInDevice(42);
  GetMatchesDelegate query(42, {QStringLiteral("a1"), QStringLiteral("b2")});
  EXPECT_EQ(query.queryText(), QStringLiteral("deviceId=42&externalIds=a1&externalIds=b2"));
  EXPECT_EQ(GetMatchesDelegate(42, {}).queryText(), QStringLiteral("deviceId=42"));

  script(QStringLiteral("POST"), QStringLiteral("/activity-search-service-1.2/json/matchesByDeviceId"), 200,
         R"({"matches": {"a1": {"match": {"activityId": "123"}}, "b2": {"deletedMatch": true},
             "c3": {}, "d4": {"match": null, "deletedMatch": null}, "e5": 7}})");
  const auto outcome = send<MatchesResponse>(
      std::make_shared<GetMatchesDelegate>(42, QStringList{QStringLiteral("a1"), QStringLiteral("b2")}));
  ASSERT_TRUE(outcome.result);
  const auto& matches = outcome.result->matches();
  ASSERT_EQ(matches.size(), 5);
  EXPECT_FALSE(matches.value(QStringLiteral("a1")).isNew());
  EXPECT_EQ(matches.value(QStringLiteral("a1")).activityId(), QStringLiteral("123"));
  EXPECT_FALSE(matches.value(QStringLiteral("b2")).isNew());
  EXPECT_TRUE(matches.value(QStringLiteral("c3")).isNew());
  EXPECT_TRUE(matches.value(QStringLiteral("d4")).isNew());
  EXPECT_TRUE(matches.value(QStringLiteral("e5")).isNew());

  // Signed with the form body: the simulator checks it.
  const auto real = send<MatchesResponse>(
      std::make_shared<GetMatchesDelegate>(42, QStringList{QStringLiteral("a1"), QStringLiteral("b2")}));
  EXPECT_TRUE(real.result) << (real.error ? real.error->message().toStdString() : "");
  const auto sent = lastRequest();
  EXPECT_EQ(sent.query, QStringLiteral("deviceId=42&externalIds=a1&externalIds=b2"));
  EXPECT_EQ(sent.body, QByteArray("deviceId=42&externalIds=a1&externalIds=b2"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/x-www-form-urlencoded"));

  // Without a sign-in nothing is sent.
  const int before = int(received().size());
  const auto unsigned_ = send<MatchesResponse>(std::make_shared<GetMatchesDelegate>(43, QStringList{}));
  EXPECT_TRUE(unsigned_.error);
  EXPECT_EQ(received().size(), before);
}

TEST(MatchesBatchesTest, LongListsAreAskedInRunsThatKeepTheAddressShort) {
  EXPECT_TRUE(GetMatchesDelegate::batches(42, {}).isEmpty());
  EXPECT_EQ(GetMatchesDelegate::batches(42, {QStringLiteral("a1"), QStringLiteral("b2")}),
            (QList<QStringList>{{QStringLiteral("a1"), QStringLiteral("b2")}}));

  // Two thousand start times of ten digits: every run's text within the bound, all ids once, in order.
  QStringList ids;
  for (int i = 0; i < 2000; ++i) ids.append(QString::number(1000000000 + i));
  const auto runs = GetMatchesDelegate::batches(3912345678u, ids);
  EXPECT_GT(runs.size(), 1);
  QStringList joined;
  for (const QStringList& run : runs) {
    ASSERT_FALSE(run.isEmpty());
    EXPECT_LE(GetMatchesDelegate(3912345678u, run).queryText().size(), GetMatchesDelegate::kMaxMatchesQueryText);
    joined += run;
  }
  EXPECT_EQ(joined, ids);

  // An id longer than the bound gets a run of its own.
  const QString huge(GetMatchesDelegate::kMaxMatchesQueryText, QLatin1Char('7'));
  const auto odd = GetMatchesDelegate::batches(42, {QStringLiteral("a1"), huge, QStringLiteral("b2")});
  EXPECT_EQ(odd, (QList<QStringList>{{QStringLiteral("a1")}, {huge}, {QStringLiteral("b2")}}));
}

TEST(MultiTrackerTest, TextToBoolean) {
  const std::pair<QByteArray, bool> cases[] = {{"true", true}, {"YES", true},    {"1", true},         {" 2", true},
                                               {"+007", true}, {"false", false}, {"no", false},       {"0", false},
                                               {"00", false},  {"", false},      {"\xff\xfe", false}, {"  ", false}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(HasMultiTrackerDelegate::textIsTrue(text), value) << text.toStdString();
}

TEST_F(SyncQueriesTest, MultiTrackerAsksSigned) {
  const auto outcome = send<bool>(std::make_shared<HasMultiTrackerDelegate>(deviceToken()));
  ASSERT_TRUE(outcome.result) << (outcome.error ? outcome.error->message().toStdString() : "");
  EXPECT_FALSE(*outcome.result);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("GET"));
  EXPECT_EQ(sent.path, QStringLiteral("/device-service/deviceservice/multiple-activity-trackers"));
}

// ---- Device description

TEST_F(SyncQueriesTest, DescriptionUploadSignedBeforeItsBody) {
  signInDevice(kUnit);
  const QString xml = QString::fromUtf8(sample_device::descriptionXml());
  DeviceXMLUploadDelegate query(xml, kUnit);
  Error error;
  const auto request = query.createRequest(&error);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->httpBody(), xml.toUtf8());
  EXPECT_TRUE(request->valueForHeader("Authorization")->startsWith("OAuth "));

  EXPECT_FALSE(sendUntyped(std::make_shared<DeviceXMLUploadDelegate>(xml, kUnit)).error);
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/device-service/softwareupdate/device"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/xml"));
  EXPECT_EQ(sent.body, xml.toUtf8());

  script(QStringLiteral("POST"), QStringLiteral("/device-service/softwareupdate/device"), 500);
  const auto failed = sendUntyped(std::make_shared<DeviceXMLUploadDelegate>(xml, kUnit)).error;
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), 500);
  // A device without a sign-in sends nothing.
  const int before = int(received().size());
  EXPECT_TRUE(sendUntyped(std::make_shared<DeviceXMLUploadDelegate>(xml, 77)).error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(SyncQueriesTest, TheDeviceManagersDescriptionUploadCompletes) {
  signInDevice(kUnit);
  auto done = std::make_shared<std::atomic<int>>(0);
  auto failure = std::make_shared<std::optional<Error>>();
  WebDeviceQueries().uploadDeviceXML(QStringLiteral("<Device/>"), kUnit,
                                     [done, failure](const std::optional<Error>& error) {
                                       *failure = error;
                                       ++*done;
                                     });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done->load() == 1; }, std::chrono::seconds(20)));
  EXPECT_FALSE(*failure);
  EXPECT_EQ(lastRequest().body, QByteArray("<Device/>"));
}

// ---- Sync event report

TEST_F(SyncQueriesTest, SyncEventDecodedAtTheSimulator) {
  AnalyticDevice device{kUnit, 2697, QStringLiteral("006-B2697-00"), QString(), QStringLiteral("Forelan 245")};
  EXPECT_FALSE(
      sendUntyped(std::make_shared<SyncEventDelegate>(device, kOperationTypeSyncDownload, std::nullopt)).error);

  const QString home = platform::homeDirectory();
  Error inner =
      Error::errorWithDomain(QString(), kVastelImageTypeError, QStringLiteral("cannot read %1/data/x.fit").arg(home));
  inner.setUnderlyingError(
      Error::errorWithDomain(QStringLiteral("D"), kVastelImageTooLargeError, QStringLiteral("deep")));
  Error error = vastelError(kVastelPartialSyncUploadError, QStringLiteral("Copy of /media/WATCH/Dodoze/a.fit failed"));
  error.setUnderlyingError(inner);
  EXPECT_FALSE(sendUntyped(std::make_shared<SyncEventDelegate>(device, kOperationTypeSyncUpload, error)).error);

  httplib::Client client("127.0.0.1", simulator->port());
  const auto res = client.Get("/_sim/sync/events");
  ASSERT_TRUE(res);
  const QJsonArray events = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array();
  ASSERT_EQ(events.size(), 2);
  const QJsonObject download = events.at(0).toObject();
  EXPECT_EQ(download.value("result").toInt(), 1);
  EXPECT_EQ(download.value("operationType").toInt(), 2);
  EXPECT_TRUE(download.value("hasSoftwareVersion").toBool());
  EXPECT_EQ(download.value("softwareVersion").toString(), QString());
  EXPECT_FALSE(download.contains("errors"));
  EXPECT_TRUE(download.value("hasClientInfo").toBool());
  const QJsonObject upload = events.at(1).toObject();
  EXPECT_EQ(upload.value("result").toInt(), 3);
  EXPECT_EQ(upload.value("operationType").toInt(), 1);
  EXPECT_EQ(upload.value("unitId").toString(), QString::number(kUnit));
  const QJsonArray chain = upload.value("errors").toArray();
  ASSERT_EQ(chain.size(), 3);
  EXPECT_EQ(chain.at(0).toObject().value("type").toString(), QStringLiteral("VastelErrorDomain_204"));
  EXPECT_EQ(chain.at(0).toObject().value("message").toString(), QStringLiteral("Copy of <path> failed"));
  EXPECT_EQ(chain.at(1).toObject().value("type").toString(), QStringLiteral("_3"));
  EXPECT_FALSE(chain.at(1).toObject().value("message").toString().contains(home));
  EXPECT_EQ(chain.at(2).toObject().value("type").toString(), QStringLiteral("D_2"));
}

TEST(SyncEventTest, MessagesLoseTheirPaths) {
  EXPECT_EQ(SyncEventDelegate::scrubbedMessage(QStringLiteral("No such file: /tmp/x/y.fit.")),
            QStringLiteral("No such file: <path>"));
  EXPECT_EQ(SyncEventDelegate::scrubbedMessage(QStringLiteral("Timed out after 30 s")),
            QStringLiteral("Timed out after 30 s"));
  EXPECT_EQ(SyncEventDelegate::scrubbedMessage(QStringLiteral("see https://kinexa.dodoze.com/a")),
            QStringLiteral("see https://kinexa.dodoze.com/a"));
}

// ---- Upload hosts

TEST_F(SyncQueriesTest, UploadHostsRule) {
  const QString simulatorHost = simulator->baseUrl().host();
  struct Case {
    QString url;
    bool allowed;
  };
  const Case cases[] = {
      {simulator->url(QStringLiteral("/upload-service/upload")).toString(), true},
      {QStringLiteral("https://%1/up").arg(simulatorHost), true},
      {QStringLiteral("https://kinexaapi.dodoze.com/up"), false},
      {QStringLiteral("https://evil.example.com/up"), false},
      {QStringLiteral("ftp://%1/up").arg(simulatorHost), false},
      {QStringLiteral("https://user:pw@%1/up").arg(simulatorHost), false},
      {QStringLiteral("not a url"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(upload_hosts::isAllowed(QUrl(c.url)), c.allowed) << c.url.toStdString();

  platform::UserDefaults::standard().setObject(QStringList{QStringLiteral("uploads.example.com")},
                                               upload_hosts::kKinexaUploadHostsKey);
  EXPECT_TRUE(upload_hosts::isAllowed(QUrl(QStringLiteral("https://uploads.example.com/x"))));
  EXPECT_FALSE(upload_hosts::isAllowed(QUrl(QStringLiteral("http://uploads.example.com/x"))));
  EXPECT_FALSE(upload_hosts::isAllowed(QUrl(simulator->url(QStringLiteral("/x")))));
  platform::UserDefaults::standard().removeObjectForKey(upload_hosts::kKinexaUploadHostsKey);
}

}  // namespace
