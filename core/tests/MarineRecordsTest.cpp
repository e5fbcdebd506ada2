// The marine records and messages: coding through the real coder (one round-trip table), the
// JSON readers of charts, subscriptions, chart cards, vessels and marine software, and the
// status words.

#include "core/IPC/SharedRecords.h"
#include "core/services/marine/MarineMessages.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/marine/ChartRecords.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "core/updates/marine/VesselRecords.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QJsonObject json(const char* text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

constexpr quint64 kFiveGB = 5000000000ull;

Chart sampleChart(std::optional<ChartUpdate> update, quint64 redeemStatus) {
  return Chart(QStringLiteral("010-C1234-00"), QStringLiteral("R7"), 2026, kFiveGB, update, QStringLiteral("Coastal"),
               QString(), QUrl(QStringLiteral("https://example.com/area.png")), utc(2026, 12, 16, 11, 2, 3),
               redeemStatus, QStringLiteral("CCE"));
}

ChartImage sampleImage() {
  auto hosts = std::make_shared<const DownloadHosts>(
      DownloadHosts::fromStrings(QStringLiteral("https://bg.example.com"), QStringLiteral("https://fg.example.com"),
                                 {QStringLiteral("https://f1.example.com"), QStringLiteral("https://f2.example.com")}));
  return ChartImage::fromStrings(
      QStringLiteral("IMG-1"), QString(),
      ContentDeliverable::fromStrings(QString(), QStringLiteral("https://fg.example.com/a.img"), QStringLiteral("md5"),
                                      kFiveGB),
      {ChartAddition(QStringLiteral("ADD-1"), std::nullopt),
       ChartAddition(QStringLiteral("ADD-2"),
                     ContentDeliverable::fromStrings(QStringLiteral("https://x/m.json"), QString(), QString(), 1))},
      {QStringLiteral("https://example.com/eula%20one.html")}, true, hosts);
}

class marineRecords : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

