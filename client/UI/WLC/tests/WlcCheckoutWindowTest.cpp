// The web checkout window on the web engine against the simulator's checkout page and store:
// the page's address and configuration, the script bridge (only on the checkout page's own host,
// only until the order id is known), the order followed to its receipt per install type and
// status, cancelling, the store's errors, the signed-in address falling back to the sign-in step
// once, the charts order through the service, and the next page after the window has closed.
// Each step is drawn for the reviewer with the sample device.

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/WLC/WlcCheckoutAddress.h"
#include "client/UI/WLC/WlcWindowController.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineMessages.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <httplib.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kCustomer = QStringLiteral("C0FFEE00-1234-4321-8888-000000000001");
const QString kOrderPath = QStringLiteral("/Lorvan/ProtobufApi/shop/orders/");

std::shared_ptr<const ClientDevice> sampleDevice() {
  ClientDevice::Fields f;
  f.unitID = sample_device::kUnitId;
  f.name = sample_device::kModel;
  f.model = sample_device::kModel;
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

StoreProduct mapProduct() {
  StoreProduct product(QStringLiteral("TopoTrail Europe 2027.10"), QStringLiteral("010-T2027-00"),
                       QStringLiteral("One update"), 2, 2027, 10);
  product.setStoreCode(QStringLiteral("EU"));
  product.setStoreURL(QStringLiteral("https://shop.example/eu"));
  product.setPriceFormatted(QStringLiteral("49,99 €"));
  product.setSalePriceFormatted(QStringLiteral("39,99 €"));
  return product;
}

class CheckoutWindowTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    prepareWebEngineForUser();
    registerWlcWindow();
    SSOViewController::setDelayedLoadMilliseconds(50);
    WlcWindowController::setRetryDelayMilliseconds(20);
    env.useShippedStrings();
    client_settings::registerDefaultSettings();
    fake.setListening(true);
    fake.setupConnection();
    Coder yes;
    yes.encodeBool(true);
    fake.setReply("checkUpdatesForDevice:locale:", yes.data());
    platform::UserDefaults::standard().setObject(0.05, QStringLiteral("CheckoutUpdateCheckTimeoutSeconds"));
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
    dashboard = new QWidget;
    dashboard->setObjectName(QStringLiteral("DashboardViewController"));
    nav.setViewControllers({new QWidget, dashboard}, false);
  }
  void TearDown() override {
    delete window;
    ConnectDeviceWindowController::setModalOverride({});
    web_links::setOpener(previousOpener);
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("CheckoutUpdateCheckTimeoutSeconds"));
    webtest::SimulatorTest::TearDown();
  }

  WlcWindowController::Inputs inputs(qint32 installType = kWlcInstallMap, bool signedIn = true) {
    WlcWindowController::Inputs in;
    in.product = mapProduct();
    in.country = WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")};
    in.customerInfo = CustomerAccountInfo{signedIn ? kCustomer : QString(), QStringLiteral("de-DE"),
                                          QStringLiteral("sam.rider@example.test")};
    in.skipPurchasedCheck = true;
    in.installType = installType;
    return in;
  }
  WlcWindowController* open(WlcWindowController::Inputs in, std::shared_ptr<const Account> account = nullptr) {
    window = new WlcWindowController(std::move(in), &nav, &bar, fake, sampleDevice(), std::move(account));
    QObject::connect(window, &QDialog::finished, [this](int code) { endCode = code; });
    window->show();
    return window;
  }
  QVariant evaluate(const QString& script) {
    std::optional<QVariant> result;
    window->wlcWebView()->page()->runJavaScript(script, [&](const QVariant& value) { result = value; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10s)) << script.toStdString();
    return result.value_or(QVariant());
  }
  // The checkout page is shown and has wired its events to the program.
  bool pageConnected() {
    return waitUntil(
        [&] {
          return window && window->currentContent() == window->wlcView() && !window->isWlcLoading() &&
                 evaluate(QStringLiteral("typeof window.ostrel === 'object' && "
                                         "document.getElementById('status').textContent"))
                         .toString() == QStringLiteral("Connected to Dodoze Ostrel");
        },
        20s);
  }
  void click(const char* id) {
    evaluate(QStringLiteral("document.getElementById('%1').click(); true").arg(QString::fromLatin1(id)));
  }
  void nextOrder(int pendingPolls, const char* status) {
    httplib::Client client("127.0.0.1", simulator->port());
    const std::string body =
        QJsonDocument(QJsonObject{{"pendingPolls", pendingPolls}, {"status", QString::fromLatin1(status)}})
            .toJson()
            .toStdString();
    auto res = client.Post("/_sim/checkout/next-order", body, "application/json");
    ASSERT_TRUE(res && res->status == 204);
  }
  QString placeOrder() {
    httplib::Client client("127.0.0.1", simulator->port());
    auto res = client.Post("/shared/us/wlc-order", "", "application/json");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object().value("orderId").toString()
               : QString();
  }
  int ordersAsked(const QString& order) const {
    int n = 0;
    for (const auto& r : received())
      if (r.path.startsWith(kOrderPath + order)) ++n;
    return n;
  }
  int requestsAt(const QString& path) const {
    int n = 0;
    for (const auto& r : received())
      if (r.path == path) ++n;
    return n;
  }
  void snapshot(const char* name) {
    EXPECT_TRUE(ostrel::uitest::webPagesDrawn(window));
    ostrel::uitest::saveSnapshot(window, QString::fromLatin1(name));
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  NavigationController nav{QRect(0, 0, 900, 640)};
  QPointer<QWidget> dashboard;
  QPointer<WlcWindowController> window;
  std::optional<int> endCode;
  QList<QUrl> opened;
  web_links::Opener previousOpener;
};

