// The map update records read from download details answers: hosts, sizes and padding, the
// files and part numbers an update removes, the order of the regions, extra contents and
// additions, install types, file names on a device, the computer install, copies, and what the
// servers may not name.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "service/pellamService/updates/map/Pavlin500TopoMap.h"
#include "service/pellamService/updates/map/VireloSubscription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject json(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

GeneralMapUpdateInfo summary(const char* extra = "", const QByteArray& group = "CNNA") {
  return GeneralMapUpdateInfo::fromJson(
      json(R"({"PartNumber":"010-D1234-00","ProductGroup":")" + group +
           R"(","MajorVersion":2026,"MinorVersion":10,"DisplayName":"City Navigator")" + extra + "}"));
}

const QByteArray kHosts =
    R"("DownloadHosts":{"BackgroundPrimaryHost":"https://bg.example/","ForegroundPrimaryHost":"https://fg.example/"})";

// An answer with the usual hosts and these members.
QJsonObject answer(const QByteArray& members) {
  return json("{" + kHosts + (members.isEmpty() ? QByteArray() : "," + members) + "}");
}

std::optional<MapUpdateEx> read(const QJsonObject& details, const UnitDescription* device = nullptr,
                                const GeneralMapUpdateInfo& info = summary()) {
  return MapUpdateEx::mapUpdate(details, info, device);
}

QStringList partNumbers(const MapUpdateEx& update) {
  QStringList out;
  for (const MapContentPtr& content : update.contents()) out.append(content->partNumber());
  return out;
}

// A region with one deliverable of `size` bytes and these further members.
QByteArray region(const char* part, const char* members = "", int size = 1000) {
  return QByteArray(R"({"PartNumber":")") + part + R"(","Urls":[{"Type":1,"Url":"maps/)" + part + R"(.img","Size":)" +
         QByteArray::number(size) + "}]" + members + "}";
}

UnitDescription unitWith(const QStringList& dataTypes, const QStringList& installedParts = {}) {
  UnitDescription unit;
  unit.unitId = 77;
  QList<UnitDescription::DataType> types;
  for (const QString& name : dataTypes) types.append({name, {}});
  unit.dataTypes = types;
  QMap<QString, QList<UnitDescription::UpdateFile>> files;
  for (const QString& part : installedParts) files.insert(part, {});
  unit.updateFiles = files;
  return unit;
}

TEST(MapUpdateModel, DownloadHostsDecideWhetherAnUpdateIsOffered) {
  struct Row {
    const char* name;
    QByteArray hosts;
    bool offered;
    const char* background;
    const char* foreground;
    QStringList failover;
  };
  const QList<Row> rows = {
      {"only the foreground host", R"({"ForegroundPrimaryHost":"https://fg.example/"})", false, "", "", {}},
      {"a host that is not text",
       R"({"BackgroundPrimaryHost":7,"ForegroundPrimaryHost":"https://fg.example/"})",
       false,
       "",
       "",
       {}},
      {"a blank background host",
       R"({"BackgroundPrimaryHost":"  ","ForegroundPrimaryHost":"https://fg.example/"})",
       true,
       "https://fg.example/",
       "https://fg.example/",
       {}},
      {"failover hosts in order, unusable ones skipped",
       R"({"BackgroundPrimaryHost":"https://bg.example/","ForegroundPrimaryHost":"https://fg.example/",
           "FailoverHosts":["https://f1.example/",5,"","https://f2.example/"]})",
       true,
       "https://bg.example/",
       "https://fg.example/",
       {"https://f1.example/", "https://f2.example/"}},
      {"plain http from this computer",
       R"({"BackgroundPrimaryHost":"http://127.0.0.1:8080/","ForegroundPrimaryHost":"http://localhost/"})",
       true,
       "http://127.0.0.1:8080/",
       "http://localhost/",
       {}},
      {"plain http from elsewhere",
       R"({"BackgroundPrimaryHost":"http://bg.example/","ForegroundPrimaryHost":"https://fg.example/"})",
       false,
       "",
       "",
       {}},
      {"a failover host over plain http",
       R"({"BackgroundPrimaryHost":"https://bg.example/","ForegroundPrimaryHost":"https://fg.example/",
           "FailoverHosts":["http://f1.example/"]})",
       false,
       "",
       "",
       {}},
      {"another scheme",
       R"({"BackgroundPrimaryHost":"ftp://bg.example/","ForegroundPrimaryHost":"https://fg/"})",
       false,
       "",
       "",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto update = read(json(R"({"DownloadHosts":)" + row.hosts + "}"));
    ASSERT_EQ(update.has_value(), row.offered);
    if (!update) continue;
    EXPECT_EQ(update->backgroundDownloadHost(), QUrl(row.background));
    EXPECT_EQ(update->foregroundDownloadHost(), QUrl(row.foreground));
    QStringList failover;
    for (const QUrl& url : update->failoverDownloadHosts()) failover.append(url.toString());
    EXPECT_EQ(failover, row.failover);
  }
  // Without a version nothing is read at all.
  EXPECT_FALSE(read(answer({}), nullptr, GeneralMapUpdateInfo::fromJson(json(R"({"MajorVersion":1})"))));
}

