// The device hub and the dashboards it opens: a card's dashboard goes back to the hub when its
// card goes away.

#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

TEST_F(DeviceHubTest, SdCardsAndTheAddItemOpenTheirPagesAtOnce) {
  // The hub opens its dashboards through their door; the card's dashboard is the real one.
  registerDashboardPage();
  service.setCards({hubtest::card("card-1", "Europe SD")});
  makeHub();
  hub->selectItem(hub->hubItemForUpdatableSdUniqueID("card-1"), true);
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  auto* dashboard = qobject_cast<DashboardViewController*>(stack.topViewController());
  ASSERT_TRUE(dashboard->updatableSdCard().has_value());
  EXPECT_EQ(dashboard->updatableSdCard()->uniqueCardId, "card-1");
  EXPECT_EQ(fake.count("getConsent:"), 0);
  // Its card going away returns to the hub.
  fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(hubtest::card("card-1", "Europe SD")); });
  settle();
  EXPECT_EQ(topPage(), "DeviceHubViewController");

  hub->selectItem(hub->sortedItems().last(), true);
  settle();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
  auto* search = qobject_cast<PlaceholderPage*>(stack.topViewController());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->arguments().value("findAntDevices"), true);
}

}  // namespace
