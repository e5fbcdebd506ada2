// The updatable SD-card and regional map section records: coding through the real coder, the
// lenient card readers and the strict regional readers with their messages in order, reinstall
// forms and content sizes.

#include "core/IPC/SharedRecords.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QJsonObject json(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
  return document.object();
}

constexpr char kMap[] = R"({
  "release": {"productGroupName": "City Navigator", "productGroupCode": "CNEU", "majorVersion": 2025, "minorVersion": 20},
  "displayName": "Europe", "mapType": "ROAD", "isReinstall": true, "eulaUrls": ["https://example.com/eula"],
  "filesToRemove": [{"fileName": "Garmin/old.img", "partNumber": "010-OLD", "sizeInBytes": 3}],
  "identifier": {"cardPartNumber": "010-CARD", "mapImagePartNumbers": ["010-IMG-1", "010-IMG-2"]},
  "files": [
    {"partNumber": "P1", "fileName": "Garmin/gmapprom.img", "dataType": "Map",
     "deliverableOptions": [{"type": 2, "sizeInBytes": 7, "url": "a", "md5": "m"}, {"type": 1, "sizeInBytes": 100, "url": "b", "md5": "m"}]},
    {"partNumber": "P2", "fileName": "Garmin/b.img", "dataType": "Map",
     "deliverableOptions": [{"type": 1, "sizeInBytes": 10, "url": "c", "md5": "m"}, {"type": 1, "sizeInBytes": 99, "url": "d", "md5": "m"}]},
    {"partNumber": "P3", "fileName": "Garmin/c.img", "dataType": "Map", "deliverableOptions": [{"type": 2, "sizeInBytes": 50, "url": "e", "md5": "m"}]}
  ],
  "purchasableUpdate": {"partNumber": "010-BUY", "cardPartNumber": "010-CARD", "displayName": "Europe 2026", "sizeInBytes": 5000000000},
  "downloadHosts": {"backgroupndPrimaryHost": "https://bg", "foregroundPrimaryHost": "https://fg", "failOverHosts": ["https://f1"]}
})";

class sdcardRecords : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

TEST_F(sdcardRecords, MapReader) {
  const SdCardMap map = SdCardMap::fromJson(json(kMap));
  EXPECT_EQ(map.displayNameWithVersion(), QStringLiteral("Europe 2025.20"));
  EXPECT_EQ(map.getContentSize(), 110u);  // kind 1 only, the first of two
  EXPECT_EQ(map.identifier().mapImagePartNumbers().size(), 2);
  EXPECT_EQ(map.downloadHosts().foregroundPrimaryHost(), QUrl(QStringLiteral("https://fg")));
  EXPECT_EQ(map.downloadHosts().backgroundPrimaryHost(), QUrl(QStringLiteral("https://bg")));
  EXPECT_EQ(map.purchasableUpdate().sizeInBytes(), 5000000000ull);  // not cut to 32 bits
  EXPECT_TRUE(map.isReinstall());
  EXPECT_TRUE(map.hasSafeFileNames());

  const SdCardMap bare = SdCardMap::fromJson(json("{}"));
  EXPECT_TRUE(bare.files().isEmpty());
  EXPECT_EQ(bare.getContentSize(), 0u);
  EXPECT_EQ(bare.displayVersion(), QStringLiteral("0.0"));
  EXPECT_TRUE(bare.purchasableUpdate().partNumber().isNull());  // a free update
  EXPECT_FALSE(bare.isReinstall());
}

// Paths on the card from the server are refused when absolute or climbing out.
TEST_F(sdcardRecords, UnsafeFileNames) {
  for (const char* name : {"/etc/passwd", "Garmin/../../x", "..", "Garmin\\\\x", ""}) {
    SCOPED_TRACE(name);
    QJsonObject map = json(kMap);
    QJsonArray files = map.value("files").toArray();
    QJsonObject file = files.first().toObject();
    file.insert("fileName", QString::fromLatin1(name));
    files.replace(0, file);
    map.insert("files", files);
    EXPECT_FALSE(SdCardMap::fromJson(map).hasSafeFileNames());
    QJsonObject removing = json(kMap);
    removing.insert("filesToRemove", QJsonArray{QJsonObject{{"fileName", QString::fromLatin1(name)}}});
    EXPECT_FALSE(SdCardMap::fromJson(removing).hasSafeFileNames());
  }
}

