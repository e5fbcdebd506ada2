// The content purchase pages and the Purchased tab against the web-service simulator, for the
// sample navigator: the content options page with its rows (options, prices, grouping, codes,
// the store's time limit), the purchased list (sorting, tags, failures, installs through the
// service) and voucher redemption, and the satellite-imagery window. Drawn for the reviewer.

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/DLC/DLCPages.h"
#include "client/UI/DLC/DLCProductViewController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/WlcPages.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/PurchasePageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kPricePath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice");
const QString kUnit = QString::number(sample_navigator::kUnitId);
const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};
const WlcCountry kUnitedStates{QStringLiteral("United States"), QStringLiteral("en-US")};

std::shared_ptr<const ClientDevice> navigator() {
  ClientDevice::Fields f;
  f.unitID = sample_navigator::kUnitId;
  f.name = sample_navigator::kModel;
  f.model = sample_navigator::kModel;
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

DLCProduct product(const char* part, qint64 days, bool trial) {
  return DLCProduct::fromJson(QJsonObject{{"PartNumber", part},
                                          {"Name", "Safety Cameras Europe"},
                                          {"DurationInDays", days},
                                          {"IsTrial", trial},
                                          {"ProductType", 4},
                                          {"ProductId", 501}});
}

// A store sign-in sheet whose outcome the test gives.
class FakeStoreSheet : public QDialog, public StoreSignInSheet {
 public:
  explicit FakeStoreSheet(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("FakeStoreSheet")); }
  const std::optional<ITServicesData>& result() const override { return mResult; }
  std::optional<ITServicesData> mResult;
};

// The item choice page as its opener meets it: it counts the times it is sent back to its list.
class ChoicePageStandIn : public QWidget, public ItemChoicePage {
 public:
  void returnToList() override { ++returns; }
  int returns = 0;
};

class PurchasedContentTest : public ostrel::uitest::PurchasePageTest {
 protected:
  // Runs `work` once an operation's progress window shows, inside its modal loop (looked for
  // again on each turn of the loop until then).
  static void whenProgressShows(QObject& context, std::function<void(OperationProgressWindowController&)> work) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<OperationProgressWindowController*>(window);
      if (progress && progress->isVisible()) return work(*progress);
    }
    ostrel::uitest::onceRunning(context, [&context, work] { whenProgressShows(context, work); });
  }
  // Looks at the window on each turn of its loop; one still up at the limit is closed, so that
  // its loop ends, and counts as stuck.
  static void closeWhenStuck(QObject& context, QPointer<QDialog> window, QDeadlineTimer limit, bool& stuck) {
    if (!window || !window->isVisible()) return;
    if (limit.hasExpired()) {
      stuck = true;
      window->reject();
      return;
    }
    ostrel::uitest::onceRunning(context,
                                [&context, window, limit, &stuck] { closeWhenStuck(context, window, limit, stuck); });
  }
  void prepare() override { OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>()); }
  void registerPages() override {
    registerDLCPages();
    registerManagePages();
    registerFloorPages();
    registerWlcPages();
  }
  void SetUp() override {
    PurchasePageTest::SetUp();
    ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow),
                                  [this](QWidget* parent, const QVariantMap&) -> QDialog* {
                                    sheet = new FakeStoreSheet(parent);
                                    return sheet;
                                  });
    DLCOptionsViewController::setRebuildTimeoutMilliseconds(60000);
    PurchasedDLCViewController::setRedeemMinimumMilliseconds(2000);
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
    fake.setListening(true);
    fake.setupConnection();
    bar.setFilterUnitID(sample_navigator::kUnitId);
    dashboard = new QWidget;
    dashboard->setObjectName(QStringLiteral("dashboard"));
    nav.setViewControllers({dashboard}, false);
  }
  void TearDown() override {
    ActiveItem::sharedInstance().reset();
    ConnectDeviceWindowController::setModalOverride({});
    OAuthUtil::sharedInstance().setKeychain(nullptr);
    PurchasePageTest::TearDown();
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
  PurchasedDLCViewController* openTab() {
    tab = new PurchasedDLCViewController({navigator(), fake, OAuthUtil::sharedInstance(), &nav, &bar});
    tab->resize(760, 520);
    return tab;
  }
  bool tabLoaded() {
    return QTest::qWaitFor([this] { return !tab->isRefreshing(); }, 15000);
  }
  // A sign-in of a moment ago.
  static ITServicesData session(const QString& guid = QStringLiteral("C0FFEE00-1234")) {
    ServicesOAuthInfo tokens;
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate());
    tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 3600);
    return ITServicesData(tokens, QStringLiteral("sam.rider@example.test"), QString(), guid);
  }
  void signIn(const QString& guid = QStringLiteral("C0FFEE00-1234")) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeItInfo(session(guid), kUnit, nullptr));
  }

  FakeIpcClient fake;
  QWidget* dashboard = nullptr;
  QPointer<DLCOptionsViewController> options;
  QPointer<PurchasedDLCViewController> tab;
  QPointer<FakeStoreSheet> sheet;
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

