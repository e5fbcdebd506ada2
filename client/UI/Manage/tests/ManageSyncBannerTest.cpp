// The device management page's banner at the end of a fitness-service sync of its device: it says
// what the sync did, read from the service's record of the sync's operations, in the words the
// dashboard uses; the sync of another device posts nothing on the page; a sync that found nothing
// new leaves an install's banner but replaces the error of the sync before.

#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUnit = 3000000002;
constexpr int kDeviceBannerType = 3;

}  // namespace

class ManageSyncBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.useShippedStrings();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    banners.setFilterUnitID(kUnit);
  }
  static ClientDevicePtr device() {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.kinexa = true;
    return std::make_shared<const ClientDevice>(hubtest::device(traits).fields());
  }
  QString shown() const {
    const auto banner = banners.currentNotification();
    return banner ? banner->displayText() : QString();
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
};

TEST_F(ManageSyncBannerTest, TheSyncCompleteBannerSaysWhatTheSyncDid) {
  using update_fixtures::SyncEnd;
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
    ManageDeviceViewController page({device(), fake, OAuthUtil::sharedInstance(), &navigation, &banners});
    page.viewWillAppear(false);
    hubtest::fire(fake, [&](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(synced); });
    if (c.summary.isEmpty()) {
      EXPECT_FALSE(banners.hasNotificationOfType(kDeviceBannerType, kUnit));
    } else {
      ASSERT_TRUE(banners.currentNotification());
      EXPECT_EQ(banners.currentNotification()->displayText().toStdString(), c.summary.toStdString());
      EXPECT_EQ(banners.currentNotification()->displayType(), c.displayType);
    }
    page.viewWillDisappear(false);  // takes the device's banners down
    hubtest::settle();
  }
}

// The banner of an install (the software is on the device) stays through a sync that found
// nothing new; the page's own error of the sync before gives way to the next sync's result,
// whatever it found.
TEST_F(ManageSyncBannerTest, ASyncWithNothingNewLeavesTheInstallsBannerAndReplacesTheErrorBeforeIt) {
  const update_fixtures::SyncEnd nothingNew = update_fixtures::syncEnds().at(1);
  ASSERT_EQ(nothingNew.summary, QStringLiteral("Sync Complete: there was nothing new to send to Kinexa."));
  fake.replyList<DeviceOpProgress>("getCurrentSyncProgressesForDevice:", nothingNew.ended);
  ManageDeviceViewController page({device(), fake, OAuthUtil::sharedInstance(), &navigation, &banners});
  page.viewWillAppear(false);
  const QString installed = QStringLiteral("The software update is on your Forelan 245 and installs when it restarts.");
  banners.postNotification(
      PageNotification::notificationForDevice(kUnit, installed, kDeviceBannerType, kBannerDisplayInformation));
  const auto syncEnds = [&] {
    hubtest::fire(fake, [](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
  };
  syncEnds();
  EXPECT_EQ(shown(), installed);

  banners.dismissNotificationOfType(kDeviceBannerType, kUnit);  // closed by the user
  hubtest::fire(fake, [](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, std::nullopt); });
  EXPECT_EQ(shown(), QStringLiteral("The sync with Kinexa did not finish. Try again later."));
  syncEnds();
  EXPECT_EQ(shown(), nothingNew.summary);
  page.viewWillDisappear(false);
  hubtest::settle();
}