TEST(MapUpdateModel, WhatAnUpdateMayNameAndDownload) {
  struct Row {
    const char* name;
    GeneralMapUpdateInfo info;
    QByteArray members;
    bool offered;
  };
  const QList<Row> rows = {
      {"a key that is one folder name", summary(), {}, true},
      {"a product group with a slash", summary("", "CN/NA"), {}, false},
      {"a product group with a backslash", summary("", R"(CN\\NA)"), {}, false},
      {"a product group with a control character", summary("", R"(CN\u0007NA)"), {}, false},
      {"a product group of two dots", summary("", ".."), {}, true},
      {"a relative deliverable", summary(), R"("AvailableContents":[)" + region("A") + "]", true},
      {"an absolute https deliverable", summary(),
       R"("AvailableContents":[{"PartNumber":"A","Urls":[{"Type":1,"Url":"https://cdn.example/a.img"}]}])", true},
      {"an absolute plain http deliverable", summary(),
       R"("AvailableContents":[{"PartNumber":"A","Urls":[{"Type":1,"Url":"http://cdn.example/a.img"}]}])", false},
      {"a plain http manifest", summary(),
       R"("AvailableContents":[{"PartNumber":"A","Urls":[{"Type":2,"Url":"http://cdn.example/m.xml"}]}])", false},
      {"a plain http addition of a smaller region", summary(),
       R"("AvailableContents":[)" +
           region("A", R"(,"SmallerContentOptions":[{"PartNumber":"A1","Urls":[{"Type":1,"Url":"a1.img"}],
               "AdditionalContent":[{"PartNumber":"V","ContentType":"Voice",
               "Urls":[{"Type":1,"Url":"http://cdn.example/v.vpm"}]}]}])") +
           "]",
       false},
      {"a plain http coverage image is only shown", summary(),
       R"("AvailableContents":[{"PartNumber":"A","Urls":[{"Type":1,"Url":"a.img"},
           {"Type":4,"Url":"http://img.example/a.png"}]}])",
       true},
      {"a computer install from plain http", summary(), R"("ComputerInstallUrl":"http://cdn.example/m.xml")", false},
      {"a computer install over https", summary(), R"("ComputerInstallUrl":"https://cdn.example/m.xml")", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read(answer(row.members), nullptr, row.info).has_value(), row.offered);
  }
}

TEST(MapUpdateModel, FilesToRemoveAndTheReplacedContent) {
  const auto update = read(answer(
      R"("FilesToRemove":[
      {"Identifier":"old.img","IsFileName":true,"SizeInBytes":-5},
      {"Identifier":"010-OLD-00","IsFileName":false,"SizeInBytes":100},
      {"SizeInBytes":40}, {"Identifier":"010-OLD-01"}],
      "AvailableContents":[)" +
      region("A", R"(,"SmallerContentOptions":[)" + region("A1", R"(,"ContentToReplace":{"SizeInBytes":7000})") + "]") +
      "," + region("B", R"(,"ContentToReplace":{"SizeInBytes":9000})") + "]"));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->filesToRemove(), QStringList{"old.img"});
  EXPECT_EQ(update->partNumbersToRemove(), (QStringList{"010-OLD-00", "010-OLD-01"}));
  // The first region whose tree names a replaced size (A through A1, depth first), not B's;
  // then the removals' own sizes, a negative one counting 0.
  EXPECT_EQ(update->totalFilesToRemoveSize(), 7000u + 100u + 40u);
  EXPECT_EQ(MapUpdateEx::getReplacementContentSize(answer({})), 0);
  EXPECT_EQ(MapUpdateEx::getReplacementContentSizeOfSmallerContent(json(R"({"ContentToReplace":{"SizeInBytes":-3},
      "SmallerContentOptions":[{},{"ContentToReplace":{"SizeInBytes":12}}]})")),
            12);
  // A name to remove that is more than a file name withdraws the whole offer.
  EXPECT_FALSE(read(answer(R"("FilesToRemove":[{"Identifier":"Map/old.img","IsFileName":true}])")));
}