// Every coded record and message, written and read back field for field.
TEST_F(marineRecords, EveryRecordRoundTrips) {
  const auto update =
      ChartUpdate(QStringLiteral("010-C1234-01"), QStringLiteral("R7"), 1, 2, true, utc(2020, 4, 30, 22));
  const auto subscriptions =
      GetChartSubscriptionsResponse::fromJson(json(R"({"charts":[{"appStoreId":"a","eulaUrls":["e1","e2"],
      "productEnabled":true,"scrId":"S1","subscriptionExpirationDate":{"seconds":1700000000,"nanos":5}}, {}]})"));
  const auto downloadInfo = GetChartSubscriptionDownloadInfoResponse::fromJson(json(R"({"subscriptionDownloadInfos":[
      {"scrId":"S1","fileDownloadInfos":[{"creationDay":9,"fileName":"t.gmp","fileSize":5000000000,"mapId":7,
       "productIdentifier":8000000000,"removeFile":true,"expires":true,"md5":"m"}]}]})"));
  const auto compressed = GetChartSubscriptionCompressedDownloadInfoResponse::fromJson(json(R"({
      "compressedFileDownloadInfos":[{"compressedFileSize":5000000000,"md5":"AAECAwQFBgcICQoLDA0ODw==","url":"u",
        "totalUncompressedFileSize":6000000000}],
      "manifestFileDownloadInfo":{"fileSize":3,"md5":"AAE=","url":"m"}})"));
  const auto software = DeviceSoftwareUpdateResponse::fromJson(json(R"({"accessLevel":"PUBLIC","updates":[{
      "partNumber":"006-B3000-00","releaseNotes":[{"changeLog":"c","version":"1"}],
      "deliverable":{"sizeInBytes":5000000000},"installation":{"order":-1,"instructions":["a",{"b":2}]},
      "deliveryRestrictions":[1,"x"]}]})"));
  const QList<MarineDevice> devices{MarineDevice(QStringLiteral("SUCCESS"), 3000000000u),
                                    MarineDevice(std::nullopt, 1)};
  const QList<CardRegistration> cards{CardRegistration(3, 3984012345u, QStringLiteral("QMV-AAA"))};
  const Account account(QStringLiteral("GUID-1"), QStringLiteral("a@example.com"), QStringLiteral("Sea Breeze"));

  runRoundTrips({
      roundTrip<MarineChartKey>("marine chart key", MarineChartKey(7, QStringLiteral("R7")), true,
                                [](const MarineChartKey& k) { EXPECT_EQ(k.updateType(), 7u); }),
      roundTrip<ChartUpdate>("chart update", update),
      roundTrip<ChartUpdate>("chart update without date",
                             ChartUpdate(QStringLiteral("P"), QStringLiteral("R"), 0, 0, false, std::nullopt)),
      roundTrip<Chart>("chart with update", sampleChart(update, 1)),
      roundTrip<Chart>("chart without update", sampleChart(std::nullopt, 3), true,
                       [](const Chart& c) {
                         EXPECT_FALSE(c.update());
                         EXPECT_EQ(c.redeemStatus(), 3u);
                         EXPECT_EQ(c.minorVersion(), kFiveGB);
                         EXPECT_TRUE(c.shortDescription().isNull());
                       }),
      roundTrip<ChartImage>("chart image", sampleImage(), true,
                            [](const ChartImage& i) {
                              EXPECT_EQ(i.contentDeliverable().sizeInBytes(), kFiveGB);
                              ASSERT_TRUE(i.downloadHosts());
                              EXPECT_EQ(i.downloadHosts()->failoverHosts().size(), 2);
                            }),
      roundTrip<DownloadHosts>("download hosts", *sampleImage().downloadHosts()),
      roundTrip<ContentDeliverable>("deliverable", ContentDeliverable()),
      roundTrip<ChartAddition>("addition", ChartAddition(QStringLiteral("A"), ContentDeliverable())),
      roundTrip<SubscriptionExpirationDate>("expiry", SubscriptionExpirationDate(kFiveGB, 5)),
      roundTrip<ChartSubscription>("subscription", subscriptions.chartSubscriptions().first()),
      roundTrip<GetChartSubscriptionsResponse>("subscriptions", subscriptions),
      roundTrip<GetChartSubscriptionsFprsResponse>(
          "fprs subscriptions",
          GetChartSubscriptionsFprsResponse::fromJson(json(R"({"chartSubscriptions":[{"name":"n"}]})"))),
      roundTrip<GetChartSubscriptionDownloadInfoResponse>(
          "download info", downloadInfo, true,
          [](const GetChartSubscriptionDownloadInfoResponse& r) {
            const auto& file = r.subscriptionDownloadInfos().first().fileDownloadInfos().first();
            EXPECT_EQ(file.fileSize(), kFiveGB);
            EXPECT_EQ(file.productIdentifier(), 8000000000ull);
          }),
      roundTrip<GetChartSubscriptionCompressedDownloadInfoResponse>("compressed download info", compressed),
      roundTrip<MapTileRequestData>("map tile", MapTileRequestData(kFiveGB, QStringLiteral("t.gmp"), 8)),
      roundTrip<QmvProduct>("qmv product", QmvProduct(3984012345u, QStringLiteral("Card"), QString(),
                                                      QStringLiteral("marine"), QStringLiteral("QMV"))),
      roundTrip<QmvProductsRequest>(
          "qmv request", QmvProductsRequest({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("req-1"))),
      roundTrip<QmvProductsResponse>("qmv response",
                                     QmvProductsResponse({QmvProduct(1, {}, {}, {}, QStringLiteral("A"))})),
      roundTrip<CardRegistration>("card registration", cards.first()),
      roundTrip<MarineDevice>("marine device", devices.first()),
      roundTrip<RegisterDeviceRequest>("device request", RegisterDeviceRequest(QStringLiteral("G"), {3000000000u, 1})),
      roundTrip<RegisterDeviceResponse>("device response",
                                        RegisterDeviceResponse(devices, QStringLiteral("G"), {3000000000u})),
      roundTrip<RegisterVesselRequest>("vessel request",
                                       RegisterVesselRequest({QStringLiteral("Q")}, {}, QStringLiteral("G"))),
      roundTrip<RegisterVesselResponse>("vessel response", RegisterVesselResponse(devices, QStringLiteral("G"), cards)),
      roundTrip<DeviceSoftwareUpdateResponse>("software", software, true,
                                              [](const DeviceSoftwareUpdateResponse& r) {
                                                const auto& u = r.deviceSoftwareUpdates()->first();
                                                EXPECT_EQ(u.installation().order(), -1);
                                                EXPECT_EQ(u.deliverable().sizeInBytes(), kFiveGB);
                                              }),
      roundTrip<DeviceSoftwareUpdateResponse>("software without updates", DeviceSoftwareUpdateResponse()),
      roundTrip<CustomerAccountStatus>("account status",
                                       CustomerAccountStatus(true, QStringLiteral("NO_REGISTERED_DEVICES"))),
      roundTrip<ChartsForCustomerRequest>("charts request",
                                          ChartsForCustomerRequest(QStringLiteral("G"), QStringLiteral("en-US"), true)),
      roundTrip<ChartsForCustomerResponse>(
          "charts response",
          ChartsForCustomerResponse({sampleChart(update, 0), sampleChart(std::nullopt, 2)},
                                    CustomerAccountStatus(false, QStringLiteral("OVER_REGISTRATION_LIMIT")),
                                    QStringLiteral("G"), QStringLiteral("en_US"), utc(2026, 12, 16))),
      roundTrip<ChartManifestRequest>(
          "manifest request", ChartManifestRequest(QStringLiteral("G"), QStringLiteral("R7"), QString(), false)),
      roundTrip<ChartManifestResponse>(
          "manifest response",
          ChartManifestResponse({sampleImage(), sampleImage()}, QStringLiteral("G"), QStringLiteral("R7"))),
      roundTrip<ChartInstallRequest>(
          "install request",
          ChartInstallRequest(account, sampleChart(update, 1), {sampleImage()}, QStringLiteral("/media/card"), true)),
      roundTrip<ChartInstallResponse>("install response", ChartInstallResponse(QStringLiteral("Coastal"))),
      roundTrip<RedeemChartUpdateRequest>("redeem request",
                                          RedeemChartUpdateRequest(QStringLiteral("G"), QStringLiteral("P"))),
      roundTrip<RedeemChartUpdateResponse>("redeem response",
                                           RedeemChartUpdateResponse(sampleChart(std::nullopt, 3), QStringLiteral("G")),
                                           true, [](const RedeemChartUpdateResponse& r) { EXPECT_EQ(r.status(), 3u); }),
      roundTrip<RedeemChartUpdateResponse>("redeem response without chart",
                                           RedeemChartUpdateResponse(std::nullopt, QStringLiteral("G"))),
      roundTrip<SellableChartRegionForOrderRequest>("order request",
                                                    SellableChartRegionForOrderRequest(QStringLiteral("O-1"))),
      roundTrip<SellableChartRegionForOrderResponse>(
          "order response", SellableChartRegionForOrderResponse(QStringLiteral("O-1"), QStringLiteral("R7"), 2)),
      roundTrip<ClearCacheRequest>("clear cache", ClearCacheRequest(QStringLiteral("G"))),
  });
}

