// The shop page of the sample navigator against the web-service simulator's shop: the category
// tiles by the device's content kinds, the recommended products with their pictures and store
// links, the busy indicator's minimum, and a tile opening its category's options page. The page
// is drawn for the reviewer.

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shop/ShopCategoryViewController.h"
#include "client/UI/Shop/ShopPages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverViews.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ShownTexts.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/tests/web/WebTestSupport.h"
#include "tools/devices/SampleNavigator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

constexpr double kTimeScale = 0.05;
const QString kRecommendedPath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetRecommendedProducts");
const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};

// The sample navigator: an automotive device, with the safety-camera data type and traffic as asked.
ClientDevicePtr navigator(bool cameras, bool traffic) {
  ClientDevice::Fields f;
  f.unitID = sample_navigator::kUnitId;
  f.model = sample_navigator::kModel;
  f.name = sample_navigator::kModel;
  f.connected = true;
  f.supportsTraffic = traffic;
  if (cameras)
    f.nameToDataTypes.insert(QStringLiteral("Safety_Cameras_PROM_Provider_1"),
                             DataTypeContainer(QStringLiteral("Safety_Cameras_PROM_Provider_1")));
  f.capabilities = Capabilities(2, false, 0);
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

class ShopPageTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
    saved = PageFactory::makers();
    ConnectDeviceWindowController::setModalOverride([this](quint32 unit, ServiceClient&) {
      connectAsked << unit;
      return connectAnswer;
    });
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    PageFactory::setMakers(saved);
    web_links::setOpener(previousOpener);
    webtest::SimulatorTest::TearDown();
  }
  // Three products: two with the simulator's pictures, one whose picture is not on a loopback or
  // https address.
  void scriptRecommended() {
    const QJsonArray products{QJsonObject{{"PurchaseUrl", "https://shop.example/de/safety-cameras-europe"},
                                          {"Name", "Safety Cameras Europe"},
                                          {"PartNumber", "010-SC100-00"},
                                          {"ImageUrl", simulator->url("/files/shop/pictures/cameras.png").toString()},
                                          {"Description", "<p>Alerts for <b>fixed</b> &amp; mobile cameras</p>\n"},
                                          {"ProductType", 4}},
                              QJsonObject{{"PurchaseUrl", "https://shop.example/de/traffic-receiver?ref=app"},
                                          {"Name", "Traffic Receiver Cable"},
                                          {"PartNumber", "010-TR200-00"},
                                          {"ImageUrl", simulator->url("/files/shop/pictures/traffic.png").toString()},
                                          {"Description", "Live traffic through the power cable."},
                                          {"ProductType", 11}},
                              QJsonObject{{"PurchaseUrl", "http://shop.example/de/mount"},
                                          {"Name", "Suction Cup Mount"},
                                          {"PartNumber", "010-MT300-00"},
                                          {"ImageUrl", "http://img.example/mount.png"},
                                          {"Description", "A sturdy mount for the windscreen."},
                                          {"ProductType", 13}}};
    script(QStringLiteral("POST"), kRecommendedPath, 200,
           QJsonDocument(QJsonObject{{"Products", products}}).toJson(QJsonDocument::Compact));
  }
  ShopCategoryViewController* open(ClientDevicePtr device) {
    page = new ShopCategoryViewController(std::move(device), fake, PageContext{&nav, &bar}, kGermany);
    nav.setViewControllers({page}, false);
    nav.view()->resize(900, 640);
    nav.view()->show();
    return page;
  }
  bool spinnerCleared() {
    return QTest::qWaitFor([this] { return !page->displaySpinner(); }, 15000);
  }

  ostrel::uitest::UiTestEnvironment env{kTimeScale};
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  NavigationController nav{QRect(0, 0, 900, 640)};
  QPointer<ShopCategoryViewController> page;
  QList<QUrl> opened;
  QList<quint32> connectAsked;
  int connectAnswer = ConnectDeviceWindowController::kConnected;
  web_links::Opener previousOpener;
  PageFactory::Makers saved;
};

