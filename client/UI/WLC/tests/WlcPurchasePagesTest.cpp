// The purchase pages of the web checkout against the web-service simulator's shop: the
// discount-code field's states, the store country window, the terms of sale, the partner pricing
// check and the map-update purchase options page with its rows. The pages are drawn for the
// reviewer with the sample device.

#include "PartnerStatusResponse.pb.h"
#include "ProductDetailsResponse.pb.h"
#include "ProductPriceResponse.pb.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/WlcOptionsViewController.h"
#include "client/UI/WLC/WlcPages.h"
#include "client/UI/WLC/WlcProductViewController.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/PurchasePageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

namespace shopproto = Dodoze::Cartography::Services::Interface::Proto::Shop;
using namespace std::chrono_literals;

const QString kDetailsPath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails");
const QString kPricePath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice");
const QString kPartnerPath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus");
const QString kOptOutPath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount");

QByteArray bytes(const google::protobuf::MessageLite& message) {
  return QByteArray::fromStdString(message.SerializeAsString());
}

// The store's two map-update products of the sample device, in the user interface's form.
QByteArray productDetails() {
  shopproto::ProductDetailsResponse answer;
  auto add = [&](const char* name, const char* part, shopproto::ProductType type) {
    auto* product = answer.add_productdetails();
    product->set_name(name);
    product->set_partnumber(part);
    product->set_producttype(type);
  };
  add("TopoTrail Europe 2027.10", "010-T2027-00", shopproto::OneTimeMapUpdate);
  add("TopoTrail Europe Lifetime Updates", "010-T2027-LM", shopproto::LifetimeMapUpdate);
  return bytes(answer);
}

QByteArray price(const char* part, double list, const char* listText, double sale, const char* saleText) {
  shopproto::ProductPriceResponse answer;
  auto* line = answer.add_cartlines();
  line->set_productpartnumber(part);
  line->set_quantity(1);
  line->mutable_listprice()->set_price(list);
  line->mutable_listprice()->set_formattedprice(listText);
  line->mutable_promotedprice()->set_price(sale);
  line->mutable_promotedprice()->set_formattedprice(saleText);
  line->set_storecode("EU");
  line->set_storeurl("https://shop.example/eu");
  return bytes(answer);
}

QByteArray partnerStatus(const char* status) {
  shopproto::PartnerStatusResponse answer;
  answer.set_partnerstatus(status);
  return bytes(answer);
}

std::shared_ptr<const ClientDevice> sampleDevice(bool autoOem = false) {
  ClientDevice::Fields f;
  f.unitID = sample_device::kUnitId;
  f.name = sample_device::kModel;
  f.model = sample_device::kModel;
  if (autoOem) f.capabilities = Capabilities(14, 0, 0);
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

// An owner of the discount-code field whose answers the test gives.
class CodeOwner : public QObject, public DiscountCodeWidgetProtocol {
 public:
  void codeAdded(const QString& code, AddedBlock block) override {
    codes << code;
    added = std::move(block);
  }
  void discountCodeRemovedWithBlock(RemovedBlock block) override {
    ++removals;
    removed = std::move(block);
  }
  QStringList codes;
  int removals = 0;
  AddedBlock added;
  RemovedBlock removed;
};

class WlcPagesTest : public ostrel::uitest::PurchasePageTest {
 protected:
  void prepare() override {
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(kStoreLocaleKey));
  }
  void registerPages() override {
    registerFloorPages();
    registerWlcPages();
  }
  // The options page for a store country, pushed over a dashboard stand-in.
  WlcOptionsViewController* openOptions(const WlcCountry& country, bool autoOem = false) {
    auto* dashboard = new QWidget;
    nav.setViewControllers({dashboard}, false);
    page = new WlcOptionsViewController(sampleDevice(autoOem), country,
                                        {QStringLiteral("010-T2027-00"), QStringLiteral("010-T2027-LM")}, &nav, &bar);
    nav.pushViewController(page, false);
    return page;
  }
  bool loaded() {
    return QTest::qWaitFor([this] { return !page || page->productsLoaded(); }, 15000);
  }

  QPointer<WlcOptionsViewController> page;
};

