// Universal map records: the JSON readers, the preferred option and display version, coding
// through the real coder (the storage location as one signed byte, the installation state not
// crossing) and the update group's typed universal-map lists. (Install options compare equal
// only when all their texts are present, so the fixtures give them all.)

#include "core/IPC/SharedRecords.h"
#include "core/tests/JsonText.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using recordtest::json;

const char* kFullMap = R"({
  "displayName": "City Navigator Europe", "isReinstall": true, "canUninstall": 1,
  "purchasableUpdatePartNumber": "010-U1", "eulaUrls": ["https://static.example/eula/1.html", 4, "https://static.example/eula/2.html"],
  "release": {"productGroupName": "CN Europe", "productGroupCode": "CNEU", "majorVersion": 2026, "minorVersion": 20},
  "filesToRemove": [{"fileName": "Dodoze/old.img", "partNumber": "010-OLD", "sizeInBytes": 100}, "x"],
  "installOptions": [
    {"displayName": "West", "isPreferred": false, "previewUrl": "https://p.example/w.png",
     "identifier": {"regionPartNumber": "W", "mapImagePartNumber": "MW"}},
    {"displayName": "All", "isPreferred": true, "previewUrl": "https://p.example/a.png",
     "identifier": {"regionPartNumber": "A", "mapImagePartNumber": "MA"}},
    {"displayName": "East", "isPreferred": true, "previewUrl": "https://p.example/e.png",
     "identifier": {"regionPartNumber": "E", "mapImagePartNumber": "ME"}}],
  "downloadHosts": {"backgroupndPrimaryHost": "https://bg.example/", "foregroundPrimaryHost": "https://fg.example/",
                    "failOverHosts": ["https://f1.example/", "https://f2.example/"]},
  "mapType": "street", "installationState": 1,
  "restriction": {"restrictionType": "country", "country": "DE"},
  "computerInstall": {"manifest": "https://static.example/manifest.xml"}})";

UniversalMap fullMap() { return UniversalMap::fromJson(json(kFullMap)); }

TEST(UniversalMapRecords, JsonReaders) {
  const UniversalMap map = fullMap();
  EXPECT_EQ(map.displayName(), QStringLiteral("City Navigator Europe"));
  EXPECT_TRUE(map.isReinstall());
  EXPECT_TRUE(map.canUninstall());
  EXPECT_EQ(map.purchasableUpdatePartNumber(), QStringLiteral("010-U1"));
  EXPECT_EQ(map.eulaUrls(), (QStringList{QStringLiteral("https://static.example/eula/1.html"),
                                         QStringLiteral("https://static.example/eula/2.html")}));
  EXPECT_EQ(map.releaseInfo().productGroupCode(), QStringLiteral("CNEU"));
  ASSERT_EQ(map.filesToRemove().size(), 1);
  EXPECT_EQ(map.filesToRemove().first().partNumber(), QStringLiteral("010-OLD"));
  EXPECT_EQ(map.installOptions().size(), 3);
  EXPECT_EQ(map.downloadHosts().backgroundPrimaryHost(), QStringLiteral("https://bg.example/"));
  EXPECT_EQ(map.downloadHosts().foregroundPrimaryHost(), QStringLiteral("https://fg.example/"));
  EXPECT_EQ(map.downloadHosts().failOverHosts()->size(), 2);
  EXPECT_EQ(map.mapType(), QStringLiteral("street"));
  EXPECT_EQ(map.installationState(), 1);
  EXPECT_EQ(map.installationLocation(), kUniversalMapLocationUnknown);
  EXPECT_EQ(map.restriction().country(), QStringLiteral("DE"));
  EXPECT_EQ(map.computerInstall().manifest(), QStringLiteral("https://static.example/manifest.xml"));
  // With two preferred options the first in list order wins.
  ASSERT_TRUE(UniversalMap::getPreferredInstallOption(map).has_value());
  EXPECT_EQ(UniversalMap::getPreferredInstallOption(map)->displayName(), QStringLiteral("All"));
  EXPECT_EQ(UniversalMap::getDisplayVersion(map), QStringLiteral("2026.20"));

  // Missing keys, nulls and values of another type all read as absent; the nested records exist
  // with empty fields.
  for (const char* text : {"{}", R"({"displayName": null, "isReinstall": null, "eulaUrls": null, "release": null,
                                    "filesToRemove": null, "installOptions": null, "downloadHosts": null})",
                           R"({"displayName": 7, "eulaUrls": "https://x.example/", "release": [1], "filesToRemove": {},
                                    "installOptions": "all", "downloadHosts": "h", "installationState": "1",
                                    "restriction": 3, "computerInstall": []})"}) {
    SCOPED_TRACE(text);
    const UniversalMap bare = UniversalMap::fromJson(json(text));
    EXPECT_TRUE(bare.displayName().isNull());
    EXPECT_FALSE(bare.isReinstall());
    EXPECT_FALSE(bare.canUninstall());
    EXPECT_FALSE(bare.eulaUrls().has_value());
    EXPECT_EQ(bare.installationState(), 0);
    EXPECT_EQ(bare.installationLocation(), 0);
    EXPECT_TRUE(bare.filesToRemove().isEmpty());
    EXPECT_TRUE(bare.installOptions().isEmpty());
    EXPECT_EQ(bare.releaseInfo(), Release());
    EXPECT_EQ(bare.downloadHosts(), UniversalDownloadHosts());
    EXPECT_EQ(bare.restriction(), Restriction());
    EXPECT_EQ(bare.computerInstall(), ComputerInstall());
    EXPECT_EQ(UniversalMap::getDisplayVersion(bare), QStringLiteral("0.0"));
    EXPECT_FALSE(UniversalMap::getPreferredInstallOption(bare).has_value());
  }

  // The reply: an empty or missing list is absent, not empty.
  for (const char* text : {"{}", R"({"maps": [], "filesToRemove": []})", R"({"maps": "x", "filesToRemove": null})"}) {
    SCOPED_TRACE(text);
    const GetUpdatesResponse response = GetUpdatesResponse::fromJson(json(text));
    EXPECT_FALSE(response.maps().has_value());
    EXPECT_FALSE(response.filesToRemove().has_value());
  }
  const GetUpdatesResponse two = GetUpdatesResponse::fromJson(
      json(R"({"maps": [{"displayName": "A"}, 5, {"displayName": "B"}], "filesToRemove": [{"fileName": "x.img"}]})"));
  ASSERT_TRUE(two.maps().has_value());
  ASSERT_EQ(two.maps()->size(), 2);
  EXPECT_EQ(two.maps()->at(1).displayName(), QStringLiteral("B"));
  EXPECT_EQ(two.filesToRemove()->size(), 1);
}