// ---- the Purchased tab

QStringList names(const PurchasedDLCViewController& tab) {
  QStringList out;
  for (const PurchasedDLCItemViewController* row : tab.purchasedProductsVCs()) out << row->displayName();
  return out;
}

const PurchasedDLCItemViewController* row(const PurchasedDLCViewController& tab, const QString& name) {
  for (const PurchasedDLCItemViewController* r : tab.purchasedProductsVCs())
    if (r->displayName() == name) return r;
  return nullptr;
}

TEST_F(PurchasedContentTest, TheTabListsWhatWasBoughtSortedWithWhatEachAllows) {
  auto* t = openTab();
  EXPECT_EQ(t->currentView(), t->loadingView());
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(t->currentView(), t->subscriptionsView());
  EXPECT_EQ(names(*t), (QStringList{"Live Traffic", "Safety Cameras Australia Trial", "Safety Cameras Europe",
                                    "Safety Cameras North America", "Topo Pack Alps"}));
  const struct {
    const char* name;
    bool install, renew;
    const char* expiry;  // empty: hidden
  } rows[] = {
      // Nothing to install, renew or date: what the store says the subscription is.
      {"Live Traffic", false, false, "Traffic for a month."},
      {"Safety Cameras Australia Trial", false, false, "Expired"},
      {"Safety Cameras Europe", true, false, "Expires 30 Jun 2047"},
      {"Safety Cameras North America", false, true, "Expired"},
      {"Topo Pack Alps", true, false, ""},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.name);
    const PurchasedDLCItemViewController* r = row(*t, QString::fromLatin1(c.name));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(!r->installButton()->isHidden(), c.install);
    EXPECT_EQ(!r->renewButton()->isHidden(), c.renew);
    EXPECT_EQ(r->expirationDetailsLabel()->isHidden() ? QString() : r->expirationDetailsLabel()->text(),
              QString::fromLatin1(c.expiry));
    EXPECT_TRUE(r->productNewHidden()) << "the first load tags nothing";
  }
  ASSERT_TRUE(row(*t, QStringLiteral("Safety Cameras Europe"))->safetyCamUpdate());
  EXPECT_EQ(t->lastCheckedLabel()->text(), text("LastChecked").replace("%@", text("JustNow")));
  // Its minute's tick writes the dashboard's form of the date: still "Just now" within the minute.
  for (QTimer* timer : t->findChildren<QTimer*>())
    if (timer->interval() == 60000) QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ(t->lastCheckedLabel()->text(), text("LastChecked").replace("%@", text("JustNow")));
  EXPECT_EQ(t->signInButton()->toolTip(), text("SignInToSeePurchases"));
  EXPECT_NE(qobject_cast<LinkButton*>(t->refreshButton()), nullptr) << "Refresh draws its title as plain text";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t, QStringLiteral("PurchasedDLCViewController")).isEmpty());

  // A later load tags what is new since the one before, for a moment.
  PurchasedDLCItemViewController::setNewTagMilliseconds(200);
  script(QStringLiteral("GET"),
         QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/")
             .arg(kUnit, ServerUtil::composeLocaleForServer()),
         200,
         R"({"TrafficSubscriptions": [{"Name": "Live Traffic", "PartNumber": "010-TR001-00", "ProductType": 11},
             {"Name": "Live Traffic Plus", "PartNumber": "010-TR002-00", "ProductType": 11}]})");
  t->refreshPressed();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(names(*t), (QStringList{"Live Traffic", "Live Traffic Plus"}));
  EXPECT_TRUE(row(*t, "Live Traffic")->productNewHidden());
  EXPECT_FALSE(row(*t, "Live Traffic Plus")->productNewHidden());
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(*t, "Live Traffic Plus")->productNewHidden(); }, 5000));
  PurchasedDLCItemViewController::setNewTagMilliseconds(5000);
}

