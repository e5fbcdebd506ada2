// The maps tab of the device management page: its boxes by what the update group holds, the map
// rows and installing a map.

#include "client/UI/Manage/tests/ManageTestSupport.h"

using namespace managetest;

namespace {

// ---- The maps tab

TEST_F(ManageTest, MapBoxesByWhatTheUpdateGroupHolds) {
  using update_fixtures::mapUpdate;
  auto keyed = [](const QVariantList& maps) {
    UpdateGroup::ObjectsByKey byKey;
    for (const QVariant& map : maps) byKey.insert(map.value<MapUpdate>().updateKey(), map);
    return byKey;
  };
  const struct {
    const char* name;
    int updates, reinstalls;
    bool forSale, noGroup;
    bool hideUpdates, hideReinstall, hidePurchase, hideSearch, hidePopUp;
    int tableHeight;
  } cases[] = {
      {"no group", 0, 0, false, true, true, true, true, false, false, 0},
      {"updates only", 1, 0, false, false, false, true, true, true, false, 32},
      {"three updates", 3, 0, false, false, false, true, true, true, false, 96},
      {"four updates", 4, 0, false, false, false, true, true, true, false, 128},
      {"ten updates", 10, 0, false, false, false, true, true, true, false, 128},
      {"one reinstall", 0, 1, false, false, true, false, true, true, true, 0},
      {"one of each", 1, 1, false, false, false, false, true, true, false, 32},
      {"two reinstalls", 0, 2, false, false, true, false, true, true, false, 0},
      {"for sale only", 0, 0, true, false, true, true, false, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noGroup) {
      fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
    } else {
      MutableUpdateGroup group(hubtest::group(kUnit, 0));
      QVariantList updates, reinstalls;
      for (int i = 0; i < c.updates; ++i) updates << mapUpdate(QStringLiteral("Update %1").arg(i));
      for (int i = 0; i < c.reinstalls; ++i) reinstalls << mapUpdate(QStringLiteral("Region %1").arg(i));
      group.setMapUpdates(keyed(updates));
      group.setMapReinstalls(keyed(reinstalls));
      if (c.forSale) group.setMapsForSale({PurchasableMap::withPartNumber(QStringLiteral("010-ROAD-2027"), {})});
      fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
    }
    ManageMapsViewController tab(parts(make(fields(2))));
    EXPECT_EQ(tab.shouldHideUpdatesAvailablePod(), c.hideUpdates);
    EXPECT_EQ(tab.shouldHideReinstallPod(), c.hideReinstall);
    EXPECT_EQ(tab.shouldHidePurchasePod(), c.hidePurchase);
    EXPECT_EQ(tab.shouldHideSearchForMapsPod(), c.hideSearch);
    EXPECT_EQ(tab.tableViewHeight(), c.tableHeight);
    if (!c.hideReinstall) {
      EXPECT_EQ(tab.isPopUpHidden(), c.hidePopUp);
    }
    EXPECT_EQ(tab.title(), "Manage Maps");
  }
}

TEST_F(ManageTest, TheMapRowsAndThePopUpListTheMapsByName) {
  const QStringList names{"Pacific", "Alps", "Nordic", "Caribbean", "Europe", "Iberia"};
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  UpdateGroup::ObjectsByKey updates, reinstalls;
  for (const QString& name : names) {
    const QVariant update = update_fixtures::mapUpdate(name);
    updates.insert(update.value<MapUpdate>().updateKey(), update);
    reinstalls.insert(update.value<MapUpdate>().updateKey(), update);
  }
  group.setMapUpdates(updates);
  group.setMapReinstalls(reinstalls);
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  ManageMapsViewController tab(parts(make(fields(2))));
  QStringList rows;
  for (const QLabel* label : tab.findChild<QWidget*>(QStringLiteral("tableView"))->findChildren<QLabel*>())
    rows << label->text();
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rows, sorted);
  const auto* popUp = tab.findChild<QComboBox*>();
  ASSERT_NE(popUp, nullptr);
  QStringList items;
  for (int i = 0; i < popUp->count(); ++i) items << popUp->itemText(i);
  EXPECT_EQ(items, sorted);
}

TEST_F(ManageTest, InstallingAMapAsksForItsAgreementThenOpensTheIntro) {
  QVariant update = update_fixtures::mapUpdate(QStringLiteral("Europe"));
  MapUpdate withEula = update.value<MapUpdate>();
  withEula.setEulaUrl(QUrl(QStringLiteral("http://127.0.0.1:1/eula/maps-europe")));
  update = QVariant::fromValue(withEula);
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  group.setMapUpdates({{withEula.updateKey(), update}});
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  QWidget window;
  auto* tab = new ManageMapsViewController(parts(make(fields(2))), &window);
  tab->installPressed(5);
  EXPECT_EQ(dialogs.openSheet(), nullptr) << "a row past the updates does nothing";
  tab->installPressed(0);
  QDialog* agreement = dialogs.openSheet();
  ASSERT_TRUE(agreement) << "the licence sheet";
  agreement->done(0);
  settle();
  EXPECT_EQ(navigation.viewControllers().size(), 2) << "declined: nothing opens";
  tab->installPressed(0);
  ASSERT_TRUE(dialogs.openSheet());
  dialogs.openSheet()->done(1);
  settle();
  ASSERT_EQ(navigation.viewControllers().size(), 3);
  EXPECT_EQ(PageStackController::pageName(navigation.topViewController()), "UpdateIntroViewController");
}

}  // namespace
