// The marine chart purchase page with its chart and subscription rows, and the window that waits
// for a device compatible with a web order, against the simulator's shop and the fake service:
// ordering, counts, the account's banners, the customer's own answers, the download cache, the
// device checks and the search timer. Drawn for the reviewer with the sample vessel's account.

#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/WebPurchaseInfo.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "client/UI/WLC/WlcPages.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/PurchasePageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/PropertyList.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kGuid = QStringLiteral("5EA0B2EE-0000-4000-8000-000000000001");
const WlcCountry kNorway{QStringLiteral("Norway"), QStringLiteral("nb-NO")};
const QString kPricePath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice");

// A store sign-in sheet that succeeds or not, as the test says.
class ResultSheet : public QDialog, public StoreSignInSheet {
 public:
  ResultSheet(QWidget* parent, bool succeeds) : QDialog(parent) {
    if (succeeds)
      mResult = ITServicesData(ServicesOAuthInfo(), QStringLiteral("skipper@example.test"), QString(), kGuid);
  }
  const std::optional<ITServicesData>& result() const override { return mResult; }

 private:
  std::optional<ITServicesData> mResult;
};

Chart chart(const char* name, bool free, const char* part = "010-C1000-00") {
  ChartUpdate update(QString::fromLatin1(part), QStringLiteral("R1"), 2027, 5, free,
                     QDateTime::currentDateTimeUtc().addDays(40));
  return Chart(QString::fromLatin1(part), QStringLiteral("R1"), 2026, 1, update, QString::fromLatin1(name),
               QStringLiteral("Coastal and lake charts"), std::nullopt, std::nullopt, 0, QString());
}

QJsonObject subscription(const char* name, const char* scrId, qint64 secondsFromNow) {
  return QJsonObject{{"name", name},
                     {"scrId", scrId},
                     {"downloadPartNumber", "010-S9000-00"},
                     {"subscriptionExpirationDate",
                      QJsonObject{{"seconds", double(QDateTime::currentSecsSinceEpoch() + secondsFromNow)}}}};
}

GetChartSubscriptionsResponse subscriptions(const QJsonArray& list) {
  return GetChartSubscriptionsResponse::fromJson(QJsonObject{{"charts", list}});
}

ChartsForCustomerResponse charts(QList<Chart> list, quint64 status, bool canDownload = true,
                                 const QString& guid = kGuid) {
  CustomerAccountStatus accountStatus(canDownload, std::nullopt);
  const char* words[] = {"", "OVER_REGISTRATION_LIMIT", "OVER_REGISTRATION_HISTORY_LIMIT", "NO_REGISTERED_DEVICES"};
  if (status > 0) accountStatus = CustomerAccountStatus(canDownload, QString::fromLatin1(words[status]));
  return ChartsForCustomerResponse(std::move(list), accountStatus, guid, QStringLiteral("nb_NO"), std::nullopt);
}

TEST(MarineWlcOrdering, FreeUpdatesFirstThenByNameIgnoringCase) {
  QList<Chart> in{chart("Beta Coast", true, "B"), chart("alpha Coast", false, "A"), chart("Gamma", true, "G"),
                  chart("alpha Lakes", true, "L"), chart("No part", true, "")};
  QStringList names;
  for (const Chart& c : marine_wlc::offeredCharts(in)) names << c.productName();
  EXPECT_EQ(names, (QStringList{"alpha Lakes", "Beta Coast", "Gamma", "alpha Coast"}));
  ostrel::uitest::UiTestEnvironment env;
  env.useShippedStrings();
  EXPECT_EQ(marine_wlc::countText(1), fillText("UpdateAvailable", {"1"}));
  EXPECT_EQ(marine_wlc::countText(0), fillText("UpdatesAvailable", {"0"}));
  EXPECT_EQ(marine_wlc::countText(3), fillText("UpdatesAvailable", {"3"}));
}

class MarinePurchaseTest : public ostrel::uitest::PurchasePageTest {
 protected:
  void prepare() override { OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>()); }
  void SetUp() override {
    PurchasePageTest::SetUp();
    fake.setListening(true);
    fake.setupConnection();
    dashboard = new QWidget;
    nav.setViewControllers({dashboard}, false);
  }
  void TearDown() override {
    // The page listens to this fixture's fake service, which goes before the base's page stack.
    delete page.data();
    OAuthUtil::sharedInstance().setKeychain(nullptr);
    PurchasePageTest::TearDown();
  }
  MarineWlcOptionsViewController* openPage() {
    auto account = std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.test"),
                                                   QStringLiteral("Sea Breeze"), kNorway);
    page = new MarineWlcOptionsViewController(&bar, &nav, fake, account, kNorway);
    page->resize(860, 620);
    nav.pushViewController(page, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return fake.count("getCharts:") == 1; }, 15000))
        << "the charts are asked for once the partner check passed";
    return page;
  }
  void answer(const ChartsForCustomerResponse& response, const QJsonArray& live) {
    page->subscriptionsArrived(subscriptions(live), kGuid);
    page->chartsArrived(response, response.customerGuid());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->updatingData() && !page->updatingPrices(); }, 15000));
  }

  FakeIpcClient fake;
  QWidget* dashboard = nullptr;
  QPointer<MarineWlcOptionsViewController> page;
};

