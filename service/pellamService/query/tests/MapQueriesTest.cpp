// The map queries against the simulator: the keys and headers each one sends, a walk from the
// map list to the download details of one update, the subscription, and third-party endpoints
// allowed or refused before anything is sent.

#include "DownloadDetailsRequest.pb.h"
#include "DownloadDetailsResponse.pb.h"
#include "PreloadedMapUpdatesRequest.pb.h"
#include "PreloadedMapUpdatesResponse.pb.h"
#include "SubscriptionInfoResponse.pb.h"
#include "core/IPC/SharedRecords.h"
#include "core/tests/web/WebTestSupport.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/query/ThirdPartyEndpoint.h"
#include "service/pellamService/updates/map/MapQueries.h"

#include <QJsonDocument>
#include <google/protobuf/descriptor.h>
#include <httplib.h>

namespace {

UnitDescription unit(bool withSerial = true) {
  UnitDescription unit;
  unit.unitId = 3000000001u;
  if (withSerial) unit.serialNumber = QStringLiteral("3YX012345");
  unit.firstFix = 1234;
  unit.softwarePartNumber = QStringLiteral("006-B2697-00");
  unit.softwareVersion = QStringLiteral("300");
  unit.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("UnicodeMaps"), {}}};
  unit.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{};
  return unit;
}

QStringList sortedKeys(const QJsonObject& object) {
  QStringList keys = object.keys();
  keys.sort();
  return keys;
}

namespace mapproto = Dodoze::Cartography::Services::Interface::Proto::MapUpdate;

// The field names of a wire message, which are the JSON keys.
QStringList fieldNames(const google::protobuf::Descriptor* message) {
  QStringList names;
  for (int i = 0; i < message->field_count(); ++i) names.append(QString::fromStdString(message->field(i)->name()));
  names.sort();
  return names;
}

// Neither a result nor an error.
void expectNothing(const ServerRequest::Outcome& outcome) {
  EXPECT_FALSE(outcome.result.has_value());
  EXPECT_FALSE(outcome.error);
}

QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

class MapQueries : public webtest::SimulatorTest {
 protected:
  // The one request the simulator received, checked for method, path and JSON headers.
  webtest::ReceivedRequest onlyRequest(const QString& path) const {
    const auto all = received();
    EXPECT_EQ(all.size(), 1);
    if (all.isEmpty()) return {};
    const webtest::ReceivedRequest sent = all.last();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.path, path);
    EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("dodoze-client-name"), QStringLiteral("ostrel"));
    // Compact JSON: no line breaks.
    EXPECT_FALSE(sent.body.contains('\n'));
    return sent;
  }
  void resetLog() const {
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/reset");
  }
  QUrl host() const { return QUrl(simulator->baseUrl().toString() + QLatin1Char('/')); }
};