TEST(MapUpdateModel, RegionsAreListedWithTheirSmallerRegionsOneLevelDeep) {
  const auto update = read(answer(R"("AvailableContents":[)" +
                                  region("A", R"(,"SmallerContentOptions":[)" +
                                                  region("A1", R"(,"SmallerContentOptions":[)" + region("A11") + "]") +
                                                  "," + region("A2") + R"(,{"PartNumber":"A3"}])") +
                                  "," + region("B") + R"(,{"PartNumber":"C","Urls":[{"Type":4,"Url":"c.png"}]}])"));
  ASSERT_TRUE(update);
  EXPECT_EQ(partNumbers(*update), (QStringList{"A", "A1", "A2", "B"}));
  const auto contents = update->contentsEx();
  EXPECT_EQ(contents[0]->parentPartNumber(), QStringLiteral(""));
  EXPECT_FALSE(contents[0]->parentPartNumber().isNull());
  EXPECT_EQ(contents[1]->parentPartNumber(), QStringLiteral("A"));
  ASSERT_EQ(contents[1]->smallerRegions().size(), 1);
  EXPECT_EQ(contents[1]->smallerRegions().first()->partNumber(), QStringLiteral("A11"));
  EXPECT_EQ(update->rootContentEx(), contents[0]);
  // Nothing recommended: the root region is; its name is the update's display name.
  EXPECT_EQ(update->recommendedContentPartNumber(), QStringLiteral("A"));
  EXPECT_EQ(update->displayName(), QStringLiteral("City Navigator"));
  EXPECT_EQ(update->updateName(), QStringLiteral("City Navigator"));
}

TEST(MapUpdateModel, SizesAndPaddingOfARegion) {
  struct Row {
    const char* name;
    QByteArray urls;
    bool valid;
    quint64 fileSize;
    quint64 padding;
    QList<quint64> kilobytes;
  };
  const QList<Row> rows = {
      {"three deliverables",
       R"([{"Type":1,"Url":"a.img","Size":1000000},{"Type":1,"Url":"b.img","Size":2000000},
           {"Type":1,"Url":"c.img","Size":3000000}])",
       true,
       6000000,
       98304,
       {976, 1953, 2929}},
      {"a deliverable without a size",
       R"([{"Type":1,"Url":"a.img"},{"Type":1,"Url":"b.img","Size":2048}])",
       true,
       2048,
       65536,
       {0, 2}},
      {"a manifest of 100 MiB", R"([{"Type":2,"Url":"m.xml","Size":104857600}])", true, 104857600, 32768, {}},
      {"a manifest one byte larger", R"([{"Type":2,"Url":"m.xml","Size":104857601}])", true, 104857601, 1048576, {}},
      {"a manifest without a size", R"([{"Type":2,"Url":"m.xml"}])", true, 0, 32768, {}},
      {"deliverables win over a manifest",
       R"([{"Type":2,"Url":"m.xml","Size":5},{"Type":1,"Url":"a.img","Size":9}])",
       true,
       9,
       32768,
       {0}},
      {"only a coverage image", R"([{"Type":4,"Url":"c.png"}])", false, 0, 0, {}},
      {"entries without a type or address",
       R"([{"Url":"a.img","Size":4},{"Type":1,"Size":4},{"Type":3,"Url":"x"}])",
       false,
       0,
       0,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto content = MapContentEx::fromJson(json(R"({"PartNumber":"A","Urls":)" + row.urls + "}"), nullptr, "");
    ASSERT_EQ(content != nullptr, row.valid);
    if (!content) continue;
    EXPECT_EQ(content->fileSize(), row.fileSize);
    EXPECT_EQ(content->sizePadding(), row.padding);
    QList<quint64> kilobytes;
    for (const auto& file : content->deliverableFiles()) kilobytes.append(file->fileSizeKB());
    EXPECT_EQ(kilobytes, row.kilobytes);
  }
  const auto content = MapContentEx::fromJson(
      json(R"({"PartNumber":"A","Urls":[{"Type":1,"Url":"downloads/-/x/a b.img","Md5":"ab12","Size":10},
          {"Type":4,"Url":" https://img.example/a.png "}]})"),
      nullptr, "");
  ASSERT_TRUE(content);
  const auto file = content->deliverableFiles().first();
  EXPECT_EQ(file->relativePath(), QStringLiteral("a b.img"));
  EXPECT_EQ(file->sourceUrl(), QUrl(QStringLiteral("downloads/-/x/a%20b.img")));
  EXPECT_EQ(file->md5(), QStringLiteral("ab12"));
  EXPECT_EQ(content->coverageImageUrl(), QUrl(QStringLiteral("https://img.example/a.png")));
}