TEST_F(MarinePurchaseTest, ShowsTheAccountsLiveSubscriptionsAndChartUpdates) {
  // The download cache of the service: this customer downloaded one subscription, another
  // customer the other.
  const QString cache = MarineWlcChartSubscriptionViewController::chartSubscriptionCachePath();
  const QDateTime downloaded(QDate(2026, 11, 2), QTime(9, 30), QTimeZone::utc());
  ASSERT_TRUE(platform::PropertyList::write(
      cache, QVariantMap{{kGuid + "-SCR-1", downloaded}, {QStringLiteral("OTHER-GUID-SCR-2"), downloaded}}));
  auto* p = openPage();
  const QList<AddAccountRequest> stored = fake.sentRecords<AddAccountRequest>("addAccount:");
  ASSERT_FALSE(stored.isEmpty()) << "opening the page stores the account with its country";
  EXPECT_EQ(stored.first().account.selectedCountry()->locale, kNorway.locale);
  // An answer for another customer is not this page's.
  p->subscriptionsArrived(subscriptions(QJsonArray{subscription("Foreign", "X", 86400 * 90)}),
                          QStringLiteral("OTHER-GUID"));
  answer(charts({chart("Nordic Coast", false, "010-C2000-00"), chart("alpha Fjords", true, "010-C1000-00")}, 0),
         QJsonArray{subscription("Baltic Premium", "SCR-1", 86400 * 10),
                    subscription("Lakes Premium", "SCR-2", 86400 * 200), subscription("Old Premium", "SCR-3", -60)});
  ASSERT_EQ(p->productViewControllers().size(), 4) << "two live subscriptions, then two charts";
  auto* baltic = qobject_cast<MarineWlcChartSubscriptionViewController*>(p->productViewControllers().at(0));
  auto* lakes = qobject_cast<MarineWlcChartSubscriptionViewController*>(p->productViewControllers().at(1));
  auto* fjords = qobject_cast<MarineWlcProductViewController*>(p->productViewControllers().at(2));
  auto* nordic = qobject_cast<MarineWlcProductViewController*>(p->productViewControllers().at(3));
  ASSERT_TRUE(baltic && lakes && fjords && nordic);
  EXPECT_TRUE(baltic->nearlyExpired());
  EXPECT_FALSE(baltic->renewButton()->isHidden());
  // Its end is near, not come: amber, as the charts page draws it (red is for an ended one).
  EXPECT_EQ(baltic->expirationLabel()->palette().color(QPalette::WindowText), Colors::expiryColor(false));
  EXPECT_FALSE(lakes->nearlyExpired());
  EXPECT_TRUE(lakes->renewButton()->isHidden());
  EXPECT_FALSE(baltic->lastDownloadLabel()->isHidden()) << "this customer's download";
  EXPECT_TRUE(lakes->lastDownloadLabel()->isHidden()) << "another customer's download is not this one's";
  EXPECT_EQ(p->updateCountLabel()->text(), marine_wlc::countText(4));
  EXPECT_TRUE(fjords->isFree());
  EXPECT_FALSE(fjords->downloadButton()->isHidden());
  EXPECT_EQ(nordic->buyButton()->text(), QStringLiteral("39,99 €"));
  EXPECT_FALSE(nordic->oldPriceLabel()->isHidden());
  EXPECT_TRUE(p->hasFreeUpdates());
  EXPECT_FALSE(p->hasOnlyFreeUpdates());
  EXPECT_FALSE(p->termsView()->isHidden());
  EXPECT_TRUE(bannerText().isEmpty());
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("MarineWlcOptionsViewController")).isEmpty());

  // Buying a paid update outside the US store: the terms first, then the marine checkout.
  dialogs.answerModals({1, 0});
  nordic->buyButtonPressed();
  ASSERT_EQ(checkouts.size(), 1);
  EXPECT_EQ(checkouts.last().value("installType").toInt(), 3);
  EXPECT_EQ(checkouts.last().value("customerGuid").toString(), kGuid);
  EXPECT_EQ(checkouts.last().value("product").value<StoreProduct>().partNumber(), QStringLiteral("010-C2000-00"));
  lakes->renewButtonPressed();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.last().path().endsWith(QLatin1String("en-US/account/subscriptions")));
}