TEST_F(MapQueries, MapWalkFromTheListToTheDetailsOfOneUpdate) {
  const auto list = run(std::make_shared<GetMapUpdatesDelegate>(unit(), true));
  ASSERT_FALSE(list.error);
  const auto sent = onlyRequest(QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates"));
  EXPECT_EQ(sortedKeys(sent.json()), (QStringList{"BasicUnitInfo", "ClientInfo", "IsUserInteractive"}));
  EXPECT_EQ(sortedKeys(sent.json()), fieldNames(mapproto::PreloadedMapUpdatesRequest::descriptor()));
  EXPECT_EQ(fieldNames(mapproto::PreloadedMapUpdatesResponse::descriptor()),
            (QStringList{"AutoCheckSettings", "MapUpdates", "PurchasableProducts"}));
  EXPECT_EQ(fieldNames(mapproto::DownloadDetailsResponse::descriptor()),
            (QStringList{"AvailableContents", "ComputerInstallUrl", "DownloadHosts", "FilesToRemove"}));
  EXPECT_EQ(fieldNames(Dodoze::Cartography::Services::Interface::Proto::Unit::SubscriptionInfoResponse::descriptor()),
            QStringList{"ActiveVireloSubscriptions"});
  EXPECT_EQ(sent.json().value("IsUserInteractive"), QJsonValue(true));
  EXPECT_EQ(sortedKeys(sent.json().value("BasicUnitInfo").toObject()),
            (QStringList{"FirstFix", "SerialNumber", "UnitId"}));
  EXPECT_EQ(sent.json().value("ClientInfo").toObject().value("ClientType"), QJsonValue("Ostrel"));

  const auto response = list.as<MapUpdateResponse>();
  EXPECT_TRUE(response.hasAutoCheckSettings());
  EXPECT_TRUE(response.isAutoCheckEnabled());
  EXPECT_EQ(response.minimumDaysBetweenChecks(), 7);
  EXPECT_EQ(response.disableChecksUntil(), QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
  ASSERT_TRUE(response.mapUpdates());
  ASSERT_EQ(response.mapUpdates()->size(), 2);
  ASSERT_TRUE(response.purchasableProducts());
  EXPECT_EQ(response.purchasableProducts()->first().productGroups(), (QStringList{"TOPOEU", "TOPOUK"}));

  // Details are asked for updates with a part number that are not purchase offers.
  QList<MapUpdateEx> updates;
  for (const GeneralMapUpdateInfo& info : *response.mapUpdates()) {
    if (info.partNumber().isEmpty() || info.updateType() == MapUpdateTypePurchaseable) continue;
    resetLog();
    const auto details = run(std::make_shared<GetMapDownloadDetailsDelegate>(unit(), info));
    ASSERT_FALSE(details.error);
    const auto detailsSent = onlyRequest(QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails"));
    EXPECT_EQ(sortedKeys(detailsSent.json()), (QStringList{"ClientInfo", "FullUnitInfo", "PartNumber"}));
    EXPECT_EQ(sortedKeys(detailsSent.json()), fieldNames(mapproto::DownloadDetailsRequest::descriptor()));
    EXPECT_EQ(detailsSent.json().value("PartNumber").toString(), info.partNumber());
    EXPECT_TRUE(detailsSent.json().value("FullUnitInfo").toObject().contains("SoftwarePartNumber"));
    updates.append(details.as<MapUpdateEx>());
  }
  ASSERT_EQ(updates.size(), 1);
  const MapUpdateEx& update = updates.first();
  EXPECT_EQ(update.updateKey(), MapUpdateKey::deviceKey(QStringLiteral("CNNA"), 2026, 10));
  EXPECT_EQ(update.updateName(), QStringLiteral("City Navigator North America"));
  EXPECT_EQ(update.displayName(), QStringLiteral("United States"));  // the recommended region's
  EXPECT_EQ(update.displayVersion(), QStringLiteral("2026.10"));
  EXPECT_EQ(update.displayDescription(), (QStringList{"New roads.", "Better addresses."}));
  EXPECT_TRUE(update.isAutoStartAllowed());
  EXPECT_EQ(update.mapUpdateType(), MapUpdateTypeLifetime);
  EXPECT_EQ(update.mapInstallTypes(), kMapInstallTypeInstall);
  EXPECT_EQ(update.backgroundDownloadHost(), host());
  EXPECT_EQ(update.foregroundDownloadHost(), host());
  EXPECT_EQ(update.failoverDownloadHosts(), QList<QUrl>{host().resolved(QUrl("failover/"))});
  EXPECT_EQ(update.filesToRemove(), QStringList{"gmapprom.img"});
  EXPECT_EQ(update.partNumbersToRemove(), QStringList{"010-D1234-99"});
  // The replaced content's 5000 bytes, then 1000 and a negative size counted as 0.
  EXPECT_EQ(update.totalFilesToRemoveSize(), 6000u);

  // Typed contents: the region followed by its smaller region.
  const auto contents = update.contentsEx();
  ASSERT_EQ(contents.size(), 2);
  EXPECT_EQ(contents[0]->partNumber(), QStringLiteral("010-D1234-01"));
  EXPECT_EQ(contents[1]->partNumber(), QStringLiteral("010-D1234-02"));
  EXPECT_EQ(contents[1]->parentPartNumber(), QStringLiteral("010-D1234-01"));
  EXPECT_EQ(contents[0]->coverageImageUrl(), host().resolved(QUrl("files/maps/na.png")));
  ASSERT_EQ(contents[0]->deliverableFiles().size(), 1);
  const auto file = contents[0]->deliverableFiles().first();
  EXPECT_EQ(file->relativePath(), QStringLiteral("gmapprom.img"));
  EXPECT_EQ(file->fileSizeKB(), 4u);
  EXPECT_EQ(contents[0]->fileSize(), 4096u);
  EXPECT_EQ(contents[0]->sizePadding(), 32768u);
  const auto extra = contents[0]->additionalContentEx();
  ASSERT_EQ(extra.size(), 1);
  EXPECT_EQ(extra.first()->locale(), QStringLiteral("en_US"));
  EXPECT_EQ(extra.first()->deliverableFileName(), QStringLiteral("asr_en.img"));
  EXPECT_EQ(update.recommendedContentEx(), contents[1]);
  EXPECT_EQ(update.totalContentSize(), 1024u + 32768u);

  const auto computer = update.computerUpdateEx();
  ASSERT_TRUE(computer);
  EXPECT_EQ(computer->updateKey(), MapUpdateKey::computerKey(QStringLiteral("CNNA"), 2026, 10));
  EXPECT_EQ(computer->manifestURL(), host().resolved(QUrl("maps/manifests/cnna-2026.xml")));
  EXPECT_EQ(computer->downloadHost(), host());

  // The content file comes from the download host.
  const QUrl source = update.foregroundDownloadHost().resolved(file->sourceUrl());
  httplib::Client client("127.0.0.1", simulator->port());
  const auto fetched = client.Get(source.path(QUrl::FullyEncoded).toStdString());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body.size(), 4096u);

  // Sent to the other program, the update is a plain MapUpdate with plain contents.
  const auto plain = decodedRecord<MapUpdate>(encodedRecord(static_cast<const MapUpdate&>(update)));
  ASSERT_TRUE(plain.hasValue());
  EXPECT_TRUE(*plain == update);
  EXPECT_FALSE(std::dynamic_pointer_cast<MapContentEx>(plain->contents().first()));
  // Held as an untyped object (as update groups hold map updates) it is written the same way.
  registerSharedRecordClasses();
  registerServiceMapRecordClasses();
  Coder coder;
  coder.encodeObject(QVariant::fromValue(update));
  ASSERT_FALSE(coder.hasError());
  const auto object = decodedObject(coder.data());
  ASSERT_TRUE(object.hasValue());
  EXPECT_TRUE(object->value<MapUpdate>() == update);
}

TEST_F(MapQueries, MapListFlagsAndDeviceWithoutSerial) {
  run(std::make_shared<GetMapUpdatesDelegate>(unit(false), false));
  const auto sent = onlyRequest(QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates"));
  EXPECT_EQ(sent.json().value("IsUserInteractive"), QJsonValue(false));
  EXPECT_EQ(sortedKeys(sent.json().value("BasicUnitInfo").toObject()), (QStringList{"FirstFix", "UnitId"}));

  // Empty and broken bodies.
  GetMapUpdatesDelegate query(unit(), false);
  expectNothing(webtest::outcomeFor(query, 204, {}));
  const auto broken = webtest::outcomeFor(query, 200, "{not json");
  EXPECT_FALSE(broken.result.has_value());
  EXPECT_TRUE(broken.error);
  EXPECT_TRUE(webtest::outcomeFor(query, 200, "{}").result.has_value());

  // Shapes other than the message form read as absent values, never as failures.
  for (const char* odd : {"[]", R"({"MapUpdates":5})", R"({"MapUpdates":[1,"x",null]})", R"({"AutoCheckSettings":"x"})",
                          R"({"PurchasableProducts":[5]})"}) {
    SCOPED_TRACE(odd);
    const auto result = webtest::outcomeFor(query, 200, odd);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.result.has_value());
    const auto response = std::any_cast<MapUpdateResponse>(result.result);
    if (response.mapUpdates()) {
      EXPECT_TRUE(response.mapUpdates()->isEmpty());
    }
  }
}

TEST_F(MapQueries, DownloadDetailsEdgeCases) {
  auto info = GeneralMapUpdateInfo::fromJson(json(R"({"PartNumber":"P","ProductGroup":"G","MajorVersion":1,
      "MinorVersion":0,"IsReinstall":true,"DisplayName":"Map"})"));
  UnitDescription device = unit();
  (*device.updateFiles)[QStringLiteral("010-R1")] = {};
  GetMapDownloadDetailsDelegate query(device, info);
  const auto outcome = [&query](const char* body) { return webtest::outcomeFor(query, 200, QByteArray(body)); };
  const char* hosts =
      R"("DownloadHosts":{"BackgroundPrimaryHost":"https://bg.example/","ForegroundPrimaryHost":"https://fg.example/"})";

  struct Row {
    const char* name;
    QByteArray body;
    bool offered;
  };
  const Row rows[] = {
      {"no hosts", R"({"AvailableContents":[]})", false},
      {"one host", R"({"DownloadHosts":{"ForegroundPrimaryHost":"https://fg.example/"}})", false},
      {"host not text",
       R"({"DownloadHosts":{"BackgroundPrimaryHost":5,"ForegroundPrimaryHost":"https://fg.example/"}})", false},
      {"both hosts", QByteArray("{") + hosts + "}", true},
      {"file to remove with a path",
       QByteArray("{") + hosts + R"(,"FilesToRemove":[{"Identifier":"../gmap.img","IsFileName":true}]})", false},
      {"file to remove named ..",
       QByteArray("{") + hosts + R"(,"FilesToRemove":[{"Identifier":"..","IsFileName":true}]})", false},
      {"part number with a slash",
       QByteArray("{") + hosts + R"(,"FilesToRemove":[{"Identifier":"a/b","IsFileName":false}]})", true},
      {"deliverable named ..",
       QByteArray("{") + hosts + R"(,"AvailableContents":[{"PartNumber":"X","Urls":[{"Type":1,"Url":"a/.."}]}]})",
       false},
      {"additional content named ..", QByteArray("{") + hosts + R"(,"AvailableContents":[{"PartNumber":"X",
          "Urls":[{"Type":1,"Url":"a.img"}],"AdditionalContent":[{"PartNumber":"Y","ContentType":"T",
          "Urls":[{"Type":1,"Url":"https://h.example/x/.."}]}]}]})",
       false},
      {"smaller region named ..", QByteArray("{") + hosts + R"(,"AvailableContents":[{"PartNumber":"X",
          "Urls":[{"Type":1,"Url":"a.img"}],"SmallerContentOptions":[{"PartNumber":"Y","Urls":[{"Type":1,"Url":"b/.."}]}]}]})",
       false},
      {"plain names", QByteArray("{") + hosts + R"(,"AvailableContents":[{"PartNumber":"X",
          "Urls":[{"Type":1,"Url":"a.img"}],"SmallerContentOptions":[{"PartNumber":"Y","Urls":[{"Type":1,"Url":"b/c.img"}]}]}]})",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = outcome(row.body.constData());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.result.has_value(), row.offered);
  }

  // A background host that forms no URL is replaced by the foreground one; a reinstall whose
  // content is on the device stays a reinstall.
  const auto update = std::any_cast<MapUpdateEx>(
      outcome(R"({"DownloadHosts":{"BackgroundPrimaryHost":"","ForegroundPrimaryHost":"https://fg.example/",
      "FailoverHosts":[]},"ComputerInstallUrl":"https://fg.example/m.xml",
      "AvailableContents":[{"PartNumber":"\"010-R1\"","Urls":[{"Type":2,"Url":"m/r1.xml","Size":200000000}]},
      {"PartNumber":"empty"}]})")
          .result);
  EXPECT_EQ(update.backgroundDownloadHost(), QUrl("https://fg.example/"));
  EXPECT_TRUE(update.failoverDownloadHosts().isEmpty());
  EXPECT_EQ(update.mapInstallTypes(), kMapInstallTypeReinstall);
  ASSERT_EQ(update.contents().size(), 1);  // a content with nothing to download is dropped
  EXPECT_EQ(update.contents().first()->sizePadding(), 1048576u);
  EXPECT_EQ(update.displayName(), QStringLiteral("Map"));
  ASSERT_TRUE(update.computerUpdateEx());
  EXPECT_TRUE(update.computerUpdateEx()->isReinstall());

  // Without a version there is no update, and nothing is read.
  GetMapDownloadDetailsDelegate noVersion(device, GeneralMapUpdateInfo::fromJson(json(R"({"MajorVersion":1})")));
  expectNothing(webtest::outcomeFor(noVersion, 200, QByteArray("{") + hosts + "}"));
  expectNothing(webtest::outcomeFor(query, 200, {}));
  EXPECT_TRUE(webtest::outcomeFor(query, 200, "[").error);
}

