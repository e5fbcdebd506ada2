// The watch-app store queries and the garage list against the simulator.

#include "core/Shared/Query/GetGarageItemsDelegate.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr quint32 kUnit = 3000000001u;
const QString kTrailTimer = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
const QString kBigNumbers = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000002");

class zantrioStore : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    signInDevice(kUnit);
  }
  AppItem itemWithVersion(const QString& id, qint64 version) {
    return AppItem::initWithDictionary(
        QJsonObject{{QStringLiteral("appId"), id}, {QStringLiteral("latestInternalVersionNumber"), version}});
  }
};

TEST_F(zantrioStore, ListMergesAppIdsThatDifferInCase) {
  auto outcome = run(std::make_shared<GetAppItemsDelegate>(kUnit, QStringLiteral("006-B3113-00")));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("GET"));
  EXPECT_EQ(sent.path, QStringLiteral("/ostrel/appstore/rest/apps/downloads"));
  EXPECT_TRUE(sent.query.startsWith(QStringLiteral("sku=006-B3113-00&unitId=3000000001&locale=")))
      << sent.query.toStdString();
  EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
  const auto items = outcome.as<AppItemsById>();
  ASSERT_EQ(items.size(), 3);
  // The later of the two spellings wins.
  EXPECT_EQ(items.value(kTrailTimer).appName(), QStringLiteral("Trail Timer 2"));
  EXPECT_EQ(items.value(kTrailTimer).appType(), kZantrioAppTypeApplication);
  const AppItem faces = items.value(kBigNumbers);
  EXPECT_EQ(faces.appType(), kZantrioAppTypeUnknown);  // "Watchface" is not "watchface"
  EXPECT_FALSE(faces.permisionsChanged());             // no permissions
  EXPECT_EQ(faces.appSizeInBytes(), 20480u);
  EXPECT_TRUE(faces.developerName().isEmpty());
  const AppItem builtIn = items.value(QStringLiteral("3F2A9C4E-7B1D-4E8A-9C05-6D2B8E1F4A73"));
  EXPECT_FALSE(builtIn.canBeRemoved());
  EXPECT_TRUE(faces.canBeRemoved());

  // An object where the list belongs fails with 210.
  script(QStringLiteral("GET"), QStringLiteral("/ostrel/appstore/rest/apps/downloads"), 200, R"({"appId":"X"})");
  outcome = run(std::make_shared<GetAppItemsDelegate>(kUnit, QStringLiteral("006-B3113-00")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelNothingToDeserializeError));
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Invalid GetAppItemsDelegate response"));
}

TEST_F(zantrioStore, InstallRemoveAndIcons) {
  auto outcome = run(std::make_shared<InstallAppsToZantrioDelegate>(
      kUnit, QList<AppItem>{itemWithVersion(kTrailTimer, 5), itemWithVersion(kBigNumbers, 12)}));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/ostrel/appstore/rest/apps/installApps"));
  EXPECT_TRUE(sent.body.contains("\n    "));  // pretty-printed
  const QJsonArray apps = sent.json().value(QStringLiteral("apps")).toArray();
  ASSERT_EQ(apps.size(), 2);
  EXPECT_EQ(apps[0].toObject().value(QStringLiteral("internalVersionNumber")), QJsonValue(QStringLiteral("5")));
  EXPECT_EQ(apps[1].toObject().value(QStringLiteral("internalVersionNumber")), QJsonValue(QStringLiteral("12")));
  EXPECT_EQ(sent.json().value(QStringLiteral("unitId")).toInteger(), qint64(kUnit));
  // The reply's element without "status" is left out.
  EXPECT_EQ(outcome.as<QVariantMap>(),
            (QVariantMap{{kTrailTimer, QStringLiteral("QUEUED")}, {kBigNumbers, QStringLiteral("QUEUED")}}));

  outcome = run(std::make_shared<RemoveZantrioAppsDelegate>(kUnit, QStringList{kBigNumbers}));
  ASSERT_FALSE(outcome.error);
  sent = lastRequest();
  EXPECT_EQ(sent.body, QByteArray(R"({"apps":[{"appId":")") + kBigNumbers.toUtf8() + R"("}],"unitId":3000000001})");
  EXPECT_EQ(outcome.as<QJsonDocument>().object().value(QStringLiteral("removed")).toArray().size(), 1);

  outcome = run(std::make_shared<GetAppsIconsDelegate>(QStringList{kTrailTimer}));
  ASSERT_FALSE(outcome.error);
  sent = lastRequest();
  EXPECT_FALSE(sent.headers.contains("authorization"));
  const auto icons = outcome.as<QVariantMap>();
  ASSERT_EQ(icons.size(), 1);
  EXPECT_TRUE(
      icons.value(kTrailTimer).toString().endsWith(QStringLiteral("/files/web/zantrio/icons/") + kTrailTimer + ".png"));

  script(QStringLiteral("POST"), QStringLiteral("/ostrel/appstore/rest/apps/appIconUrl"), 200, "<html>");
  outcome = run(std::make_shared<GetAppsIconsDelegate>(QStringList{kTrailTimer}));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kCocoaErrorDomain), kPropertyListReadCorruptError));
}