// Renew on an expired subscription asks for the store's country with that part number (trying
// the list again after a server error) and opens the options of that subscription alone, priced
// for the chosen country; without a country nothing opens.
TEST_F(PurchasedContentTest, RenewAsksForTheCountryAndOffersOnlyThatSubscription) {
  ostrel::uitest::CountryWindowStub countries;
  countries.install();
  QList<QVariantMap>& asked = countries.asked;
  std::optional<WlcCountry>& chosen = countries.chosen;
  // The tab is the active device's, whose options the shop's door opens.
  ActiveItem::sharedInstance().setDevice(navigator());
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  auto* expired = const_cast<PurchasedDLCItemViewController*>(row(*t, "Safety Cameras North America"));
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

TEST_F(PurchasedContentTest, OnlyTheSecondFailureBringsTheBanner) {
  auto* t = openTab();
  const QString path = QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/")
                           .arg(kUnit, ServerUtil::composeLocaleForServer());
  script(QStringLiteral("GET"), path, 500);
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(t->currentView(), t->refreshView());
  EXPECT_TRUE(bannerText().isEmpty());
  script(QStringLiteral("GET"), path, 500);
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(bannerText(), text("ServerError"));
  script(QStringLiteral("GET"), path, 200, "{}");
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(t->currentView(), t->noContentView());
}

TEST_F(PurchasedContentTest, InstallRunsTheServicesContentInstallAndSaysHowItWent) {
  const OperationToken token(QStringLiteral("dlc-1"), kOperationTypeInstallDlc);
  fake.replyOptional("startInstallDLCUpdate:", std::optional(token));
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  // The service reports the end once the progress window shows.
  whenProgressShows(*t, [&](OperationProgressWindowController&) {
    MutableDeviceOpProgress done(token);
    done.setPhase(kPhaseSucceeded);
    done.setPercentComplete(1.0);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(done, sample_navigator::kUnitId); });
  });
  const_cast<PurchasedDLCItemViewController*>(row(*t, "Safety Cameras Europe"))->installClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bannerText().isEmpty(); }, 15000));
  const QList<InstallDLCRequest> sent = fake.sentRecords<InstallDLCRequest>("startInstallDLCUpdate:");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().unitID(), sample_navigator::kUnitId);
  ASSERT_TRUE(sent.first().safetyCamUpdate());
  EXPECT_EQ(sent.first().safetyCamUpdate()->partNumber(), QStringLiteral("010-SC001-00"));
  EXPECT_TRUE(sent.first().allowInternalInstall());
  EXPECT_EQ(bannerText(), text("InstallationComplete"));
}