TEST(MapUpdateModel, AdditionsAndExtraContents) {
  // Additions: one per part number (the later wins), the deliverable's size or else the
  // manifest's, and none without a deliverable.
  const auto content = MapContentEx::fromJson(json(R"({"PartNumber":"A","Urls":[{"Type":1,"Url":"a.img"}],
      "AdditionalContent":[
        {"PartNumber":"V1","ContentType":"Voice","Locale":"de_DE","Urls":[{"Type":1,"Url":"v/first.vpm","Size":1}]},
        {"PartNumber":"M","ContentType":"Manifested","Urls":[{"Type":2,"Url":"m.xml","Size":500},{"Type":1,"Url":"m.img"}]},
        {"PartNumber":"V1","ContentType":"Voice","Urls":[{"Type":1,"Url":"v/second.vpm","Md5":"cd","Size":2}]},
        {"PartNumber":"ONLY","ContentType":"Voice","Urls":[{"Type":2,"Url":"o.xml","Size":3}]},
        {"PartNumber":"NOTYPE","Urls":[{"Type":1,"Url":"n.img"}]}]})"),
                                              nullptr, "");
  ASSERT_TRUE(content);
  const auto additions = content->additionalContentEx();
  ASSERT_EQ(additions.size(), 2);
  const auto voice = additions[0]->partNumber() == QLatin1String("V1") ? additions[0] : additions[1];
  const auto manifested = additions[0] == voice ? additions[1] : additions[0];
  EXPECT_EQ(voice->deliverableFileName(), QStringLiteral("second.vpm"));
  EXPECT_EQ(voice->deliverablePathOnHost(), QStringLiteral("v/second.vpm"));
  EXPECT_EQ(voice->deliverableMd5(), QStringLiteral("cd"));
  EXPECT_TRUE(voice->locale().isNull());
  EXPECT_EQ(voice->description(), QStringLiteral("Part: V1, Filename: second.vpm"));
  EXPECT_EQ(manifested->fileSize(), 500u);
  EXPECT_EQ(manifested->manifestUrl(), QUrl(QStringLiteral("m.xml")));
  EXPECT_NE(additions[0]->contentKey(), additions[1]->contentKey());
  EXPECT_EQ(content->totalSizeOfContent(), kMapFilePadding + 0 + 2 + 500);

  // Extra contents become additions: their own additions first, then themselves as NMaps or,
  // for supplementary maps on a device without NMaps, as SupplementalMaps1.
  const QByteArray extras = R"({"PartNumber":"A","Urls":[{"Type":1,"Url":"a.img"}],"ExtraContents":[
      {"PartNumber":"S","ContentType":"supplementalMAPS","Urls":[{"Type":1,"Url":"s.img","Size":4}],
       "AdditionalContent":[{"PartNumber":"SV","ContentType":"Voice","Urls":[{"Type":1,"Url":"sv.vpm"}]}]},
      {"PartNumber":"T","ContentType":"Voice","Urls":[{"Type":1,"Url":"t.img"}]},
      {"PartNumber":"U","Urls":[{"Type":1,"Url":"u.img"}]}]})";
  struct Row {
    const char* name;
    std::optional<UnitDescription> device;
    QMap<QString, QString> types;
  };
  const QList<Row> rows = {
      {"a device with NMaps", unitWith({"NMaps"}), {{"S", "NMaps"}, {"SV", "Voice"}, {"T", "NMaps"}, {"U", "NMaps"}}},
      {"a device without",
       unitWith({"SupplementalMaps1"}),
       {{"S", "SupplementalMaps1"}, {"SV", "Voice"}, {"T", "NMaps"}, {"U", "SupplementalMaps1"}}},
      {"no device",
       std::nullopt,
       {{"S", "SupplementalMaps1"}, {"SV", "Voice"}, {"T", "NMaps"}, {"U", "SupplementalMaps1"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto withExtras = MapContentEx::fromJson(json(extras), row.device ? &*row.device : nullptr, "");
    ASSERT_TRUE(withExtras);
    QMap<QString, QString> types;
    for (const auto& addition : withExtras->additionalContentEx())
      types.insert(addition->partNumber(), addition->contentType());
    EXPECT_EQ(types, row.types);
  }
}

TEST(MapUpdateModel, InstallTypeAndTheRecommendedRegionsSize) {
  const QByteArray contents = R"("AvailableContents":[)" +
                              region("\\\"010-A\\\"",
                                     R"(,"SmallerContentOptions":[)" +
                                         region("010-A1", R"(,"IsRecommended":true,
                                     "AdditionalContent":[{"PartNumber":"X","ContentType":"Voice","IsReinstallOnly":true,
                                     "Urls":[{"Type":1,"Url":"x.vpm","Size":50}]}])",
                                                300) +
                                         "]",
                                     200) +
                              "]";
  struct Row {
    const char* name;
    bool reinstall;
    std::optional<UnitDescription> device;
    quint64 installTypes;
  };
  const QList<Row> rows = {
      {"a new install", false, unitWith({}, {"010-A"}), kMapInstallTypeInstall},
      {"a reinstall of a region the device has (quotes aside)", true, unitWith({}, {"010-A"}),
       kMapInstallTypeReinstall},
      {"a reinstall of a smaller region the device has", true, unitWith({}, {"010-A1"}), kMapInstallTypeReinstall},
      {"a reinstall of nothing the device has", true, unitWith({}, {"010-B"}), kMapInstallTypeInstall},
      {"a reinstall without a device", true, std::nullopt, kMapInstallTypeInstall},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto update = read(answer(contents), row.device ? &*row.device : nullptr,
                             summary(row.reinstall ? R"(,"IsReinstall":true)" : ""));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->mapInstallTypes(), row.installTypes);
    // The recommended smaller region with its reinstall-only addition, not the root region.
    EXPECT_EQ(update->totalContentSize(), 300u + 50u + kMapFilePadding);
  }
}