TEST_F(sdcardRecords, FilesEqualityAndHash) {
  const QJsonObject object = json(kMap).value("files").toArray().first().toObject();
  const auto a = UpdatableSdCardFiles::fromJson(object);
  const auto b = UpdatableSdCardFiles::fromJson(object);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());
  QJsonObject noType = object;
  noType.remove("dataType");
  EXPECT_FALSE(UpdatableSdCardFiles::fromJson(noType) == UpdatableSdCardFiles::fromJson(noType));
  QJsonObject otherOptions = object;
  otherOptions.insert("deliverableOptions", QJsonArray());
  EXPECT_FALSE(a == UpdatableSdCardFiles::fromJson(otherOptions));
}

TEST_F(sdcardRecords, UpdateReply) {
  const auto empty = SdCardUpdateResponse::fromJson(json(R"({"uniqueCardId":"C1","maps":[]})"));
  EXPECT_FALSE(empty.maps());
  EXPECT_TRUE(empty.details().additionalProp1().isNull());
  const auto full = SdCardUpdateResponse::fromJson(
      json(QByteArray(R"({"uniqueCardId":"C1","details":{"additionalProp2":"x"},"maps":[)") + kMap + "]}"));
  ASSERT_TRUE(full.maps());
  EXPECT_EQ(full.maps()->size(), 1);
  EXPECT_EQ(full.details().additionalProp2(), QStringLiteral("x"));
}

TEST_F(sdcardRecords, RecordsRoundTrip) {
  const SdCardMap map = SdCardMap::fromJson(json(kMap));
  UpdatableSdCardMapUpdateRequest request;
  request.setMap(map);
  request.setUniqueCardId(QStringLiteral("C1"));
  request.setClearUpdatableSdCard(true);
  DodozeUpdatableSdCard card(QStringLiteral("C1"), QStringLiteral("Europe card"), QStringLiteral("KEY-1"),
                             QByteArray("\x00\x01<xml/>", 8), QStringLiteral("/media/card"), 1);
  card.setCustomerGuid(QStringLiteral("G"));
  card.setCustomerEmail(QStringLiteral("a@example.com"));
  runRoundTrips({
      roundTrip<SdCardMap>("map", map),
      roundTrip<SdCardUpdateResponse>(
          "reply", SdCardUpdateResponse::fromJson(json(QByteArray(R"({"uniqueCardId":"C1","maps":[)") + kMap + "]}"))),
      roundTrip<SdCardUpdateResponse>("reply without maps", SdCardUpdateResponse::fromJson(json("{}"))),
      roundTrip<SdCardUpdateDisplayInfoResponse>("display info", SdCardUpdateDisplayInfoResponse::fromJson(json(
                                                                     R"({"uniqueCardId":"C1","displayName":"D"})"))),
      roundTrip<UpdatableSdCardMapUpdateRequest>("request", request),
      roundTrip<DodozeUpdatableSdCard>("card", card),
      roundTrip<PurchasableSdCardUpdate>(
          "paid update", map.purchasableUpdate(), true,
          [](const PurchasableSdCardUpdate& u) { EXPECT_EQ(u.sizeInBytes(), 5000000000ull); }),
  });
}

// --- regional map sections

QByteArray deliverable(int type, quint64 size, const char* url = "https://dl.example.com/x.img") {
  return QStringLiteral(R"({"Type":%1,"Url":"%2","Md5":[1,2],"SizeInBytes":%3})")
      .arg(type)
      .arg(QLatin1String(url))
      .arg(size)
      .toUtf8();
}

QByteArray additional(const char* partNumber, quint64 size) {
  return QByteArray(R"({"PartNumber":")") + partNumber +
         R"(","ContentType":"Voice","IsReinstall":false,"Locale":"de","ContentsToReplace":[],"Deliverables":[)" +
         deliverable(1, size) + "]}";
}

