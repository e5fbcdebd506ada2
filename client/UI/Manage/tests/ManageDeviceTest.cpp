// The device management page on the fake service (the fitness service is the simulator's): its
// tabs and banners.

#include "client/UI/Manage/tests/ManageTestSupport.h"

using namespace managetest;

namespace {

// ---- The page

TEST_F(ManageTest, TabsByContentPurchases) {
  const struct {
    qint32 segment;
    QStringList kinds;
  } cases[] = {
      {4,
       {"GeneralInfoViewController", "UtilitiesViewController", "PurchasedDLCViewController", "PrivacyViewController"}},
      {33, {"GeneralInfoViewController", "UtilitiesViewController", "PrivacyViewController"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    ManageDeviceViewController page(parts(make(fields(c.segment))),
                                    ManagePageArguments{QStringLiteral("010-1"), std::nullopt, true});
    EXPECT_EQ(page.tabKinds(), c.kinds);
    EXPECT_EQ(page.tabControl()->count(), c.kinds.size());
    EXPECT_EQ(page.tabTitles().first(), "Info");
    EXPECT_EQ(page.tabTitles().last(), "Privacy");
    EXPECT_EQ(page.selectedTab(), "GeneralInfoViewController");
    // A page for a purchase opens on the purchased content when the device has it.
    page.viewWillAppear(false);
    EXPECT_EQ(page.selectedTab(), c.segment == 4 ? "PurchasedDLCViewController" : "GeneralInfoViewController");
    page.setSelectedTab(QStringLiteral("NoSuchTab"));
    EXPECT_EQ(page.selectedTab(), c.segment == 4 ? "PurchasedDLCViewController" : "GeneralInfoViewController");
    EXPECT_EQ(ostrel::uitest::leaves(page), true);
  }
}

TEST_F(ManageTest, TheConsentBannerComesOnceAndOpensPrivacy) {
  ManageDeviceViewController page(parts(make(fields(4, {}, true))));
  page.viewWillAppear(false);
  page.viewDidAppear(false);
  Decoder sent = argumentsOf("getConsent:");
  EXPECT_EQ(sent.decodeRecord<GetConsentRequest>().consentType, kConsentTypeKinexaUpload);
  auto answer = [&](quint32 unit, ConsentType type, ConsentState state) {
    hubtest::fire(fake, [&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{type, state, unit, {}}, std::nullopt);
    });
  };
  answer(kOtherUnit, kConsentTypeKinexaUpload, kConsentStateUnknown);
  answer(kUnit, kConsentTypeAccountDeviceUpload, kConsentStateUnknown);
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateGranted);
  EXPECT_FALSE(page.privacyNotification()) << "another device, another type or a granted consent post nothing";
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateUnknown);
  ASSERT_TRUE(page.privacyNotification());
  const PageNotificationPtr first = page.privacyNotification();
  EXPECT_EQ(first->displayText(), "A consent this device needs has not been given. Open Privacy to review it.");
  EXPECT_EQ(first->type(), 2);
  EXPECT_EQ(first->displayType(), kBannerDisplayWarning);
  EXPECT_EQ(banners.currentNotification(), first);
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateExpired);
  EXPECT_EQ(page.privacyNotification(), first) << "posted once per page";
  first->action()();
  EXPECT_EQ(page.selectedTab(), "PrivacyViewController");
  // Choosing the privacy tab takes the banner away.
  page.tabControlPressed(0);
  page.tabControlPressed(page.tabKinds().indexOf("PrivacyViewController"));
  settle();
  EXPECT_NE(banners.currentNotification(), first);
  // Leaving removes the device's banners and the global ones.
  banners.postNotification(PageNotification::notificationForDevice(kUnit, QStringLiteral("x"), 3, 0));
  page.viewWillDisappear(false);
  settle();
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
}

TEST_F(ManageTest, SyncResultsAndASuspendedAccountPostDeviceBanners) {
  // The information tab reads the profile too.
  for (int i = 0; i < 2; ++i)
    script("GET", "/userprofile-service/socialProfile", 200, R"({"userRoles":["ROLE_PARTIALLY_SUSPENDED"]})");
  signInDevice(kUnit);
  ManageDeviceViewController page(parts(make(fields(4, {}, true))));
  page.viewWillAppear(false);
  ASSERT_TRUE(waitUntil([&] { return banners.hasNotificationOfType(3, kUnit); }, 10s));
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("DataDeletedBanner")));
  hubtest::fire(fake, [](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, std::nullopt); });
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("ErrorSyncing")));
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
}

}  // namespace
