// The map options page: which sections it offers for a map offer on a device, and the request
// each choice hands to the update wizard.

#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <gtest/gtest.h>
#include <utility>

using hubtest::DeviceTraits;

namespace {

MapContentPtr content(const char* part, bool recommended) {
  auto c = std::make_shared<MapContent>();
  c->setPartNumber(QString::fromLatin1(part));
  c->setDisplayName(QStringLiteral("Region ") + QString::fromLatin1(part));
  c->setIsRecommended(recommended);
  return c;
}

MapUpdate mapUpdate(bool reinstall, bool samePart, bool computer) {
  MapUpdate u;
  u.setUpdateKey(MapUpdateKey(2, QStringLiteral("NA"), 2026, 20));
  u.setDisplayName(QStringLiteral("North America"));
  u.setDisplayVersion(QStringLiteral("2026.20"));
  u.setMapInstallTypes(reinstall ? kMapInstallTypeReinstall : 0);
  u.setContents({content("010-ROOT", false), content(samePart ? "010-ROOT" : "010-EAST", true)});
  if (computer) {
    auto c = std::make_shared<ComputerMapUpdate>();
    c->setUpdateKey(MapUpdateKey(16, QStringLiteral("NA-PC"), 2026, 20));
    u.setComputerUpdate(c);
  }
  return u;
}

// A golf course to reinstall, named after its part number.
MapUpdate golfCourse(const char* code, const char* part) {
  MapUpdate u = mapUpdate(true, true, false);
  u.setUpdateKey(MapUpdateKey(2, QString::fromLatin1(code), 2026, 1));
  u.setContents({content(part, false), content(part, true)});
  return u;
}

class MapOptionsTest : public ::testing::Test {
 protected:
  MapOptionsTest() {
    hubtest::sharedItemsClient();
    env.useStrings({});
  }
  ~MapOptionsTest() override { active.reset(); }

  std::unique_ptr<MapOptionsViewController> page(const DeviceTraits& device, MapOptionsOffer offer) {
    active.setDevice(hubtest::devicePtr(device));
    auto p = std::make_unique<MapOptionsViewController>(fake, stack, banners, active, std::move(offer));
    p->setRequestStarter([this](const MapOptionsRequest& r) { requests << r; });
    return p;
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  FakeIpcClient fake;
  NavigationController stack{QRect(0, 0, 800, 600)};
  ostrel::uitest::ProgramBannerBar banners;
  ActiveItem& active = ActiveItem::sharedInstance();
  QList<MapOptionsRequest> requests;
};

TEST_F(MapOptionsTest, SectionsFollowTheOfferAndTheDevice) {
  struct Case {
    const char* name;
    qint32 segment;
    bool reinstall, samePart, computer;
    bool change, toComputer;
  };
  const std::vector<Case> cases = {
      {"a reinstall of another region", 2, true, false, true, true, true},
      {"same region, not worldwide: no change", 2, true, true, false, false, false},
      {"not a reinstall: no change", 2, false, false, false, false, false},
      {"worldwide device: parts differ, so change; never to the computer", 24, false, false, true, true, false},
      {"automotive OEM device: no install to the computer", 14, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapOptionsOffer offer;
    offer.mapUpdate = mapUpdate(c.reinstall, c.samePart, c.computer);
    auto p = page({.unit = 1, .segment = c.segment}, offer);
    EXPECT_EQ(p->changeSectionShown(), c.change);
    EXPECT_EQ(p->installToComputerSectionShown(), c.toComputer);
    EXPECT_EQ(p->displayNameText(),
              QStringLiteral("MapLabel Region %1 2026.20").arg(c.samePart ? "010-ROOT" : "010-EAST"));
  }
}

TEST_F(MapOptionsTest, ChoicesBecomeRequests) {
  MapOptionsOffer offer;
  offer.mapUpdate = mapUpdate(true, false, true);
  auto p = page({.unit = 1, .segment = 2}, offer);
  p->changeRegion();
  p->reinstallMap();
  p->installMapToComputerClicked();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_EQ(requests[0].kind, MapOptionsRequest::Kind::ChangeRegion);
  EXPECT_EQ(requests[1].kind, MapOptionsRequest::Kind::Reinstall);
  EXPECT_EQ(requests[2].kind, MapOptionsRequest::Kind::ComputerInstall);
  EXPECT_EQ(requests[0].updateKeys, QStringList{offer.identifier()});
  EXPECT_NE(requests[2].updateKeys, requests[0].updateKeys) << "the computer update's key";

  // A change the offer does not support starts nothing.
  requests.clear();
  MapOptionsOffer same;
  same.mapUpdate = mapUpdate(true, true, false);
  auto q = page({.unit = 1, .segment = 2}, same);
  q->changeRegion();
  q->installMapToComputerClicked();
  EXPECT_TRUE(requests.isEmpty());

  // A regional-section offer: a Brindle request either way; a computer map: a reinstall.
  MapOptionsOffer brindle;
  brindle.brindleOffer = BrindleMapOffer{};
  brindle.brindleOffer->identifier = QStringLiteral("k9");
  auto b = page({.unit = 1, .segment = 14, .brindle = true}, brindle);
  EXPECT_FALSE(b->changeSectionShown());
  b->changeRegion();
  MapOptionsOffer computer;
  computer.computerUpdate = *mapUpdate(true, false, true).computerUpdate();
  page({.unit = 1, .segment = 2}, computer)->changeRegion();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].kind, MapOptionsRequest::Kind::Brindle);
  EXPECT_EQ(requests[0].updateKeys, QStringList{"k9"});
  EXPECT_EQ(requests[1].kind, MapOptionsRequest::Kind::Reinstall);
}

TEST_F(MapOptionsTest, GolfCoursesReinstallOneByOneAndChangeAllTogether) {
  const auto course = [](const char* code) {
    MapUpdate u = mapUpdate(true, true, false);
    u.setUpdateKey(MapUpdateKey(2, QString::fromLatin1(code), 2026, 1));
    return u;
  };
  MutableUpdateGroup group;
  group.setMapReinstalls({{course("C1").updateKey(), QVariant::fromValue(course("C1"))},
                          {course("C2").updateKey(), QVariant::fromValue(course("C2"))}});
  group.setRejectedMaps({{course("C3").updateKey(), QVariant::fromValue(course("C3"))}});
  active.setDevice(hubtest::devicePtr({.unit = 1, .segment = 3}));
  MapOptionsViewController p(fake, stack, banners, active, MapOptionsViewController::GolfForm{}, group.copy());
  p.setRequestStarter([this](const MapOptionsRequest& r) { requests << r; });
  ASSERT_EQ(p.reinstallModels().size(), 2);
  EXPECT_EQ(p.reinstallModels().first().displayName, "Region 010-ROOT 2026.20");
  EXPECT_TRUE(p.changeSectionShown()) << "rejected maps offer the change";
  EXPECT_FALSE(p.installToComputerSectionShown());
  p.reinstallCourse(1);
  p.reinstallCourse(2);  // no such row
  p.changeRegion();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].kind, MapOptionsRequest::Kind::Reinstall);
  EXPECT_EQ(requests[0].updateKeys, QStringList{p.reinstallModels().at(1).update.updateKey().identifier()});
  EXPECT_EQ(requests[1].kind, MapOptionsRequest::Kind::AllCourses);
  EXPECT_EQ(requests[1].updateKeys.size(), 3) << "every course, reinstall and rejected map";
}