const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};
const WlcCountry kUnitedStates{QStringLiteral("United States"), QStringLiteral("en-US")};

// ---- the discount-code field

TEST_F(WlcPagesTest, DiscountCodeFieldStates) {
  struct Case {
    const char* name;
    bool success;
    unsigned kind;
    // After the owner's answer:
    bool applied, fieldEnabled, errorShown;
    const char* fieldText;
    const char* buttonKey;
  };
  const Case cases[] = {
      {"a discount code stays applied", true, kDiscountCodeKindDiscount, true, false, false, "SPRING27", "Remove"},
      {"a voucher is used up", true, kDiscountCodeKindVoucher, false, true, false, "", "Apply"},
      {"a refused code shows the error", false, kDiscountCodeKindDiscount, false, true, true, "SPRING27", "Apply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeOwner owner;
    DiscountCodeWidget widget(text("DiscountCode"), text("Apply"), &owner);
    widget.show();
    // The window's activation gives the field the focus, which takes the error away: it comes
    // before the code is sent, as for a user who types into the window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    widget.applyButtonPressed();
    EXPECT_TRUE(owner.codes.isEmpty()) << "an empty field sends nothing";
    widget.discountInput()->setText(QStringLiteral("SPRING27"));
    widget.applyButtonPressed();
    widget.applyButtonPressed();
    ASSERT_EQ(owner.codes, QStringList{QStringLiteral("SPRING27")}) << "one request at a time";
    EXPECT_FALSE(widget.discountInput()->isEnabled());
    EXPECT_TRUE(widget.updatingDiscountCodes());
    // The owner answers from another thread; the field goes on on the main thread.
    std::thread([&] { owner.added(c.success, c.kind); }).join();
    EXPECT_TRUE(widget.updatingDiscountCodes()) << "nothing changes before the main queue runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
    EXPECT_EQ(widget.discountCode().has_value(), c.applied);
    EXPECT_EQ(widget.discountInput()->isEnabled(), c.fieldEnabled);
    EXPECT_EQ(widget.errorButton()->isVisible(), c.errorShown);
    EXPECT_EQ(widget.discountInput()->text(), QString::fromLatin1(c.fieldText));
    EXPECT_EQ(widget.applyButton()->text(), text(c.buttonKey));
    if (c.errorShown) {
      EXPECT_EQ(widget.errorButton()->errorText(), text("InvalidDiscountCode"));
      widget.discountInput()->focusDelegate()->gotFocus(widget.discountInput());
      EXPECT_FALSE(widget.errorButton()->isVisible()) << "focusing the field hides the icon";
      EXPECT_EQ(widget.discountInput()->text(), QStringLiteral("SPRING27"));
    }
  }
}

TEST_F(WlcPagesTest, AnAppliedCodeIsRemovedOnlyWhenTheOwnerSaysSo) {
  CodeOwner owner;
  DiscountCodeWidget widget(text("DiscountCode"), text("Apply"), &owner);
  widget.discountInput()->setText(QStringLiteral("SPRING27"));
  widget.applyButtonPressed();
  owner.added(true, kDiscountCodeKindDiscount);
  ASSERT_TRUE(QTest::qWaitFor([&] { return widget.discountCode().has_value(); }, 2000));
  widget.applyButtonPressed();
  ASSERT_EQ(owner.removals, 1);
  EXPECT_EQ(owner.codes.size(), 1) << "the press removes, it adds nothing";
  owner.removed(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
  EXPECT_EQ(widget.discountCode(), std::optional<QString>(QStringLiteral("SPRING27")));
  EXPECT_EQ(widget.applyButton()->text(), text("Remove"));
  EXPECT_FALSE(widget.discountInput()->isEnabled());
  widget.applyButtonPressed();
  owner.removed(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
  EXPECT_FALSE(widget.discountCode());
  EXPECT_TRUE(widget.discountInput()->text().isEmpty());
  EXPECT_EQ(widget.applyButton()->text(), text("Apply"));
}

TEST_F(WlcPagesTest, AGoneOwnerGetsNoRequestAndCodesAreLoggedMasked) {
  auto owner = std::make_unique<CodeOwner>();
  DiscountCodeWidget widget(text("DiscountCode"), text("Apply"), owner.get());
  owner.reset();
  widget.discountInput()->setText(QStringLiteral("SPRING27"));
  widget.applyButtonPressed();
  EXPECT_FALSE(widget.updatingDiscountCodes());
  EXPECT_EQ(maskedDiscountCode(QStringLiteral("SPRING2027")), QStringLiteral("******2027"));
  EXPECT_EQ(maskedDiscountCode(QStringLiteral("AB\"C")), QStringLiteral("****"));
  EXPECT_EQ(maskedDiscountCode(QString()), QString());
}

TEST_F(WlcPagesTest, DrawsTheDiscountCodeFieldInItsStates) {
  CodeOwner owner;
  DiscountCodeWidget widget(text("DiscountCode"), text("Apply"), &owner);
  widget.resize(520, 44);
  widget.show();
  ostrel::uitest::saveSnapshot(&widget, QStringLiteral("DiscountCodeWidget-empty"));
  widget.discountInput()->setText(QStringLiteral("SPRING27"));
  widget.applyButtonPressed();
  owner.added(true, kDiscountCodeKindDiscount);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
  ostrel::uitest::saveSnapshot(&widget, QStringLiteral("DiscountCodeWidget-applied"));
  widget.applyButtonPressed();
  owner.removed(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
  widget.discountInput()->setText(QStringLiteral("NOPE"));
  widget.applyButtonPressed();
  owner.added(false, kDiscountCodeKindDiscount);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updatingDiscountCodes(); }, 2000));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&widget, QStringLiteral("DiscountCodeWidget-error")).isEmpty());
}