TEST_F(ShopPageTest, TilesFollowTheDevicesContentKinds) {
  const struct {
    bool cameras, traffic;
    QList<int> tiles;
  } cases[] = {{true, true, {kShopCategorySafetyCameras, kShopCategoryTraffic}},
               {true, false, {kShopCategorySafetyCameras}},
               {false, true, {kShopCategoryTraffic}},
               {false, false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cameras " << c.cameras << " traffic " << c.traffic);
    const int asked = int(received().size());
    open(navigator(c.cameras, c.traffic));
    QList<int> tiles;
    for (const ShopCategoryView* tile : page->categoryViews()) tiles << tile->item().type();
    EXPECT_EQ(tiles, c.tiles);
    // No category: no heading over nothing.
    EXPECT_EQ(page->shopCategoryHeading()->isVisibleTo(page), !c.tiles.isEmpty());
    for (const ShopCategoryView* tile : page->categoryViews())
      EXPECT_EQ(tile->label()->text(),
                localizedString(tile->item().type() == kShopCategorySafetyCameras ? QStringLiteral("SafetyCameras")
                                                                                  : QStringLiteral("TrafficTitle")));
    // Every device asks for its recommended products, the locale with "_".
    ASSERT_TRUE(spinnerCleared());
    QList<webtest::ReceivedRequest> sent;
    for (const auto& r : received().mid(asked))
      if (r.path == kRecommendedPath) sent << r;
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json().value(QStringLiteral("UnitId")).toString(),
              QString::number(sample_navigator::kUnitId));
    EXPECT_EQ(sent.first().json().value(QStringLiteral("Locale")).toString(), QStringLiteral("de_DE"));
  }
}

