// The map update records, their content records and install requests: coding through the real
// coder (round trips and pinned bytes), the JSON readers, keys, copies and prerequisites.

#include "UtilLib/DateAdditions.h"
#include "core/IPC/SharedRecords.h"
#include "core/tests/JsonText.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/FirmwareUpdate.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/VastelErrors.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using recordtest::json;

std::shared_ptr<AdditionalContent> additional(const QString& type, quint64 size) {
  auto item = std::make_shared<AdditionalContent>();
  item->setContentType(type);
  item->setDeliverableFileName(type.toLower() + QStringLiteral(".img"));
  item->setFileSize(size);
  item->setIsReinstallOnly(true);
  item->setContentKey(QStringLiteral("key-") + type);
  return item;
}

std::shared_ptr<MapContent> region(const QString& partNumber, quint64 size, bool recommended = false) {
  auto content = std::make_shared<MapContent>();
  content->setPartNumber(partNumber);
  content->setDisplayName(QStringLiteral("Region ") + partNumber);
  content->setFileSize(size);
  content->setIsRecommended(recommended);
  return content;
}

ComputerMapUpdate computerUpdate() {
  ComputerMapUpdate update;
  update.setUpdateKey(MapUpdateKey::computerKey(QStringLiteral("CNNA"), 2026, 10));
  update.setDisplayName(QStringLiteral("City Navigator"));
  update.setDisplayVersion(QStringLiteral("2026.10"));
  update.setDisplayDescription({QStringLiteral("a"), QStringLiteral("b")});
  update.setEulaUrl(QUrl(QStringLiteral("https://example.com/eula")));
  update.setIsReinstall(true);
  return update;
}

MapUpdate sampleUpdate() {
  MapUpdate update;
  update.setUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("CNNA"), 2026, 10));
  update.setUpdateName(QStringLiteral("City Navigator NA"));
  update.setDisplayName(QStringLiteral("North America"));
  update.setDisplayVersion(QStringLiteral("2026.10"));
  update.setDisplayDescription({QStringLiteral("New roads.")});
  update.setEulaUrl(QUrl(QStringLiteral("https://example.com/eula")));
  update.setComputerUpdate(std::make_shared<ComputerMapUpdate>(computerUpdate()));
  update.setProductKey(QStringLiteral("PK"));
  update.setIsAutoStartAllowed(true);
  update.setPartNumber(QStringLiteral("010-D1234-00"));
  update.setMapInstallTypes(kMapInstallTypeInstall | kMapInstallTypeReinstall);
  update.setMapUpdateType(MapUpdateTypeOnetime);
  update.setTotalContentSize(1130);
  update.setTotalFilesToRemoveSize(77);
  auto root = region(QStringLiteral("010-R1"), 1000);
  root->setSizePadding(100);
  root->setCoverageImageUrl(QUrl(QStringLiteral("https://example.com/cover.png")));
  root->setAdditionalContent({additional(QStringLiteral("ASR"), 10), additional(QStringLiteral("TTS"), 20)});
  auto smaller = region(QStringLiteral("010-R2"), 500, true);
  root->setSmallerRegions({smaller});
  update.setContents({root, smaller});
  return update;
}

GeneralMapUpdateInfo sampleInfo() {
  return GeneralMapUpdateInfo::fromJson(json(R"({"ProductKey":"PK","IsReinstall":true,"PartNumber":"010-D1234-00",
      "UpdateType":3,"MajorVersion":2026,"MinorVersion":0,"ProductGroup":"CNNA","DisplayName":"CN",
      "EulaUrl":"https://example.com/eula","CanAutoStartDownload":1,"ReleaseNotes":"a\nb"})"));
}

OperationToken token() { return OperationToken(QStringLiteral("CNNA.2026.10"), kUpdateTypeDeviceMap); }