// ---- the store country window

TEST_F(WlcPagesTest, CountryWindowPreselectsTheStoredChoiceByName) {
  struct Case {
    const char* name;
    const char* stored;
    std::optional<int> selected;
  };
  const QList<WlcCountry> countries{{QStringLiteral("Norway"), QStringLiteral("nb-NO")},
                                    {QStringLiteral("Germany"), QStringLiteral("de-DE")},
                                    {QStringLiteral("Germany"), QStringLiteral("de-AT")}};
  const Case cases[] = {{"no stored choice", nullptr, std::nullopt},
                        {"a stored name", "Norway", 0},
                        {"the first of two of that name", "Germany", 1},
                        {"a name no longer listed", "Atlantis", std::nullopt},
                        {"names are compared exactly", "germany", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& defaults = platform::UserDefaults::standard();
    if (c.stored) defaults.setString(QString::fromLatin1(c.stored), QString::fromLatin1(kStoreLocaleKey));
    else defaults.removeObjectForKey(QString::fromLatin1(kStoreLocaleKey));
    WlcCountrySelectWindowController window(countries, nullptr);
    EXPECT_FALSE(window.loading());
    ASSERT_EQ(window.selectedCountry().has_value(), c.selected.has_value());
    EXPECT_EQ(window.primaryButton()->isEnabled(), c.selected.has_value()) << "Continue waits for a country";
    if (c.selected) {
      EXPECT_EQ(*window.selectedCountry(), countries.at(*c.selected));
    }
  }
  EXPECT_TRUE(receivedAt(QStringLiteral("/Lorvan/ProtobufApi/shop/countries")).isEmpty())
      << "a given list asks nothing";
}

TEST_F(WlcPagesTest, CountryWindowResults) {
  // The store's countries for the device's products: chosen, stored, answered.
  QDialog* window =
      PageFactory::createWindow(QStringLiteral("WlcCountrySelectWindowController"), nullptr,
                                {{"partNumbers", QStringList{"010-T2027-00"}}, {"unitId", sample_device::kUnitId}});
  auto* countries = qobject_cast<WlcCountrySelectWindowController*>(window);
  ASSERT_NE(countries, nullptr);
  EXPECT_TRUE(countries->loading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !countries->loading(); }, 10000));
  ASSERT_EQ(countries->countries().size(), 2);
  EXPECT_EQ(
      receivedAt(QStringLiteral("/Lorvan/ProtobufApi/shop/countries/unit/%1/partNumbers").arg(sample_device::kUnitId))
          .size(),
      1);
  countries->resize(480, 220);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(countries, QStringLiteral("WlcCountrySelectWindowController")).isEmpty());
  EXPECT_FALSE(countries->primaryButton()->isEnabled()) << "nothing chosen yet";
  // Listed by name, whatever order the shop sent them in (Norway, then Germany).
  ASSERT_EQ(countries->countryOptions()->count(), 2);
  EXPECT_EQ(countries->countryOptions()->itemText(0), QStringLiteral("Germany"));
  EXPECT_EQ(countries->countryOptions()->itemText(1), QStringLiteral("Norway"));
  countries->countryOptions()->setCurrentIndex(0);
  EXPECT_TRUE(countries->primaryButton()->isEnabled());
  std::optional<int> code;
  QObject::connect(countries, &QDialog::finished, [&](int c) { code = c; });
  countries->primaryButton()->click();
  EXPECT_EQ(code, std::optional<int>(kCountryWindowContinue));
  ASSERT_TRUE(countries->selectedCountry());
  EXPECT_EQ(countries->selectedCountry()->name, QStringLiteral("Germany"));
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QString::fromLatin1(kStoreLocaleKey)),
            QStringLiteral("Germany"));
  delete window;

  // Continue with nothing chosen: 1, no country, the stored choice removed.
  WlcCountrySelectWindowController none(QList<WlcCountry>{{QStringLiteral("Norway"), QStringLiteral("nb-NO")}},
                                        nullptr);
  code.reset();
  QObject::connect(&none, &QDialog::finished, [&](int c) { code = c; });
  none.continueButtonPressed();
  EXPECT_EQ(code, std::optional<int>(kCountryWindowContinue));
  EXPECT_FALSE(none.selectedCountry());
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey(QString::fromLatin1(kStoreLocaleKey)));

  // Cancel: 0.
  WlcCountrySelectWindowController cancelled(QList<WlcCountry>{}, nullptr);
  code.reset();
  QObject::connect(&cancelled, &QDialog::finished, [&](int c) { code = c; });
  cancelled.cancelButton()->click();
  EXPECT_EQ(code, std::optional<int>(kCountryWindowCancelled));

  // The list cannot be had: 1000, also for a window whose modal run starts after the answer.
  script(QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/countries"), 500);
  WlcCountrySelectWindowController failed(sample_device::kUnitId, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.loading(); }, 10000));
  EXPECT_EQ(failed.exec(), kCountryWindowServerError);
}