// A bought map's row says what the device holds, as the device's update check tells: Install
// while the check offers the map as an update, Reinstall once the map is on the device. The check
// that follows an install (the update wizard's) turns the row while the tab is open, as a fresh
// load of the tab then shows it; a check of another device changes nothing.
TEST_F(PurchasedContentTest, ABoughtMapsRowFollowsWhatTheDeviceHolds) {
  const QString part = QStringLiteral("010-MP001-00");
  const QString locale = ServerUtil::composeLocaleForServer();
  const auto answerWithTheMap = [&] {
    script(
        QStringLiteral("GET"),
        QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/").arg(kUnit, locale), 200,
        QStringLiteral(R"({"DownloadableContents": [{"Name": "Topo Germany", "PartNumber": "%1", "ProductType": 2}]})")
            .arg(part)
            .toUtf8());
    script(QStringLiteral("GET"),
           QStringLiteral("/lorvan/protobufApi/units/%1/products/%2/download/%3/").arg(kUnit, part, locale), 200,
           QStringLiteral(R"({"DownloadableContents": [{"PartNumber": "%1", "EulaUrls": [], "DlcDownloads": []}]})")
               .arg(part)
               .toUtf8());
  };
  const auto checked = [&](bool onTheDevice, quint32 unit = sample_navigator::kUnitId) {
    MapUpdate map = update_fixtures::mapUpdate(QStringLiteral("DE")).value<MapUpdate>();
    map.setPartNumber(part);
    MutableUpdateGroup group;
    group.setDeviceId(unit);
    const auto maps = update_fixtures::byKey({QVariant::fromValue(map)});
    if (onTheDevice) group.setMapReinstalls(maps);
    else group.setMapUpdates(maps);
    return group.copy();
  };
  const auto action = [&] {
    const PurchasedDLCItemViewController* map = row(*tab, QStringLiteral("Topo Germany"));
    return map && !map->installButton()->isHidden() ? map->installButton()->text() : QString();
  };

  answerWithTheMap();
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(checked(false)));
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(names(*t), QStringList{QStringLiteral("Topo Germany")});
  EXPECT_EQ(action(), text("Install"));

  // The map installed through the update wizard: the check after the run finds it on the device.
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(checked(true)));
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(checked(false, sample_navigator::kUnitId + 1)); });
  EXPECT_EQ(action(), text("Install"));
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(checked(true)); });
  EXPECT_EQ(action(), text("Reinstall"));
  const PurchasedDLCItemViewController* map = row(*t, QStringLiteral("Topo Germany"));
  EXPECT_EQ(map->installButton()->accessibleName(), actionOn(text("Reinstall"), QStringLiteral("Topo Germany")));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t, QStringLiteral("PurchasedDLCViewController-map-on-device")).isEmpty());

  // A fresh load of the tab says the same.
  answerWithTheMap();
  t->refreshPressed();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(action(), text("Reinstall"));
}

// An install that fails at once reports its end while the start call still waits for its token:
// the progress window ends all the same and the failure is said.
TEST_F(PurchasedContentTest, AnInstallThatFailsAtOnceStillEndsItsProgressWindow) {
  const OperationToken token(QStringLiteral("dlc-2"), kOperationTypeInstallDlc);
  fake.replyOptional("startInstallDLCUpdate:", std::optional(token));
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector != "startInstallDLCUpdate:") return;
    MutableDeviceOpProgress failed(token);
    failed.setPhase(kPhaseFailed);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(failed, sample_navigator::kUnitId); });
  });
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  // A window that never ends would hold the test: it is closed when it has not ended by itself
  // within the waiting limit, and the test fails.
  bool stuck = false;
  whenProgressShows(*t, [&](OperationProgressWindowController& progress) {
    closeWhenStuck(*t, &progress, QDeadlineTimer(std::chrono::seconds(10)), stuck);
  });
  const_cast<PurchasedDLCItemViewController*>(row(*t, "Safety Cameras Europe"))->installClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bannerText().isEmpty() || stuck; }, 15000));
  EXPECT_FALSE(stuck);
  EXPECT_EQ(bannerText(), text("InstallFailedContent"));
}