// ---- the page's address

TEST_F(CheckoutWindowTest, ConfigurationJson) {
  struct Case {
    const char* name;
    QStringList parts;
    std::optional<QString> code;
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"one product, no code",
       {"010-1"},
       std::nullopt,
       "en-US",
       R"({"wlcHost":"https://checkout.example","locale":"en_US","context":"/en-US/US/","clientId":"OSTREL",)"
       R"("appId":"OSTREL","id":"wlc-widget","cssUrl":"https://cdn.example/c.css","promotionCodes":[],)"
       R"("products":[{"pn":"010-1", "q":1}],"options":{"showCountryNotListedLink":false,)"
       R"("showOrderConfirmation":false,"enableProductDetailLink":false}})"},
      {"two products and a code",
       {"010-1", "010-2"},
       QStringLiteral("ABC"),
       "de_DE",
       R"({"wlcHost":"https://checkout.example","locale":"de_DE","context":"/de-DE/US/","clientId":"OSTREL",)"
       R"("appId":"OSTREL","id":"wlc-widget","cssUrl":"https://cdn.example/c.css","promotionCodes":["ABC"],)"
       R"("products":[{"pn":"010-1", "q":1},{"pn":"010-2", "q":1}],"options":{"showCountryNotListedLink":false,)"
       R"("showOrderConfirmation":false,"enableProductDetailLink":false}})"},
      {"an empty code is none", {"010-1"}, QString(), "en-US", nullptr},
      {"a code cannot add members", {"010-1"}, QStringLiteral(R"(X","options":{"a":1},"z":"\)"), "en-US", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wlc_checkout::CheckoutConfig config;
    config.wlcHost = QStringLiteral("https://checkout.example");
    config.locale = QString::fromLatin1(c.locale);
    config.storeCode = QStringLiteral("US");
    config.cssUrl = QStringLiteral("https://cdn.example/c.css");
    config.discountCode = c.code;
    config.partNumbers = c.parts;
    const QByteArray json = wlc_checkout::configJson(config);
    if (c.expected) {
      EXPECT_EQ(json, QByteArray(c.expected));
    }
    const QJsonObject parsed = QJsonDocument::fromJson(json).object();
    ASSERT_FALSE(parsed.isEmpty()) << json.toStdString();
    EXPECT_EQ(parsed.keys().size(), 10);
    const QJsonArray codes = parsed.value("promotionCodes").toArray();
    if (c.code && !c.code->isEmpty()) {
      ASSERT_EQ(codes.size(), 1);
      EXPECT_EQ(codes.first().toString(), *c.code);
    } else {
      EXPECT_TRUE(codes.isEmpty());
    }
    EXPECT_EQ(parsed.value("options").toObject().keys().size(), 3);
  }
}