TEST_F(zantrioStore, WithoutATokenNothingIsSent) {
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  const std::vector<std::shared_ptr<ServerRequestDelegate>> queries{
      std::make_shared<GetAppItemsDelegate>(kUnit, QStringLiteral("sku")),
      std::make_shared<InstallAppsToZantrioDelegate>(kUnit, QList<AppItem>{itemWithVersion(kTrailTimer, 1)}),
      std::make_shared<RemoveZantrioAppsDelegate>(kUnit, QStringList{kTrailTimer})};
  for (const auto& query : queries) {
    const auto outcome = run(query);
    EXPECT_TRUE(outcome.error);
  }
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(zantrioStore, SettingsFormAndFile) {
  auto outcome = run(std::make_shared<GetPersistedAppSettingsHtmlDelegate>(
      std::nullopt, QStringLiteral("app 1+x"), 7, QStringLiteral("006-B3113-00"), QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  auto sent = lastRequest();
  // Each segment is percent-encoded on its own.
  EXPECT_EQ(sent.target, QStringLiteral("/en_US/appSettings2/app%201%2Bx/versions/7/devices/006-B3113-00/edit"));
  EXPECT_EQ(sent.query, QStringLiteral("singlePage=true"));
  EXPECT_EQ(sent.body, QByteArray("{}"));
  EXPECT_TRUE(outcome.as<QByteArray>().contains("var settings = {};"));

  outcome = run(std::make_shared<GetSavedAppSettingsDelegate>(QStringLiteral("{ \"a\" : [1, 2] }"), kTrailTimer, 7,
                                                              QStringLiteral("006-B3113-00"), QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  sent = lastRequest();
  EXPECT_TRUE(sent.path.endsWith(QStringLiteral("/binary")));
  EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(sent.body, QByteArray(R"({"a":[1,2]})"));
  EXPECT_EQ(outcome.as<QByteArray>(), QByteArray("SET\0{\"a\":[1,2]}", 15));

  const auto before = received().size();
  outcome = run(std::make_shared<GetSavedAppSettingsDelegate>(QStringLiteral("not json"), kTrailTimer, 7,
                                                              QStringLiteral("p"), QStringLiteral("en_US")));
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(zantrioStore, UpdatesOfInstalledApps) {
  const QList<StoreApp> installed{StoreApp(QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"),
                                           QStringLiteral("Trail Timer"), kZantrioAppTypeApplication,
                                           QStringLiteral("TRAIL.PRG"), 4, 100, false)};
  auto outcome = run(std::make_shared<GetZantrioAppUpdateDelegate>(installed, QStringLiteral("006-B3113-00")));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const QJsonObject body = lastRequest().json();
  EXPECT_EQ(body.value(QStringLiteral("deviceSKU")).toString(), QStringLiteral("006-B3113-00"));
  EXPECT_EQ(
      body.value(QStringLiteral("apps")).toArray()[0].toObject().value(QStringLiteral("internalVersionNumber")).toInt(),
      4);
  const auto updates = outcome.as<AppUpdatesByKey>();
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(updates.value(AppUpdateKey(kTrailTimer)).latestInternalVersionNumber(), 13);

  // No apps still sends an empty list; "[]" answers an empty dictionary.
  outcome = run(std::make_shared<GetZantrioAppUpdateDelegate>(QList<StoreApp>{}, QStringLiteral("006-B3113-00")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(lastRequest().json().value(QStringLiteral("apps")), QJsonValue(QJsonArray()));
  EXPECT_TRUE(outcome.as<AppUpdatesByKey>().isEmpty());
}

class garageList : public webtest::SimulatorTest {};

// Items at several depths, a collection that names its members before they appear and under
// element names of its own, and a collection without members.
const char kNestedCatalogue[] = R"(<?xml version="1.0" encoding="utf-8"?>
<GarageContent>
  <Items>
    <GarageContentItem>
      <Id>col-1</Id>
      <DisplayName>Road Trip Pack</DisplayName>
      <ContentType>Collections</ContentType>
      <CollectionItemIds><string>veh-2</string><Id>voice-3</Id></CollectionItemIds>
      <UpdatedDate>2025-02-28T13:45:10</UpdatedDate>
      <IsFeatured>true</IsFeatured>
    </GarageContentItem>
  </Items>
  <Group>
    <Nested>
      <GarageContentItem>
        <Id>veh-2</Id>
        <DisplayName>Camper Van</DisplayName>
        <Description>A van for the road</Description>
        <DownloadUrl>https://static.example.invalid/garage/van.srf</DownloadUrl>
        <DownloadMd5>0cc175b9c0f1b6a831c399e269772661</DownloadMd5>
        <FileSize>5000000000</FileSize>
        <ContentType>vehicle</ContentType>
        <PreviewUrls><a>https://static.example.invalid/p1.png</a><b>https://static.example.invalid/p2.png</b></PreviewUrls>
      </GarageContentItem>
    </Nested>
    <GarageContentItem>
      <Id>voice-3</Id>
      <DisplayName>Pirate Voice</DisplayName>
      <ContentType>voice</ContentType>
    </GarageContentItem>
    <GarageContentItem>
      <Id>col-empty</Id>
      <DisplayName>Nothing Yet</DisplayName>
      <ContentType>COLLECTION</ContentType>
    </GarageContentItem>
  </Group>
</GarageContent>
)";

TEST_F(garageList, CollectionsResolveTheirMembersAnywhereInTheDocument) {
  script(QStringLiteral("GET"), QStringLiteral("/Lorvan/Garage/AllContent"), 200, kNestedCatalogue);
  auto outcome = run(std::make_shared<GetGarageItemsDelegate>());
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto sent = lastRequest();
  EXPECT_EQ(sent.path, QStringLiteral("/Lorvan/Garage/AllContent"));
  EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("text/xml"));
  const auto items = outcome.as<GarageItem::ItemsByKey>();
  ASSERT_EQ(items.size(), 4);
  const GarageItem pack = items.value(GarageUpdateKey(QStringLiteral("col-1")));
  EXPECT_TRUE(pack.isCollection());
  // Members named before they appear, and whatever their element names.
  EXPECT_EQ(pack.collectionItems().size(), 2);
  const GarageItem van = pack.collectionItems().value(GarageUpdateKey(QStringLiteral("veh-2")));
  EXPECT_EQ(van.fileSize(), 5000000000u);
  EXPECT_EQ(van.previewPaths().size(), 2);
  EXPECT_EQ(van.displayDescription(), QStringList{QStringLiteral("A van for the road")});
  EXPECT_EQ(pack.updatedDate().date(), QDate(2025, 2, 28));
  EXPECT_EQ(pack.updatedDate().time(), QTime(13, 45, 10));
  EXPECT_TRUE(items.value(GarageUpdateKey(QStringLiteral("col-empty"))).isCollection());
  EXPECT_TRUE(items.value(GarageUpdateKey(QStringLiteral("col-empty"))).collectionItems().isEmpty());
  EXPECT_TRUE(items.contains(GarageUpdateKey(QStringLiteral("voice-3"))));
}

TEST_F(garageList, TheSimulatorsCatalogueLeadsBackToIt) {
  auto outcome = run(std::make_shared<GetGarageItemsDelegate>());
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto items = outcome.as<GarageItem::ItemsByKey>();
  ASSERT_EQ(items.size(), 5);
  const GarageItem trip = items.value(GarageUpdateKey(QStringLiteral("col-road-trip")));
  EXPECT_TRUE(trip.isCollection());
  EXPECT_EQ(trip.collectionItems().size(), 2);
  for (const GarageItem& item : items) {
    SCOPED_TRACE(item.displayName().toStdString());
    ASSERT_TRUE(item.imageURL());
    EXPECT_EQ(item.imageURL()->port(), simulator->port());
    if (item.isCollection()) continue;
    ASSERT_TRUE(item.downloadURL());
    EXPECT_EQ(item.downloadURL()->host(), simulator->baseUrl().host());
    EXPECT_EQ(item.downloadURL()->port(), simulator->port());
    EXPECT_FALSE(item.md5().isEmpty());
  }
}

TEST_F(garageList, UnsafeOrBrokenDocumentsAreRefused) {
  const QString path = QStringLiteral("/Lorvan/Garage/AllContent");
  const QByteArray entity =
      R"(<?xml version="1.0"?><!DOCTYPE g [<!ENTITY x "boom">]><g><GarageContentItem><Id>&x;</Id></GarageContentItem></g>)";
  const QByteArray external = R"(<?xml version="1.0"?><!DOCTYPE g SYSTEM "http://127.0.0.1:1/garage.dtd"><g/>)";
  for (const QByteArray& body : {entity, QByteArray("<g><unclosed></g>"), QByteArray()}) {
    script(QStringLiteral("GET"), path, 200, body);
    const auto outcome = run(std::make_shared<GetGarageItemsDelegate>());
    EXPECT_TRUE(outcome.error) << body.toStdString();
  }
  // A DTD named by the document is not fetched; the document itself is read.
  script(QStringLiteral("GET"), path, 200, external);
  auto outcome = run(std::make_shared<GetGarageItemsDelegate>());
  ASSERT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.as<GarageItem::ItemsByKey>().isEmpty());
  // Larger than the cap.
  EXPECT_FALSE(GetGarageItemsDelegate::itemsFromDocument(
      "<g>" + QByteArray(GetGarageItemsDelegate::kMaximumDocumentSize, ' ') + "</g>", nullptr));
}

}  // namespace

namespace {

const QString kTrailTimerPart = QStringLiteral("006-B3113-00");

QList<ZantrioSetting> settingsOf(const webtest::QueryOutcome& outcome) { return outcome.as<QList<ZantrioSetting>>(); }

TEST_F(zantrioStore, SettingsDefinitionInTheUsersLanguage) {
  struct Case {
    const char* locale;
    const char* unitsTitle;
    const char* firstOption;
  };
  const Case cases[] = {
      {"de_DE", "Einheiten", "Kilometer"},
      {"en_GB", "Units", "Kilometres"},
      {"zh_CN", "Units", "Kilometres"},  // no table for the language: "valyrian"
      {"fi_FI", "Units", "Kilometres"},  // a language the definition lacks: "valyrian"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto outcome = run(std::make_shared<GetZantrioAppSettingsDelegate>(
        kTrailTimer.toLower(), 12, kUnit, kTrailTimerPart, QString::fromLatin1(c.locale)));
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, QStringLiteral("GET"));
    EXPECT_EQ(sent.path, QStringLiteral("/ostrel/appstore/rest/apps/") + kTrailTimer.toLower() +
                             QStringLiteral("/versions/12/appsettings/006-B3113-00"));
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_TRUE(sent.headers.contains("authorization"));
    const auto settings = settingsOf(outcome);
    ASSERT_EQ(settings.size(), 10);  // in the definition's order, the unsupported one included
    EXPECT_EQ(settings[0].settingKey(), QStringLiteral("units"));
    EXPECT_EQ(settings[0].configTitle(), QString::fromUtf8(c.unitsTitle));
    ASSERT_TRUE(settings[0].configOptions());
    ASSERT_EQ(settings[0].configOptions()->size(), 2);
    EXPECT_EQ(settings[0].configOptions()->first().displayTitle(), QString::fromUtf8(c.firstOption));
    EXPECT_EQ(settings[8].configType(), kZantrioConfigReadonly);
    EXPECT_EQ(settings[9].configType(), kZantrioConfigUnsupported);
  }
}

TEST_F(zantrioStore, SettingsDefinitionFailures) {
  // No definition for the app: 404, which the settings window tells apart.
  auto outcome = run(std::make_shared<GetZantrioAppSettingsDelegate>(kBigNumbers, 5, kUnit, kTrailTimerPart));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound));

  script(QStringLiteral("GET"),
         QStringLiteral("/ostrel/appstore/rest/apps/") + kTrailTimer + QStringLiteral("/versions/1/appsettings/P"), 200,
         "{not json");
  outcome = run(std::make_shared<GetZantrioAppSettingsDelegate>(kTrailTimer, 1, kUnit, QStringLiteral("P")));
  EXPECT_TRUE(outcome.error);

  // An app id that would change the path stays one percent-encoded segment.
  outcome = run(std::make_shared<GetZantrioAppSettingsDelegate>(QStringLiteral("../../x"), 1, kUnit, kTrailTimerPart));
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(lastRequest().target,
            QStringLiteral("/ostrel/appstore/rest/apps/..%2F..%2Fx/versions/1/appsettings/006-B3113-00"));

  // Without the device's token nothing is sent.
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  const qsizetype before = received().size();
  outcome = run(std::make_shared<GetZantrioAppSettingsDelegate>(kTrailTimer, 12, kUnit, kTrailTimerPart));
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(zantrioStore, EncodedValuesAreNotTakenForPlaceholders) {
  // "/" encodes as "%2F", which a second substitution would read as its placeholder 2.
  run(std::make_shared<GetAppItemsDelegate>(kUnit, QStringLiteral("006/B3113")));
  EXPECT_TRUE(lastRequest().query.startsWith(QStringLiteral("sku=006%2FB3113&unitId=3000000001&locale=")))
      << lastRequest().query.toStdString();
}

TEST(zantrioSettingsLanguage, ThreeLetterCodes) {
  EXPECT_EQ(GetZantrioAppSettingsDelegate::isoThreeLetterCodeForServerLocale(QStringLiteral("de_DE")),
            QStringLiteral("deu"));
  EXPECT_EQ(GetZantrioAppSettingsDelegate::isoThreeLetterCodeForServerLocale(QStringLiteral("nb_NO")),
            QStringLiteral("nob"));
  EXPECT_FALSE(GetZantrioAppSettingsDelegate::isoThreeLetterCodeForServerLocale(QStringLiteral("zh_TW")));
  EXPECT_FALSE(GetZantrioAppSettingsDelegate::isoThreeLetterCodeForServerLocale(QString()));
}

}  // namespace
