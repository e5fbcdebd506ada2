// Downloadable-content and safety-camera records: coding through the real coder, the update
// group's content sizes, file names and destination paths on a device, the JSON readers and the
// continued install request.

#include "core/DLC/DLCInstallRequests.h"
#include "core/IPC/SharedRecords.h"
#include "core/tests/JsonText.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateGroup.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using recordtest::json;

QUrl url(const char* text) { return QUrl(QString::fromLatin1(text)); }

DLCContent content(const QString& downloadID, quint64 size = 4096) {
  return DLCContent(url("https://downloads.example/dlc/K123.img"), downloadID, size,
                    {QStringLiteral("SupplementalMaps"), QStringLiteral("CustomMaps")}, QStringLiteral("0123abcd"));
}

FirstPartyDlcContent bought(const QString& fileName, QList<FirstPartyDlcContent> more = {}) {
  return FirstPartyDlcContent(url("https://downloads.example/dl/topo.img"), QStringLiteral("010-DL001-01"), fileName,
                              8192, {QStringLiteral("CustomMaps")}, QStringLiteral("fedc"), std::move(more));
}

SafetyCameraUpdate cameras() {
  return SafetyCameraUpdate(
      GenericUpdateKey(QStringLiteral("010-SC001-00"), kUpdateTypeSafetyCamera),
      {SafetyCameraRegion(url("https://downloads.example/sc/EU1.bin"), QStringLiteral("010-SC001-01"), 1000,
                          {QStringLiteral("SafetyCameras")}, false),
       SafetyCameraRegion(url("https://downloads.example/sc/EU3.bin"), QStringLiteral("010-SC001-03"), 24,
                          {QStringLiteral("SafetyCameras")}, true)},
      QStringLiteral("010-SC001-00"), url("https://static.example/eula/sc.html"),
      QStringLiteral("Safety Cameras Europe"));
}

GeneralDLCUpdate contentUpdate() {
  return GeneralDLCUpdate(GenericUpdateKey(QStringLiteral("5A1E2B3C-0000-4000-8000-000000000001"), kUpdateTypeDLC),
                          {content(QStringLiteral("K123"), 4096), content(QStringLiteral("K124"), 10)},
                          url("https://static.example/eula/dlc.html"));
}

FirstPartyDlcDownloadDetails details() {
  return FirstPartyDlcDownloadDetails(QStringLiteral("010-DL001-00"), {url("https://static.example/eula/topo.html")},
                                      {bought(QStringLiteral("topo.img"), {bought(QStringLiteral("dem.img"))})});
}

DeviceDataType location(const QString& base, const QString& extension, const QString& folder, const QString& sdFolder,
                        qint32 direction = kTransferDirectionInput) {
  DeviceDataType type;
  type.setFileBase(base);
  type.setFileExtension(extension);
  type.setFilePath(folder);
  type.setSdFilePath(sdFolder);
  type.setTransferDirection(direction);
  return type;
}

DataTypeContainer container(const QString& name, const DeviceDataType& input) {
  DataTypeContainer c(name);
  // An output-only location first: the first input location is the one used.
  c.setFiles({location(QStringLiteral("OUT"), QStringLiteral("out"), QStringLiteral("Out"), QString(),
                       kTransferDirectionOutput),
              input});
  return c;
}

class DlcRecords : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