TEST_F(CheckoutWindowTest, PageAddressAndStyleSheet) {
  const auto config =
      wlc_checkout::configFor({QStringLiteral("010-1")}, QStringLiteral("de-DE"), QStringLiteral("EU"), std::nullopt);
  EXPECT_FALSE(config.wlcHost.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(config.cssUrl.endsWith(QStringLiteral("ostrel/wlc-ostrel-mac-neue.css"))) << "no override set";
  const QUrl page = wlc_checkout::pageUrl(config);
  EXPECT_EQ(page.path(), QStringLiteral("/shared/us/wlc-client.html"));
  EXPECT_TRUE(wlc_checkout::isCheckoutOrigin(page));
  EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("config"), QUrl::FullyDecoded).toUtf8(),
            wlc_checkout::configJson(config));
  QUrl other = page;
  other.setHost(QStringLiteral("localhost"));
  EXPECT_FALSE(wlc_checkout::isCheckoutOrigin(other));
  // Order ids.
  for (const char* good : {"WLC-1001", "a", "0123456789012345678901234567890123456789012345678901234567890123"})
    EXPECT_TRUE(wlc_checkout::isValidOrderId(QString::fromLatin1(good))) << good;
  for (const char* bad :
       {"", "WLC 1", "../x", "WLC-1\n", "01234567890123456789012345678901234567890123456789012345678901234"})
    EXPECT_FALSE(wlc_checkout::isValidOrderId(QString::fromLatin1(bad))) << bad;
}

// ---- the order