// The courses stand by name, whatever order the group holds them in (a hash, whose order changes
// from one run of the program to the next), and each row's button reinstalls the course it names.
TEST_F(MapOptionsTest, TheCoursesAreListedByName) {
  MutableUpdateGroup group;
  UpdateGroup::ObjectsByKey reinstalls;
  for (const auto& [code, part] : {std::pair{"C1", "LINKS"}, std::pair{"C2", "DUNES"}, std::pair{"C3", "ARROWHEAD"},
                                   std::pair{"C4", "BAYSIDE"}, std::pair{"C5", "MEADOWS"}, std::pair{"C6", "CANYON"}})
    reinstalls.insert(golfCourse(code, part).updateKey(), QVariant::fromValue(golfCourse(code, part)));
  group.setMapReinstalls(reinstalls);
  active.setDevice(hubtest::devicePtr({.unit = 1, .segment = 3}));
  MapOptionsViewController p(fake, stack, banners, active, MapOptionsViewController::GolfForm{}, group.copy());
  p.setRequestStarter([this](const MapOptionsRequest& r) { requests << r; });
  const QStringList byName{"Region ARROWHEAD 2026.20", "Region BAYSIDE 2026.20", "Region CANYON 2026.20",
                           "Region DUNES 2026.20",     "Region LINKS 2026.20",   "Region MEADOWS 2026.20"};
  QStringList listed;
  for (const auto& model : p.reinstallModels()) listed << model.displayName;
  EXPECT_EQ(listed, byName);
  const auto* reinstall = p.findChild<QWidget*>(QStringLiteral("reinstallMapView"));
  ASSERT_TRUE(reinstall);
  QStringList drawn;
  for (const QLabel* label : reinstall->findChildren<QLabel*>(QStringLiteral("courseName"))) drawn << label->text();
  EXPECT_EQ(drawn, byName);
  p.reinstallCourse(2);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].updateKeys, QStringList{golfCourse("C6", "CANYON").updateKey().identifier()});
}

// The golf page as it shows: a reinstall button for each course, read by the course it
// reinstalls, in place of the map's own button.
TEST_F(MapOptionsTest, EachCourseShowsAReinstallButtonOfItsOwn) {
  env.useShippedStrings();
  MutableUpdateGroup group;
  group.setMapReinstalls(
      {{golfCourse("C1", "010-LINKS").updateKey(), QVariant::fromValue(golfCourse("C1", "010-LINKS"))},
       {golfCourse("C2", "010-DUNES").updateKey(), QVariant::fromValue(golfCourse("C2", "010-DUNES"))}});
  active.setDevice(hubtest::devicePtr({.unit = 1, .name = QStringLiteral("Pavlin 760"), .segment = 3}));
  MapOptionsViewController p(fake, stack, banners, active, MapOptionsViewController::GolfForm{}, group.copy());
  p.resize(800, 600);
  p.show();
  const auto* reinstall = p.findChild<QWidget*>(QStringLiteral("reinstallMapView"));
  ASSERT_TRUE(reinstall);
  QStringList shown;
  QSet<QString> readAs;
  for (const QPushButton* button : reinstall->findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    shown << button->objectName();
    readAs << button->accessibleName();
  }
  EXPECT_EQ(shown, (QStringList{"courseReinstall0", "courseReinstall1"}));
  EXPECT_EQ(readAs.size(), 2) << "each read by its own course";
  ostrel::uitest::saveSnapshot(&p, QStringLiteral("MapOptionsViewController-golf"));
}

}  // namespace