// A chart crosses inside an untyped object as its own class, with its key as an update key.
TEST_F(marineRecords, RegisteredClassesDecodeAsObjects) {
  const Chart chart = sampleChart(std::nullopt, 3);
  Coder coder;
  coder.encodeObject(QVariant::fromValue(chart));
  coder.encodeObject(chart.updateKey().toVariant());
  Decoder decoder(coder.data());
  EXPECT_TRUE(decoder.decodeObject().value<Chart>() == chart);
  const auto key = AnyUpdateKey::fromVariant(decoder.decodeObject());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->identifier(), QStringLiteral("MC-R7"));
  EXPECT_FALSE(decoder.finish());
}

TEST_F(marineRecords, ChartReaders) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<QString> part;  // nothing: the reader fails
    QString region;
    bool hasUpdate = false;
    quint64 redeem = 0;
  };
  const Case cases[] = {
      {"region only spaces", R"({"DownloadPartNumber":" 010 C 1 ","SellableChartRegionId":"   "})", std::nullopt, {}},
      {"spaces removed", R"({"DownloadPartNumber":" 010 C 1 ","SellableChartRegionId":"R 7","MajorVersion":3})",
       QStringLiteral("010C1"), QStringLiteral("R7")},
      {"part of the wrong kind", R"({"DownloadPartNumber":12,"SellableChartRegionId":"R7"})", std::nullopt, {}},
      {"null update", R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","Update":null})", QStringLiteral("P"),
       QStringLiteral("R")},
      {"update not an object", R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","Update":[1]})",
       QStringLiteral("P"), QStringLiteral("R")},
      {"update failing its reader",
       R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","Update":{"DownloadPartNumber":"Q"}})",
       QStringLiteral("P"), QStringLiteral("R")},
      {"update",
       R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","Update":{"DownloadPartNumber":"Q","SellableChartRegionId":"R"}})",
       QStringLiteral("P"), QStringLiteral("R"), true},
      {"redeem word trimmed, any case",
       "{\"DownloadPartNumber\":\"P\",\"SellableChartRegionId\":\"R\",\"StatusCode\":\"  failed_already_own\\n\"}",
       QStringLiteral("P"), QStringLiteral("R"), false, 3},
      {"bare FAILED", R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","StatusCode":"FAILED"})",
       QStringLiteral("P"), QStringLiteral("R")},
      {"redeem success", R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","StatusCode":"Success"})",
       QStringLiteral("P"), QStringLiteral("R"), false, 1},
      {"not free", R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","StatusCode":"FAILED_NOT_FREE"})",
       QStringLiteral("P"), QStringLiteral("R"), false, 2},
  };
  const QDateTime when = utc(2026, 12, 16, 11, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chart = Chart::fromJson(json(c.text), when);
    ASSERT_EQ(chart.has_value(), c.part.has_value());
    if (!chart) continue;
    EXPECT_EQ(chart->downloadPartNumber(), *c.part);
    EXPECT_EQ(chart->sellableChartRegionId(), c.region);
    EXPECT_EQ(chart->updateKey().identifier(), QStringLiteral("MC-") + c.region);
    EXPECT_EQ(chart->update().has_value(), c.hasUpdate);
    EXPECT_EQ(chart->redeemStatus(), c.redeem);
    EXPECT_EQ(chart->utcTimestamp(), when);
  }
  EXPECT_EQ(Chart::parseRedeemChartStatus(std::nullopt), 0u);
}