TEST_F(PurchasedContentTest, VoucherCodesReachTheStoreOnlyInTheirOwnAlphabet) {
  const struct {
    const char* typed;
    std::optional<QString> sent;
  } cases[] = {{"  VOUCHER-T3\n", QStringLiteral("VOUCHER-T3")},
               {"ab12-CD", QStringLiteral("ab12-CD")},
               {"V/../1", std::nullopt},
               {"V 1", std::nullopt},
               {"", std::nullopt},
               {"C0DE?x=1", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PurchasedDLCViewController::sanitizedVoucherCode(QString::fromLatin1(c.typed)), c.sent);
  }
  auto* t = openTab();
  std::optional<bool> ok;
  t->codeAdded(QStringLiteral("V/../1"), [&](bool success, unsigned) { ok = success; });
  EXPECT_EQ(ok, std::optional(false));
  t->codeAdded(QStringLiteral("VOUCHER-USED"), [&](bool success, unsigned) { ok = success; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received().isEmpty() && ok.has_value(); }, 15000));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(ok, std::optional(false)) << "a redeemed voucher is refused";
  for (const auto& r : received()) EXPECT_FALSE(r.path.contains(QLatin1String(".."))) << r.path.toStdString();
}

TEST_F(PurchasedContentTest, AVoucherIsRedeemedToTheChosenProductForTheTabsDevice) {
  PurchasedDLCViewController::setRedeemMinimumMilliseconds(600);
  signIn();
  const struct {
    const char* code;
    const char* chosen;
    const char* outcome;  // "olvane", "reload", "dashboard", "failed"
  } cases[] = {
      {"VOUCHER-T5", "010-OL001-00", "olvane"},
      {"VOUCHER-T3", "010-DL002-00", "reload"},
      {"VOUCHER-T1", "010-D1235-00", "dashboard"},
      {"VOUCHER-T4", "010-DL010-00", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    nav.setViewControllers({dashboard}, false);
    auto* t = openTab();
    std::optional<bool> ok;
    t->codeAdded(QString::fromLatin1(c.code), [&](bool success, unsigned kind) {
      ok = success;
      EXPECT_EQ(kind, unsigned(kDiscountCodeKindVoucher));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 15000));
    ASSERT_TRUE(*ok);
    auto* choice = qobject_cast<PlaceholderPage*>(nav.topViewController());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->name(), QStringLiteral("SelectItemViewController"));
    EXPECT_EQ(choice->arguments().value("numberToChoose").toInt(), 1);
    EXPECT_TRUE(choice->arguments().value("requiresITLogin").toBool());
    const QList<SelectableItem> items = doors::argumentsOf<doors::SelectItemPage>(choice->arguments()).selectables;
    ASSERT_FALSE(items.isEmpty());
    QStringList identifiers;
    for (const SelectableItem& item : items) identifiers << item.identifier;
    EXPECT_TRUE(identifiers.contains(QString::fromLatin1(c.chosen)));
    const QString redeemPath = QStringLiteral("/api/vouchers/%1/unit/%2/product/%3/customer/C0FFEE00-1234")
                                   .arg(QString::fromLatin1(c.code), kUnit, QString::fromLatin1(c.chosen));
    if (QLatin1String(c.outcome) == QLatin1String("failed")) script(QStringLiteral("POST"), redeemPath, 500);
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(t, "itemsChosen", Q_ARG(QStringList, QStringList{QString::fromLatin1(c.chosen)}));
    const QString outcome = QString::fromLatin1(c.outcome);
    // A map update goes back to the dashboard page, which this stack has not got: the update
    // check shows the outcome.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return outcome == "dashboard" ? fake.count("checkUpdatesForDevice:") == 1 : nav.topViewController() != choice;
        },
        15000));
    EXPECT_GE(clock.elapsed(), 550) << "the outcome waits its minimum";
    EXPECT_EQ(receivedAt(redeemPath).size(), 1);
    if (outcome == "olvane") {
      EXPECT_TRUE(dialogs.modalNames().contains("OlvaneRedeemedWindowController"));
    } else if (outcome == "reload") {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !t->isRefreshing(); }, 15000));
      // The redeemed pack is among what the navigator holds now.
      EXPECT_NE(row(*t, QStringLiteral("Topo Pack Pyrenees")), nullptr) << names(*t).join(", ").toStdString();
    } else if (outcome == "dashboard") {
      EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
    } else {
      EXPECT_EQ(bannerText(), text("FailedToRedeem"));
    }
    if (outcome != "dashboard") {
      EXPECT_EQ(nav.topViewController(), dashboard) << "the choice page is gone";
    }
    delete t;
  }
}

