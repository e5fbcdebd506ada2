// The content purchase pages against the web-service simulator, for the sample navigator: the
// content options page with its rows (options, prices, grouping, codes, the store's time limit).
// Drawn for the reviewer. (The Purchased tab and its vouchers: the device management's tests.)

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/DLC/DLCPages.h"
#include "client/UI/DLC/DLCProductViewController.h"
#include "client/tests/PurchasedContentFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace purchased_content_test;

namespace {

// The content purchase pages registered, which opens the content options page over the dashboard.
class PurchasedContentTest : public ContentPurchaseTest {
 protected:
  void registerPages() override {
    ContentPurchaseTest::registerPages();
    registerDLCPages();
  }
  void SetUp() override {
    ContentPurchaseTest::SetUp();
    DLCOptionsViewController::setRebuildTimeoutMilliseconds(60000);
  }
  DLCOptionsViewController* openOptions(qint32 kind, const WlcCountry& country,
                                        std::optional<QString> part = std::nullopt) {
    options = new DLCOptionsViewController(navigator(), country, &nav, &bar, std::move(part), kind);
    nav.pushViewController(options, false);
    options->resize(820, 620);
    return options;
  }
  bool optionsLoaded() {
    return QTest::qWaitFor([this] { return !options || !options->displaySpinner(); }, 15000);
  }

  QPointer<DLCOptionsViewController> options;
};

// ---- the content purchase options page

TEST(DLCOptionsGrouping, OptionsSortNonTrialsFirstThenLongerFirstAndKeepTiesInOrder) {
  const struct {
    const char* name;
    QList<DLCProduct> in;
    QStringList out;
  } cases[] = {
      {"trial last", {product("T", 30, true), product("A", 365, false)}, {"A", "T"}},
      {"longer first", {product("A", 365, false), product("B", 730, false)}, {"B", "A"}},
      {"trial after any length", {product("T", 3650, true), product("A", 1, false)}, {"A", "T"}},
      {"equal lengths keep their order",
       {product("A", 365, false), product("B", 365, false), product("C", 365, false)},
       {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlc_options::ProductGroup group;
    for (const DLCProduct& p : c.in) group << PurchasableProduct(p, StoreProduct());
    dlc_options::sortProductGroup(group);
    QStringList parts;
    for (const PurchasableProduct& p : group) parts << p.partNumber();
    EXPECT_EQ(parts, c.out);
  }
}

TEST(DLCOptionsGrouping, AFailedPriceTakesThePreviousPriceOrIsLeftOut) {
  const QList<DLCProduct> content{product("A", 365, false), product("B", 730, false)};
  StoreProduct a(QStringLiteral("Safety Cameras Europe"), QStringLiteral("A"), QString(), 4);
  a.setGetPriceFailed(true);
  StoreProduct b(QStringLiteral("Safety Cameras Europe"), QStringLiteral("B"), QString(), 4);
  b.setGetPriceFailed(true);
  StoreProduct previousA = a;
  previousA.setGetPriceFailed(false);
  previousA.setSalePriceFormatted(QStringLiteral("29,99 €"));
  const auto groups = dlc_options::createProductGroups({a, b}, content, {previousA});
  ASSERT_EQ(groups.size(), 1);
  ASSERT_EQ(groups.first().size(), 1) << "B had no price before";
  EXPECT_EQ(groups.first().first().productInfo().salePriceFormatted(), QStringLiteral("29,99 €"));
}

TEST_F(PurchasedContentTest, SafetyCamerasShowOneRowPerProductWithItsOptions) {
  auto* p = openOptions(kDLCContentKindSafetyCameras, kGermany);
  ASSERT_TRUE(optionsLoaded());
  ASSERT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_EQ(receivedAt(QStringLiteral("/lorvan/protobufapi/units/%1/products/compatible/de-DE/safetycamera").arg(kUnit))
                .size(),
            1);
  ASSERT_EQ(p->productViewControllers().size(), 2) << "Europe's three lengths share a row; the traffic is not listed";
  // The borderless actions look clickable: drawn as links, not as plain text.
  for (const char* name : {"signInButton", "coverageDetailsButton", "viewConditionsButton"})
    EXPECT_NE(qobject_cast<LinkButton*>(p->findChild<QPushButton*>(QLatin1String(name))), nullptr)
        << name << " draws its title as plain text";
  DLCProductViewController* europe = p->productViewControllers().at(0);
  EXPECT_EQ(europe->header()->text(), QStringLiteral("Safety Cameras Europe"));
  QStringList options;
  for (const PurchasableProduct& o : europe->products()) options << o.subscriptionDescription();
  EXPECT_EQ(options, (QStringList{"2 years", "1 year", "30-day trial"}));
  ASSERT_EQ(europe->radioButtons().size(), 3);
  EXPECT_EQ(europe->matrixView()->height(), 60);
  EXPECT_TRUE(europe->radioButtons().at(0)->isChecked());
  EXPECT_TRUE(europe->singleItemLabel()->isHidden());
  EXPECT_FALSE(europe->purchaseButton()->text().isEmpty());
  EXPECT_EQ(europe->purchaseButton()->text(), europe->selectedProduct().productInfo().salePriceFormatted());
  EXPECT_FALSE(europe->oldPrice()->isHidden()) << "a lower sale price shows the list price struck through";
  EXPECT_TRUE(europe->oldPrice()->font().strikeOut());
  europe->radioButtonPressed(2);
  EXPECT_EQ(europe->purchaseButton()->text(), text("Install")) << "a trial installs";
  EXPECT_TRUE(europe->oldPrice()->isHidden());
  DLCProductViewController* america = p->productViewControllers().at(1);
  EXPECT_TRUE(america->radioButtons().isEmpty());
  EXPECT_EQ(america->singleItemLabel()->text(), QStringLiteral("1 year"));
  EXPECT_FALSE(p->discountContainerView()->isHidden());
  EXPECT_TRUE(p->compatibleText()->isHidden());
  EXPECT_TRUE(p->termsAndConditionsView()->isHidden()) << "outside the US store";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("DLCOptionsViewController-safetycameras")).isEmpty());
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(europe, QStringLiteral("DLCProductViewController")).isEmpty());

