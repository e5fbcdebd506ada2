// The update request factories over update-group fixtures: which list each update lands in,
// the computer-only flag, the left-over maps, and the mended cases (chosen software never lost,
// a reinstalled universal map kept).

#include "client/Operations/UpdateRequest.h"
#include "client/tests/UpdateFixtures.h"

#include <gtest/gtest.h>

using namespace update_fixtures;

namespace {

QStringList listed(const UpdateRequest& r) { return identifiers(r.allQueuedUpdates()); }

class UpdateRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { registerTestClasses(); }
};

TEST_F(UpdateRequestTest, IsRequiredBySeverityPrimaryOrRestart) {
  EXPECT_TRUE(isRequired(firmware("A", 1)));
  EXPECT_TRUE(isRequired(firmware("A", 2, true)));
  EXPECT_TRUE(isRequired(firmware("A", 2, false, true)));
  EXPECT_FALSE(isRequired(firmware("A", 2)));
}

TEST_F(UpdateRequestTest, InstallAllTakesTheGroupAndDecidesComputerOnly) {
  struct Case {
    const char* name;
    bool withMap;
    bool withFirmware;
    bool computerOnly;
  } cases[] = {
      {"computer maps alone", false, false, true},
      {"plus a map update", true, false, false},
      {"plus recommended software", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MutableUpdateGroup g;
    g.setComputerOnlyUpdates(byKey({computerMap("PC")}));
    if (c.withMap) g.setMapUpdates(byKey({mapUpdate("EU")}));
    if (c.withFirmware) g.setRecommendedFirmware(firmwareByKey({firmware("SW")}));
    g.setMapReinstalls(byKey({mapUpdate("NA")}));
    g.setSafetyCameraUpdates(byKey({safetyCameras("cam")}));
    g.setDlcUpdates(byKey({content("voice")}));
    g.setOptionalFirmware(firmwareByKey({firmware("OPT")}));
    const auto r = UpdateRequest::installAllRequestWithUpdateGroup(g);
    EXPECT_EQ(r.isComputerOnly(), c.computerOnly);
    EXPECT_EQ(identifiers(r.computerUpdates()), QStringList{QStringLiteral("PC.1.0")});
    EXPECT_EQ(identifiers(r.mapReinstalls()), QStringList{QStringLiteral("NA.1.0")});
    EXPECT_EQ(identifiers(r.safetyCameraUpdates()), QStringList{QStringLiteral("cam")});
    EXPECT_EQ(identifiers(r.dlcUpdates()), QStringList{QStringLiteral("voice")});
    EXPECT_TRUE(r.otherSoftware().isEmpty()) << "optional software is not part of install-all";
  }
}

TEST_F(UpdateRequestTest, OptionalUpdatesGoToTheListOfTheirKind) {
  const auto r = UpdateRequest::updateRequestWithOptionalUpdates(
      {QVariant::fromValue(firmware("SW")), mapUpdate("EU"), computerMap("PC"), QVariant::fromValue(languagePack("de")),
       content("voice"), safetyCameras("cam"), item("sec", kUpdateTypeBrindleMap), item("garage", kUpdateTypeGarage),
       universalMapItem("World")});
  EXPECT_EQ(identifiers(r.otherSoftware()), QStringList{QStringLiteral("SW")});
  EXPECT_TRUE(r.importantSoftware().isEmpty());
  EXPECT_EQ(identifiers(r.maps()), QStringList{QStringLiteral("EU.1.0")});
  EXPECT_EQ(identifiers(r.computerUpdates()), QStringList{QStringLiteral("PC.1.0")});
  EXPECT_EQ(r.languagePacks().size(), 1);
  EXPECT_EQ(identifiers(r.dlcUpdates()), QStringList{QStringLiteral("voice")});
  EXPECT_EQ(identifiers(r.safetyCameraUpdates()), QStringList{QStringLiteral("cam")});
  EXPECT_EQ(identifiers(r.brindleMapUpdates()), QStringList{QStringLiteral("sec")});
  EXPECT_EQ(identifiers(r.universalMaps()), QStringList{QStringLiteral("World")});
  // The type-4 update is dropped; everything else is queued once, in the fixed order.
  EXPECT_EQ(listed(r), (QStringList{"EU.1.0", "World", "SW", "PC.1.0", "LP-de", "voice", "cam", "sec"}));
}

TEST_F(UpdateRequestTest, ChosenUpdatesKeepRequiredSoftwareFirstAndEveryChosenSoftwareOnce) {
  MutableUpdateGroup g;
  const auto required = firmware("REQ", 1);
  const auto optional = firmware("OPT", 2);
  g.setRecommendedFirmware(firmwareByKey({required, optional}));
  g.setMapUpdates(byKey({mapUpdate("EU"), mapUpdate("NA")}));
  g.setMapReinstalls(byKey({mapUpdate("AU")}));
  g.setRejectedMaps(byKey({mapUpdate("SA")}));
  // Chosen: the required update again, an optional one, and a required one the group does not
  // recommend (kept: every chosen software update is installed).
  const auto notRecommended = firmware("EXTRA", 2, true);
  const auto r = UpdateRequest::updateRequestWithUpdates({QVariant::fromValue(required), QVariant::fromValue(optional),
                                                          QVariant::fromValue(notRecommended), mapUpdate("EU")},
                                                         g);
  EXPECT_EQ(identifiers(r.importantSoftware()), (QStringList{"REQ", "OPT", "EXTRA"}));
  EXPECT_TRUE(r.otherSoftware().isEmpty());
  EXPECT_EQ(identifiers(r.maps()), QStringList{QStringLiteral("EU.1.0")});
  EXPECT_EQ(identifiers(r.unqueuedMaps()), QStringList{QStringLiteral("NA.1.0")});
  EXPECT_EQ(identifiers(r.mapReinstalls()), QStringList{QStringLiteral("AU.1.0")});
  EXPECT_EQ(identifiers(r.rejectedMaps()), QStringList{QStringLiteral("SA.1.0")});
  EXPECT_FALSE(r.isComputerOnly());
}

TEST_F(UpdateRequestTest, ChosenUpdatesComputerOnlyFlag) {
  MutableUpdateGroup g;
  g.setComputerOnlyUpdates(byKey({computerMap("PC")}));
  g.setRecommendedFirmware(firmwareByKey({firmware("REQ", 1), firmware("OPT", 2)}));
  struct Case {
    const char* name;
    QVariantList chosen;
    bool computerOnly;
  } cases[] = {
      {"nothing chosen", {}, true},
      {"a computer-only map", {computerMap("PC")}, true},
      {"a computer map not in the group", {computerMap("XX")}, false},
      {"a universal map", {computerMap("PC"), universalMapItem("World")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = UpdateRequest::updateRequestWithUpdates(c.chosen, g);
    EXPECT_EQ(r.isComputerOnly(), c.computerOnly);
    EXPECT_EQ(identifiers(r.importantSoftware()), QStringList{QStringLiteral("REQ")});
  }
}

TEST_F(UpdateRequestTest, ReinstallAndRegionChange) {
  MutableUpdateGroup g;
  g.setMapUpdates(byKey({mapUpdate("EU"), mapUpdate("NA")}));
  g.setComputerOnlyReinstalls(byKey({computerMap("PC")}));
  g.setUniversalMapUpdates({universalMap("World"), universalMap("Alps")});
  g.setMapReinstalls(byKey({mapUpdate("AU")}));

  const auto map = UpdateRequest::reinstallRequestWithUpdate(mapUpdate("EU"), g);
  EXPECT_EQ(identifiers(map.maps()), QStringList{QStringLiteral("EU.1.0")});
  EXPECT_TRUE(map.computerUpdates().isEmpty());
  EXPECT_EQ(identifiers(map.unqueuedMaps()), QStringList{QStringLiteral("NA.1.0")});
  EXPECT_EQ(identifiers(map.universalMaps()), (QStringList{"World", "Alps"}));
  EXPECT_FALSE(map.isRegionChange());

  const auto computer = UpdateRequest::reinstallRequestWithUpdate(computerMap("PC"), g);
  EXPECT_EQ(identifiers(computer.computerUpdates()), QStringList{QStringLiteral("PC.1.0")});
  EXPECT_TRUE(computer.isComputerOnly());
  EXPECT_FALSE(UpdateRequest::reinstallRequestWithUpdate(computerMap("OTHER"), g).isComputerOnly());

  // The reinstalled universal map is installed, followed by the group's other universal maps.
  const auto universal = UpdateRequest::reinstallRequestWithUpdate(universalMapItem("Alps"), g);
  EXPECT_EQ(identifiers(universal.universalMaps()), (QStringList{"Alps", "World"}));
  EXPECT_TRUE(universal.maps().isEmpty());

  const auto region = UpdateRequest::changeRegionRequestWithMapUpdate(mapUpdate("EU"), g);
  EXPECT_TRUE(region.isRegionChange());
  EXPECT_EQ(identifiers(region.maps()), QStringList{QStringLiteral("EU.1.0")});
}

TEST_F(UpdateRequestTest, SmallFactories) {
  MutableUpdateGroup g;
  g.setRecommendedFirmware(firmwareByKey({firmware("REC")}));
  g.setOptionalFirmware(firmwareByKey({firmware("OPT")}));

  const auto sd = UpdateRequest::sdCardMapInstallRequest(item("card-map", 0));
  EXPECT_EQ(sd.sdCardMaps().size(), 1);
  EXPECT_TRUE(sd.allQueuedUpdates().isEmpty());
  EXPECT_EQ(UpdateRequest::sdCardMapReinstallRequest(item("card-map", 0)).sdCardMaps().size(), 1);

  const auto brindle = UpdateRequest::brindleRequestWithUpdate(item("sec", kUpdateTypeBrindleMap));
  EXPECT_EQ(listed(brindle), QStringList{QStringLiteral("sec")});

  const auto golf = UpdateRequest::installAllRequestWithGolfSoftwareOnlyUpdateGroup(g);
  EXPECT_EQ(identifiers(golf.importantSoftware()), QStringList{QStringLiteral("REC")});
  EXPECT_EQ(identifiers(golf.otherSoftware()), QStringList{QStringLiteral("OPT")});

  const auto software = UpdateRequest::installSoftwaresRequestWithUpdateGroup(g);
  EXPECT_EQ(listed(software), QStringList{QStringLiteral("REC")});

  const auto firstParty = UpdateRequest::firstPartyUpdateRequestWithDetails({QStringLiteral("detail")}, g, 7);
  EXPECT_EQ(identifiers(firstParty.otherSoftware()), QStringList{QStringLiteral("REC")});
  EXPECT_EQ(firstParty.firstPartyDlc().size(), 1);
  EXPECT_TRUE(firstParty.isWebInstall());
  EXPECT_EQ(firstParty.productType(), 7u);

  const auto thirdParty = UpdateRequest::thirdPartyUpdateRequestWithUpdates(
      {content("voice"), safetyCameras("cam"), mapUpdate("EU"), QVariant::fromValue(firmware("SW")),
       QVariant::fromValue(languagePack("de"))},
      WebInstallManifestDetails(), true);
  EXPECT_TRUE(thirdParty.isWebInstall());
  EXPECT_TRUE(thirdParty.isDashboardInstall());
  EXPECT_TRUE(thirdParty.manifest().has_value());
  EXPECT_EQ(listed(thirdParty), (QStringList{"EU.1.0", "SW", "voice", "cam"})) << "the language pack is dropped";
}

}  // namespace