TEST_F(CheckoutWindowTest, AnOrderIsFollowedToItsReceiptAndTheUpdateWizard) {
  nextOrder(1, "complete");
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  EXPECT_TRUE(w->bridgeInstalled());
  EXPECT_EQ(w->purchasingValue()->text(), QStringLiteral("TopoTrail Europe 2027.10 for your Forelan 245"));
  snapshot("WlcWindowController-checkout");
  click("buy");
  ASSERT_TRUE(waitUntil([&] { return w->isOnReceiptView(); }, 20s));
  EXPECT_TRUE(w->orderID().startsWith(QStringLiteral("WLC-")));
  EXPECT_FALSE(w->bridgeInstalled()) << "no bridge once the order id is known";
  EXPECT_EQ(ordersAsked(w->orderID()), 2) << "pending once, then complete";
  EXPECT_EQ(w->orderStatusCode(), quint64(kWlcOrderStatusComplete));
  EXPECT_EQ(fake.count("checkUpdatesForDevice:locale:"), 1) << "the update check starts at once";
  EXPECT_EQ(w->currentBanner(), w->completeBannerView());
  EXPECT_EQ(w->receiptHeaderOne()->text(), QStringLiteral("Order number: ") + w->orderID());
  EXPECT_EQ(w->receiptBodyOne()->text(), QStringLiteral("A receipt has been sent to sam.rider@example.test."));
  EXPECT_EQ(w->receiptPrimaryButton()->text(), text("InstallNow"));
  EXPECT_TRUE(w->receiptViewDescription()->isHidden());
  EXPECT_TRUE(w->receiptUrl().toString().contains(QStringLiteral("order-details.ep")));
  // The steps say where the order stands: signed in, checked out, at the receipt.
  const QList<StepDescriptor*>& steps = w->stepsVC()->steps();
  ASSERT_EQ(steps.size(), 3);
  ASSERT_TRUE(waitUntil([&] { return steps.at(2)->state() == StepDescriptor::Current; }, 5s))
      << "the receipt's step is " << steps.at(2)->state();
  EXPECT_EQ(steps.at(0)->state(), StepDescriptor::Complete);
  EXPECT_EQ(steps.at(1)->state(), StepDescriptor::Complete);
  snapshot("WlcWindowController-receipt");
  w->viewReceiptPressed();
  ASSERT_EQ(opened.size(), 1);

  // The device's check named no map update yet: Install Now opens no empty wizard but asks
  // again, and the window stays on the receipt until the check names the bought map.
  w->primaryButtonPressed();
  EXPECT_EQ(endCode, std::nullopt);
  EXPECT_EQ(fake.count("checkUpdatesForDevice:locale:"), 2);
  EXPECT_NE(PageStackController::pageName(nav.topViewController()), QStringLiteral("UpdateIntroViewController"));
  MutableUpdateGroup group;
  group.setDeviceId(sample_device::kUnitId);
  const QVariant bought = update_fixtures::mapUpdate(QStringLiteral("TOPOEU"));
  group.setMapUpdates({{bought.value<MapUpdate>().updateKey(), bought}});
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group); });
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 5s));
  EXPECT_EQ(endCode, std::optional<int>(1));
  ASSERT_TRUE(waitUntil(
      [&] {
        return PageStackController::pageName(nav.topViewController()) == QStringLiteral("UpdateIntroViewController");
      },
      5s));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(CheckoutWindowTest, ReceiptTextsPerInstallTypeAndStatus) {
  struct Case {
    const char* name;
    qint32 installType;
    bool complete;
    const char* headerTwo;
    const char* primary;
    bool installLaterShown;
    bool extraLines;
  };
  const Case cases[] = {
      {"map, complete", kWlcInstallMap, true, "WlcJustPurchased", "InstallNow", true, false},
      {"map, pending", kWlcInstallMap, false, "WlcOrderProcessingHeader", "InstallLater", true, false},
      {"safety cameras, complete", kWlcInstallSafetyCameras, true, "WlcJustPurchased", "Install", true, false},
      {"safety cameras, pending", kWlcInstallSafetyCameras, false, "WlcOrderProcessingHeader", "ViewPurchasedList",
       true, false},
      {"content, complete", kWlcInstallContent, true, "WlcJustPurchased", "WlcManageContent", false, true},
      {"SD card, complete", kWlcInstallSdCardMap, true, "WlcJustPurchased", "InstallNow", true, false},
      {"SD card, pending", kWlcInstallSdCardMap, false, "WlcOrderProcessingHeader", "InstallLater", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nextOrder(c.complete ? 0 : 99, "complete");
    const QString order = placeOrder();
    endCode.reset();
    auto* w = open(inputs(c.installType));
    w->successEvent(QVariantList{order});
    ASSERT_TRUE(waitUntil([&] { return w->isOnReceiptView(); }, 20s));
    EXPECT_EQ(w->orderStatusCode(), quint64(c.complete ? kWlcOrderStatusComplete : kWlcOrderStatusPending));
    EXPECT_EQ(ordersAsked(order), c.complete ? 1 : 5);
    EXPECT_EQ(w->receiptHeaderTwo()->text(), text(c.headerTwo));
    EXPECT_EQ(w->receiptPrimaryButton()->text(), text(c.primary));
    EXPECT_EQ(w->receiptInstallLaterButton()->isHidden(), !c.installLaterShown);
    EXPECT_EQ(w->receiptViewDescription()->isHidden(), !c.extraLines);
    if (c.installType == kWlcInstallSdCardMap && !c.complete) {
      EXPECT_TRUE(w->receiptBodyTwo()->text().contains(QStringLiteral("TopoTrail Europe 2027.10")));
    }
    if (QString::fromLatin1(c.name) == QStringLiteral("map, pending")) snapshot("WlcWindowController-receipt-pending");
    delete w;
  }
}

TEST_F(CheckoutWindowTest, ACanceledOrderEndsInTheErrorView) {
  nextOrder(0, "canceled");
  const QString order = placeOrder();
  auto* w = open(inputs());
  w->successEvent(QVariantList{order});
  ASSERT_TRUE(waitUntil([&] { return w->wasOrderCanceled(); }, 20s));
  EXPECT_EQ(w->currentContent(), w->errorView());
  EXPECT_EQ(w->errorHeader()->text(), text("OrderWasCanceled"));
  EXPECT_EQ(w->errorBodyTwo()->text(), QStringLiteral("Order number: ") + order);
  EXPECT_FALSE(w->contactUsButton()->isHidden());
  w->okButtonPressed();
  EXPECT_EQ(endCode, std::optional<int>(1));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return nav.topViewController() == dashboard; }, 5s)) << "back to the dashboard";
}