TEST(MapRecords, EveryRecordRoundTripsThroughTheCoder) {
  registerSharedRecordClasses();
  UpdateMapRequest updateRequest;
  updateRequest.setUnitID(3000000001u);
  updateRequest.setUpdate(sampleUpdate());
  updateRequest.setPartNumber(QStringLiteral("010-R2"));
  updateRequest.setPerformBackup(true);
  ContinueMapUpdateRequest answer;
  answer.setUnitID(7);
  answer.setToken(token());
  answer.setAllowSDInstall(true);
  answer.setAllowInternalInstall(false);
  answer.setLocales(QStringList{QStringLiteral("de_DE")});
  UpdateComputerMapRequest computerRequest;
  computerRequest.setUnitID(9);
  computerRequest.setUpdate(computerUpdate());
  PrepareGolfMapsRequest golf;
  golf.setUnitID(4);
  golf.setUpdates({sampleUpdate(), MapUpdate()});
  ContinuePrepareGolfMapsRequest golfAnswer;
  golfAnswer.setUnitID(4);
  golfAnswer.setToken(token());
  golfAnswer.setRejectedMaps({MapUpdateKey::deviceKey(QStringLiteral("GOLF"), 1, 2)});
  MapUpdate noUrl = sampleUpdate();
  noUrl.setEulaUrl(std::nullopt);
  noUrl.setComputerUpdate(nullptr);

  const auto response = MapUpdateResponse::fromJson(json(R"({"AutoCheckSettings":{"MinimumDaysBetweenChecks":7,
      "IsAutoCheckEnabled":true,"DisableChecksUntil":"2026-03-01T00:00:00Z"},"MapUpdates":[{"PartNumber":"1"}],
      "PurchasableProducts":[{"PartNumber":"2","ProductGroups":["A","B"]}]})"));
  const auto option = MapInstallOption::fromJson(json(R"({"displayName":"Europe","identifier":{"regionPartNumber":"R",
      "mapImagePartNumber":"M"},"previewUrl":"p","isPreferred":true,"files":[{"partNumber":"P","fileName":"f",
      "externalFileName":"e","dataType":"D","deliverableOptions":[{"md5":"m","sizeInBytes":5,"url":"u","type":1}],
      "locale":"de"}]})"));

  runRoundTrips({
      roundTrip<MapUpdateKey>("key", MapUpdateKey::deviceKey(QStringLiteral("X"), 3, 10)),
      roundTrip<AdditionalContent>("additional content", *additional(QStringLiteral("ASR"), 10)),
      roundTrip<MapContent>("content", *sampleUpdate().contents().first()),
      roundTrip<ComputerMapUpdate>("computer update", computerUpdate()),
      roundTrip<MapUpdate>("map update", sampleUpdate()),
      roundTrip<MapUpdate>("map update without URL", noUrl, true,
                           [](const MapUpdate& m) {
                             EXPECT_FALSE(m.eulaUrl());
                             EXPECT_FALSE(m.computerUpdate());
                           }),
      roundTrip<GeneralMapUpdateInfo>("summary", sampleInfo()),
      roundTrip<GeneralMapUpdateInfo>("empty summary", GeneralMapUpdateInfo()),
      roundTrip<PurchasableMap>("purchasable",
                                PurchasableMap::withPartNumber(QStringLiteral("P"), QStringLiteral("G"))),
      roundTrip<MapUpdateResponse>("response", response),
      roundTrip<MapUpdateResponse>("empty response", MapUpdateResponse()),
      roundTrip<MapInstallOption>("install option", option),
      roundTrip<Content>("content file", option.files().first()),
      roundTrip<DeliverableOption>("deliverable", option.files().first().deliverableOptions().first()),
      roundTrip<MapInstallIdentifier>("identifier", option.identifier()),
      roundTrip<ContentUrl>("content url",
                            ContentUrl(1, QUrl(QStringLiteral("https://x.example/a")), QStringLiteral("01ab"), 5)),
      roundTrip<FileToRemove>("file to remove",
                              FileToRemove::fromJson(json(R"({"fileName":"a.img","partNumber":"P","sizeInBytes":3})"))),
      roundTrip<Release>("release", Release::fromJson(json(R"({"productGroupName":"N","productGroupCode":"C",
          "majorVersion":2025,"minorVersion":20,"tags":["x",1]})"))),
      roundTrip<Restriction>("restriction", Restriction::fromJson(json(R"({"restrictionType":"T","country":"DE"})"))),
      roundTrip<ComputerInstall>("computer install", ComputerInstall::fromJson(json(R"({"manifest":"m.xml"})"))),
      roundTrip<UpdateMapRequest>("update request", updateRequest),
      roundTrip<ContinueMapUpdateRequest>("continue request", answer),
      roundTrip<ContinueMapUpdateRequest>("empty continue request", ContinueMapUpdateRequest()),
      roundTrip<UpdateComputerMapRequest>("computer request", computerRequest),
      roundTrip<PrepareGolfMapsRequest>("golf request", golf),
      roundTrip<ContinuePrepareGolfMapsRequest>("golf answer", golfAnswer),
      roundTrip<InstallConfig>("install config",
                               InstallConfig(kInstallTypeNeedsSD, QStringLiteral("P"), QStringLiteral("de"))),
      roundTrip<Prerequisite>("prerequisite", Prerequisite::createInsertSd(1, 2, 3, QStringLiteral("R"))),
      roundTrip<Prerequisite>("locale prerequisite", Prerequisite::createRemoveFiles({QStringLiteral("de_DE")})),
  });

  // A record decoded as an untyped object comes back as its class.
  const auto object = decodedObject(encodedRecord(sampleUpdate()));
  ASSERT_TRUE(object.hasValue());
  EXPECT_TRUE(object->value<MapUpdate>() == sampleUpdate());
}

