// The device hub's banners: the one-time banners and the banner of new devices.

#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

// ---- Banners

TEST_F(DeviceHubTest, OneTimeBannersShowUntilAnItemIsChosen) {
  struct Case {
    const char* name;
    bool welcomeShown, welcomeBanner, privacyBanner;
    const char* banner;
    bool privacySetAfter;
  };
  const std::vector<Case> cases = {
      {"first run: only the welcome banner", true, false, false, "WelcomeBanner", true},
      {"past the welcome banner: the privacy banner", true, true, false, "PrivacyUpdated", false},
      {"both seen", true, true, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(c.welcomeShown, QString::fromLatin1(kHubWelcomeShownKey));
    defaults.setBool(c.welcomeBanner, QString::fromLatin1(kWelcomeBannerShownKey));
    defaults.setBool(c.privacyBanner, QString::fromLatin1(kPrivacyBannerShownKey));
    makeHub();
    hub->showOneTimeBannerIfNeeded();
    settle();
    const PageNotificationPtr current = banners.currentNotification();
    EXPECT_EQ(current ? current->displayText() : QString(), c.banner);
    EXPECT_EQ(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)), c.privacySetAfter);
    banners.dismissAllGlobalNotifications();
    stack.setViewControllers({});
    settle();
  }
  // An item chosen before the hub showed a banner (a device's dashboard opened as the program
  // starts) ends neither: they come when the hub first shows.
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(false, QString::fromLatin1(kWelcomeBannerShownKey));
  defaults.setBool(false, QString::fromLatin1(kPrivacyBannerShownKey));
  hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending, {});
  hub->loadHubItems();  // as the hub does when it is about to show, before it is on screen
  settle();
  ASSERT_FALSE(hub->sortedItems().isEmpty());
  hub->selectItem(hub->sortedItems().last(), true);
  EXPECT_FALSE(defaults.boolForKey(QString::fromLatin1(kWelcomeBannerShownKey)));
  EXPECT_FALSE(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)));
  delete hub;
  stack.setViewControllers({});
  settle();
  // Choosing an item ends the banner the hub showed: the welcome banner, then the privacy one.
  for (const char* key : {kWelcomeBannerShownKey, kPrivacyBannerShownKey}) {
    SCOPED_TRACE(key);
    makeHub();
    hub->showOneTimeBannerIfNeeded();
    settle();
    hub->selectItem(hub->sortedItems().last(), true);
    EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(key)));
    banners.dismissAllGlobalNotifications();
    stack.setViewControllers({});
    settle();
  }
  EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)));
}

TEST_F(DeviceHubTest, NewDevicesShareOneBannerUntilTheyAreUnplugged) {
  makeHub();
  const ClientDeviceInfo first = ClientDeviceInfo::fromCardInfo(11, "One", {}, {});
  const ClientDeviceInfo second = ClientDeviceInfo::fromCardInfo(12, "Two", {}, {});
  hub->showAddDeviceNotification({first, second});
  settle();
  const PageNotificationPtr banner = banners.currentNotification();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->displayText(), "NewDeviceFoundBannerText");
  EXPECT_EQ(banner->type(), 2);
  // Reported again: nothing new, also after the banner was closed.
  banners.dismissNotification(banner);
  settle();
  fire([&](IPCClientListener& l) { l.newDeviceConnected(first); });
  EXPECT_FALSE(banners.currentNotification());
  // Unplugging one clears its record only.
  fire([&](IPCClientListener& l) { l.newDeviceDisconnected(first); });
  EXPECT_FALSE(hub->hasNewDeviceBanner(11));
  EXPECT_TRUE(hub->hasNewDeviceBanner(12));
  // Not while another page is on top.
  stack.pushViewController(new QWidget, false);
  settle();
  fire([&](IPCClientListener& l) { l.newDeviceConnected(first); });
  EXPECT_FALSE(hub->hasNewDeviceBanner(11));
}

// The program as shipped has the device search: the hub offers to add a device (the add item and
// the new-device banner open the search page built in, no stand-in) and, since a device removed
// can be added back, to remove devices and accounts.
TEST_F(DeviceHubTest, WithTheDeviceSearchBuiltInTheHubAddsAndRemoves) {
  PageFactory::setStandInsAllowed(false);
  struct Restore {
    ~Restore() { PageFactory::setStandInsAllowed(true); }
  } restore;
  // The search built in: a maker under its door, which keeps what it was opened with.
  PageFactory::registerPage<doors::DeviceSearchPage>(
      [](const PageContext&, const doors::DeviceSearchPage::Args& args) -> QWidget* {
        return new PlaceholderPage(doors::nameOf<doors::DeviceSearchPage>(), page_factory_detail::toMap(args));
      });
  ASSERT_TRUE(PageFactory::hasPage(QString::fromLatin1(kDeviceSearchPage)));
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Forelan 245"})});
  makeHub();
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Zephyr")}}); });
  ASSERT_EQ(hub->sortedItems().size(), 3);
  EXPECT_EQ(hub->sortedItems().last()->itemType(), HubItemTypeAdd);
  for (DeviceHubItem* i : hub->sortedItems()) {
    if (i->itemType() == HubItemTypeAdd) continue;
    SCOPED_TRACE(i->displayName().toStdString());
    DeviceHubView view(i, hub);
    ASSERT_NE(view.deleteMenuItem(), nullptr);
    EXPECT_EQ(view.deleteMenuItem()->objectName(), QStringLiteral("RemoveFromOstrel"));
  }
  // A device the service does not know yet: the banner's action opens the search.
  hub->showAddDeviceNotification({ClientDeviceInfo::fromCardInfo(11, "One", {}, {})});
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "NewDeviceFoundBannerText");
  ASSERT_TRUE(banners.currentNotification()->action());
  banners.currentNotification()->action()();
  stack.finishAnimation();
  settle();
  ASSERT_EQ(topPage(), QString::fromLatin1(kDeviceSearchPage));
  const doors::DeviceSearchPage::Args search = topArguments<doors::DeviceSearchPage>();
  EXPECT_TRUE(search.findAntDevices);
  EXPECT_FALSE(search.marineOnly);
  stack.setViewControllers({hub});
  settle();
}

}  // namespace