TEST_F(CheckoutWindowTest, AnUnreadableOrderIdIsIgnored) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  evaluate(QStringLiteral("WLC_Events.fire('success', {orderId: ['../../orders?all']}); true"));
  evaluate(QStringLiteral("WLC_Events.fire('success', {orderId: 'WLC-1'}); true"));
  evaluate(QStringLiteral("WLC_Events.fire('dpl', {}); true"));
  // The channel hands the page's calls over in order: once a last ignored call has been
  // answered, the program has had every call before it.
  evaluate(
      QStringLiteral("window.answered = false; "
                     "window.ostrel.success(['../../orders?all'], function () { window.answered = true; }); true"));
  ASSERT_TRUE(waitUntil([&] { return evaluate(QStringLiteral("window.answered")).toBool(); }, 10s));
  EXPECT_TRUE(w->orderID().isEmpty());
  EXPECT_TRUE(w->bridgeInstalled());
  EXPECT_EQ(requestsAt(QStringLiteral("/Lorvan/ProtobufApi/shop/orders/../../orders?all")), 0);
  EXPECT_FALSE(endCode);
}

// ---- the page's events and errors

TEST_F(CheckoutWindowTest, CancelOnThePageClosesWithoutTheExitQuestion) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  click("cancel");
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 10s));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_EQ(nav.topViewController(), dashboard);
  (void)w;
}

TEST_F(CheckoutWindowTest, TheCancelLinkAsksFirst) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  // The window's own Cancel is a plain button, not a pale link.
  auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancelButton"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_STREQ(cancel->metaObject()->className(), "QPushButton");
  EXPECT_FALSE(cancel->isFlat());
  EXPECT_EQ(cancel->text(), localizedString(QStringLiteral("Cancel")));
  dialogs.answerAlerts({0, 1});  // continue the purchase; then exit
  w->cancelPressed();
  EXPECT_FALSE(endCode);
  w->cancelPressed();
  EXPECT_EQ(endCode, std::optional<int>(1));
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("WlcExitTitle"));
  EXPECT_EQ(dialogs.alerts().first().buttonKeys,
            (QStringList{QStringLiteral("WlcContinuePurchaseButton"), QStringLiteral("WlcExitButton")}));
}

TEST_F(CheckoutWindowTest, AnInvalidOrderAlertsAfterTheWindowClosed) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  std::optional<bool> closedFirst;
  dialogs.setOnAlert([&](const AlertSpec&) { closedFirst = endCode.has_value(); });
  dialogs.answerAlerts({1});  // the product support link
  click("invalid");
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 10s));
  EXPECT_EQ(closedFirst, std::optional<bool>(true));
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("SorryEncounteredError"));
  EXPECT_EQ(dialogs.alerts().first().extraButtonText, text("ContactUs"));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().host(), QStringLiteral("support.dodoze.com"));
  (void)w;
}