TEST_F(MarinePurchaseTest, TheAccountStatusShowsItsBanner) {
  const struct {
    quint64 status;
    const char* banner;  // empty: none
  } cases[] = {{0, ""},
               {1, "MarineAccountAccessLimited"},
               {2, "MarineAccountAccessLimited"},
               {3, "MarineNoDevicesRegisteredInAccount"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fake.clearCalls();
    nav.setViewControllers({dashboard}, false);
    auto* p = openPage();
    answer(charts({chart("alpha Fjords", true)}, c.status), QJsonArray());
    EXPECT_EQ(bannerText(), *c.banner ? text(c.banner) : QString());
    EXPECT_EQ(p->termsView()->isHidden(), true) << "a banner or only free updates: no conditions";
    EXPECT_EQ(p->updateCountLabel()->text(), marine_wlc::countText(1));
    p->viewWillDisappear(false);
    EXPECT_TRUE(bannerText().isEmpty()) << "leaving takes the page's banner away";
  }
}

TEST_F(MarinePurchaseTest, NothingOfferedAsksForNoPrices) {
  auto* p = openPage();
  answer(charts({}, 0), QJsonArray());
  EXPECT_TRUE(p->productViewControllers().isEmpty());
  EXPECT_EQ(p->updateCountLabel()->text(), marine_wlc::countText(0));
  EXPECT_FALSE(p->termsView()->isHidden());
  bool ok = true;
  p->codeAdded(QStringLiteral("SAIL10"), [&](bool success, unsigned) { ok = success; });
  EXPECT_FALSE(ok) << "a code with nothing to price is refused";
}

// A paid update the store cannot price: the page says so once, keeps the row with its
// see-pricing button and the free update's download, and is no longer busy.
TEST_F(MarinePurchaseTest, AnUpdateWithoutAPriceBringsThePricingAlert) {
  auto* p = openPage();
  answer(charts({chart("alpha Fjords", true, "010-C1000-00"), chart("Nordic Coast", false, "010-FAIL")}, 0),
         QJsonArray());
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("PricingNotAvailable")});
  ASSERT_FALSE(dialogs.alerts().isEmpty());
  EXPECT_EQ(dialogs.alerts().first().informativeKey, QStringLiteral("PricingNotAvailableMarineBody"));
  ASSERT_EQ(p->productViewControllers().size(), 2);
  auto* fjords = qobject_cast<MarineWlcProductViewController*>(p->productViewControllers().at(0));
  auto* nordic = qobject_cast<MarineWlcProductViewController*>(p->productViewControllers().at(1));
  ASSERT_TRUE(fjords && nordic);
  EXPECT_EQ(nordic->buyButton()->text(), text("SeePricing"));
  EXPECT_TRUE(fjords->downloadButton()->isEnabled());
  EXPECT_FALSE(p->updatingPrices());
}

// Another store country: the country window is asked for the offered part numbers, the account
// keeps the new country and the page prices again in it; a cancelled window changes nothing.
TEST_F(MarinePurchaseTest, AnotherCountryIsKeptWithTheAccountAndPricedAgain) {
  ostrel::uitest::CountryWindowStub countries;
  countries.install();
  QList<QVariantMap>& asked = countries.asked;
  std::optional<WlcCountry>& chosen = countries.chosen;
  auto* p = openPage();
  answer(charts({chart("Nordic Coast", false, "010-C2000-00")}, 0), QJsonArray());
  const int prices = int(receivedAt(kPricePath).size());
  ASSERT_GE(prices, 1);
  fake.clearCalls();

  dialogs.answerModals({0});
  p->localeButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->updatingPrices(); }, 15000));
  EXPECT_EQ(p->localeButton()->text(), kNorway.name);
  EXPECT_TRUE(fake.sentRecords<AddAccountRequest>("addAccount:").isEmpty());

  chosen = WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")};
  dialogs.answerModals({1});
  p->localeButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->updatingPrices(); }, 15000));
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked.last().value(QStringLiteral("partNumbers")).toStringList(), QStringList{"010-C2000-00"});
  EXPECT_EQ(p->localeButton()->text(), QStringLiteral("Germany"));
  const QList<AddAccountRequest> stored = fake.sentRecords<AddAccountRequest>("addAccount:");
  ASSERT_EQ(stored.size(), 1);
  ASSERT_TRUE(stored.first().account.selectedCountry());
  EXPECT_EQ(stored.first().account.selectedCountry()->locale, QStringLiteral("de-DE"));
  EXPECT_EQ(stored.first().account.customerGuid(), kGuid);
  EXPECT_GT(receivedAt(kPricePath).size(), prices) << "priced again";
}