TEST_F(DlcRecords, EveryCodedRecordCrossesIntact) {
  InstallDLCRequest general;
  general.setUnitID(3456789012u);
  general.setGeneralUpdate(contentUpdate());
  general.setAllowInternalInstall(true);
  general.setAllowSDInstall(true);
  InstallDLCRequest camera;
  camera.setUnitID(7);
  camera.setSafetyCamUpdate(cameras());
  camera.setAllowInternalInstall(true);
  InstallDLCRequest firstParty;
  firstParty.setFirstPartyDlc(details());
  ContinueInstallDLCRequest answer;
  answer.setAllowSDInstall(false);
  answer.setToken(OperationToken(QStringLiteral("DLC-7"), 0x40000));
  answer.setUnitID(7);
  const InstallDLCResponse prerequisites(OperationToken(QStringLiteral("DLC-7"), 0x40000),
                                         {Prerequisite::createConfirmSd(QStringLiteral("010-SC001-01"), 10, 20, 30),
                                          Prerequisite::createConfirmInternal(QStringLiteral("010-SC001-03"), 40)});

  runRoundTrips({
      roundTrip<DLCContent>("content", content(QStringLiteral("K123"))),
      roundTrip<DLCContent>("content without address", DLCContent(std::nullopt, QString(), 0, {}, QString())),
      roundTrip<FirstPartyDlcContent>("bought content with a further file",
                                      bought(QStringLiteral("topo.img"), {bought(QStringLiteral("dem.img"))})),
      roundTrip<FirstPartyDlcDownloadDetails>("download details", details()),
      roundTrip<GeneralDLCUpdate>("content update", contentUpdate()),
      roundTrip<SafetyCameraRegion>("region", cameras().regions().first()),
      roundTrip<SafetyCameraUpdate>("safety-camera update", cameras()),
      roundTrip<DlcDownloadDetailsResponse>("download-details response",
                                            DlcDownloadDetailsResponse({cameras()}, {details()})),
      roundTrip<InstallDLCRequest>("install of a content update", general),
      roundTrip<InstallDLCRequest>("install of a safety-camera update", camera),
      roundTrip<InstallDLCRequest>("install of bought content", firstParty),
      roundTrip<InstallDLCRequest>("install of nothing", InstallDLCRequest()),
      roundTrip<InstallDLCResponse>("prerequisites", prerequisites),
      roundTrip<ContinueInstallDLCRequest>("answer with one permission", answer),
      roundTrip<ContinueInstallDLCRequest>("answer with none", ContinueInstallDLCRequest()),
  });

  // Widths and order: the unit id is the request's first field, four bytes, and the three
  // content fields that are absent cross as nil.
  const QByteArray bytes = encodedRecord(camera);
  const int start = 2 + int(qstrlen(InstallDLCRequest::kClassName));
  EXPECT_EQ(bytes.mid(start, 5), QByteArray("I\x07\x00\x00\x00", 5));
  EXPECT_EQ(bytes.at(start + 5), 'N');
  EXPECT_EQ(bytes.right(5), QByteArray("c\x01"
                                       "c\x00)",
                                       5));
  // The answer's unit id is its last field.
  EXPECT_EQ(encodedRecord(answer).right(6), QByteArray("I\x07\x00\x00\x00)", 6));

  // Held in untyped objects (update groups, progress user info) they read back as themselves.
  for (const QVariant& value :
       {QVariant::fromValue(contentUpdate()), QVariant::fromValue(cameras()), QVariant::fromValue(prerequisites)}) {
    Coder coder;
    coder.encodeObject(value);
    const auto decoded = decodedObject(coder.data());
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded->metaType(), value.metaType());
    EXPECT_EQ(*decoded, value);
  }
}

TEST_F(DlcRecords, UpdateGroupCountsContentAndSafetyCameraBytes) {
  MutableUpdateGroup group;
  const GeneralDLCUpdate update = contentUpdate();
  const SafetyCameraUpdate camera = cameras();
  group.setDlcUpdates({{AnyUpdateKey(update.updateKey()), QVariant::fromValue(update)}});
  group.setSafetyCameraUpdates({{AnyUpdateKey(camera.updateKey()), QVariant::fromValue(camera)}});
  EXPECT_EQ(UpdateGroup::calculateSoftwareUpdateSize(group), 4106u + 1024u);

  // The group crosses with both kinds typed.
  const auto decoded = decodedRecord<UpdateGroup>(encodedRecord(static_cast<const UpdateGroup&>(group)));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_EQ(decoded->dlcUpdates().value(AnyUpdateKey(update.updateKey())).value<GeneralDLCUpdate>(), update);
  EXPECT_EQ(decoded->safetyCameraUpdates().value(AnyUpdateKey(camera.updateKey())).value<SafetyCameraUpdate>(), camera);
}