// ---- the terms of sale

TEST_F(WlcPagesTest, TermsOfSaleAreAcceptedOrDeclined) {
  TradingTermsWindowController window;
  std::optional<int> code;
  QObject::connect(&window, &QDialog::finished, [&](int c) { code = c; });
  window.show();
  window.tradingTermsBtn()->click();
  EXPECT_FALSE(code) << "reading the terms answers nothing";
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().path(), QStringLiteral("/shopterms"));
  EXPECT_EQ(window.acceptButton()->text(), text("Accept"));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("TradingTermsWindowController")).isEmpty());
  window.acceptButton()->click();
  EXPECT_EQ(code, std::optional<int>(1));
  TradingTermsWindowController declined;
  code.reset();
  QObject::connect(&declined, &QDialog::finished, [&](int c) { code = c; });
  declined.declineButton()->click();
  EXPECT_EQ(code, std::optional<int>(0));
}

// ---- the partner pricing check

TEST_F(WlcPagesTest, PartnerCheckStopsOnlyAnExpiredMembership) {
  struct Case {
    const char* name;
    std::optional<int> status;  // HTTP status of a scripted failure
    const char* partner;        // the store's status text, none for an answer without one
    std::optional<int> button;  // the alert's answer: 0 renew, 1 opt out
    bool proceed, hasError, optOutSent, membershipOpened;
  };
  const Case cases[] = {
      {"no status", std::nullopt, nullptr, std::nullopt, true, false, false, false},
      {"an active membership", std::nullopt, "ACTIVE", std::nullopt, true, false, false, false},
      {"another letter case goes on", std::nullopt, "Expired", std::nullopt, true, false, false, false},
      {"expired, renewed", std::nullopt, "EXPIRED", 0, false, false, false, true},
      {"expired, opted out", std::nullopt, "EXPIRED", 1, true, false, true, false},
      {"the status cannot be had", 500, nullptr, std::nullopt, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype optOuts = receivedAt(kOptOutPath).size();
    opened.clear();
    const qsizetype alerts = dialogs.alerts().size();
    if (c.status) script(QStringLiteral("POST"), kPartnerPath, *c.status);
    else if (c.partner) script(QStringLiteral("POST"), kPartnerPath, 200, partnerStatus(c.partner));
    if (c.button) dialogs.answerAlerts({*c.button});
    std::optional<std::pair<bool, bool>> outcome;
    WlcHelper::handlePartnerAccountWithCustomerId(QStringLiteral("C0FFEE00-1234"), QStringLiteral("store-token"),
                                                  [&](bool proceed, const std::optional<Error>& error) {
                                                    outcome = {proceed, error.has_value()};
                                                  });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(outcome->first, c.proceed);
    EXPECT_EQ(outcome->second, c.hasError);
    EXPECT_EQ(dialogs.alerts().size() - alerts, c.button ? 1 : 0);
    if (c.button) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("PartnerAccountExpiredTitle"));
    }
    EXPECT_EQ(receivedAt(kOptOutPath).size() - optOuts, c.optOutSent ? 1 : 0);
    if (c.membershipOpened) {
      // The membership page is opened signed in with the given token; no sheet is shown.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
      EXPECT_TRUE(opened.first().toString().contains(QStringLiteral("sso/login")) ||
                  opened.first().path().endsWith(QStringLiteral("group-membership.ep")));
      EXPECT_TRUE(dialogs.sheets().isEmpty());
    }
  }
}