  // Buying: the terms of sale first, then the checkout with the option's store product.
  dialogs.answerModals({0});
  europe->radioButtonPressed(1);
  europe->purchaseButtonPressed();
  EXPECT_TRUE(checkouts.isEmpty()) << "declined terms end the purchase";
  dialogs.answerModals({1, 0});
  europe->purchaseButtonPressed();
  ASSERT_EQ(checkouts.size(), 1);
  EXPECT_EQ(checkouts.last().value("product").value<StoreProduct>().partNumber(), QStringLiteral("010-SC001-00"));
  EXPECT_EQ(checkouts.last().value("installType").toInt(), kDLCInstallTypeSafetyCameras);
  EXPECT_FALSE(checkouts.last().value("skipPurchasedCheck").toBool());
  dialogs.answerModals({1, 0});
  europe->buyAgainButtonPressed();
  ASSERT_EQ(checkouts.size(), 2);
  EXPECT_TRUE(checkouts.last().value("skipPurchasedCheck").toBool());
}

TEST_F(PurchasedContentTest, TrafficHidesWhatTheDeviceHoldsAndHasNoCodeField) {
  auto* p = openOptions(kDLCContentKindTraffic, kUnitedStates);
  ASSERT_TRUE(optionsLoaded());
  ASSERT_TRUE(dialogs.alerts().isEmpty());
  QStringList names;
  for (const DLCProductViewController* row : p->productViewControllers()) {
    names << row->header()->text();
    EXPECT_TRUE(row->buyAgainButton()->isHidden());
  }
  EXPECT_EQ(names, (QStringList{"Live Traffic Plus", "Traffic Europe Lifetime"}))
      << "the device's own Live Traffic is not offered; each traffic product is a row";
  EXPECT_TRUE(p->discountContainerView()->isHidden());
  EXPECT_TRUE(p->coverageDetailsButton()->isHidden());
  EXPECT_FALSE(p->compatibleText()->isHidden());
  EXPECT_FALSE(p->termsAndConditionsView()->isHidden()) << "the US store shows its conditions";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("DLCOptionsViewController-traffic")).isEmpty());
  p->productViewControllers().first()->purchaseButtonPressed();
  ASSERT_EQ(checkouts.size(), 1) << "no terms of sale in the US store";
  EXPECT_EQ(checkouts.last().value("installType").toInt(), kDLCInstallTypeContent);
}

TEST_F(PurchasedContentTest, AFilterThatMatchesNothingSaysSoAndLeaves) {
  openOptions(kDLCContentKindSafetyCameras, kGermany, QStringLiteral("010-NOPE-00"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.alerts().isEmpty(); }, 15000));
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("NoProductsAvailable")});
  EXPECT_EQ(nav.topViewController(), dashboard);
}

TEST_F(PurchasedContentTest, ARenewalOffersOnlyItsPartNumber) {
  auto* p = openOptions(kDLCContentKindSafetyCameras, kGermany, QStringLiteral("010-SC002-00"));
  ASSERT_TRUE(optionsLoaded());
  ASSERT_EQ(p->productViewControllers().size(), 1);
  EXPECT_EQ(p->productViewControllers().first()->selectedProduct().partNumber(), QStringLiteral("010-SC002-00"));
}

