// The purchase page of a map SD card's update against the web-service simulator's shop (inactive
// products, checkout countries, product details and prices) and the recording fake service for
// the card's update answer: the loading view until both the prices and the card's map are known,
// an owned update offered for install, a checkout that places an order, a price that cannot be
// had, a card with no update, and sign-out. The page is drawn for the reviewer.

#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleSdCard.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kCard = sample_sdcard::kUniqueCardId;
const QString kGuid = QStringLiteral("GUID-SAM-RIDER");

DodozeUpdatableSdCard card(const QString& guid = kGuid) {
  DodozeUpdatableSdCard c(kCard, sample_sdcard::kDisplayName, QStringLiteral("SD"), sample_sdcard::cardBytes(),
                          QStringLiteral("/media/card"), 1);
  c.setCustomerGuid(guid);
  c.setCustomerEmail(QStringLiteral("sam.rider@example.test"));
  return c;
}

// The card's map, its paid update sold under `part`.
SdCardMap cardMap(const QString& part) {
  return SdCardMap::fromJson(QJsonObject{
      {"displayName", "City Navigator Europe SD"},
      {"release", QJsonObject{{"majorVersion", 2027}, {"minorVersion", 10}}},
      {"purchasableUpdate", QJsonObject{{"partNumber", part},
                                        {"displayName", "City Navigator Europe SD 2027.10"},
                                        {"release", QJsonObject{{"majorVersion", 2027}, {"minorVersion", 10}}}}}});
}

// The next request of the path gets this JSON body from the simulator.
void script(const ostrel::test::Simulator& simulator, const QString& path, const QJsonObject& body) {
  QNetworkAccessManager manager;
  QNetworkRequest request(simulator.url(QStringLiteral("/_sim/script")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply =
      manager.post(request, QJsonDocument(QJsonObject{{"method", "POST"},
                                                      {"path", path},
                                                      {"status", 200},
                                                      {"body", QString::fromUtf8(QJsonDocument(body).toJson())}})
                                .toJson());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
}

SdCardUpdateResponse answer(int maps) {
  QJsonArray list;
  for (int i = 0; i < maps; ++i)
    list.append(QJsonObject{{"displayName", "City Navigator Europe SD"},
                            {"release", QJsonObject{{"majorVersion", 2027}, {"minorVersion", 10}}}});
  return SdCardUpdateResponse::fromJson(QJsonObject{{"uniqueCardId", kCard}, {"maps", list}});
}

class PurchasePageTest : public ::testing::Test {
 protected:
  // One simulator for the program: the web services' addresses are read once.
  static void SetUpTestSuite() {
    simulator = new ostrel::test::Simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  }
  static void TearDownTestSuite() {
    delete simulator;
    simulator = nullptr;
  }
  void SetUp() override {
    update_fixtures::registerTestClasses();
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    client_settings::registerDefaultSettings();
    fake.setListening(true);
    fake.setupConnection();
    ostrel::uitest::standInWindow(
        QStringLiteral("WlcCountrySelectWindowController"),
        [this](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
          countryArguments << arguments;
          return new ostrel::uitest::ChosenCountryWindow(WlcCountry{"Germany", "de_DE"}, parent);
        });
    ostrel::uitest::standInRecordingWindow(QStringLiteral("WlcWindowController"), checkoutArguments);
    ostrel::uitest::standInPage(
        QStringLiteral("UpdateIntroViewController"), [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
          return PageFactory::standInPage(QStringLiteral("UpdateIntroViewController"), arguments);
        });
  }
  void TearDown() override {
    for (const char* name : {"WlcCountrySelectWindowController", "WlcWindowController"})
      PageFactory::registerWindow(QString::fromLatin1(name), nullptr);
    nav.setViewControllers({}, false);
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }
  UpdatableSdCardMapPurchaseViewController* open(const QString& part, const DodozeUpdatableSdCard& c = card()) {
    previous = new QWidget;
    previous->setObjectName(QStringLiteral("DashboardViewController"));
    nav.setViewControllers({new QWidget, previous}, false);
    page = new UpdatableSdCardMapPurchaseViewController(c, cardMap(part), bar, nav, fake);
    nav.pushViewController(page, false);  // the stack tells the page it appears
    return page;
  }
  void cardAnswer(int maps) {
    fake.fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer(maps)); });
  }
  // The page waits for the shop until its prices, or its owned update, are known.
  bool priced() {
    return QTest::qWaitFor([this] { return !page || page->installButton()->text() != text("Updating"); }, 10000);
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  static inline ostrel::test::Simulator* simulator = nullptr;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  NavigationController nav{QRect(0, 0, 800, 600)};
  QPointer<UpdatableSdCardMapPurchaseViewController> page;
  QPointer<QWidget> previous;
  QList<QVariantMap> countryArguments;
  QList<QVariantMap> checkoutArguments;
};