TEST_F(MapQueries, SubscriptionGivesTheFirstExpiryDate) {
  const auto outcome = run(std::make_shared<GetSubscriptionInfoDelegate>(unit()));
  const auto sent = onlyRequest(QStringLiteral("/Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo"));
  EXPECT_EQ(sortedKeys(sent.json()), (QStringList{"BasicUnitInfo", "ClientInfo"}));
  ASSERT_FALSE(outcome.error);
  const auto subscription = outcome.as<VireloSubscription>();
  EXPECT_EQ(subscription.partNumber(), QStringLiteral("010-V0001-00"));
  EXPECT_EQ(subscription.expirationDate(), QDateTime(QDate(2047, 2, 1), QTime(0, 0), Qt::UTC));

  GetSubscriptionInfoDelegate query(unit());
  expectNothing(webtest::outcomeFor(query, 200, R"({"ActiveVireloSubscriptions":[]})"));
  expectNothing(webtest::outcomeFor(query, 200, R"({"ActiveVireloSubscriptions":null})"));
  expectNothing(webtest::outcomeFor(query, 200, {}));
  EXPECT_TRUE(webtest::outcomeFor(query, 200, "nope").error);
  const auto undated = webtest::outcomeFor(query, 200, R"({"ActiveVireloSubscriptions":[{"ExpiresOn":"2027-01-31"}]})");
  EXPECT_FALSE(undated.result.has_value() && std::any_cast<VireloSubscription>(undated.result).expirationDate());
}