// The bytes of small samples: each field's kind and place.
TEST(MapRecords, FixedBytesPinTheFieldOrder) {
  const auto hex = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); };
  // 'r', name length, name, then the fields, then ')'.
  const auto record = [](const char* name, const QByteArray& fields) {
    return QByteArray("r") + char(qstrlen(name)) + QByteArray(name) + fields + QByteArray(")");
  };
  const auto u64 = [](quint64 v) {
    QByteArray b("Q");
    for (int i = 0; i < 8; ++i) b.append(char((v >> (8 * i)) & 0xff));
    return b;
  };
  const auto u32 = [](char code, quint32 v) {
    QByteArray b(1, code);
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
    return b;
  };
  const auto str = [&u32](const char* s) {
    return QByteArray("s") + u32('I', quint32(qstrlen(s))).mid(1) + QByteArray(s);
  };
  const auto boolean = [](bool v) { return QByteArray("c") + char(v ? 1 : 0); };
  const QByteArray nil("N");

  struct Case {
    const char* name;
    QByteArray sent;
    QByteArray expected;
  };
  const Case cases[] = {
      {"key", encodedRecord(MapUpdateKey::deviceKey(QStringLiteral("X"), 3, 10)),
       record("MapUpdateKey", u64(2) + str("X") + u64(3) + u64(10))},
      {"additional content", encodedRecord(*additional(QStringLiteral("ASR"), 10)),
       record("AdditionalContent", str("ASR") + str("asr.img") + u64(10) + boolean(true) + str("key-ASR"))},
      {"computer update", encodedRecord(computerUpdate()),
       record("ComputerMapUpdate", record("MapUpdateKey", u64(16) + str("CNNA") + u64(2026) + u64(10)) +
                                       str("City Navigator") + str("2026.10") +
                                       QByteArray("a") + u32('I', 2).mid(1) + str("a") + str("b") +
                                       str("https://example.com/eula") + boolean(true))},
      {"content", encodedRecord(*region(QStringLiteral("R"), 5, true)),
       record("MapContent", str("R") + str("Region R") + nil + QByteArray("a") + u32('I', 0).mid(1) + u64(5) +
                                boolean(true) + QByteArray("a") + u32('I', 0).mid(1) + u64(0))},
      {"summary", encodedRecord(GeneralMapUpdateInfo()),
       record("GeneralMapUpdateInfo", nil + nil + nil + nil + boolean(false) + boolean(false) + boolean(false) + u64(0) +
                                          u64(0) + nil + nil + nil + u32('I', 0))},
      {"purchasable", encodedRecord(PurchasableMap::withPartNumber(QStringLiteral("P"), QStringLiteral("G"))),
       record("PurchasableMap", str("P") + QByteArray("a") + u32('I', 1).mid(1) + str("G"))},
      {"prerequisite", encodedRecord(Prerequisite::createSdTooLarge(9, 1, 4, QStringLiteral("R"))),
       record("Prerequisite", u32('i', 7) + u64(1) + u64(9) + u64(4) + nil + QByteArray("a") + u32('I', 1).mid(1) + str("R"))},
      {"install config", encodedRecord(InstallConfig(kInstallTypeNeedsSD, QStringLiteral("P"), QStringLiteral("de"))),
       record("InstallConfig", u32('i', 8) + str("P") + str("de"))},
      {"file to remove", encodedRecord(FileToRemove::fromJson(json(R"({"fileName":"a","partNumber":"P","sizeInBytes":3})"))),
       record("FileToRemove", str("a") + str("P") + u64(3))},
      {"deliverable", encodedRecord(DeliverableOption::fromJson(json(R"({"md5":"m","sizeInBytes":5,"url":"u","type":1})"))),
       record("DeliverableOption", str("m") + u64(5) + str("u") + u32('i', 1))},
      {"computer request", [&] {
         UpdateComputerMapRequest r;
         r.setUnitID(9);
         return encodedRecord(r);
       }(),
       record("UpdateComputerMapRequest",
              u32('I', 9) + record("ComputerMapUpdate", record("MapUpdateKey", u64(0) + nil + u64(0) + u64(0)) + nil + nil +
                                                            QByteArray("a") + u32('I', 0).mid(1) + nil + boolean(false)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(c.sent), hex(c.expected));
  }
}

TEST(MapRecords, KeyIdentifierEqualityAndHash) {
  const MapUpdateKey a = MapUpdateKey::deviceKey(QStringLiteral("X"), 3, 10);
  EXPECT_EQ(a.identifier(), QStringLiteral("X.3.10"));
  EXPECT_EQ(a.description(), QStringLiteral("X.3.10"));
  EXPECT_TRUE(a == MapUpdateKey(2, QStringLiteral("X"), 3, 10));
  EXPECT_EQ(a.hash(), MapUpdateKey(2, QStringLiteral("X"), 3, 10).hash());
  const MapUpdateKey computer = MapUpdateKey::computerKey(QStringLiteral("X"), 3, 10);
  EXPECT_FALSE(a == computer);
  EXPECT_EQ(computer.updateType(), 16u);
  EXPECT_FALSE(AnyUpdateKey(a) == AnyUpdateKey(GenericUpdateKey(QStringLiteral("X.3.10"), 2)));

  // 31^4 + type * 31^3 + group * 31^2 + major * 31 + minor, wrapping in 64 bits.
  const quint64 group = stringHash(QStringLiteral("X"));
  EXPECT_EQ(a.hash(), 923521u + 2u * 29791u + group * 961u + 3u * 31u + 10u);
  const MapUpdateKey big(~quint64(0), QStringLiteral("G"), ~quint64(0), 1);
  quint64 expected = 1;
  for (quint64 v : {~quint64(0), stringHash(QStringLiteral("G")), ~quint64(0), quint64(1)})
    expected = expected * 31 + v;
  EXPECT_EQ(big.hash(), expected);

  // Keys of map updates serve as update-group keys.
  UpdateKeyHash<int> byKey;
  byKey.insert(AnyUpdateKey(a), 1);
  EXPECT_EQ(byKey.value(AnyUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("X"), 3, 10))), 1);
}