TEST_F(PurchasedContentTest, ACodeIsRefusedOnlyWhenEveryPriceFails) {
  auto* p = openOptions(kDLCContentKindSafetyCameras, kGermany);
  ASSERT_TRUE(optionsLoaded());
  // One of the four prices fails with the code: the code is taken.
  script(QStringLiteral("POST"), kPricePath, 500);
  QList<std::pair<bool, unsigned>> answers;
  p->codeAdded(QStringLiteral("SPRING27"), [&](bool ok, unsigned kind) { answers << std::pair(ok, kind); });
  for (const DLCProductViewController* row : p->productViewControllers())
    EXPECT_FALSE(row->purchaseButtonEnabled()) << "no buying while the code is applied";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 15000));
  EXPECT_EQ(answers.last(), std::pair(true, unsigned(kDiscountCodeKindDiscount)));
  ASSERT_EQ(p->productViewControllers().size(), 2);
  for (const DLCProductViewController* row : p->productViewControllers()) {
    EXPECT_TRUE(row->purchaseButtonEnabled());
    EXPECT_EQ(row->discountCode(), std::optional<QString>(QStringLiteral("SPRING27")));
  }
  // Every price fails: refused, the rows stay.
  const auto rowsBefore = p->productViewControllers();
  for (int i = 0; i < 4; ++i) script(QStringLiteral("POST"), kPricePath, 500);
  p->codeAdded(QStringLiteral("NOPE"), [&](bool ok, unsigned kind) { answers << std::pair(ok, kind); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 15000));
  EXPECT_FALSE(answers.last().first);
  EXPECT_EQ(p->productViewControllers(), rowsBefore);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

// The rows are rebuilt (a code applied) while a row's terms of sale are open: that row is gone
// once they close, and nothing goes on with it.
TEST_F(PurchasedContentTest, ARowRebuiltAwayWhileItsTermsAreOpenGoesNoFurther) {
  auto* p = openOptions(kDLCContentKindSafetyCameras, kGermany);
  ASSERT_TRUE(optionsLoaded());
  ASSERT_FALSE(p->productViewControllers().isEmpty());
  QPointer<DLCProductViewController> row = p->productViewControllers().first();
  bool rebuilt = false;
  dialogs.setOnModal([&](QDialog& dialog) {
    if (dialog.objectName() != QLatin1String("TradingTermsWindowController")) return;
    p->codeAdded(QStringLiteral("SAVE10"), [](bool, unsigned) {});
    rebuilt = QTest::qWaitFor([&] { return !row; }, 15000);
  });
  dialogs.answerModals({1});
  row->purchaseButtonPressed();
  EXPECT_TRUE(rebuilt);
  EXPECT_TRUE(checkouts.isEmpty());
  EXPECT_FALSE(p->productViewControllers().isEmpty());
}

TEST_F(PurchasedContentTest, AStoreThatDoesNotAnswerInTimeEndsThePage) {
  DLCOptionsViewController::setRebuildTimeoutMilliseconds(300);
  script(QStringLiteral("POST"), kPricePath, 200, {}, {}, 5000);
  openOptions(kDLCContentKindSafetyCameras, kGermany);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.alerts().isEmpty(); }, 15000));
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("StoreUnavailableTitle")});
  EXPECT_EQ(nav.topViewController(), dashboard);
}

TEST_F(PurchasedContentTest, TheCustomersUnusedPurchaseAsksBeforeBuyingAgain) {
  signIn();
  auto* p = openOptions(kDLCContentKindSafetyCameras, kUnitedStates);
  ASSERT_TRUE(optionsLoaded());
  EXPECT_EQ(p->customerInfo().customerGuid, QStringLiteral("C0FFEE00-1234"));
  EXPECT_EQ(p->signInButton()->text(), text("SignOut"));
  // shop/inactive.json holds none of these products.
  for (const DLCProductViewController* row : p->productViewControllers()) EXPECT_FALSE(row->hasCurrentSubscription());
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerInactiveProducts"), 200,
         R"({"ProductDetails": [{"Name": "Safety Cameras North America", "PartNumber": "010-SC002-00",
             "ProductType": 4}]})");
  p->viewDidAppear(false);
  ASSERT_TRUE(optionsLoaded());
  ASSERT_EQ(p->productViewControllers().size(), 2);
  DLCProductViewController* america = p->productViewControllers().at(1);
  EXPECT_TRUE(america->hasCurrentSubscription());
  america->purchaseButtonPressed();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("DeviceSubscriptionAlreadyExistsHeading")});
  EXPECT_TRUE(checkouts.isEmpty());
  america->buyAgainButtonPressed();
  ASSERT_EQ(checkouts.size(), 1);
  EXPECT_EQ(checkouts.last().value("customerGuid").toString(), QStringLiteral("C0FFEE00-1234"));
  // Signing out forgets the device's sign-in.
  p->signInPressed();
  ASSERT_TRUE(optionsLoaded());
  EXPECT_TRUE(p->customerInfo().customerGuid.isEmpty());
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveItInfoForKey(kUnit, nullptr));
}

}  // namespace