// A free update's download: a sign-in idle for over an hour asks for the store sign-in of the
// account's e-mail first and goes on only once it succeeded; a fresh one goes straight on.
TEST_F(MarinePurchaseTest, AnIdleSignInSignsInAgainBeforeAFreeDownload) {
  QList<QVariantMap> sheets;
  bool signInSucceeds = false;
  ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow),
                                [&](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                                  sheets << arguments;
                                  return new ResultSheet(parent, signInSucceeds);
                                });
  dialogs.setOnSheet([](QDialog* sheet) {
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(static_cast<ResultSheet*>(sheet)->result() ? 1 : 0); });
  });
  const auto signedInAgo = [](double seconds) {
    ServicesOAuthInfo tokens;
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate() - seconds);
    tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 3600);
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(tokens, kGuid, nullptr));
  };
  const struct {
    const char* name;
    double idleSeconds;
    bool succeeds;
    int sheets;
    bool downloads;
  } cases[] = {{"fresh", 60, false, 0, true},
               {"idle, sign-in refused", 7200, false, 1, false},
               {"idle, signed in again", 7200, true, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sheets.clear();
    signInSucceeds = c.succeeds;
    fake.clearCalls();
    nav.setViewControllers({dashboard}, false);
    signedInAgo(c.idleSeconds);
    auto* p = openPage();
    answer(charts({chart("alpha Fjords", true, "010-C1000-00")}, 0), QJsonArray());
    auto* fjords = qobject_cast<MarineWlcProductViewController*>(p->productViewControllers().value(0));
    ASSERT_NE(fjords, nullptr);
    fjords->downloadButtonPressed();
    ostrel::test::runQueuedWork();
    ASSERT_EQ(sheets.size(), c.sheets);
    if (c.sheets) {
      EXPECT_EQ(sheets.first().value(QStringLiteral("lockedEmail")).toString(), QStringLiteral("skipper@example.test"));
    }
    auto* intro = qobject_cast<PlaceholderPage*>(nav.topViewController());
    EXPECT_EQ(intro != nullptr && intro->name() == QLatin1String("MarineUpdateIntroViewController"), c.downloads);
  }
}

// ---- the compatible-device window

ClientDevice navigatorNumbered(quint32 unit, bool ready = true) {
  ClientDevice::Fields f;
  f.unitID = unit;
  f.model = sample_navigator::kModel;
  f.name = sample_navigator::kModel;
  f.connected = true;
  f.imagePath = ready ? QStringLiteral("/tmp/pavlin760.png") : QString();
  f.isSupportedByKinexaSet = ready;
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, 1);
  return ClientDevice(f);
}

class AddDeviceWindowTest : public MarinePurchaseTest {
 protected:
  void offer(const QList<ClientDevice>& devices) {
    QList<ClientDeviceInfo> infos;
    for (const ClientDevice& d : devices) infos << ClientDeviceInfo::fromDeviceInfo(d, 1, true);
    fake.replyList("getNewDevices", infos);
    fake.setOnCall([this, devices](const FakeIpcClient::Call& call) {
      if (call.selector != "getFullDevice:") return;
      Decoder decoder(call.arguments);
      const quint32 unit = decoder.decodeUInt32();
      for (const ClientDevice& d : devices)
        if (d.unitID() == unit) fake.replyOptional("getFullDevice:", std::optional(d));
    });
  }
  QList<quint32> askedFor() const {
    QList<quint32> units;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "getFullDevice:") continue;
      Decoder decoder(call.arguments);
      units << decoder.decodeUInt32();
    }
    return units;
  }
};