// Expiry dates read the same on any locale; a date without a time gives no date.
TEST_F(marineRecords, UpdateExpiryDates) {
  const QLocale saved;
  for (const QLocale& locale :
       {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::German), QLocale(QLocale::Thai)}) {
    QLocale::setDefault(locale);
    const auto update = ChartUpdate::fromJson(json(
        R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","IsFree":1,"FreeUpdateExpirationDate":"2020-05-01T00:00:00+02:00"})"));
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->free());
    EXPECT_EQ(update->freeExpirationDate(), utc(2020, 4, 30, 22));
  }
  QLocale::setDefault(saved);
  const auto dateOnly = ChartUpdate::fromJson(
      json(R"({"DownloadPartNumber":"P","SellableChartRegionId":"R","FreeUpdateExpirationDate":"2020-05-01"})"));
  ASSERT_TRUE(dateOnly);
  EXPECT_FALSE(dateOnly->freeExpirationDate());
  EXPECT_FALSE(dateOnly->free());
}

TEST_F(marineRecords, ChartKeysCompareByRegionOnly) {
  const MarineChartKey a(QStringLiteral("R7"));
  const MarineChartKey b(99, QStringLiteral("R7"));
  EXPECT_EQ(a.updateType(), kUpdateTypeMarineChart);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.hash(), stringHash(QStringLiteral("R7")) + 31);
  EXPECT_FALSE(a.isEqual(MarineChartKey(QStringLiteral("R8"))));
  EXPECT_FALSE(a.isEqual(GenericUpdateKey(QStringLiteral("MC-R7"), kUpdateTypeMarineChart)));
  EXPECT_FALSE(AnyUpdateKey(a) == AnyUpdateKey(GenericUpdateKey(QStringLiteral("MC-R7"), kUpdateTypeMarineChart)));
}