TEST(MapRecords, DerivedValuesOfAMapUpdate) {
  MapUpdate update = sampleUpdate();
  EXPECT_EQ(update.rootContent()->partNumber(), QStringLiteral("010-R1"));
  EXPECT_EQ(update.recommendedContent()->partNumber(), QStringLiteral("010-R2"));
  EXPECT_TRUE(update.isReinstall());
  EXPECT_TRUE(update.canChangeRegion());
  EXPECT_EQ(update.description(), QStringLiteral("North America 2026.10"));
  EXPECT_EQ(update.rootContent()->totalSizeOfContent(), 1130u);

  update.setMapInstallTypes(kMapInstallTypeInstall);
  EXPECT_FALSE(update.canChangeRegion());  // not a reinstall
  update.setMapInstallTypes(kMapInstallTypeReinstall);
  update.contents()[1]->setIsRecommended(false);
  EXPECT_EQ(update.recommendedContent(), update.rootContent());  // none recommended: the root
  EXPECT_FALSE(update.canChangeRegion());
  update.setContents({});
  EXPECT_FALSE(update.rootContent());
  EXPECT_FALSE(update.recommendedContent());

  // A copy shares contents; a content's copy copies its additional content as plain records.
  const MapUpdate original = sampleUpdate();
  const MapUpdate copy = MapUpdate::withMapUpdate(original);
  EXPECT_EQ(copy.contents().first(), original.contents().first());
  const MapContent contentCopy = original.contents().first()->copy();
  EXPECT_EQ(contentCopy.smallerRegions().first(), original.contents().first()->smallerRegions().first());
  EXPECT_NE(contentCopy.additionalContent().first(), original.contents().first()->additionalContent().first());
  EXPECT_TRUE(*contentCopy.additionalContent().first() == *original.contents().first()->additionalContent().first());
}

