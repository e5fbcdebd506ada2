// The information tab's account section as drawn offscreen: the profile picture keeps its room
// from the name beside it, and the Edit Profile link's title starts where the name and the
// details above it start.

#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"

#include <QLabel>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The information tab of a device linked to the fitness service, showing its profile.
class ManageInfoLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    hubtest::DeviceTraits traits;
    traits.unit = 3000000001;
    traits.segment = 4;
    traits.kinexa = true;
    tab = std::make_unique<GeneralInfoViewController>(
        DeviceTabParts{std::make_shared<const ClientDevice>(hubtest::device(traits).fields()), fake,
                       OAuthUtil::sharedInstance(), &navigation, &banners});
    image = tab->findChild<QLabel*>(QStringLiteral("profileImage"));
    name = tab->findChild<QLabel*>(QStringLiteral("profileName"));
    ASSERT_TRUE(image && name);
    name->setText(QStringLiteral("Runner"));
    auto* pages = qobject_cast<QStackedWidget*>(image->parentWidget()->parentWidget());
    ASSERT_TRUE(pages);
    pages->setCurrentWidget(image->parentWidget());
    tab->resize(800, 600);
    tab->show();
    ASSERT_TRUE(image->isVisible() && name->isVisible());
  }
  // Where a widget's own point lies across the tab.
  int x(const QWidget* widget, QPoint point = {}) const { return widget->mapTo(tab.get(), point).x(); }

  ostrel::uitest::UiTestEnvironment env{0.05};
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
  std::unique_ptr<GeneralInfoViewController> tab;
  QLabel* image = nullptr;
  QLabel* name = nullptr;
};

}  // namespace

TEST_F(ManageInfoLayoutTest, TheProfilePictureKeepsItsRoomFromTheName) {
  const int gap = x(name) - x(image, QPoint(image->width(), 0));
  EXPECT_GE(gap, 12) << "the picture touches the name beside it";
}

TEST_F(ManageInfoLayoutTest, TheEditProfileTitleStartsWhereTheNameStarts) {
  LinkButton* edit = nullptr;
  for (LinkButton* link : name->parentWidget()->findChildren<LinkButton*>())
    if (link->text() == localizedString(QStringLiteral("EditKinexaProfile"))) edit = link;
  ASSERT_TRUE(edit);
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(x(edit, edit->titleRect().topLeft()), x(name, name->contentsRect().topLeft()))
      << "the link's title is out of line with the name above it";
}