TEST(DlcFileNames, ComposeAndValidity) {
  struct Case {
    const char* fileName;
    const char* base;
    const char* extension;
    const char* composed;
    bool valid;
  };
  const Case cases[] = {
      {"", "MAP", "img", "MAP.img", true},
      {"MAP.img", "K123", "img", "MAP-K123.img", true},
      {"", "", "img", "", false},
      {"MAP.img", "", "img", "MAP.img", true},
      {"MAP.img", "K123", "", "MAP-K123", false},
      {"archive.tar.gz", "K1", "gz", "archive.tar-K1.gz", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed);
    const QString composed = DLCContent::stringByAppendingToFileName(
        QString::fromLatin1(c.fileName), QString::fromLatin1(c.base), QString::fromLatin1(c.extension));
    EXPECT_EQ(composed, QString::fromLatin1(c.composed));
    EXPECT_EQ(DLCContent::isValidForFileName(composed), c.valid);
  }
  EXPECT_FALSE(DLCContent::isValidForFileName(QStringLiteral(".img")));
}

TEST(DlcDestinations, ContainerRulesFallbacksAndRefusedNames) {
  const DeviceDataType mapLocation =
      location(QStringLiteral("MAP"), QStringLiteral("img"), QStringLiteral("F"), QStringLiteral("SD/F"));
  const DeviceDataType internalOnly =
      location(QStringLiteral("MAP"), QStringLiteral("img"), QStringLiteral("F"), QString());
  const DeviceDataType noBase = location(QString(), QStringLiteral("img"), QStringLiteral("F"), QString());
  const QString uuidName = QStringLiteral("F/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.img");
  struct Case {
    const char* name;
    std::shared_ptr<DLCContentItem> item;
    std::optional<DataTypeContainer> container;
    bool useSD;
    std::optional<QString> path;  // a pattern when `pattern`
    bool pattern = false;
  };
  const auto general = [](const char* id) { return std::make_shared<DLCContent>(content(QString::fromLatin1(id))); };
  const auto firstParty = [](const char* fileName) {
    return std::make_shared<FirstPartyDlcContent>(bought(QString::fromLatin1(fileName)));
  };
  const auto region = [](const char* part) {
    return std::make_shared<SafetyCameraRegion>(std::nullopt, QString::fromLatin1(part), 1, QStringList(), false);
  };
  const Case cases[] = {
      {"download id after the base", general("K123"), container(QStringLiteral("NMaps"), mapLocation), false,
       QStringLiteral("F/MAP-K123.img")},
      {"SD folder", general("K123"), container(QStringLiteral("NMaps"), mapLocation), true,
       QStringLiteral("SD/F/MAP-K123.img")},
      {"SD asked without SD folder", general("K123"), container(QStringLiteral("NMaps"), internalOnly), true,
       QStringLiteral("F/MAP-K123.img")},
      {"pre-programmed maps", general("K123"), container(QStringLiteral("PreProgrammedMaps2"), mapLocation), true,
       QStringLiteral("F/MAP.img")},
      {"ten is no pre-programmed slot", general("K123"), container(QStringLiteral("PreProgrammedMaps10"), mapLocation),
       false, QStringLiteral("F/MAP-K123.img")},
      {"supplemental maps", general("K123"), container(QStringLiteral("SupplementalMaps1"), mapLocation), false,
       QStringLiteral("F/MAP.img")},
      {"no base, no download id", general(""), container(QStringLiteral("NMaps"), noBase), false, uuidName, true},
      {"no base", general("K7"), container(QStringLiteral("NMaps"), noBase), false, QStringLiteral("F/K7.img")},
      {"download id with a separator", general("../../x"), container(QStringLiteral("NMaps"), mapLocation), false,
       std::nullopt},
      {"no container", general("K123"), std::nullopt, false, std::nullopt},
      {"no input location", general("K123"), DataTypeContainer(QStringLiteral("NMaps")), false, std::nullopt},
      {"bought content", firstParty("topo.img"), container(QStringLiteral("CustomMaps"), mapLocation), true,
       QStringLiteral("SD/F/topo.img")},
      {"bought supplemental maps", firstParty("topo.img"), container(QStringLiteral("SupplementalMaps1"), mapLocation),
       true, QStringLiteral("F/MAP.img")},
      {"bought content climbing out", firstParty("../x.img"), container(QStringLiteral("CustomMaps"), mapLocation),
       false, std::nullopt},
      {"bought content at the root", firstParty("/x.img"), container(QStringLiteral("CustomMaps"), mapLocation), false,
       std::nullopt},
      {"bought content named ..", firstParty(".."), container(QStringLiteral("CustomMaps"), mapLocation), false,
       std::nullopt},
      {"bought content without name", firstParty(""), container(QStringLiteral("CustomMaps"), mapLocation), false,
       std::nullopt},
      {"region", region("R"),
       container(QStringLiteral("SafetyCameras"),
                 location(QStringLiteral("x"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("S"))),
       false, QStringLiteral("F/R.E")},
      {"region on SD", region("R"),
       container(QStringLiteral("SafetyCameras"),
                 location(QStringLiteral("x"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("S"))),
       true, QStringLiteral("S/R.E")},
      {"region with a separator", region("a\\b"), container(QStringLiteral("SafetyCameras"), mapLocation), false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.item->destinationPath(c.container ? &*c.container : nullptr, c.useSD);
    ASSERT_EQ(path.has_value(), c.path.has_value()) << (path ? path->toStdString() : std::string("none"));
    if (!path) continue;
    if (c.pattern)
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + *c.path + QStringLiteral("$")).match(*path).hasMatch())
          << path->toStdString();
    else EXPECT_EQ(*path, *c.path);
  }
}

TEST(DlcJsonReaders, ProductsAndDownloadDetails) {
  const DLCProduct full = DLCProduct::fromJson(json(R"({"$id": "12", "Name": "Topo", "PartNumber": "010-DL001-00",
      "DurationInDays": 365, "ImageUrl": "https://img.example/t.png", "Description": "Contours", "ProductType": 6,
      "ProductId": 501, "SubscriptionDescription": "A year"})"));
  EXPECT_EQ(full.productId(), 12);
  EXPECT_EQ(full.name(), QStringLiteral("Topo"));
  EXPECT_EQ(full.durationInDays(), 365);
  EXPECT_EQ(full.productType(), 6);
  EXPECT_EQ(full.productID(), 501);
  EXPECT_EQ(full.subscriptionDescription(), QStringLiteral("A year"));
  // Nulls and values of another type count as absent; the subscription text is then empty.
  const DLCProduct bare = DLCProduct::fromJson(json(R"({"$id": null, "Name": 5, "PartNumber": ["x"], "ProductType": "6",
      "ProductId": "77abc", "SubscriptionDescription": null})"));
  EXPECT_EQ(bare.productId(), 0);
  EXPECT_TRUE(bare.name().isNull());
  EXPECT_TRUE(bare.partNumber().isNull());
  EXPECT_EQ(bare.productType(), 0);
  EXPECT_EQ(bare.productID(), 77);
  EXPECT_FALSE(DLCProduct::fromJson(QJsonObject()).productID().has_value());
  EXPECT_TRUE(bare.subscriptionDescription().isEmpty() && !bare.subscriptionDescription().isNull());

  const FirstPartyDlcDownloadDetails read = FirstPartyDlcDownloadDetails::fromJson(json(R"({"PartNumber": "P",
      "EulaUrls": ["https://static.example/eula/topo pack.html", 12, "https://static.example/b?x=1"],
      "DlcDownloads": [{"PartNumber": "P1", "DownloadUrl": "https://dl.example/p1.img", "SizeInBytes": 8192,
        "DestinationFileName": "p1.img", "MD5": "aa", "ContentTypes": ["CustomMaps", 3],
        "AdditionalDownloads": [{"PartNumber": "P2", "DestinationFileName": "p2.img"}, "x"]}, "not a file"]})"));
  EXPECT_EQ(read.partNumber(), QStringLiteral("P"));
  ASSERT_EQ(read.eulaUrls().size(), 2);
  EXPECT_EQ(read.eulaUrls()[0].toString(QUrl::FullyEncoded),
            QStringLiteral("https://static.example/eula/topo%20pack.html"));
  EXPECT_EQ(read.eulaUrls()[1].toString(QUrl::FullyEncoded), QStringLiteral("https://static.example/b?x=1"));
  ASSERT_EQ(read.dlcDownloads().size(), 1);
  const FirstPartyDlcContent& file = read.dlcDownloads().first();
  EXPECT_EQ(file.downloadID(), QStringLiteral("P1"));
  EXPECT_EQ(file.URL(), url("https://dl.example/p1.img"));
  EXPECT_EQ(file.size(), 8192u);
  EXPECT_EQ(file.dataTypes(), QStringList{QStringLiteral("CustomMaps")});
  ASSERT_EQ(file.additionalDownloads().size(), 1);
  EXPECT_EQ(file.additionalDownloads().first().destinationFileName(), QStringLiteral("p2.img"));
  EXPECT_FALSE(file.additionalDownloads().first().URL().has_value());

  // The response: missing keys give empty lists; an element that is no object spoils it whole.
  const auto empty = DlcDownloadDetailsResponse::fromJson(QJsonObject());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->safetyCameraUpdateDetails().isEmpty());
  EXPECT_TRUE(empty->downloadableContents().isEmpty());
  EXPECT_FALSE(DlcDownloadDetailsResponse::fromJson(json(R"({"DownloadableContents": [{}, 3]})")).has_value());
  EXPECT_FALSE(DlcDownloadDetailsResponse::fromJson(json(R"({"SafetyCameraUpdateDetails": [null]})")).has_value());
  const auto both = DlcDownloadDetailsResponse::fromJson(json(R"({"SafetyCameraUpdateDetails": [{"PartNumber": "S"}],
      "DownloadableContents": [{"PartNumber": "D"}, {"PartNumber": "E"}]})"));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->safetyCameraUpdateDetails().first().partNumber(), QStringLiteral("S"));
  EXPECT_EQ(both->downloadableContents().size(), 2);
}