TEST(MapRecords, SummaryReader) {
  struct Row {
    const char* json;
    quint32 updateType;
    bool hasVersion;
    const char* displayVersion;
    std::optional<QStringList> notes;
  };
  const Row rows[] = {
      {R"({"UpdateType":5,"MajorVersion":7,"MinorVersion":1})", 5, true, "7.1", std::nullopt},
      {R"({"UpdateType":6})", 0, false, "0.0", std::nullopt},
      {R"({"UpdateType":-1})", 0, false, "0.0", std::nullopt},
      {R"({"UpdateType":"3"})", 0, false, "0.0", std::nullopt},
      {R"({"MajorVersion":7})", 0, false, "7.0", std::nullopt},
      {R"({"MajorVersion":12,"MinorVersion":null})", 0, false, "12.0", std::nullopt},
      {R"({"MajorVersion":2025,"MinorVersion":0})", 0, true, "2025.0", std::nullopt},
      {R"({"ReleaseNotes":"one\ntwo\n"})", 0, false, "0.0", QStringList{"one", "two", ""}},
      {R"({"ReleaseNotes":""})", 0, false, "0.0", QStringList{""}},
      {R"({"ReleaseNotes":5})", 0, false, "0.0", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    const auto info = GeneralMapUpdateInfo::fromJson(json(row.json));
    EXPECT_EQ(info.updateType(), row.updateType);
    EXPECT_EQ(info.hasVersion(), row.hasVersion);
    EXPECT_EQ(info.displayVersion(), QString::fromLatin1(row.displayVersion));
    EXPECT_EQ(info.displayDescription(), row.notes);
  }
  // A number beyond what its field holds (a version of 7.8e81 from a map answer) counts as
  // absent, as no number does.
  for (const double odd : {7.8e81, std::nan(""), -1e30, std::ldexp(1.0, 63), -std::ldexp(1.0, 64),
                           std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(odd);
    const auto oddInfo =
        GeneralMapUpdateInfo::fromJson(QJsonObject{{"UpdateType", odd}, {"MajorVersion", odd}, {"MinorVersion", 3}});
    EXPECT_FALSE(oddInfo.hasVersion());
    EXPECT_EQ(oddInfo.displayVersion(), QStringLiteral("0.3"));
    EXPECT_EQ(oddInfo.updateType(), 0u);
    const auto response =
        MapUpdateResponse::fromJson(QJsonObject{{"AutoCheckSettings", QJsonObject{{"MinimumDaysBetweenChecks", odd}}}});
    EXPECT_FALSE(response.minimumDaysBetweenChecks());
  }
  const auto info = sampleInfo();
  EXPECT_EQ(info.productKey(), QStringLiteral("PK"));
  EXPECT_TRUE(info.isReinstall());
  EXPECT_TRUE(info.isAutoStartAllowed());
  EXPECT_EQ(info.eulaUrl(), QUrl(QStringLiteral("https://example.com/eula")));
  EXPECT_EQ(info.productGroup(), QStringLiteral("CNNA"));

  // Saved from an update and read again, a release X.0 keeps its version.
  MapUpdate update = sampleUpdate();
  update.setUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("CNNA"), 2026, 0));
  const auto saved = GeneralMapUpdateInfo::fromMapUpdate(update);
  EXPECT_TRUE(saved.hasVersion());
  EXPECT_EQ(saved.displayVersion(), QStringLiteral("2026.0"));
  EXPECT_EQ(saved.productGroup(), QStringLiteral("CNNA"));
  EXPECT_EQ(saved.updateType(), quint32(MapUpdateTypeOnetime));
  const auto reread = decodedRecord<GeneralMapUpdateInfo>(encodedRecord(saved));
  ASSERT_TRUE(reread.hasValue());
  EXPECT_TRUE(reread->hasVersion());
}

TEST(MapRecords, ResponseReaderAndDates) {
  const auto empty = MapUpdateResponse::fromJson(json("{}"));
  EXPECT_FALSE(empty.hasAutoCheckSettings());
  EXPECT_FALSE(empty.isAutoCheckEnabled());
  EXPECT_FALSE(empty.mapUpdates());
  EXPECT_FALSE(empty.purchasableProducts());

  const auto shapes =
      MapUpdateResponse::fromJson(json(R"({"AutoCheckSettings":{},"PurchasableProducts":[],"MapUpdates":[]})"));
  EXPECT_TRUE(shapes.hasAutoCheckSettings());
  EXPECT_FALSE(shapes.isAutoCheckEnabled());
  EXPECT_FALSE(shapes.minimumDaysBetweenChecks());
  EXPECT_FALSE(shapes.disableChecksUntil());
  EXPECT_FALSE(shapes.purchasableProducts());
  ASSERT_TRUE(shapes.mapUpdates());
  EXPECT_TRUE(shapes.mapUpdates()->isEmpty());
  EXPECT_FALSE(MapUpdateResponse::fromJson(json(R"({"AutoCheckSettings":null})")).hasAutoCheckSettings());

  // The zone decides the moment, on any locale; other shapes give no date.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  const QDateTime midnight(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
  struct Row {
    const char* text;
    std::optional<QDateTime> date;
  };
  const Row rows[] = {
      {"2026-03-01T00:00:00Z", midnight},
      {"2026-03-01T01:00:00+01:00", midnight},
      {"2026-02-28T20:30:00-03:30", midnight},
      {"2026-03-01T01:00:00+0100", midnight},
      {"2026-03-01", std::nullopt},
      {"2026-03-01T00:00:00", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-03-01T00:00:00+01", std::nullopt},
      {"2026-03-01T00:00:00+0100x", std::nullopt},
      {"٢٠٢٦-03-01T00:00:00Z", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(dateFromISO8601String(QString::fromUtf8(row.text)), row.date);
    const auto response = MapUpdateResponse::fromJson(
        QJsonObject{{"AutoCheckSettings", QJsonObject{{"DisableChecksUntil", QString::fromUtf8(row.text)}}}});
    EXPECT_EQ(response.disableChecksUntil(), row.date);
    EXPECT_TRUE(response.hasAutoCheckSettings());
  }
  QLocale::setDefault(previous);

  // Products: "ProductGroups", and the older "ProductGroup".
  const auto products = MapUpdateResponse::fromJson(json(R"({"PurchasableProducts":[{"PartNumber":"1",
      "ProductGroups":["A","B"]},{"PartNumber":"2","ProductGroup":["C"]},{"PartNumber":"3"}]})"));
  ASSERT_TRUE(products.purchasableProducts());
  ASSERT_EQ(products.purchasableProducts()->size(), 3);
  EXPECT_EQ(products.purchasableProducts()->at(0).productGroups(), (QStringList{"A", "B"}));
  EXPECT_EQ(products.purchasableProducts()->at(1).productGroups(), QStringList{"C"});
  EXPECT_TRUE(products.purchasableProducts()->at(2).productGroups().isEmpty());
}