TEST_F(marineRecords, ChartImageReader) {
  const auto hosts = std::make_shared<const DownloadHosts>();
  const QStringList eulas{QStringLiteral("https://e/1"), QStringLiteral("::not a url")};
  struct Case {
    const char* name;
    const char* text;
    bool made;
    int additions = 0;
    bool manifest = false;
  };
  const Case cases[] = {
      {"download URL only",
       R"({"PartNumber":"I","ContentDeliverable":{"DownloadUrl":"/a.img","SizeInBytes":5000000000}})", true},
      {"manifest URL only", R"({"PartNumber":"I","ContentDeliverable":{"DownloadManifestUrl":"https://h/m"}})", true, 0,
       true},
      {"no URL", R"({"PartNumber":"I","ContentDeliverable":{"Md5":"x"}})", false},
      {"no deliverable", R"({"PartNumber":"I"})", false},
      {"no part number", R"({"ContentDeliverable":{"DownloadUrl":"/a"}})", false},
      {"additions: failing and null left out",
       R"({"PartNumber":"I","ContentDeliverable":{"DownloadUrl":"/a"},"Additions":[{"PartNumber":"A"},{"Md5":"x"},null,7]})",
       true, 1},
      {"additions not an array",
       R"({"PartNumber":"I","ContentDeliverable":{"DownloadUrl":"/a"},"Additions":{"PartNumber":"A"}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = ChartImage::fromJson(json(c.text), eulas, true, hosts);
    ASSERT_EQ(image.has_value(), c.made);
    if (!image) continue;
    EXPECT_EQ(image->additions().size(), c.additions);
    EXPECT_EQ(image->contentDeliverable().downloadManifestURL().has_value(), c.manifest);
    EXPECT_EQ(image->contentDeliverable().downloadURL().has_value(), !c.manifest);
    EXPECT_EQ(image->eulaURLs().size(), 1);
    EXPECT_TRUE(image->accountSupportsNMaps());
    EXPECT_EQ(image->downloadHosts(), hosts);  // the one record of the manifest
  }
  const auto sized = ChartImage::fromJson(json(cases[0].text), {}, false, hosts);
  EXPECT_EQ(sized->contentDeliverable().sizeInBytes(), kFiveGB);
  // A negative or fractional size counts as absent.
  EXPECT_EQ(ContentDeliverable::fromJson(json(R"({"SizeInBytes":-4})")).sizeInBytes(), 0u);
  EXPECT_EQ(ContentDeliverable::fromJson(json(R"({"SizeInBytes":1.5})")).sizeInBytes(), 0u);
}

// The strict reader fails at the first fault, in this order, with these messages.
TEST_F(marineRecords, StrictDownloadHosts) {
  struct Case {
    const char* name;
    std::optional<const char*> text;
    const char* message;  // null: succeeds
    int failover = 0;
  };
  const Case cases[] = {
      {"no object", std::nullopt, "JSON object is nil"},
      {"no primary", R"({"ForegroundPrimaryHost":"https://f","FailoverHosts":[]})", "Missing primary host."},
      {"primary of the wrong kind", R"({"BackgroundPrimaryHost":1,"ForegroundPrimaryHost":"https://f"})",
       "Missing primary host."},
      {"primary invalid before failover missing",
       R"({"BackgroundPrimaryHost":"  ","ForegroundPrimaryHost":"https://f"})", "Invalid primary host."},
      {"no failover", R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f"})",
       "Missing failover hosts"},
      {"failover null",
       R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f","FailoverHosts":null})",
       "Missing failover hosts"},
      {"a failover invalid",
       R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f","FailoverHosts":["https://a",""]})",
       "Invalid failover host"},
      {"a failover not a string",
       R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f","FailoverHosts":[3]})",
       "Invalid failover host"},
      {"empty failover list",
       R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f","FailoverHosts":[]})", nullptr},
      {"hosts with a space",
       R"({"BackgroundPrimaryHost":" https://b/x y ","ForegroundPrimaryHost":"https://f","FailoverHosts":["https://a","https://c"]})",
       nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto hosts =
        DownloadHosts::downloadHostsFromJSON(c.text ? std::optional<QJsonObject>(json(*c.text)) : std::nullopt, &error);
    if (c.message) {
      ASSERT_FALSE(hosts.has_value());
      EXPECT_EQ(error.domain(), QString::fromLatin1(kVastelErrorDomain));
      EXPECT_EQ(error.code(), kVastelInvalidJSONResponseError);
      EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.message));
      continue;
    }
    ASSERT_TRUE(hosts.has_value()) << error.localizedDescription().toStdString();
    EXPECT_EQ(hosts->failoverHosts().size(), c.failover);
    EXPECT_EQ(hosts->foregroundPrimaryHost(), QUrl(QStringLiteral("https://f")));
  }
  const auto spaced = DownloadHosts::downloadHostsFromJSON(json(cases[9].text.value()));
  EXPECT_EQ(spaced->backgroundPrimaryHost()->toString(QUrl::FullyEncoded), QStringLiteral("https://b/x%20y"));
  // The lenient reader accepts a missing failover list, but not a missing primary host.
  EXPECT_TRUE(
      DownloadHosts::fromJson(json(R"({"BackgroundPrimaryHost":"https://b","ForegroundPrimaryHost":"https://f"})")));
  EXPECT_FALSE(DownloadHosts::fromJson(json(R"({"BackgroundPrimaryHost":"https://b"})")));
}

TEST_F(marineRecords, SubscriptionReaders) {
  const auto subscription = ChartSubscription::fromJson(json(
      R"({"name":"Gulf","description":"d","subscriptionExpirationDate":{"seconds":1700000000,"nanos":5},"productEnabled":true})"));
  EXPECT_EQ(subscription.subscriptionExpirationDate().date(), utc(2023, 11, 14, 22, 13, 20));
  EXPECT_EQ(subscription.subscriptionExpirationDate().nanos(), 5u);
  EXPECT_EQ(subscription.subscriptionDescription(), QStringLiteral("d"));
  EXPECT_TRUE(subscription.productEnabled());
  EXPECT_EQ(ChartSubscription::fromJson(json("{}")).subscriptionExpirationDate().date(), utc(1970, 1, 1));

  // Each list reads its own key only; non-object elements are skipped.
  EXPECT_EQ(GetChartSubscriptionsResponse::fromJson(json(R"({"charts":[{},null,3,{}]})")).chartSubscriptions().size(),
            2);
  EXPECT_TRUE(
      GetChartSubscriptionsResponse::fromJson(json(R"({"chartSubscriptions":[{}]})")).chartSubscriptions().isEmpty());
  EXPECT_TRUE(GetChartSubscriptionsFprsResponse::fromJson(json(R"({"charts":[{}]})")).chartSubscriptions().isEmpty());

  const auto compressed = GetChartSubscriptionCompressedDownloadInfoResponse::fromJson(json(
      R"({"compressedFileDownloadInfos":null,"manifestFileDownloadInfo":{"md5":"AAECAwQFBgcICQoLDA0ODw==","fileSize":-1}})"));
  EXPECT_TRUE(compressed.compressedFileDownloadInfos().isEmpty());
  EXPECT_EQ(compressed.manifestFileDownloadInfo().md5(), QStringLiteral("000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(compressed.manifestFileDownloadInfo().fileSize(), 0u);
  EXPECT_TRUE(ChartSubscriptionCompressedFileDownloadInfo::fromJson(json(R"({"md5":"not base64!"})")).md5().isNull());
  // A tile file's MD5 is kept as given.
  const auto tile =
      ChartSubscriptionFileDownloadInfo::fromJson(json(R"({"removeFile":true,"md5":"AAE=","mapId":5000000000})"));
  EXPECT_TRUE(tile.removeFile());
  EXPECT_TRUE(tile.url().isNull());
  EXPECT_EQ(tile.md5(), QStringLiteral("AAE="));
  EXPECT_EQ(tile.mapId(), kFiveGB);
}

TEST_F(marineRecords, StatusWords) {
  struct Case {
    const char* text;
    quint64 card, device, account, order;
  };
  const Case cases[] = {
      {"SUCCESS", 3, 2, 0, 0},
      {"success", 0, 0, 0, 0},
      {"SUCCESS_NO_CONTENT_ADDED", 4, 3, 0, 0},
      {"FAILED_ALREADY_REGISTERED", 1, 1, 0, 0},
      {"REGISTRATION_FAILED", 2, 0, 0, 0},
      {"RMU_NO_PREDECESSOR", 2, 0, 0, 0},
      {"OVER_REGISTRATION_LIMIT", 0, 0, 1, 0},
      {"OVER_REGISTRATION_HISTORY_LIMIT", 0, 0, 2, 0},
      {"NO_REGISTERED_DEVICES", 0, 0, 3, 0},
      {"Complete", 0, 0, 0, 1},
      {"complete", 0, 0, 0, 0},
      {"Pending", 0, 0, 0, 2},
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(CardRegistration::parseStatus(text), c.card);
    EXPECT_EQ(MarineDevice::parseDeviceRegistrationStatus(text), c.device);
    EXPECT_EQ(quint64(CustomerAccountStatus::parseAccountStatus(text)), c.account);
    EXPECT_EQ(SellableChartRegionForOrderResponse::parseOrderStatus(text), c.order);
  }
  EXPECT_EQ(MarineDevice::parseDeviceRegistrationStatus(std::nullopt), 0u);
  const auto empty = CustomerAccountStatus::fromJson(json("{}"));
  EXPECT_FALSE(empty.canDownload());
  EXPECT_EQ(empty.statusCode(), 0u);
}

TEST_F(marineRecords, CardsAndDevicesFromJson) {
  EXPECT_EQ(QmvProduct::fromJson(json(R"({"Identifier":"3984012345"})"), {}).unitID(), 3984012345u);
  EXPECT_EQ(QmvProduct::fromJson(json(R"({"Identifier":"12ab"})"), {}).unitID(), 0u);
  const auto onlyCode = QmvProduct::fromJson(std::nullopt, QStringLiteral("QMV-1"));
  EXPECT_EQ(onlyCode, QmvProduct(0, {}, {}, {}, QStringLiteral("QMV-1")));
  const auto named = QmvProduct::fromJson(json(R"({"Name":7,"Segment":"marine"})"), QStringLiteral("Q"));
  EXPECT_TRUE(named.name().isNull());
  EXPECT_EQ(named.segment(), QStringLiteral("marine"));

  const auto device = MarineDevice::fromJson(json(R"({"StatusCode":"SUCCESS","UnitId":3000000000})"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->registrationStatus(), 2u);
  EXPECT_EQ(device->unitId(), 3000000000u);
  EXPECT_FALSE(MarineDevice::fromJson(std::nullopt));
  EXPECT_EQ(CardRegistration::fromJson(json(R"({"StatusCode":"SUCCESS","CardId":3984012345,"Qmv":"Q"})")),
            CardRegistration(3, 3984012345u, QStringLiteral("Q")));
}

TEST_F(marineRecords, SoftwareReader) {
  const auto response = DeviceSoftwareUpdateResponse::fromJson(json(R"({"updates":[],"accessLevel":"X"})"));
  EXPECT_FALSE(response.deviceSoftwareUpdates());
  EXPECT_EQ(response.accessLevel(), QStringLiteral("X"));
  const auto update = DeviceSoftwareUpdate::fromJson(json(R"({"releaseNotes":[],"productName":null,
      "deliverable":{"sizeInBytes":5000000000},"installation":{"order":-1}})"));
  EXPECT_FALSE(update.releaseNotes());
  EXPECT_TRUE(update.productName().isNull());
  EXPECT_EQ(update.deliverable().sizeInBytes(), kFiveGB);
  EXPECT_EQ(update.installation().order(), -1);
  EXPECT_FALSE(update.installation().instructions());
  const auto bare = DeviceSoftwareUpdate::fromJson(json("{}"));
  EXPECT_FALSE(bare.releaseNotes());
  EXPECT_EQ(bare.installation(), DeviceSoftwareUpdateInstallation());
  // The size is written as a signed 64-bit value.
  const QByteArray bytes = encodedRecord(update.deliverable());
  ASSERT_GT(bytes.size(), 10);
  EXPECT_EQ(bytes.at(bytes.size() - 10), coder_codes::kInt64);
}

}  // namespace