TEST(SafetyCameraRecords, UpdateAndSubscriptionReaders) {
  const char* withPart =
      R"({"PartNumber": "010-SC001-00", "Name": "Europe", "EulaUrl": "https://static.example/eula sc.html",
      "RegionsUpdateDetails": [
        {"TokenizedDownloadUrl": "https://bad host/x", "ContentPartNumber": "R0"},
        7,
        {"TokenizedDownloadUrl": "https://dl.example/sc/EU1.bin?token=a", "ContentPartNumber": "R1", "IsReinstall": true,
         "SizeInBytes": 5000000000, "DeviceNodes": ["SafetyCameras"]}]})";
  const SafetyCameraUpdate update = SafetyCameraUpdate::fromJson(json(withPart));
  EXPECT_EQ(update.updateKey(), GenericUpdateKey(QStringLiteral("010-SC001-00"), kUpdateTypeSafetyCamera));
  EXPECT_EQ(update.displayName(), QStringLiteral("Europe"));
  EXPECT_EQ(update.eulaUrl()->toString(QUrl::FullyEncoded), QStringLiteral("https://static.example/eula%20sc.html"));
  EXPECT_FALSE(update.displayDescription().has_value());
  ASSERT_EQ(update.regions().size(), 1);
  const SafetyCameraRegion& region = update.regions().first();
  EXPECT_EQ(region.partNumber(), QStringLiteral("R1"));
  EXPECT_TRUE(region.reinstall());
  EXPECT_EQ(region.size(), 5000000000u);
  EXPECT_TRUE(region.MD5().isNull());
  // Two reads of one object with a part number have equal keys.
  EXPECT_EQ(SafetyCameraUpdate::fromJson(json(withPart)).updateKey(), update.updateKey());

  // Without a part number the first valid region address, encoded for a URL host, names it.
  const SafetyCameraUpdate unnamed = SafetyCameraUpdate::fromJson(json(R"({"RegionsUpdateDetails": [
      {"TokenizedDownloadUrl": "https://bad host/x"},
      {"TokenizedDownloadUrl": "https://dl.example/sc/EU1.bin?token=a"},
      {"TokenizedDownloadUrl": "https://dl.example/sc/EU2.bin"}]})"));
  EXPECT_EQ(unnamed.updateKey().identifier(), QStringLiteral("https:%2F%2Fdl.example%2Fsc%2FEU1.bin%3Ftoken=a"));
  EXPECT_TRUE(unnamed.partNumber().isNull());
  EXPECT_EQ(unnamed.regions().size(), 2);

  struct DateCase {
    const char* value;
    std::optional<QDateTime> date;
  };
  const DateCase dates[] = {
      {R"("2031-05-04T10:11:12Z")", QDateTime(QDate(2031, 5, 4), QTime(10, 11, 12), Qt::UTC)},
      {R"("2031-05-04T10:11:12+02:00")", std::nullopt},
      {R"(20310504)", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.value);
    const QByteArray text =
        QByteArray(R"({"UnitId": 3456789012, "Status": 3, "ExpirationDateTimeUtc": )") + c.value + "}";
    const auto status = SafetyCameraSubscriptionStatus::fromJson(json(text.constData()));
    EXPECT_EQ(status.expirationDate(), c.date);
    EXPECT_EQ(status.unitID(), 3456789012u);
    EXPECT_EQ(status.subscriptionStatus(), 3u);
    // No "ProductDetails": a product with nothing but the empty subscription text.
    EXPECT_EQ(status.dlcProducts(), DLCProduct());
  }
  const auto subscribed =
      SafetyCameraSubscriptionStatus::fromJson(json(R"({"ProductDetails": {"PartNumber": "010-SC001-00"}})"));
  EXPECT_EQ(subscribed.dlcProducts().partNumber(), QStringLiteral("010-SC001-00"));
  EXPECT_EQ(subscribed.unitID(), 0u);
}