TEST(MapRecords, ContentRecordReaders) {
  // The strict reader stops at the first failure, in this order.
  struct Row {
    std::optional<QJsonObject> json;
    const char* message;
  };
  const Row rows[] = {
      {std::nullopt, "JSON for ContentUrl is nil"},
      {json(R"({"Url":"https://x/a","Md5":[],"SizeInBytes":1})"), "Missing Type"},
      {json(R"({"Type":"1","Url":5})"), "Missing Type"},
      {json(R"({"Type":1,"Url":5,"SizeInBytes":"x"})"), "Missing Url"},
      {json(R"({"Type":1,"Url":"   ","SizeInBytes":"x"})"), "Invalid Url"},
      {json(R"({"Type":1,"Url":"https://x/a","SizeInBytes":"x"})"), "Invalid Md5"},
      {json(R"({"Type":1,"Url":"https://x/a","Md5":null,"SizeInBytes":1})"), "Invalid Md5"},
      {json(R"({"Type":1,"Url":"https://x/a","Md5":[1]})"), "Missing SizeInBytes"},
      {json(R"({"Type":7.8e81,"Url":"https://x/a","Md5":[],"SizeInBytes":1})"), "Missing Type"},
      {json(R"({"Type":1,"Url":"https://x/a","Md5":[],"SizeInBytes":-1e30})"), "Missing SizeInBytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Error error;
    const auto url = ContentUrl::fromJson(row.json, &error);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(error.domain(), QString::fromLatin1(kVastelErrorDomain));
    EXPECT_EQ(error.code(), kVastelInvalidJSONResponseError);
    EXPECT_EQ(error.message(), QString::fromLatin1(row.message));
  }
  const auto url = ContentUrl::fromJson(
      json(R"({"Type":1,"Url":"https://x.example/a","Md5":[1,171,255],"SizeInBytes":5000000000})"));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->md5(), QStringLiteral("01abff"));
  EXPECT_EQ(url->sizeInBytes(), 5000000000u);
  EXPECT_EQ(ContentUrl::fromJson(json(R"({"Type":1,"Url":"https://x/a","Md5":[],"SizeInBytes":1})"))->md5(), QString());

  // 32-bit sizes wrap.
  EXPECT_EQ(DeliverableOption::fromJson(json(R"({"sizeInBytes":5000000000})")).sizeInBytes(), 705032704u);
  EXPECT_EQ(FileToRemove::fromJson(json(R"({"sizeInBytes":5000000000})")).sizeInBytes(), 705032704u);
  EXPECT_EQ(DeliverableOption::fromJson(json(R"({"sizeInBytes":7.8e81,"type":-1e30})")).sizeInBytes(), 0u);
  EXPECT_EQ(DeliverableOption::fromJson(json(R"({"sizeInBytes":7.8e81,"type":-1e30})")).type(), 0);

  // Equality and hashes; absent strings never match.
  const char* full = R"({"partNumber":"P","fileName":"f","externalFileName":"e","dataType":"D",
      "deliverableOptions":[{"md5":"m","sizeInBytes":5,"url":"u","type":1}],"locale":"de"})";
  EXPECT_TRUE(Content::fromJson(json(full)) == Content::fromJson(json(full)));
  EXPECT_EQ(Content::fromJson(json(full)).hash(), Content::fromJson(json(full)).hash());
  QJsonObject other = json(full);
  other.insert("externalFileName", "x");
  EXPECT_FALSE(Content::fromJson(json(full)) == Content::fromJson(other));
  other = json(full);
  other.remove("locale");
  EXPECT_FALSE(Content::fromJson(other) == Content::fromJson(other));
  const auto option = DeliverableOption::fromJson(json(R"({"md5":"m","sizeInBytes":5,"url":"u","type":-1})"));
  quint64 expected = 1;
  for (quint64 v : {stringHash("m"), stringHash("u"), quint64(5), quint64(0xffffffffu)}) expected = expected * 31 + v;
  EXPECT_EQ(option.hash(), expected);

  const auto bare = MapInstallOption::fromJson(json(R"({"displayName":"Europe"})"));
  EXPECT_TRUE(bare.files().isEmpty());
  EXPECT_TRUE(bare.identifier().regionPartNumber().isNull());
  EXPECT_TRUE(bare.identifier().mapImagePartNumber().isNull());
  EXPECT_EQ(bare.displayNameWithVersion(Release::fromJson(json(R"({"majorVersion":2025,"minorVersion":20})"))),
            QStringLiteral("Europe 2025.20"));
  const auto preferred = MapInstallOption::fromJson(json(R"({"displayName":"E","previewUrl":"p","isPreferred":true,
      "identifier":{"regionPartNumber":"R","mapImagePartNumber":"M"}})"));
  quint64 optionHash = 1;
  for (quint64 v : {stringHash("R") ^ stringHash("M"), stringHash("E"), stringHash("p"), quint64(0)})
    optionHash = optionHash * 31 + v;
  EXPECT_EQ(preferred.hash(), optionHash * 31 + 1231);
  EXPECT_TRUE(preferred == MapInstallOption::fromJson(json(R"({"displayName":"E","previewUrl":"p","isPreferred":true,
      "identifier":{"regionPartNumber":"R","mapImagePartNumber":"M"}})")));
}

TEST(MapRecords, FileNamesFromAnswers) {
  struct Row {
    const char* name;
    bool plain;
    bool relative;
  };
  const Row rows[] = {
      {"gmapsupp.img", true, true},
      {"Map/gmapsupp.img", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"/etc/passwd", false, false},
      {"Map/../x.img", false, false},
      {"Map//x.img", false, false},
      {"Map\\x.img", false, false},
      {"Map/", false, false},
      {"..img", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isPlainFileName(QString::fromLatin1(row.name)), row.plain);
    EXPECT_EQ(isSafeDevicePath(QString::fromLatin1(row.name)), row.relative);
  }
  // A NUL would end the name early in a system call.
  const QString withNul = QStringLiteral("van.srf") + QChar(0) + QStringLiteral("x");
  EXPECT_FALSE(isPlainFileName(withNul));
  EXPECT_FALSE(isSafeDevicePath(QStringLiteral("Dodoze/") + withNul));
  EXPECT_TRUE(Content::fromJson(json(R"({"fileName":"Map/a.img"})")).hasSafeFileNames());
  // An empty external name is no external name.
  EXPECT_TRUE(Content::fromJson(json(R"({"fileName":"Map/a.img","externalFileName":""})")).hasSafeFileNames());
  EXPECT_FALSE(Content::fromJson(json(R"({"fileName":"Map/a.img","externalFileName":"../a.img"})")).hasSafeFileNames());
  EXPECT_FALSE(Content::fromJson(json("{}")).hasSafeFileNames());
  EXPECT_FALSE(FileToRemove::fromJson(json(R"({"fileName":"/a.img"})")).hasSafeFileName());
}

TEST(MapRecords, InstallRequestsAndPrerequisites) {
  UpdateMapRequest request;
  EXPECT_TRUE(request.allowInternalInstall());
  EXPECT_FALSE(request.performBackup());
  request.setPartNumber(QStringLiteral("R1"));

  const MapInstallChoice first = MapInstallChoice::fromRequest(request);
  ContinueMapUpdateRequest sdOnly;
  sdOnly.setAllowSDInstall(true);
  const MapInstallChoice afterSd = first.answered(sdOnly);
  EXPECT_EQ(afterSd.partNumber, QStringLiteral("R1"));
  EXPECT_TRUE(afterSd.allowSDInstall);
  EXPECT_TRUE(afterSd.allowInternalInstall);
  EXPECT_FALSE(afterSd.locales);
  ContinueMapUpdateRequest noInternal;
  noInternal.setAllowInternalInstall(false);
  noInternal.setPartNumber(QStringLiteral("R2"));
  noInternal.setLocales(QStringList{QStringLiteral("de_DE")});
  const MapInstallChoice afterNo = afterSd.answered(noInternal);
  EXPECT_FALSE(afterNo.allowInternalInstall);
  EXPECT_TRUE(afterNo.allowSDInstall);
  EXPECT_EQ(afterNo.partNumber, QStringLiteral("R2"));
  EXPECT_EQ(afterNo.locales, QStringList{QStringLiteral("de_DE")});
  EXPECT_FALSE(afterNo.answered(ContinueMapUpdateRequest()).allowInternalInstall);

  // Factories: kinds, argument orders and region lists.
  struct Row {
    const char* name;
    Prerequisite made;
    Prerequisite expected;
  };
  const QStringList r{QStringLiteral("R")};
  const Row rows[] = {
      {"smaller", Prerequisite::createSmallerRegion({"A", "B"}),
       Prerequisite(0, 0, 0, 0, std::nullopt, QStringList{"A", "B"})},
      {"remove files", Prerequisite::createRemoveFiles({"de"}),
       Prerequisite(1, 0, 0, 0, QStringList{"de"}, std::nullopt)},
      {"confirm sd", Prerequisite::createConfirmSd("R", 1, 2, 3), Prerequisite(2, 1, 2, 3, std::nullopt, r)},
      {"insert sd", Prerequisite::createInsertSd(1, 2, 3, "R"), Prerequisite(3, 1, 2, 3, std::nullopt, r)},
      {"insert sd, no region", Prerequisite::createInsertSd(1, 2, 3, ""),
       Prerequisite(3, 1, 2, 3, std::nullopt, std::nullopt)},
      {"unwritable", Prerequisite::createUnwritableSd("R", 1, 2, 3), Prerequisite(4, 1, 2, 3, std::nullopt, r)},
      {"invalid", Prerequisite::createInvalidSd(2, 1, 3, "R"), Prerequisite(5, 1, 2, 3, std::nullopt, r)},
      {"too small", Prerequisite::createSdTooSmall(1, 2, 3, "R"), Prerequisite(6, 1, 2, 3, std::nullopt, r)},
      {"too large", Prerequisite::createSdTooLarge(2, 1, 3, "R"), Prerequisite(7, 1, 2, 3, std::nullopt, r)},
      {"confirm internal", Prerequisite::createConfirmInternal("R", 3), Prerequisite(8, 0, 0, 3, std::nullopt, r)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.made == row.expected);
  }

  EXPECT_EQ(InstallConfig(kInstallTypeNeedsSD, QStringLiteral("P")).description(),
            QStringLiteral("InstallConfig {\n  PartNumber: P\n  InstallType: Needs SD\n}"));
  EXPECT_FALSE(InstallConfig::installTypeName(6));
  EXPECT_FALSE(InstallConfig::installTypeName(12));
  EXPECT_TRUE(InstallConfig(9, QStringLiteral("P")).description().contains(QStringLiteral("InstallType: (none")));
}

// The service's additional-content records carry a part number and download data.
class RecordWithPartNumber : public AdditionalContent {
 public:
  explicit RecordWithPartNumber(QString partNumber, QString type, quint64 size) : mPart(std::move(partNumber)) {
    setContentType(type);
    setFileSize(size);
    setDeliverableFileName(QStringLiteral("file.img"));
  }
  const QString& partNumber() const { return mPart; }

 private:
  QString mPart;
};

TEST(MapRecords, LanguagePackKeepsMapContentAcrossCopies) {
  registerSharedRecordClasses();
  MutableLanguagePackUpdate pack(QStringLiteral("de_DE"));
  auto update = std::make_shared<MapUpdate>(sampleUpdate());
  pack.addMapUpdateAdditionalContent(RecordWithPartNumber(QStringLiteral("P1"), QStringLiteral("asr2"), 1000), update);
  EXPECT_FALSE(pack.hasASRContent());  // compared with case
  pack.addMapUpdateAdditionalContent(RecordWithPartNumber(QStringLiteral("P2"), QStringLiteral("ASR2"), 500), update);
  EXPECT_TRUE(pack.hasASRContent());
  EXPECT_EQ(pack.languagePackSize(), 1500u);
  EXPECT_EQ(pack.eulaUrls().size(), 1);

  const MutableLanguagePackUpdate copy = pack;
  ASSERT_EQ(copy.mapUpdates().size(), 2);
  EXPECT_EQ(copy.additionalContentPartNumberToMapUpdate().value(QStringLiteral("P2")), update);
  EXPECT_EQ(static_cast<const RecordWithPartNumber&>(*copy.additionalContents().at(1)).partNumber(),
            QStringLiteral("P2"));

  // Over the connection the pack carries the files as plain additional content.
  const auto sent = decodedRecord<LanguagePackUpdate>(encodedRecord(copy));
  ASSERT_TRUE(sent.hasValue()) << sent.error().message().toStdString();
  ASSERT_EQ(sent->mapUpdates().size(), 2);
  const AdditionalContent& first = sent->mapUpdates().first();
  EXPECT_EQ(first.contentType(), QStringLiteral("asr2"));
  EXPECT_EQ(first.fileSize(), 1000u);
  EXPECT_EQ(sent->languagePackSize(), 1500u);
}

}  // namespace
