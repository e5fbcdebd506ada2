// Renew on the Purchased tab of the device management page opens the content options page of
// that subscription, priced for the country chosen, against the web-service simulator.

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/DLC/DLCPages.h"
#include "client/UI/DLC/DLCProductViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Manage/tests/PurchasedTabFixture.h"
#include "client/UI/WLC/WlcPages.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace purchased_content_test;
using purchased_tab_test::row;

namespace {

// The road from the device management's Purchased tab to the content options page: the content
// pages (and the store's country choice) registered too.
class RenewTest : public purchased_tab_test::PurchasedContentTest {
 protected:
  void registerPages() override {
    PurchasedContentTest::registerPages();
    registerDLCPages();
    registerWlcPages();
  }
  void SetUp() override {
    PurchasedContentTest::SetUp();
    DLCOptionsViewController::setRebuildTimeoutMilliseconds(60000);
  }

  QPointer<DLCOptionsViewController> options;
};

// Renew on an expired subscription asks for the store's country with that part number (trying
// the list again after a server error) and opens the options of that subscription alone, priced
// for the chosen country; without a country nothing opens.
TEST_F(RenewTest, RenewAsksForTheCountryAndOffersOnlyThatSubscription) {
  ostrel::uitest::CountryWindowStub countries;
  countries.install();
  QList<QVariantMap>& asked = countries.asked;
  std::optional<WlcCountry>& chosen = countries.chosen;
  // The tab is the active device's, whose options the shop's door opens.
  ActiveItem::sharedInstance().setDevice(navigator());
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  auto* expired = row(*t, "Safety Cameras North America");
  ASSERT_NE(expired, nullptr);
  ASSERT_FALSE(expired->renewButton()->isHidden());

  dialogs.answerModals({0});
  expired->renewClicked();
  EXPECT_EQ(nav.topViewController(), dashboard) << "no country, no page";

  chosen = kGermany;
  dialogs.answerModals({kCountryWindowServerError, 1});
  dialogs.answerAlerts({0});
  expired->renewClicked();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("ServerErrorTitle")});
  ASSERT_EQ(asked.size(), 3);
  for (const QVariantMap& arguments : asked) {
    EXPECT_EQ(arguments.value(QStringLiteral("partNumbers")).toStringList(), QStringList{"010-SC002-00"});
    EXPECT_EQ(arguments.value(QStringLiteral("unitId")).toUInt(), sample_navigator::kUnitId);
  }
  options = qobject_cast<DLCOptionsViewController*>(nav.topViewController());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->productType(), kDLCContentKindSafetyCameras);
  EXPECT_EQ(options->customerInfo().localeCode, kGermany.locale);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !options || !options->productViewControllers().isEmpty(); }, 15000));
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->productViewControllers().size(), 1);
  EXPECT_EQ(options->productViewControllers().first()->selectedProduct().partNumber(), QStringLiteral("010-SC002-00"));
}

}  // namespace