TEST(DlcInstall, AnAnswerKeepsThePermissionsItDoesNotCarry) {
  InstallDLCRequest first;
  first.setUnitID(9);
  first.setSafetyCamUpdate(cameras());
  first.setAllowInternalInstall(true);
  first.setAllowSDInstall(false);

  struct Case {
    std::optional<bool> internal;
    std::optional<bool> sd;
    bool expectedInternal;
    bool expectedSD;
  };
  const Case cases[] = {
      {std::nullopt, true, true, true},
      {false, std::nullopt, false, false},
      {std::nullopt, std::nullopt, true, false},
      {false, true, false, true},
  };
  for (const Case& c : cases) {
    ContinueInstallDLCRequest answer;
    answer.setAllowInternalInstall(c.internal);
    answer.setAllowSDInstall(c.sd);
    const InstallDLCRequest next = first.continuedWith(answer);
    EXPECT_EQ(next.allowInternalInstall(), c.expectedInternal);
    EXPECT_EQ(next.allowSDInstall(), c.expectedSD);
    EXPECT_EQ(next.unitID(), 9u);
    EXPECT_EQ(next.safetyCamUpdate(), first.safetyCamUpdate());
    EXPECT_FALSE(next.generalUpdate().has_value());
  }
}

}  // namespace