TEST_F(MapQueries, ThirdPartyEndpointsAllowedOrRefusedBeforeAnyRequest) {
  const QUrl allowed = simulator->url(QStringLiteral("/maps/third-party/update"));
  const auto outcome = run(std::make_shared<GetThirdPartyMapDelegate>(allowed, unit()));
  ASSERT_FALSE(outcome.error) << outcome.error->message().toStdString();
  const auto sent = onlyRequest(QStringLiteral("/maps/third-party/update"));
  EXPECT_EQ(sortedKeys(sent.json()), (QStringList{"ClientInfo", "FullUnitInfo"}));
  const auto update = outcome.as<MapUpdateEx>();
  EXPECT_EQ(update.updateKey().identifier(), QStringLiteral("TRAILS.3.0"));
  ASSERT_EQ(update.contents().size(), 1);
  EXPECT_EQ(update.totalContentSize(), 2000000u + 32768u);
  GetThirdPartyMapDelegate cached(allowed, unit());
  EXPECT_EQ(cached.createRequest(nullptr)->cachePolicy(), URLRequest::CachePolicy::ReloadIgnoringLocalCacheData);

  // Off the list, plain http elsewhere, no host at all: refused, nothing sent.
  QUrl localhost = allowed;
  localhost.setHost(QStringLiteral("localhost"));
  const QUrl refused[] = {localhost, QUrl(QStringLiteral("http://example.com/maps/third-party/update")),
                          QUrl(QStringLiteral("https://maps.example.net/update")),
                          QUrl(QStringLiteral("file:///etc/passwd"))};
  for (const QUrl& url : refused) {
    SCOPED_TRACE(url.toString().toStdString());
    resetLog();
    const auto result = run(std::make_shared<GetThirdPartyMapDelegate>(url, unit()));
    EXPECT_FALSE(result.result.has_value());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain(), QString::fromLatin1(kVastelErrorDomain));
    EXPECT_EQ(result.error->code(), kVastelRequestRefusedError);
    EXPECT_TRUE(received().isEmpty());
  }

  // The setting opens a host.
  platform::UserDefaults::standard().setObject(QStringList{QStringLiteral("LocalHost")},
                                               QString::fromLatin1(ThirdPartyEndpoint::kAllowedHostsKey));
  resetLog();
  const auto opened = run(std::make_shared<GetThirdPartyMapDelegate>(localhost, unit()));
  platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(ThirdPartyEndpoint::kAllowedHostsKey));
  EXPECT_FALSE(opened.error);
  EXPECT_TRUE(opened.result.has_value());
  EXPECT_EQ(received().size(), 1);
  // And the session header stays with the maker's hosts.
  EXPECT_FALSE(lastRequest().headers.contains("dodoze-client-sessionid"));

  // An empty answer gives no update and no error.
  GetThirdPartyMapDelegate query(allowed, unit());
  expectNothing(webtest::outcomeFor(query, 200, {}));
  EXPECT_TRUE(webtest::outcomeFor(query, 200, "<html>").error);
}

}  // namespace
