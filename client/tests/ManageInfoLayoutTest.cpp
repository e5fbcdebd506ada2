// The information tab's account section as drawn offscreen: the profile picture keeps its room
// from the name beside it.

#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/NavigationController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"

#include <QLabel>
#include <QStackedWidget>
#include <gtest/gtest.h>

TEST(ManageInfoLayoutTest, TheProfilePictureKeepsItsRoomFromTheName) {
  ostrel::uitest::UiTestEnvironment env{0.05};
  FakeIpcClient fake;
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  NotificationViewController banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
  hubtest::DeviceTraits traits;
  traits.unit = 3000000001;
  traits.segment = 4;
  traits.kinexa = true;
  GeneralInfoViewController tab(std::make_shared<const ClientDevice>(hubtest::device(traits).fields()), fake,
                                OAuthUtil::sharedInstance(), &navigation, &banners);
  auto* image = tab.findChild<QLabel*>(QStringLiteral("profileImage"));
  auto* name = tab.findChild<QLabel*>(QStringLiteral("profileName"));
  ASSERT_TRUE(image && name);
  name->setText(QStringLiteral("Runner"));
  auto* pages = qobject_cast<QStackedWidget*>(image->parentWidget()->parentWidget());
  ASSERT_TRUE(pages);
  pages->setCurrentWidget(image->parentWidget());
  tab.resize(800, 600);
  tab.show();
  ASSERT_TRUE(image->isVisible() && name->isVisible());
  const int gap = name->mapTo(&tab, QPoint(0, 0)).x() - image->mapTo(&tab, QPoint(image->width(), 0)).x();
  EXPECT_GE(gap, 12) << "the picture touches the name beside it";
}