class UniversalMapCoding : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

TEST_F(UniversalMapCoding, EveryRecordCrossesIntact) {
  UniversalMap placed = fullMap();
  placed.setInstallationState(0);
  placed.setInstallationLocation(kUniversalMapLocationSdCard);
  const MapInstallOption preferred = *UniversalMap::getPreferredInstallOption(placed);
  UniversalMapUpdateRequest request;
  request.setUnitID(3456789012u);
  request.setSelectedMaps({UniversalMapUpdate(placed, preferred, kUniversalMapLocationSdCard, false),
                           UniversalMapUpdate(UniversalMap(), std::nullopt, kUniversalMapLocationUnknown, true)});
  UniversalMapInstallToComputerRequest computer;
  computer.setMap(placed);
  computer.setUnitID(42);

  runRoundTrips({
      roundTrip<UniversalDownloadHosts>("hosts", placed.downloadHosts()),
      roundTrip<UniversalDownloadHosts>("no hosts", UniversalDownloadHosts()),
      roundTrip<UniversalMap>("map", placed),
      roundTrip<UniversalMap>("empty map", UniversalMap()),
      roundTrip<UniversalMapUpdate>("update on the SD card", request.selectedMaps().first()),
      roundTrip<UniversalMapUpdate>("removal", request.selectedMaps().last()),
      roundTrip<UniversalMapUpdateRequest>("update request", request),
      roundTrip<UniversalMapInstallToComputerRequest>("computer install", computer),
      roundTrip<GetUpdatesResponse>("reply with maps", GetUpdatesResponse(QList<UniversalMap>{placed, UniversalMap()},
                                                                          QList<FileToRemove>{placed.filesToRemove()})),
      roundTrip<GetUpdatesResponse>("reply without lists", GetUpdatesResponse()),
  });

  // The installation state stays behind; the location crosses.
  UniversalMap installed = fullMap();
  installed.setInstallationLocation(kUniversalMapLocationInternal);
  ASSERT_EQ(installed.installationState(), 1);
  const auto decoded = decodedRecord<UniversalMap>(encodedRecord(installed));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_EQ(decoded->installationState(), 0);
  EXPECT_EQ(decoded->installationLocation(), kUniversalMapLocationInternal);

  // The storage location is one signed byte with the boolean's type code: 0, 1 and 2 arrive
  // unchanged, and so does a negative value.
  for (const qint32 location : {0, 1, 2, -1}) {
    SCOPED_TRACE(location);
    const QByteArray bytes = encodedRecord(UniversalMapUpdate(UniversalMap(), std::nullopt, location, false));
    EXPECT_EQ(bytes.right(3), QByteArray("c", 1) + char(qint8(location)) + QByteArray(")", 1));
    const auto update = decodedRecord<UniversalMapUpdate>(bytes);
    ASSERT_TRUE(update.hasValue());
    EXPECT_EQ(update->storageLocation(), location);
  }
}

TEST_F(UniversalMapCoding, UpdateGroupHoldsTypedMaps) {
  MutableUpdateGroup group;
  group.setDeviceId(7);
  UniversalMap update = fullMap();
  update.setInstallationState(0);
  UniversalMap reinstall = UniversalMap::fromJson(json(R"({"displayName": "Topo", "isReinstall": true})"));
  group.setUniversalMapUpdates({update});
  group.setUniversalMapReinstalls({reinstall, update});
  const auto decoded = decodedRecord<UpdateGroup>(encodedRecord(static_cast<const UpdateGroup&>(group)));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_EQ(decoded->universalMapUpdates(), QList<UniversalMap>{update});
  EXPECT_EQ(decoded->universalMapReinstalls(), (QList<UniversalMap>{reinstall, update}));

  // The same bytes as the untyped list of maps the connection carried before.
  Coder typed;
  typed.codeRecordArray(group.universalMapReinstalls());
  Coder untyped;
  untyped.encodeArray({QVariant::fromValue(reinstall), QVariant::fromValue(update)});
  EXPECT_EQ(typed.data(), untyped.data());

  const UpdateGroup one = UpdateGroup::withUniversalMap(reinstall, group);
  EXPECT_EQ(one.deviceId(), 7u);
  EXPECT_EQ(one.universalMapUpdates(), QList<UniversalMap>{reinstall});
  EXPECT_TRUE(one.universalMapReinstalls().isEmpty());
  EXPECT_EQ(UpdateGroup::withSdCardMap(QVariant::fromValue(reinstall), group).universalMapUpdates().size(), 1);
  EXPECT_TRUE(UpdateGroup::withSdCardMap(QVariant(5), group).universalMapUpdates().isEmpty());
}

}  // namespace
