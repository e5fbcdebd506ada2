// The utilities tab of the device management page as drawn offscreen: its pods stand one row
// spacing apart, also around a pod that hid itself (the favourites of a device that backs up
// while no other device has favourites to give).

#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"

#include <QLayout>
#include <gtest/gtest.h>

TEST(ManageUtilitiesLayoutTest, ThePodsStandOneSpacingApartAlsoAroundAHiddenPod) {
  ostrel::uitest::UiTestEnvironment env{0.05};
  FakeIpcClient fake;
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
  // A Wi-Fi device of a kind that backs up: backup, (hidden) favourites, Wi-Fi, ...
  hubtest::DeviceTraits traits;
  traits.unit = 3000000001;
  traits.segment = 2;
  traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
  UtilitiesViewController tab({std::make_shared<const ClientDevice>(hubtest::device(traits).fields()), fake,
                               OAuthUtil::sharedInstance(), &navigation, &banners});
  tab.resize(600, 1600);
  tab.show();
  hubtest::settle();
  QWidget* table = tab.findChild<QWidget*>(QStringLiteral("tableView"));
  ASSERT_TRUE(table && table->layout());
  const QStringList names = tab.podNames();
  const qsizetype favourites = names.indexOf(QStringLiteral("FavoritesPodViewController"));
  ASSERT_GT(favourites, 0);
  ASSERT_LT(favourites + 1, names.size());
  ASSERT_TRUE(tab.itemForRow(int(favourites))->isHidden()) << "the favourites pod has nothing to offer";
  ASSERT_TRUE(tab.itemForRow(int(favourites - 1))->isVisible() && tab.itemForRow(int(favourites + 1))->isVisible());

  const int spacing = table->layout()->spacing();
  const int topMargin = table->layout()->contentsMargins().top();
  int previousBottom = -1;
  for (const QWidget* pod : tab.pods()) {
    if (!pod->isVisible()) continue;
    SCOPED_TRACE(pod->objectName().toStdString());
    const int top = pod->mapTo(table, QPoint(0, 0)).y();
    EXPECT_EQ(top - previousBottom - 1, previousBottom < 0 ? topMargin : spacing);
    previousBottom = top + pod->height() - 1;
  }
}