TEST(MapUpdateModel, FileNamesOnTheDevice) {
  devmgrtest::ModelValues values;
  values.dataTypes = {
      devmgrtest::container("NMaps", {devmgrtest::entry("Map", "", "img", kTransferDirectionOutput),
                                      devmgrtest::entry("Map", "", "img", kTransferDirectionInput)}),
      devmgrtest::container("asr", {devmgrtest::entry("Voice", "", "img", kTransferDirectionInput)}),
      devmgrtest::container("Voice", {devmgrtest::entry("Voice", "voice", "vpm", kTransferDirectionInputOutput)}),
      devmgrtest::container("ReadOnly", {devmgrtest::entry("X", "x", "img", kTransferDirectionOutput)}),
  };
  const auto device = XMLDevice::initWithDevice(devmgrtest::makeModel(values));
  const auto addition = [](const char* type, const char* url) {
    return AdditionalContentEx::fromJson(QJsonObject{
        {"PartNumber", "P"}, {"ContentType", type}, {"Urls", QJsonArray{QJsonObject{{"Type", 1}, {"Url", url}}}}});
  };
  struct Row {
    const char* type;
    const char* url;
    QString name;
  };
  const QList<Row> rows = {
      {"NMaps", "maps/new.map.bin", "new.map.img"},
      {"asr", "voices/asr_de.bin", "asr_de.bin"},
      {"Voice", "voices/de.bin", "voice.vpm"},
      {"ReadOnly", "x.img", QString()},
      {"Missing", "x.img", QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(addition(row.type, row.url)->buildFileName(*device), row.name);
  }
  // A changed addition keeps the name it was given.
  const auto renamed = addition("NMaps", "maps/new.bin")->mutableCopy();
  renamed->setDeliverableFileName(QStringLiteral("qmap3d1.img"));
  EXPECT_EQ(renamed->buildFileName(*device), QStringLiteral("qmap3d1.img"));
  EXPECT_EQ(renamed->copy()->buildFileName(*device), QStringLiteral("qmap3d1.img"));
}

TEST(MapUpdateModel, TheComputerInstallOfAnUpdate) {
  const auto update = read(json(R"({"DownloadHosts":{"BackgroundPrimaryHost":"https://bg.example/",
      "ForegroundPrimaryHost":"  ","FailoverHosts":["https://f.example/"]},
      "ComputerInstallUrl":"maps/manifests/cnna.xml"})"),
                           nullptr, summary(R"(,"IsReinstall":true,"ProductKey":"K","UpdateType":2)"));
  ASSERT_TRUE(update);
  const auto computer = update->computerUpdateEx();
  ASSERT_TRUE(computer);
  EXPECT_EQ(computer->downloadHost(), QUrl("https://bg.example/"));
  EXPECT_EQ(computer->failoverDownloadHosts(), QList<QUrl>{QUrl("https://f.example/")});
  EXPECT_EQ(computer->manifestURL(), QUrl("maps/manifests/cnna.xml"));
  EXPECT_TRUE(computer->isReinstall());
  EXPECT_EQ(computer->productKey(), QStringLiteral("K"));
  EXPECT_EQ(computer->partNumber(), QStringLiteral("010-D1234-00"));
  EXPECT_EQ(computer->mapUpdateType(), MapUpdateTypeOnetime);
  EXPECT_TRUE(computer->displayDescription().isEmpty());
  // Its key reads as the device key but is another key.
  EXPECT_EQ(computer->updateKey().identifier(), update->updateKey().identifier());
  EXPECT_FALSE(computer->updateKey() == update->updateKey());
  // A copy is the shared record, without the hosts and the manifest.
  const ComputerMapUpdate copy = computer->copy();
  EXPECT_TRUE(copy == *computer);

  // Asked for by any value; a value that is not text leaves the manifest out.
  const auto numbered = read(answer(R"("ComputerInstallUrl":5)"));
  ASSERT_TRUE(numbered && numbered->computerUpdateEx());
  EXPECT_FALSE(numbered->computerUpdateEx()->manifestURL());
  EXPECT_FALSE(read(answer(R"("ComputerInstallUrl":null)"))->computerUpdate());
  EXPECT_FALSE(
      ComputerMapUpdateEx::computerUpdate(GeneralMapUpdateInfo::fromJson(json(R"({"MajorVersion":1})")), answer({})));
}