TEST_F(AddDeviceWindowTest, TakesTheFirstCompatibleDeviceAndSkipsTheListedOnes) {
  const quint32 listed = 3923456700u;
  offer(
      {navigatorNumbered(listed), navigatorNumbered(3923456701u, false), navigatorNumbered(sample_navigator::kUnitId)});
  AddDeviceWindowController window(fake, QStringLiteral("010-SC001-00"), QStringLiteral("en-US"), {listed});
  // Listened to before anything turns the event loop: the snapshot does, and the search may end in it.
  std::optional<int> result;
  QObject::connect(&window, &QDialog::finished, [&](int code) { result = code; });
  EXPECT_EQ(fake.count("refreshDevices:"), 1);
  EXPECT_EQ(window.headerLabel()->text(), text("PlugInDeviceTitle"));
  window.resize(480, 200);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("AddDeviceWindowController-searching")).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
  EXPECT_EQ(*result, AddDeviceWindowController::kFound);
  ASSERT_TRUE(window.compatibleDevice());
  EXPECT_EQ(window.compatibleDevice()->unitID(), sample_navigator::kUnitId);
  EXPECT_EQ(askedFor(), QList<quint32>{sample_navigator::kUnitId}) << "neither the listed nor the unready device";
  EXPECT_FALSE(window.error());
}

TEST_F(AddDeviceWindowTest, AnIncompatibleDeviceIsTriedOnceAndTheWaitEndsInNotFound) {
  AddDeviceWindowController::setSearchMilliseconds(300);
  script(QStringLiteral("GET"),
         QStringLiteral("/lorvan/protobufapi/products/010-SC001-00/units/%1/en-US/").arg(sample_navigator::kUnitId),
         200, R"({"Products": []})");
  offer({navigatorNumbered(sample_navigator::kUnitId)});
  AddDeviceWindowController window(fake, QStringLiteral("010-SC001-00"), QStringLiteral("en-US"), {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.showsNotFound(); }, 15000));
  EXPECT_EQ(window.headerLabel()->text(), text("NoCompatibleDevices"));
  EXPECT_FALSE(window.searchButton()->isHidden());
  window.resize(480, 200);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("AddDeviceWindowController-notfound")).isEmpty());
  // Searching again starts the wait anew, once: the earlier wait does not cut it short (one
  // timer, started again, however often the user asks), and the end comes a whole wait later.
  const auto activeTimers = [&] {
    int active = 0;
    for (const QTimer* timer : window.findChildren<QTimer*>()) active += timer->isActive() ? 1 : 0;
    return active;
  };
  window.searchAgain();
  EXPECT_FALSE(window.showsNotFound());
  EXPECT_EQ(activeTimers(), 1);
  // Timed from before the search starts its wait, so that a slow step between the two cannot
  // make the wait look short.
  QElapsedTimer since;
  since.start();
  window.searchAgain();
  EXPECT_EQ(activeTimers(), 1) << "the first search's timer no longer runs";
  EXPECT_FALSE(window.showsNotFound());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.showsNotFound(); }, 5000));
  EXPECT_GE(since.elapsed(), 300 * 95 / 100) << "a timer may fire a little early, never a whole wait";
  window.newDeviceUpdated(ClientDeviceInfo::fromDeviceInfo(navigatorNumbered(sample_navigator::kUnitId), 1, true), 0);
  EXPECT_EQ(askedFor().size(), 1) << "a device is tried once";
  AddDeviceWindowController::setSearchMilliseconds(60000);
}

TEST_F(AddDeviceWindowTest, TheWebOrderPagesOpenItWithTheOrder) {
  registerFloorPages();
  registerWlcPages();
  offer({});
  std::unique_ptr<QDialog> window(PageFactory::createWindow(
      QStringLiteral("AddDeviceWindowController"), nullptr,
      {{"purchaseInfo",
        QVariant::fromValue(WebPurchaseInfo{QString(), QStringLiteral("WEB-1"), QStringLiteral("010-SC001-00"),
                                            QStringLiteral("en-US"), QUrl()})},
       {"unitIdBlacklist", QVariant::fromValue(QList<quint32>{3923456700u})}}));
  auto* add = qobject_cast<AddDeviceWindowController*>(window.get());
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->unitIdBlacklist(), QList<quint32>{3923456700u});
}

TEST_F(AddDeviceWindowTest, AFailedCheckClosesWithTheError) {
  script(QStringLiteral("GET"),
         QStringLiteral("/lorvan/protobufapi/products/010-SC001-00/units/%1/en-US/").arg(sample_navigator::kUnitId),
         200, "not json");
  offer({navigatorNumbered(sample_navigator::kUnitId)});
  AddDeviceWindowController window(fake, QStringLiteral("010-SC001-00"), QStringLiteral("en-US"), {});
  std::optional<int> result;
  QObject::connect(&window, &QDialog::finished, [&](int code) { result = code; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
  EXPECT_EQ(*result, AddDeviceWindowController::kCancelled);
  EXPECT_FALSE(window.compatibleDevice());
  ASSERT_TRUE(window.error());
  EXPECT_FALSE(window.error()->localizedDescription().isEmpty());
}

}  // namespace