// ---- the purchase options page

TEST_F(WlcPagesTest, OptionsPageShowsOneRowPerPricedProduct) {
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  auto* p = openOptions(kUnitedStates);
  ASSERT_TRUE(loaded());
  ASSERT_EQ(p->productVCs().size(), 2);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  const WlcProductViewController* first = p->productVCs().first();
  EXPECT_EQ(first->updateNameText()->text(), QStringLiteral("TopoTrail Europe 2027.10"));
  EXPECT_EQ(first->addCartBtn()->text(), QStringLiteral("39,99 €"));
  EXPECT_FALSE(first->oldPriceText()->isHidden()) << "the list price is struck through";
  EXPECT_TRUE(first->oldPriceText()->font().strikeOut());
  EXPECT_EQ(first->descText()->text(), text("WlcOnetimeDescription"));
  EXPECT_EQ(p->productVCs().at(1)->descText()->text(), text("WlcLifetimeDescription"));
  EXPECT_FALSE(first->needsLongButton()) << "a 7-character price needs no wide button";
  EXPECT_TRUE(p->unitedStatesBehavior());
  EXPECT_FALSE(p->termsView()->isHidden()) << "the US store shows the lifetime terms";
  EXPECT_EQ(p->signInButton()->text(), text("SignIn"));
  // The borderless actions look clickable: drawn as links, not as plain text.
  for (const char* name : {"signIn", "viewConditionsOfUse"})
    EXPECT_NE(qobject_cast<LinkButton*>(p->findChild<QPushButton*>(QLatin1String(name))), nullptr)
        << name << " draws its title as plain text";
  // The navigation bar shows its back button: the page offers it as the bar reads it.
  EXPECT_EQ(nav_bar_aware::wish(p, NavBarPart::kBackButton), std::optional<bool>(true));
  // The prices were asked for the device.
  EXPECT_EQ(receivedAt(kPricePath).size(), 2);
  p->resize(900, 640);
  EXPECT_LT(ostrel::uitest::emptyFilledHeight(p), 40) << "the table's grey ends with its last row";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("WlcOptionsViewController")).isEmpty());

  // Buying in the US store asks no terms of sale.
  p->productVCs().first()->addMapPressed();
  ASSERT_EQ(checkouts.size(), 1);
  EXPECT_EQ(dialogs.modalNames(), QStringList{QStringLiteral("WlcWindowController")});
  EXPECT_EQ(checkouts.first().value("installType").toInt(), kWlcInstallTypeMap);
  EXPECT_FALSE(checkouts.first().value("skipPurchasedCheck").toBool());
  EXPECT_EQ(checkouts.first().value("product").value<StoreProduct>().partNumber(), QStringLiteral("010-T2027-00"));
}