TEST(MapUpdateModel, CopiesOfRegionsAndAdditions) {
  const auto content =
      MapContentEx::fromJson(json(R"({"PartNumber":"A","PartNumberToReplace":"OLD","ContentType":"PreProgrammedMaps",
          "Urls":[{"Type":1,"Url":"a.img"}],"AdditionalContent":[{"PartNumber":"V","ContentType":"Voice",
          "Urls":[{"Type":1,"Url":"v.vpm","Size":3}]}],"SmallerContentOptions":[)" +
                                  region("A1") + "]}"),
                             nullptr, "");
  ASSERT_TRUE(content);
  const auto copy = content->copy();
  EXPECT_TRUE(*copy == *content);
  EXPECT_EQ(copy->partNumberToReplace(), QStringLiteral("OLD"));
  EXPECT_EQ(copy->contentType(), QStringLiteral("PreProgrammedMaps"));
  EXPECT_EQ(copy->smallerRegions().first(), content->smallerRegions().first());  // the same region
  const auto copiedAddition = copy->additionalContentEx().first();
  EXPECT_NE(copiedAddition, content->additionalContentEx().first());                              // a new addition ...
  EXPECT_EQ(copiedAddition->contentKey(), content->additionalContentEx().first()->contentKey());  // ... the same key

  const auto changed = content->mutableCopy();
  changed->setAdditionalContent({});
  changed->setIsRecommended(true);
  changed->setPartNumberToReplace(QStringLiteral("OTHER"));
  EXPECT_EQ(content->additionalContent().size(), 1);
  EXPECT_FALSE(content->isRecommended());
  EXPECT_EQ(content->partNumberToReplace(), QStringLiteral("OLD"));
  const auto frozen = changed->copy();
  EXPECT_FALSE(std::dynamic_pointer_cast<MutableMapContentEx>(frozen));
  EXPECT_EQ(frozen->partNumberToReplace(), QStringLiteral("OTHER"));

  // The update's mutable copy keeps the values and shares the contents.
  const auto update = read(answer(R"("AvailableContents":[)" + region("A") + "]"));
  ASSERT_TRUE(update);
  MutableMapUpdateEx mutableUpdate = update->mutableCopy();
  mutableUpdate.setMapInstallTypes(kMapInstallTypeReinstall);
  mutableUpdate.setPartNumbersToRemove({QStringLiteral("P")});
  EXPECT_EQ(update->mapInstallTypes(), kMapInstallTypeInstall);
  EXPECT_TRUE(update->partNumbersToRemove().isEmpty());
  EXPECT_EQ(mutableUpdate.contents().first(), update->contents().first());
}