QByteArray section(const char* partNumber, quint64 size, const QByteArray& additionalContents = "[]") {
  return QByteArray(R"({"Identifier":{"MapImagePartNumber":")") + partNumber +
         R"(","RegionPartNumber":"010-REG"},"ContentType":"Map","ContentsToReplace":[{"PartNumber":"010-OLD","SizeInBytes":5}],
         "Deliverables":[)" +
         deliverable(2, 1) + "," + deliverable(1, size) + R"(,{"Type":"broken"}],"AdditionalContents":)" +
         additionalContents +
         R"(,"IsReinstall":false,"Release":{"ProductGroupName":"TopoActive","ProductGroupCode":"TAEU","MajorVersion":2026,"MinorVersion":1},
         "DisplayName":"Alps","EulaUrls":["https://example.com/eula"]})";
}

// Replaces (or with an empty value removes) one key of a section.
QByteArray with(const QByteArray& base, const char* key, const char* value) {
  QJsonObject object = json(base);
  if (!*value) object.remove(QLatin1String(key));
  else object.insert(QLatin1String(key), QJsonDocument::fromJson(QByteArray("[") + value + "]").array().first());
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class brindleRecords : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

TEST_F(brindleRecords, SectionReaderFailsInOrder) {
  const QByteArray good = section("010-SEC", 100);
  struct Case {
    const char* name;
    std::optional<QByteArray> text;
    const char* message;  // null: read
  };
  const Case cases[] = {
      {"no object", std::nullopt, "MapSection JSON is nil"},
      {"no identifier", with(good, "Identifier", ""), "Missing Identifier"},
      {"identifier a string", with(good, "Identifier", "\"x\""), "Missing MapImagePartNumber"},
      {"no region", with(good, "Identifier", R"({"MapImagePartNumber":"P"})"), "Missing RegionPartNumber"},
      {"no content type", with(good, "ContentType", ""), "Missing ContentType"},
      {"no contents to replace", with(good, "ContentsToReplace", ""), "Missing ContentsToReplace"},
      {"replaced without size", with(good, "ContentsToReplace", R"([{"PartNumber":"X"}])"), "Missing SizeInBytes"},
      {"replaced a number", with(good, "ContentsToReplace", "[3]"), "Missing PartNumber"},
      {"empty contents to replace", with(good, "ContentsToReplace", "[]"), nullptr},
      {"no deliverables", with(good, "Deliverables", ""), "Missing Deliverables"},
      {"only kind 2", with(good, "Deliverables", ("[" + deliverable(2, 1) + "]").constData()),
       "No content with type Deliverable"},
      {"malformed before kind 1", with(good, "Deliverables", R"([{"Type":1}])"), "Missing Url"},
      {"no additional contents", with(good, "AdditionalContents", ""), "Missing AdditionalContents"},
      {"additional failing",
       with(good, "AdditionalContents", R"([{"PartNumber":"A","ContentType":"V","IsReinstall":"true"}])"),
       "Missing IsReinstall"},
      {"reinstall as text", with(good, "IsReinstall", "\"true\""), "Missing IsReinstall"},
      {"no release", with(good, "Release", ""), "Missing Release"},
      {"release without minor",
       with(good, "Release", R"({"ProductGroupName":"T","ProductGroupCode":"C","MajorVersion":1})"),
       "Missing MinorVersion"},
      {"no display name", with(good, "DisplayName", ""), "Missing DisplayName"},
      {"no licences", with(good, "EulaUrls", ""), "Missing EulaUrls"},
      {"blank licence", with(good, "EulaUrls", R"(["   "])"), "Invalid Eula"},
      {"empty licences", with(good, "EulaUrls", "[]"), nullptr},
      {"whole", good, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto read = BrindleMapSection::mapSectionFromJSON(
        c.text ? std::optional<QJsonObject>(json(*c.text)) : std::nullopt, &error);
    if (c.message) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(error.domain(), QString::fromLatin1(kVastelErrorDomain));
      EXPECT_EQ(error.code(), kVastelInvalidJSONResponseError);
      EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.message));
      continue;
    }
    ASSERT_TRUE(read.has_value()) << error.localizedDescription().toStdString();
  }
  const auto whole = *BrindleMapSection::mapSectionFromJSON(json(good));
  EXPECT_EQ(whole.deliverable().type(), 1);  // the kind-1 element after a kind-2 one; the malformed one after it unread
  EXPECT_EQ(whole.deliverable().sizeInBytes(), 100u);
  EXPECT_EQ(whole.partNumbersToReplace(), (PartNumbersToReplace{{"010-OLD", 5}}));
  EXPECT_EQ(whole.mapRelease(), BrindleRelease("TopoActive", "TAEU", 2026, 1));
}