// The store's refusal of the payment is said, and the checkout stays open to pay again.
TEST_F(CheckoutWindowTest, ADeclinedPaymentIsSaidAndTheCheckoutStaysOpen) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  dialogs.answerAlerts({0});
  click("error");
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 10s));
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("WlcOrderNotPlacedTitle"));
  EXPECT_EQ(dialogs.alerts().first().informativeKey, QStringLiteral("WlcPaymentDeclinedBody"));
  EXPECT_FALSE(endCode) << "the window stays, to pay another way";
  EXPECT_FALSE(w->isWlcLoading());
  EXPECT_TRUE(w->bridgeInstalled());
}

TEST_F(CheckoutWindowTest, AServerErrorOfThePageShowsTheErrorView) {
  script(QStringLiteral("GET"), QStringLiteral("/shared/us/wlc-client.html"), 500,
         QByteArrayLiteral("<html><body>Internal error</body></html>"));
  auto* w = open(inputs());
  ASSERT_TRUE(waitUntil([&] { return w->exitingFromErrorView(); }, 20s));
  EXPECT_EQ(w->currentContent(), w->errorView());
  EXPECT_EQ(w->currentBanner(), w->errorBannerView());
  EXPECT_EQ(w->errorBodyTwo()->text(), text("Wlc500Error"));
  snapshot("WlcWindowController-error");
  w->close();  // the close box needs no question from the error view
  EXPECT_EQ(endCode, std::optional<int>(1));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(CheckoutWindowTest, TheBridgeIsAbsentOnAPageOfAnotherOrigin) {
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  const QString elsewhere = QStringLiteral("http://localhost:%1/shared/us/wlc-client.html").arg(simulator->port());
  evaluate(QStringLiteral("location.href = %1; true")
               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{elsewhere}).toJson(QJsonDocument::Compact))
                        .mid(1)
                        .chopped(1)));
  ASSERT_TRUE(waitUntil(
      [&] { return w->wlcWebView()->page()->url().host() == QStringLiteral("localhost") && !w->isWlcLoading(); }, 20s));
  EXPECT_FALSE(w->bridgeInstalled());
  EXPECT_FALSE(w->bridgeAllowed());
  // The page has no channel to the program, so nothing can connect later.
  EXPECT_FALSE(evaluate(QStringLiteral("typeof qt !== 'undefined' && !!qt.webChannelTransport")).toBool());
  EXPECT_EQ(evaluate(QStringLiteral("typeof window.ostrel")).toString(), QStringLiteral("undefined"));
  click("cancel");
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(endCode) << "the other page reaches nothing";
}

// ---- signing in

TEST_F(CheckoutWindowTest, AFailedSignedInAddressFallsBackToTheSignInStepOnce) {
  const ITServicesData session(ServicesOAuthInfo(), QStringLiteral("sam.rider@example.test"), QString(), kCustomer);
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeItInfo(session, QString::number(sample_device::kUnitId), nullptr));
  script(QStringLiteral("POST"), QStringLiteral("/sso/requestToken"), 500);
  auto* w = open(inputs());
  ASSERT_TRUE(waitUntil([&] { return w->skipSSOFlowFailed(); }, 20s));
  EXPECT_EQ(w->currentContent(), w->ssoView());
  EXPECT_EQ(requestsAt(QStringLiteral("/sso/requestToken")), 1);
  ASSERT_TRUE(waitUntil([&] { return w->ssoViewController()->isWebViewShown(); }, 20s));
  snapshot("WlcWindowController-sign-in");
  // Back from the sign-in, the page loads without asking for the signed-in address again.
  w->loadWlcWebview();
  ASSERT_TRUE(pageConnected());
  EXPECT_EQ(requestsAt(QStringLiteral("/sso/requestToken")), 1);
}