TEST_F(WlcPagesTest, ALongSaleTextWidensEveryPriceButton) {
  // Ten characters do not.
  shopproto::ProductDetailsResponse one;
  auto* only = one.add_productdetails();
  only->set_name("TopoTrail Norway 2027.10");
  only->set_partnumber("010-T2027-00");
  only->set_producttype(shopproto::OneTimeMapUpdate);
  script(QStringLiteral("POST"), kDetailsPath, 200, bytes(one));
  script(QStringLiteral("POST"), kPricePath, 200, price("010-T2027-00", 499, "499,00 NOK", 449, "449,00 NOK"));
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  ASSERT_EQ(p->productVCs().size(), 1);
  EXPECT_FALSE(p->productVCs().first()->needsLongButton());

  // Eleven do, for every row. Both rows sell one part number, so either price answer fits
  // either request: one gets the long text, the other the simulator's short one.
  shopproto::ProductDetailsResponse two;
  for (const char* name : {"TopoTrail Norway 2027.10", "TopoTrail Norway 2027.10 (card)"}) {
    auto* product = two.add_productdetails();
    product->set_name(name);
    product->set_partnumber("010-T2027-00");
    product->set_producttype(shopproto::OneTimeMapUpdate);
  }
  script(QStringLiteral("POST"), kDetailsPath, 200, bytes(two));
  script(QStringLiteral("POST"), kPricePath, 200, price("010-T2027-00", 1499, "1 499,00 kr", 1499, "1 499,00 kr"));
  p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  ASSERT_EQ(p->productVCs().size(), 2);
  QStringList texts;
  for (const WlcProductViewController* row : p->productVCs()) {
    texts << row->addCartBtn()->text();
    EXPECT_TRUE(row->needsLongButton());
    EXPECT_EQ(row->addCartBtn()->minimumWidth(), WlcProductViewController::kLongButtonWidth);
  }
  texts.sort();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("1 499,00 kr"), QStringLiteral("39,99 €")}));
}

TEST_F(WlcPagesTest, ANonUsStoreCollapsesTheTermsAndAsksBeforeEachBuy) {
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(p->unitedStatesBehavior());
  EXPECT_TRUE(p->termsView()->isHidden());
  EXPECT_FALSE(p->discountContainerView()->isHidden());
  dialogs.answerModals({0, 1, 0});  // terms declined; terms accepted, then the checkout
  p->productVCs().first()->addMapPressed();
  EXPECT_TRUE(checkouts.isEmpty()) << "declined: no checkout";
  p->productVCs().first()->addMapPressed();
  ASSERT_EQ(checkouts.size(), 1);
  EXPECT_EQ(dialogs.modalNames(),
            (QStringList{"TradingTermsWindowController", "TradingTermsWindowController", "WlcWindowController"}));
  EXPECT_EQ(checkouts.first().value("country").value<WlcCountry>().locale, QStringLiteral("de-DE"));
}