TEST_F(ShopPageTest, RecommendedRowsWithPicturesAndTheBusyIndicatorsMinimum) {
  scriptRecommended();
  QElapsedTimer clock;
  clock.start();
  open(navigator(true, true));
  const auto back = nav_bar_aware::wish(page, NavBarPart::kBackButton);
  ASSERT_TRUE(back.has_value()) << "the page shapes the navigation bar's back button";
  EXPECT_TRUE(*back);
  EXPECT_TRUE(page->displaySpinner());
  ASSERT_TRUE(spinnerCleared());
  // The answer and the pictures are quick; the indicator stays for the long minimum.
  EXPECT_GE(clock.elapsed(), qint64(UIConstants::kMinimumDisplayLong * kTimeScale * 1000) - 5);
  ASSERT_EQ(page->numberOfRows(), 3);
  const RecommendedProductViewController* cameras = page->productForRow(0);
  EXPECT_EQ(cameras->productName()->text(), QStringLiteral("Safety Cameras Europe"));
  EXPECT_EQ(cameras->productDescription()->text(), QStringLiteral("Alerts for fixed & mobile cameras"));
  EXPECT_FALSE(cameras->productImage()->pixmap().isNull());
  EXPECT_FALSE(page->productForRow(1)->productImage()->pixmap().isNull());
  EXPECT_TRUE(page->productForRow(2)->productImage()->pixmap().isNull()) << "a picture only over https or loopback";
  EXPECT_EQ(page->productForRow(3), nullptr);
  EXPECT_EQ(page->productForRow(-1), nullptr);
  EXPECT_EQ(page->heightOfRow(3), 1);
  EXPECT_GT(page->heightOfRow(0), 1);
  EXPECT_EQ(shown_texts::faults(nav.view()), QStringList());
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(nav.view(), QStringLiteral("ShopCategoryViewController")).isEmpty());

  // Learn more opens the store page with the campaign's query items.
  page->productForRow(1)->learnMorePressed();
  ASSERT_EQ(opened.size(), 1);
  const QUrlQuery query(opened.first());
  EXPECT_EQ(opened.first().host(), QStringLiteral("shop.example"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("ref")), QStringLiteral("app"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("utm_source")), QStringLiteral("ostrel"));
  EXPECT_TRUE(query.queryItemValue(QStringLiteral("utm_campaign")).endsWith(QStringLiteral("-DE-pilot")))
      << "the store country chosen for the shop, not the desktop's: "
      << query.queryItemValue(QStringLiteral("utm_campaign")).toStdString();
  // A store page over plain http to another host is not opened.
  page->productForRow(2)->learnMorePressed();
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(ShopPageTest, AFailedOrEmptyAnswerLeavesTheListEmpty) {
  const struct {
    const char* name;
    int status;
    QByteArray body;
  } cases[] = {{"empty list", 200, R"({"Products": []})"}, {"no list", 200, "{}"}, {"server error", 500, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script(QStringLiteral("POST"), kRecommendedPath, c.status, c.body);
    open(navigator(true, false));
    ASSERT_TRUE(spinnerCleared());
    EXPECT_EQ(page->numberOfRows(), 0);
    EXPECT_EQ(page->categoryViews().size(), 1);
  }
}

TEST_F(ShopPageTest, CampaignAddressOfAStorePage) {
  const QDate day(2027, 3, 9);
  const struct {
    const char* url;
    const char* country;
    const char* expected;  // empty: not opened
  } cases[] = {
      {"https://shop.example/p/1", "DE",
       "https://shop.example/p/1?utm_source=ostrel&utm_medium=app&utm_campaign=270309-DE-pilot"},
      {"https://shop.example/p/1", "",
       "https://shop.example/p/1?utm_source=ostrel&utm_medium=app&utm_campaign=270309-US-pilot"},
      {"https://shop.example/p/1", "USA",
       "https://shop.example/p/1?utm_source=ostrel&utm_medium=app&utm_campaign=270309-US-pilot"},
      // A query of its own keeps its items; the campaign's follow them.
      {"https://shop.example/p?id=7", "NO",
       "https://shop.example/p?id=7&utm_source=ostrel&utm_medium=app&utm_campaign=270309-NO-pilot"},
      {"http://127.0.0.1:9/p", "NO",
       "http://127.0.0.1:9/p?utm_source=ostrel&utm_medium=app&utm_campaign=270309-NO-pilot"},
      {"http://shop.example/p", "NO", ""},
      {"file:///etc/passwd", "NO", ""},
      {"", "NO", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto url =
        RecommendedProductViewController::campaignUrl(QString::fromLatin1(c.url), day, QString::fromLatin1(c.country));
    if (!*c.expected) {
      EXPECT_FALSE(url.has_value());
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QString::fromLatin1(c.expected));
  }
}

TEST(ShopCountryCode, TheLettersOfAStoreLocale) {
  const struct {
    const char* locale;
    const char* code;
  } cases[] = {{"de-DE", "DE"}, {"en_GB", "GB"}, {"nb-no", "NO"}, {"zh-Hant-TW", "TW"},
               {"de", ""},      {"", ""},        {"es-419", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(RecommendedProductViewController::countryCodeOfLocale(QString::fromLatin1(c.locale)),
              QString::fromLatin1(c.code))
        << c.locale;
}

TEST_F(ShopPageTest, ATileOpensItsCategoryOnceTheDeviceIsConnected) {
  open(navigator(true, true));
  ASSERT_EQ(page->categoryViews().size(), 2);
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  page->categoryViews().at(0)->buttonPressed();
  EXPECT_EQ(connectAsked, QList<quint32>{sample_navigator::kUnitId});
  EXPECT_EQ(nav.topViewController(), page) << "a device not connected leaves the user on the shop";
  connectAnswer = ConnectDeviceWindowController::kConnected;
  page->categoryViews().at(1)->buttonPressed();
  auto* options = qobject_cast<PlaceholderPage*>(nav.topViewController());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->name(), QString::fromLatin1(kContentOptionsPage));
  EXPECT_EQ(options->arguments().value(QStringLiteral("productType")).toInt(), kShopCategoryTraffic);
  EXPECT_EQ(options->arguments().value(QStringLiteral("unitId")).toUInt(), sample_navigator::kUnitId);
  EXPECT_EQ(options->arguments().value(QStringLiteral("country")).value<WlcCountry>().locale, kGermany.locale);
  ASSERT_TRUE(spinnerCleared());
}

TEST_F(ShopPageTest, TheDashboardsCountryChoiceReachesThePage) {
  registerShopPages();
  ActiveItem::sharedInstance().setDevice(navigator(true, false));
  const QVariant chosen = QVariant::fromValue(WlcCountry{"Norway", "nb-NO"});
  QWidget* made =
      PageFactory::createPage(QString::fromLatin1(kShopCategoryPage), PageContext{&nav, &bar}, {{"country", chosen}});
  page = qobject_cast<ShopCategoryViewController*>(made);
  ASSERT_NE(page, nullptr);
  nav.setViewControllers({page}, false);
  ASSERT_TRUE(spinnerCleared());
  ActiveItem::sharedInstance().setDevice(nullptr);
  QString locale;
  for (const auto& r : received())
    if (r.path == kRecommendedPath) locale = r.json().value(QStringLiteral("Locale")).toString();
  EXPECT_EQ(locale, QStringLiteral("nb_NO"));
  // Without a device there is no page to show (the tests get a stand-in).
  std::unique_ptr<QWidget> none(
      PageFactory::createPage(QString::fromLatin1(kShopCategoryPage), PageContext{&nav, &bar}, {{"country", chosen}}));
  EXPECT_NE(qobject_cast<PlaceholderPage*>(none.get()), nullptr);
}

}  // namespace