TEST_F(CheckoutWindowTest, NotSignedInTheWindowStartsWithTheSignInStep) {
  auto* w = open(inputs(kWlcInstallMap, false));
  EXPECT_EQ(w->currentContent(), w->ssoView());
  w->completedWithStatus(kSsoCompletionCancelled, std::nullopt);
  EXPECT_EQ(endCode, std::optional<int>(1));
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "a cancelled sign-in asks nothing";
}

TEST_F(CheckoutWindowTest, ASdCardCheckoutClosedBeforeAnyOrderAnswersZero) {
  auto* w = open(inputs(kWlcInstallSdCardMap));
  ASSERT_TRUE(pageConnected());
  click("cancel");
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 10s));
  EXPECT_EQ(*endCode, 0);
  (void)w;
}

// ---- charts

TEST_F(CheckoutWindowTest, AChartOrderIsAskedOfTheServiceAndOpensTheChartsPage) {
  auto account = std::make_shared<const Account>(kCustomer, QStringLiteral("sam.rider@example.test"));
  auto* w = open(inputs(kWlcInstallCharts), account);
  w->successEvent(QVariantList{QStringLiteral("WLC-2001")});
  EXPECT_EQ(fake.count("getSellableChartRegionForOrder:"), 1);
  fake.fire([](IPCClientListener& l) {
    l.getSellableChartRegionForOrderComplete(
        SellableChartRegionForOrderResponse(QStringLiteral("WLC-9"), QStringLiteral("R-1"), 1), QStringLiteral("WLC-9"),
        std::nullopt);
  });
  EXPECT_FALSE(w->isOnReceiptView()) << "another order's answer is ignored";
  fake.fire([](IPCClientListener& l) {
    l.getSellableChartRegionForOrderComplete(
        SellableChartRegionForOrderResponse(QStringLiteral("WLC-2001"), QStringLiteral("R-1"), 1),
        QStringLiteral("WLC-2001"), std::nullopt);
  });
  ASSERT_TRUE(w->isOnReceiptView());
  EXPECT_EQ(w->receiptPrimaryButton()->text(), text("DownloadNow"));
  EXPECT_EQ(fake.count("clearCache:"), 1);
  w->primaryButtonPressed();
  ASSERT_TRUE(waitUntil(
      [&] {
        return PageStackController::pageName(nav.topViewController()) ==
               QStringLiteral("MarineUpdateIntroViewController");
      },
      5s));
}

// The service restarts while the receipt is open and the window shows another navigator (the
// Camper Van): Install Now still opens the run for the device the map was bought for.
TEST_F(CheckoutWindowTest, InstallNowInstallsOnTheDeviceOfTheOrderWhateverTheWindowShows) {
  nextOrder(0, "complete");
  auto* w = open(inputs());
  ASSERT_TRUE(pageConnected());
  click("buy");
  ASSERT_TRUE(waitUntil([&] { return w->isOnReceiptView(); }, 20s));
  fake.loseConnection();
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  ClientDevice::Fields van;
  van.unitID = sample_device::kUnitId + 1;
  van.name = QStringLiteral("Camper Van");
  van.model = QStringLiteral("Pavlin 760");
  ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(ClientDevice(van)));
  w->primaryButtonPressed();
  MutableUpdateGroup group;
  group.setDeviceId(sample_device::kUnitId);
  const QVariant bought = update_fixtures::mapUpdate(QStringLiteral("TOPOEU"));
  group.setMapUpdates({{bought.value<MapUpdate>().updateKey(), bought}});
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group); });
  ASSERT_TRUE(waitUntil(
      [&] {
        return PageStackController::pageName(nav.topViewController()) == QStringLiteral("UpdateIntroViewController");
      },
      5s));
  auto* intro = qobject_cast<PlaceholderPage*>(nav.topViewController());
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->arguments().value(QStringLiteral("unitId")).toUInt(), sample_device::kUnitId)
      << "the run is for the shown device";
  ActiveItem::sharedInstance().setDevice(nullptr);
}

}  // namespace