TEST(MapUpdateModel, TheInstalledRegionBecomesTheRecommendedOne) {
  auto update = *read(answer(R"("AvailableContents":[)" +
                             region("A", R"(,"SmallerContentOptions":[)" + region("A1", R"(,"IsRecommended":true)") +
                                             "," + region("A2") + "]") +
                             "]"));
  const auto before = update.contents();
  MapUpdateEx other = update;
  update.setInstalledPartNumber(QStringLiteral("A2"));
  EXPECT_TRUE(update.isReinstall());
  EXPECT_EQ(update.recommendedContentPartNumber(), QStringLiteral("A2"));
  EXPECT_EQ(other.recommendedContentPartNumber(), QStringLiteral("A1"));  // holders of the old contents keep theirs
  update.setInstalledPartNumber(QStringLiteral("A"));
  EXPECT_EQ(update.recommendedContentPartNumber(), QStringLiteral("A"));
  for (const MapContentPtr& content : update.contents()) EXPECT_FALSE(content->isRecommended());
  EXPECT_TRUE(before[1]->isRecommended());
}

TEST(MapUpdateModel, TheTopographicMapAddition) {
  const auto first = Pavlin500TopoMap::content();
  const auto second = Pavlin500TopoMap::content();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->partNumber(), kPavlin500TopoMapPartNum);
  EXPECT_EQ(first->partNumberToReplace(), kPavlin500TopoMapPartNum);
  EXPECT_EQ(first->contentType(), QStringLiteral("PreProgrammedMaps"));
  EXPECT_EQ(first->deliverablePathOnHost(), QStringLiteral("rmu/dem/qmapprom1.img"));
  EXPECT_EQ(first->deliverableFileName(), QStringLiteral("qmapprom1.img"));
  EXPECT_EQ(first->fileSize(), 921583616u);
  EXPECT_EQ(first->deliverableMd5().size(), 32);
  EXPECT_NE(first->contentKey(), second->contentKey());
}

TEST(MapUpdateModel, SubscriptionExpiry) {
  EXPECT_EQ(VireloSubscription::fromJson(json(R"({"PartNumber":"P","ExpiresOn":"2027-01-31T23:00:00-0100"})"))
                .expirationDate(),
            QDateTime(QDate(2027, 2, 1), QTime(0, 0), Qt::UTC));
  const auto bad = VireloSubscription::fromJson(json(R"({"PartNumber":5,"ExpiresOn":"next year"})"));
  EXPECT_TRUE(bad.partNumber().isNull());
  EXPECT_FALSE(bad.expirationDate());
}

}  // namespace