TEST_F(brindleRecords, OtherStrictReaders) {
  struct Case {
    const char* name;
    std::function<std::optional<Error>()> read;
    const char* message;
  };
  const auto fileError = [](const char* text) {
    return [text]() -> std::optional<Error> {
      Error error;
      auto r = BrindleFileToRemove::fileToRemoveFromJSON(text ? std::optional<QJsonObject>(json(text)) : std::nullopt,
                                                         &error);
      return r ? std::nullopt : std::optional<Error>(error);
    };
  };
  const auto purchasableError = [](const char* text) {
    return [text]() -> std::optional<Error> {
      Error error;
      auto r = BrindlePurchasableUpdate::purchaseableUpdateFromJSON(
          text ? std::optional<QJsonObject>(json(text)) : std::nullopt, &error);
      return r ? std::nullopt : std::optional<Error>(error);
    };
  };
  const auto additionalError = [](const char* text) {
    return [text]() -> std::optional<Error> {
      Error error;
      auto r = BrindleAdditionalContent::additionalContentFromJSON(
          text ? std::optional<QJsonObject>(json(text)) : std::nullopt, &error);
      return r ? std::nullopt : std::optional<Error>(error);
    };
  };
  const QByteArray wholeAdditional = additional("A", 3);  // outlives the reader that points into it
  const Case cases[] = {
      {"file: nil", fileError(nullptr), "FileToRemove JSON is nil"},
      {"file: neither name", fileError(R"({"SizeInBytes":1})"), "No FileName or PartNumber provided."},
      {"file: no size", fileError(R"({"FileName":"a.img"})"), "Missing SizeInBytes"},
      {"file: part number only", fileError(R"({"PartNumber":"P","SizeInBytes":5000000000})"), nullptr},
      {"purchasable: nil", purchasableError(nullptr), "PurchasableUpdate JSON is nil"},
      {"purchasable: no names", purchasableError(R"({"Release":{}})"),
       "No DisplayName, PartNumber or RegionalPartNumber provided."},
      {"purchasable: no release", purchasableError(R"({"DisplayName":"D"})"), "Missing Release"},
      {"purchasable: bad release kept", purchasableError(R"({"DisplayName":"D","Release":{"ProductGroupName":"T"}})"),
       nullptr},
      {"additional: nil", additionalError(nullptr), "AdditionContent JSON object is nil"},
      {"additional: no part", additionalError(R"({"ContentType":"V"})"), "Missing PartNumber"},
      {"additional: no type", additionalError(R"({"PartNumber":"A"})"), "Missing ContentType"},
      {"additional: no locale", additionalError(R"({"PartNumber":"A","ContentType":"V","IsReinstall":true})"),
       "Missing Locale"},
      {"additional: whole", additionalError(wholeAdditional.constData()), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = c.read();
    ASSERT_EQ(error.has_value(), c.message != nullptr);
    if (error) {
      EXPECT_EQ(error->code(), kVastelInvalidJSONResponseError);
      EXPECT_EQ(error->localizedDescription(), QString::fromLatin1(c.message));
    }
  }
  const auto file = BrindleFileToRemove::fileToRemoveFromJSON(json(R"({"PartNumber":"P","SizeInBytes":5000000000})"));
  EXPECT_TRUE(file->fileName().isNull());
  EXPECT_EQ(file->sizeInBytes(), 5000000000ull);
  const auto purchasable = BrindlePurchasableUpdate::purchaseableUpdateFromJSON(
      json(R"({"DisplayName":"D","Release":{"ProductGroupName":"T","ProductGroupCode":"C","MajorVersion":1}})"));
  ASSERT_TRUE(purchasable.has_value());
  EXPECT_FALSE(purchasable->mapRelease());
}

BrindleMapUpdate updateOf(const QList<BrindleMapSection>& sections) {
  return BrindleMapUpdate(sections.first().mapRelease(), QStringLiteral("2026.1"), QStringLiteral("TopoActive"),
                          std::nullopt, sections, {QStringLiteral("010-OLD")}, {QStringLiteral("Garmin/old.img")},
                          GenericUpdateKey(QStringLiteral("BrindleMapUpdate_TAEU"), kUpdateTypeBrindleMapUpdate),
                          DownloadHosts::fromStrings(QStringLiteral("https://bg"), QStringLiteral("https://fg"), {}),
                          QUrl(QStringLiteral("https://example.com/eula")), false);
}

TEST_F(brindleRecords, TotalSizeCountsEachPartNumberOnce) {
  const auto a = *BrindleMapSection::mapSectionFromJSON(
      json(section("S1", 100, "[" + additional("A1", 10) + "," + additional("S1", 1000) + "]")));
  const auto b = *BrindleMapSection::mapSectionFromJSON(json(section("S1", 100)));
  const auto c = *BrindleMapSection::mapSectionFromJSON(json(section("S2", 7, "[" + additional("A1", 10) + "]")));
  struct Case {
    const char* name;
    QList<BrindleMapSection> sections;
    quint64 total;
  };
  const Case cases[] = {
      {"one section and its additional content; a content named like the section counts once", {a}, 110},
      {"two sections of one part number", {a, b}, 110},
      {"additional content shared by sections", {a, c}, 117},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(updateOf(t.sections).totalSizeOfContent(), t.total);
  }
}

TEST_F(brindleRecords, ReinstallForms) {
  const auto section =
      *BrindleMapSection::mapSectionFromJSON(json(::section("S1", 100, "[" + additional("A1", 10) + "]")));
  const auto reinstall = section.asReinstall();
  EXPECT_TRUE(reinstall.isReinstall());
  EXPECT_EQ(reinstall.partNumbersToReplace(), section.partNumbersToReplace());
  EXPECT_TRUE(reinstall.additionalContent().first().isReinstall());
  EXPECT_EQ(reinstall.deliverable(), section.deliverable());
  EXPECT_TRUE(reinstall.asReinstall() == reinstall);
  EXPECT_FALSE(section.isReinstall());
}

TEST_F(brindleRecords, RecordsRoundTrip) {
  const auto section =
      *BrindleMapSection::mapSectionFromJSON(json(::section("S1", 5000000000ull, "[" + additional("A1", 10) + "]")));
  const auto update = updateOf({section, section.asReinstall()});
  BrindleUpdatesResponse response({update}, {update}, {BrindlePurchasableUpdate("P", "R", "D", std::nullopt)});
  response.setExpirationDate(QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
  BrindleUpdatesRequest request;
  request.setUnitId(3000000001u);
  request.setCache(true);
  BrindleMapInstallRequest install;
  install.setUnitID(3000000001u);
  install.setUpdate(update);
  runRoundTrips({
      roundTrip<BrindleRelease>("release", section.mapRelease()),
      roundTrip<BrindleAdditionalContent>("additional", section.additionalContent().first()),
      roundTrip<BrindleMapSection>(
          "section", section, true,
          [](const BrindleMapSection& s) { EXPECT_EQ(s.deliverable().sizeInBytes(), 5000000000ull); }),
      roundTrip<BrindleFileToRemove>("file to remove", BrindleFileToRemove({}, "P", 3)),
      roundTrip<BrindleMapUpdate>("update", update),
      roundTrip<BrindlePurchasableUpdate>("purchasable", BrindlePurchasableUpdate("P", "R", "D", section.mapRelease())),
      roundTrip<BrindleUpdatesResponse>("response", response),
      roundTrip<BrindleUpdatesRequest>("updates request", request),
      roundTrip<BrindleMapInstallRequest>("install request", install),
      roundTrip<BrindleContinueInstallRequest>(
          "continue request",
          BrindleContinueInstallRequest(1, OperationToken(QStringLiteral("Brindle-1"), 4), "/media/x")),
  });
}

}  // namespace
