// The device management page's banner at the end of a fitness-service sync of its device: it says
// what the sync did, read from the service's record of the sync's operations, in the words the
// dashboard uses; the sync of another device posts nothing on the page.

#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUnit = 3000000002;
constexpr int kDeviceBannerType = 3;

}  // namespace

TEST(ManageSyncBannerTest, TheSyncCompleteBannerSaysWhatTheSyncDid) {
  using update_fixtures::SyncEnd;
  ostrel::uitest::UiTestEnvironment env{0.05};
  env.useShippedStrings();
  FakeIpcClient fake;
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  NotificationViewController banners;
  banners.setFilterUnitID(kUnit);
  NavigationController navigation{QRect(0, 0, 800, 560)};
  hubtest::DeviceTraits traits;
  traits.unit = kUnit;
  traits.kinexa = true;
  const auto device = std::make_shared<const ClientDevice>(hubtest::device(traits).fields());
  QList<std::pair<quint32, SyncEnd>> cases;
  for (const SyncEnd& end : update_fixtures::syncEnds()) cases.append({kUnit, end});
  // Another device's sync, whatever it did, is no news for this page.
  SyncEnd other = update_fixtures::syncEnds().first();
  other.name = "another device";
  other.summary.clear();
  cases.append({kOtherUnit, other});
  for (const auto& [synced, c] : cases) {
    SCOPED_TRACE(c.name);
    fake.replyList<DeviceOpProgress>("getCurrentSyncProgressesForDevice:", c.ended);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", c.awaitsRestartReply());
    ManageDeviceViewController page({device, fake, OAuthUtil::sharedInstance(), &navigation, &banners});
    page.viewWillAppear(false);
    hubtest::fire(fake, [&](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(synced); });
    if (c.summary.isEmpty()) {
      EXPECT_FALSE(banners.hasNotificationOfType(kDeviceBannerType, kUnit));
    } else {
      ASSERT_TRUE(banners.currentNotification());
      EXPECT_EQ(banners.currentNotification()->displayText().toStdString(), c.summary.toStdString());
      EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplaySuccess);
    }
    page.viewWillDisappear(false);  // takes the device's banners down
    hubtest::settle();
  }
}