TEST_F(WlcPagesTest, APriceFailureAtStartAlertsAndLeaves) {
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  script(QStringLiteral("POST"), kPricePath, 500);
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.alerts().isEmpty(); }, 15000));
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("PricingNotAvailable"));
  EXPECT_EQ(dialogs.alerts().first().buttonKeys, QStringList{QStringLiteral("Cancel")});
  EXPECT_NE(nav.topViewController(), p) << "the page was popped";
}

TEST_F(WlcPagesTest, AnEmptyProductListShowsNoRowsAndNoAlert) {
  script(QStringLiteral("POST"), kDetailsPath, 200, QByteArray());
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(p->productVCs().isEmpty());
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(WlcPagesTest, ACodeIsRefusedOnlyWhenNoProductCanBePricedWithIt) {
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  DiscountCodeWidget* widget = p->discountCodeWidget();

  const double salePrice = p->productVCs().first()->product()->salePrice();
  // Every price fails: refused, the rows keep their prices.
  script(QStringLiteral("POST"), kPricePath, 500);
  script(QStringLiteral("POST"), kPricePath, 500);
  widget->discountInput()->setText(QStringLiteral("SAVE\"10\\"));
  widget->applyButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->updatingDiscountCodes(); }, 15000));
  EXPECT_FALSE(widget->discountCode());
  EXPECT_TRUE(widget->discountInput()->isEnabled());
  EXPECT_FALSE(p->productVCs().first()->discountCode());
  EXPECT_EQ(p->productVCs().first()->product()->salePrice(), salePrice) << "a refused code changes no price";
  EXPECT_FALSE(p->productVCs().first()->product()->getPriceFailed());

  // One price fails: applied, that product shows its list price.
  script(QStringLiteral("POST"), kPricePath, 500);
  widget->applyButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !widget->updatingDiscountCodes(); }, 15000));
  EXPECT_EQ(widget->discountCode(), std::optional<QString>(QStringLiteral("SAVE\"10\\")));
  int listPriced = 0;
  for (const WlcProductViewController* row : p->productVCs()) {
    EXPECT_EQ(row->discountCode(), widget->discountCode());
    EXPECT_TRUE(row->addCartBtn()->isEnabled());
    if (row->product()->getPriceFailed()) {
      ++listPriced;
      EXPECT_EQ(row->addCartBtn()->text(), row->product()->priceFormatted());
      EXPECT_TRUE(row->oldPriceText()->isHidden());
    }
  }
  EXPECT_EQ(listPriced, 1);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  dialogs.answerModals({1});  // the terms of sale accepted
  p->productVCs().at(1)->addMapPressed();
  ASSERT_FALSE(checkouts.isEmpty());
  EXPECT_EQ(checkouts.last().value("discountCode").toString(), QStringLiteral("SAVE\"10\\"));
}

TEST_F(WlcPagesTest, AStoredSignInIsTrustedOnlyAfterThePartnerCheck) {
  const ITServicesData session(ServicesOAuthInfo(), QStringLiteral("sam.rider@example.test"), QString(),
                               QStringLiteral("expired-guid"));
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeItInfo(session, QString::number(sample_device::kUnitId), nullptr));
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  dialogs.answerAlerts({0});  // the expired membership: renew
  auto* p = openOptions(kGermany);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("PartnerAccountExpiredTitle")});
  EXPECT_TRUE(p->customerInfo().customerGuid.isEmpty()) << "signed out";
  EXPECT_EQ(p->signInButton()->text(), text("SignIn"));
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(sample_device::kUnitId), nullptr))
      << "the stored sign-in is deleted";
}

TEST_F(WlcPagesTest, AnAutomotivePartnersDeviceHasNoCodesOrLifetimeTerms) {
  script(QStringLiteral("POST"), kDetailsPath, 200, productDetails());
  auto* p = openOptions(kUnitedStates, true);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(p->supportsLMUAndDiscountCodes());
  EXPECT_TRUE(p->discountContainerView()->isHidden());
  EXPECT_TRUE(p->termsView()->isHidden());
}

}  // namespace
