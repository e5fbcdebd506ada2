#include "UtilLib/SafeXML.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/OperationToken.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/RecordFixtures.h"
#include "core/updates/Garage.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/FileErrors.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

TEST(UpdateKeys, EqualityAndHashFollowTheKeyClass) {
  const FirmwareUpdateKey a(QStringLiteral("006-B1"), QStringLiteral("3.70"));
  const FirmwareUpdateKey b(QString(QStringLiteral("006-")) + QStringLiteral("B1"), QStringLiteral("3.70"));
  const GenericUpdateKey sameText(a.identifier(), a.updateType());
  EXPECT_EQ(a.identifier(), QStringLiteral("FW-006-B1-v3.70"));
  EXPECT_EQ(AnyUpdateKey(a), AnyUpdateKey(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(AnyUpdateKey(a), AnyUpdateKey(sameText));
  EXPECT_NE(AnyUpdateKey(sameText), AnyUpdateKey(GenericUpdateKey(sameText.identifier(), 2)));
  EXPECT_EQ(AnyUpdateKey(GarageUpdateKey(QStringLiteral("G"))), AnyUpdateKey(GarageUpdateKey(QStringLiteral("G"))));
  EXPECT_EQ(GarageUpdateKey(QStringLiteral("G")).hash(), stringHash(QStringLiteral("G")) + 31);
  EXPECT_EQ(LanguagePackUpdateKey(QStringLiteral("de")).identifier(), QStringLiteral("LP-de"));

  QHash<AnyUpdateKey, int> table{{AnyUpdateKey(a), 1}};
  EXPECT_EQ(table.value(AnyUpdateKey(b)), 1);
  EXPECT_FALSE(table.contains(AnyUpdateKey(sameText)));
  EXPECT_EQ(OperationToken::tokenWithUpdateKey(a), OperationToken(a.identifier(), kOperationTypeSoftwareUpdate));
}

TEST(FirmwareUpdate, RecommendationOrderAndURLs) {
  const QList<std::pair<qint32, bool>> severities{{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& [severity, recommended] : severities) {
    EXPECT_EQ(firmware(QStringLiteral("p"), 1, severity).isRecommended(), recommended) << severity;
  }

  auto make = [](const char* part, bool primary, bool restart, qint32 severity, qint64 order) {
    MutableFirmwareUpdate u(FirmwareUpdateKey(QString::fromLatin1(part), QStringLiteral("1")));
    u.setIsPrimaryFirmware(primary);
    u.setRequiresRestart(restart);
    u.setSeverity(severity);
    u.setInstallationOrder(order);
    return FirmwareUpdate(u);
  };
  QList<FirmwareUpdate> updates{make("sev0", false, false, 0, 0),   make("sev3", false, false, 3, 0),
                                make("late1", false, false, 1, 9),  make("early1", false, false, 1, 2),
                                make("restart", false, true, 3, 0), make("primary", true, false, 0, 0)};
  std::stable_sort(updates.begin(), updates.end(), firmwareUpdateInstallsBefore);
  QStringList order;
  for (const FirmwareUpdate& u : updates) order << u.updateKey().partNumber();
  EXPECT_EQ(order, (QStringList{"primary", "restart", "early1", "late1", "sev3", "sev0"}));

  // A URL text that does not parse arrives as no URL; the other fields survive.
  registerSharedRecordClasses();
  Coder coder;
  coder.beginRecord(FirmwareUpdate::kClassName);
  FirmwareUpdate base = firmware(QStringLiteral("006-B1"), 1);
  base.encodeWithCoder(coder);
  coder.endRecord();
  QByteArray bytes = coder.data();
  const QByteArray good = QByteArray("https://example.com/fw.rgn");
  const qsizetype at = bytes.indexOf(good);
  ASSERT_GT(at, 0);
  bytes.replace(at, good.size(), QByteArray(good.size(), ' '));
  auto decoded = decodedRecord<FirmwareUpdate>(bytes);
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_FALSE(decoded->URL().has_value());
  EXPECT_EQ(decoded->MD5(), base.MD5());
  EXPECT_EQ(decoded->installationOrder(), -3);
}

TEST(LanguagePackUpdate, AddingFilesSumsSizesAndKeepsLinksOnce) {
  MutableLanguagePackUpdate pack(QStringLiteral("de_DE"));
  pack.addFirmwareUpdate(firmware(QStringLiteral("a"), 100));
  pack.addFirmwareUpdate(firmware(QStringLiteral("b"), 250));
  EXPECT_EQ(pack.languagePackSize(), 350u);
  EXPECT_EQ(pack.eulaUrls().size(), 1);
  EXPECT_EQ(pack.updateKey(), LanguagePackUpdateKey(QStringLiteral("de_DE")));
}

quint64 sizeFromNumber(const QVariant& v) { return v.toULongLong(); }

TEST(UpdateGroup, QueriesAndTrimming) {
  registerSharedRecordClasses();
  MutableUpdateGroup group;
  group.setDeviceId(5);
  const AnyUpdateKey both(GenericUpdateKey(QStringLiteral("m"), kUpdateTypeDeviceMap));
  group.setMapUpdates({{both, QVariant(QStringLiteral("update"))}});
  group.setMapReinstalls({{both, QVariant(QStringLiteral("reinstall"))}});
  EXPECT_EQ(group.allMaps().value(both).toString(), QStringLiteral("reinstall"));

  MutableUpdateGroup oneMap;
  oneMap.setMapUpdates({{both, QVariant(1)}});
  EXPECT_EQ(oneMap.allKeys().count(both), 3);

  // Software size: recommended firmware plus registered content sizes; other kinds do not count.
  MutableUpdateGroup sizes;
  const FirmwareUpdate optional = firmware(QStringLiteral("o"), 500, kSeverityOptional);
  sizes.setOptionalFirmware({{optional.updateKey(), optional}});
  sizes.setSoundFiles({{optional.updateKey(), optional}});
  EXPECT_EQ(UpdateGroup::calculateSoftwareUpdateSize(sizes), 0u);
  UpdateGroup::registerContentSizeFunction(QMetaType::fromType<qulonglong>(), &sizeFromNumber);
  const FirmwareUpdate recommended = firmware(QStringLiteral("r"), 1000);
  sizes.setRecommendedFirmware({{recommended.updateKey(), recommended}});
  const AnyUpdateKey dlc(GenericUpdateKey(QStringLiteral("dlc"), kUpdateTypeDLC));
  const AnyUpdateKey camera(GenericUpdateKey(QStringLiteral("cam"), kUpdateTypeSafetyCamera));
  sizes.setDlcUpdates({{dlc, QVariant(qulonglong(30))}});
  EXPECT_EQ(UpdateGroup::calculateSoftwareUpdateSize(sizes), 1030u);

  // Trimming removes keyed entries only.
  sizes.setSafetyCameraUpdates({{camera, QVariant(qulonglong(1))}});
  sizes.setUniversalMapUpdates(
      {UniversalMap::fromJson(QJsonObject{{QStringLiteral("displayName"), QStringLiteral("um")}})});
  sizes.removeUpdatesForKeys(
      {camera, AnyUpdateKey(GenericUpdateKey(QStringLiteral("um"), 0)), AnyUpdateKey(recommended.updateKey())});
  EXPECT_TRUE(sizes.safetyCameraUpdates().isEmpty());
  EXPECT_TRUE(sizes.recommendedFirmware().isEmpty());
  EXPECT_EQ(sizes.dlcUpdates().size(), 1);
  EXPECT_EQ(sizes.universalMapUpdates().size(), 1);

  // Copies: a mutable group's copy fills missing check dates; the coded form keeps them missing.
  const UpdateGroup copy = group.copy();
  EXPECT_EQ(copy.mapCheckDate(), distantPast());
  EXPECT_EQ(copy.firmwareCheckDate(), distantPast());
  auto decoded = decodedRecord<UpdateGroup>(encodedRecord(group));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_FALSE(decoded->mapCheckDate().isValid());
  EXPECT_EQ(UpdateGroup::withUniversalMap(UniversalMap(), group).deviceId(), 5u);
  EXPECT_TRUE(UpdateGroup::withUniversalMap(UniversalMap(), group).mapUpdates().isEmpty());
  EXPECT_EQ(UpdateGroup::withUniversalMap(UniversalMap(), group).universalMapUpdates().size(), 1);
}

TEST(InstallRecords, WebInstallDetailsAndSyncUpdateCopies) {
  struct Case {
    const char* json;
    quint64 contentSource;
  };
  const QList<Case> cases{{R"({"contentSource": 2})", 0},
                          {R"({"contentSource": -1})", 0},
                          {R"({})", 0},
                          {R"({"contentSource": "1"})", 1},
                          {R"({"contentSource": 1})", 1}};
  for (const Case& c : cases) {
    const auto details = WebInstallManifestDetails(QJsonDocument::fromJson(c.json).object());
    EXPECT_EQ(details.contentSource(), c.contentSource) << c.json;
  }
  const WebInstallManifestDetails noName(
      QJsonDocument::fromJson(
          R"({"sourceName": "", "sourceUrl": "https://a.example", "supportUrl": "https://b.example",
          "mapUpdateEndpoint": 5, "dlcEndpoint": "https://c.example/dlc"})")
          .object());
  EXPECT_FALSE(noName.hasSourceDetails());
  EXPECT_FALSE(noName.hasMapEndpoints());
  EXPECT_TRUE(noName.hasDLCEndpoint());

  SyncUpdate update(GenericUpdateKey(QStringLiteral("q"), kUpdateTypeSyncQueue), QStringLiteral("Run"), {},
                    std::nullopt, QStringLiteral("FIT_TYPE_5"), 1);
  update.setType(QStringLiteral("Workout"));
  EXPECT_TRUE(update.copy().type().isEmpty());

  ImmutableInstallOption full = ImmutableInstallOption::withAvailableRegions({QStringLiteral("010-REGION-01")});
  const ImmutableInstallOption wrapper = ImmutableInstallOption::wrapping(full);
  EXPECT_EQ(wrapper.installType(), kInstallTypeChooseSmallerRegion);
  EXPECT_TRUE(wrapper.availableRegions().isEmpty());
}

TEST(GarageItem, ReadFromTheCatalogueAndCodedWithoutMD5) {
  registerSharedRecordClasses();
  const QByteArray xml = R"(<Catalogue>
    <GarageContentItem>
      <Id>G-17</Id><DisplayName>Tow truck</DisplayName><ContentType>Collections</ContentType>
      <UpdatedDate>2023-05-01T10:20:30</UpdatedDate><ImageUrl> https://img.example/a b.png </ImageUrl>
      <DownloadUrl>https://dl.example/x.gvi</DownloadUrl><IsFeatured>true</IsFeatured>
      <FileSize>12345678901</FileSize><DownloadMd5>abc</DownloadMd5>
      <PreviewUrls><Url>https://p.example/1</Url><Url>https://p.example/2</Url></PreviewUrls>
    </GarageContentItem>
    <GarageContentItem><Id>G-18</Id><ContentType>collectionsandmore</ContentType></GarageContentItem>
  </Catalogue>)";
  const XmlDocument document = parseSafeXML(xml);
  ASSERT_TRUE(document);
  const auto elements = childElements(xmlDocGetRootElement(document.get()));
  ASSERT_EQ(elements.size(), 2);
  auto item = GarageItem::fromXMLElement(elements[0]);
  auto other = GarageItem::fromXMLElement(elements[1]);
  ASSERT_TRUE(item && other);
  EXPECT_FALSE(GarageItem::fromXMLElement(nullptr).has_value());
  EXPECT_TRUE(item->isCollection());
  EXPECT_FALSE(other->isCollection());
  EXPECT_TRUE(other->displayDescription().isEmpty());
  EXPECT_EQ(item->fileSize(), 12345678901ull);
  EXPECT_TRUE(item->isFeatured());
  EXPECT_EQ(item->updatedDate(), QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30)));
  EXPECT_EQ(item->previewPaths(), (QStringList{"https://p.example/1", "https://p.example/2"}));
  ASSERT_TRUE(item->imageURL().has_value());
  EXPECT_EQ(item->imageURL()->toString(QUrl::FullyEncoded), QStringLiteral("https://img.example/a%20b.png"));
  item->setCollectionItems({{other->updateKey(), *other}});

  auto decoded = decodedRecord<GarageItem>(encodedRecord(*item));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_TRUE(decoded->md5().isEmpty());
  EXPECT_FALSE(decoded->eulaUrl().has_value());
  EXPECT_EQ(decoded->downloadURL(), item->downloadURL());
  EXPECT_EQ(decoded->collectionItems().value(other->updateKey()), *other);
  EXPECT_EQ(decoded->updatedDate(), item->updatedDate());
}

TEST(SafeXML, RefusesEntitiesAndExternalDocuments) {
  const QList<QByteArray> refused{
      R"(<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)",
      R"(<!DOCTYPE a [<!ENTITY x SYSTEM "file:///etc/passwd">]><a>&x;</a>)",
      "<a><b></a>",
      "",
  };
  for (const QByteArray& xml : refused) {
    Error error;
    EXPECT_FALSE(parseSafeXML(xml, &error)) << xml.constData();
    EXPECT_TRUE(error.is(QLatin1String(kCocoaErrorDomain), kFileReadCorruptFileError)) << xml.constData();
  }
  EXPECT_FALSE(parseSafeXML("<a/>", 3));
  EXPECT_TRUE(parseSafeXML(R"(<!DOCTYPE a SYSTEM "http://127.0.0.1:9/x.dtd"><a/>)"));
}

}  // namespace