TEST_F(PurchasePageTest, AnUpdateToBuyIsPricedAndBoughtThroughTheCheckout) {
  auto* p = open(QStringLiteral("010-D1234-00"));
  EXPECT_EQ(fake.count("checkUpdatesForDodozeSdCard:customerGuid:"), 1);
  ASSERT_TRUE(priced());
  EXPECT_EQ(countryArguments.size(), 1) << "the checkout countries are offered";
  ASSERT_FALSE(p->wlcProducts().isEmpty());
  EXPECT_FALSE(p->wlcProducts().first()->priceFormatted().isEmpty());
  EXPECT_EQ(p->installButton()->text(), p->wlcProducts().first()->priceFormatted());
  EXPECT_EQ(p->updateDescription()->text(),
            stringByStrippingHTMLAndWhitespace(p->wlcProducts().first()->productDescription()));
  EXPECT_FALSE(p->discountCodeView()->isHidden());
  EXPECT_FALSE(p->termsView()->isHidden());
  EXPECT_TRUE(p->isLoading()) << "the card's map is not known yet";
  EXPECT_FALSE(p->installButton()->isEnabled());
  cardAnswer(1);
  EXPECT_FALSE(p->isLoading());
  EXPECT_TRUE(p->installButton()->isEnabled());

  env.useShippedStrings();
  p->resize(800, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardMapPurchaseViewController")).isEmpty());

  dialogs.answerModals({0, 1});
  p->installButtonClick();
  EXPECT_FALSE(p->isPurchased()) << "the checkout closed without an order";
  p->installButtonClick();
  ASSERT_EQ(checkoutArguments.size(), 2);
  EXPECT_EQ(checkoutArguments.last().value(QStringLiteral("installType")).toInt(), 5);
  EXPECT_EQ(checkoutArguments.last().value(QStringLiteral("product")).value<StoreProduct>().partNumber(),
            QStringLiteral("010-D1234-00"));
  EXPECT_TRUE(p->isPurchased());
  EXPECT_EQ(p->installButton()->text(), text("Install"));
  p->installButtonClick();
  auto* intro = qobject_cast<PlaceholderPage*>(nav.topViewController());
  ASSERT_TRUE(intro);
  EXPECT_EQ(intro->name(), QStringLiteral("UpdateIntroViewController"));
}

TEST_F(PurchasePageTest, AnOwnedUpdateIsOfferedForInstallWithoutPrices) {
  // The simulator's customer owns "010-DL006-00".
  auto* p = open(QStringLiteral("010-DL006-00"));
  cardAnswer(1);
  ASSERT_TRUE(priced());
  EXPECT_EQ(p->installButton()->text(), text("Install"));
  EXPECT_TRUE(countryArguments.isEmpty());
  EXPECT_TRUE(p->discountCodeView()->isHidden());
  EXPECT_TRUE(p->termsView()->isHidden());
  EXPECT_EQ(p->updateDescription()->text(), QStringLiteral("Contours"));
  EXPECT_FALSE(p->isLoading());
  EXPECT_TRUE(p->installButton()->isEnabled());
}

TEST_F(PurchasePageTest, ThePageLeavesWithoutAPriceOrAnUpdateAndOnSignOut) {
  {
    SCOPED_TRACE("the price cannot be had");
    // The simulator's shop has no price for "010-FAIL".
    script(*simulator, QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails"),
           QJsonObject{{"ProductDetails", QJsonArray{QJsonObject{{"Name", "City Navigator Europe SD"},
                                                                 {"PartNumber", "010-FAIL"},
                                                                 {"Description", "Maps"},
                                                                 {"ProductType", 2}}}}});
    open(QStringLiteral("010-FAIL"));
    cardAnswer(1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return nav.topViewController() == previous; }, 10000));
    EXPECT_EQ(dialogs.alertMessages(), QStringList{"PricingNotAvailable"});
  }
  {
    SCOPED_TRACE("the service has no update for the card");
    open(QStringLiteral("010-D1234-00"));
    cardAnswer(0);
    EXPECT_EQ(nav.topViewController(), previous.data());
  }
  {
    SCOPED_TRACE("signed out");
    fake.clearCalls();
    auto* p = open(QStringLiteral("010-D1234-00"));
    EXPECT_EQ(p->signInButton()->text(), text("SignOut"));
    p->signInSignOutButtonClick();
    EXPECT_EQ(fake.count("setUpdatableSdCardCustomer:guid:email:"), 1);
    EXPECT_EQ(nav.topViewController(), previous.data());
  }
  {
    SCOPED_TRACE("a card without account asks nothing of the service");
    fake.clearCalls();
    auto* p = open(QStringLiteral("010-D1234-00"), card(QString()));
    EXPECT_EQ(fake.count("checkUpdatesForDodozeSdCard:customerGuid:"), 0);
    EXPECT_EQ(p->signInButton()->text(), text("SignIn"));
    EXPECT_EQ(p->signInButton()->toolTip(), text("SignInToSeePurchases"));
  }
}

}  // namespace