// A failed sign-in sends the choice page back to its list, where the choice can be confirmed again.
TEST_F(PurchasedContentTest, WithoutASignInTheRedemptionAsksForOneFirst) {
  PurchasedDLCViewController::setRedeemMinimumMilliseconds(0);
  QPointer<ChoicePageStandIn> choice;
  ostrel::uitest::standInPage(QString::fromLatin1(doors::SelectItemPage::kName),
                              [&choice](const PageContext&, const QVariantMap&) -> QWidget* {
                                choice = new ChoicePageStandIn;
                                return choice;
                              });
  auto* t = openTab();
  std::optional<bool> ok;
  t->codeAdded(QStringLiteral("VOUCHER-T3"), [&](bool success, unsigned) { ok = success; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 15000));
  ASSERT_TRUE(choice);
  t->itemsChosen({QStringLiteral("010-DL001-00")});
  ASSERT_TRUE(sheet);
  sheet->done(0);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(nav.topViewController(), choice.data()) << "the choice page stays";
  EXPECT_EQ(choice->returns, 1) << "back on its list";
  t->itemsChosen({QStringLiteral("010-DL001-00")});
  ASSERT_TRUE(sheet);
  sheet->mResult = session();
  sheet->done(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav.topViewController() == dashboard; }, 15000));
  EXPECT_EQ(
      receivedAt(
          QStringLiteral("/api/vouchers/VOUCHER-T3/unit/%1/product/010-DL001-00/customer/C0FFEE00-1234").arg(kUnit))
          .size(),
      1);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveItInfoForKey(kUnit, nullptr)) << "the sign-in is kept for the device";
}

// ---- the satellite-imagery window

TEST_F(PurchasedContentTest, TheImageryWindowStartsQuarrowOrOpensItsDownloadPage) {
  QTemporaryDir home;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  const QString log = home.filePath("gio.log");
  QDir().mkpath(home.filePath("bin"));
  ostrel::test::writeFile(home.filePath("bin/gio"),
                          QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
  QFile::setPermissions(home.filePath("bin/gio"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
  qputenv("PATH", home.filePath("bin").toUtf8() + ":" + oldPath);
  {
    OlvaneRedeemedWindowController window;
    EXPECT_EQ(window.openQuarrowButton()->text(), text("InstallQuarrow"));
    EXPECT_FALSE(window.okButton()->isEnabled());
    window.resize(460, 200);
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("OlvaneRedeemedWindowController")).isEmpty());
    window.openQuarrowClicked();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().path().endsWith(QLatin1String("/shop/downloads/quarrow")));
    EXPECT_TRUE(window.okButton()->isEnabled());
  }
  QDir().mkpath(home.filePath("data/applications"));
  const QString desktop = home.filePath("data/applications/com.dodoze.Quarrow.desktop");
  ostrel::test::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Quarrow\nExec=true\n");
  {
    OlvaneRedeemedWindowController window;
    EXPECT_EQ(window.openQuarrowButton()->text(), text("LaunchQuarrow"));
    window.openQuarrowClicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 5000));
    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll().trimmed(), ("launch " + desktop).toUtf8());
    EXPECT_EQ(opened.size(), 1) << "no download page";
  }
  qputenv("PATH", oldPath);
  if (oldData.isEmpty()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", oldData);
}

}  // namespace
