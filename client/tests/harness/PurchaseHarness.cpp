#include "client/tests/harness/PurchaseHarness.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/DLC/DLCProductViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopCategoryViewController.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "client/UI/WLC/WlcOptionsViewController.h"
#include "client/UI/web-order/SelectDeviceViewController.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace purchase_harness {

namespace {

const QStringList kScenes{
    QStringLiteral("DLCOptionsViewController"),         QStringLiteral("MarineWlcOptionsViewController"),
    QStringLiteral("PurchasedDLCViewController"),       QStringLiteral("ShopCategoryViewController"),
    QStringLiteral("WlcOptionsViewController"),         QStringLiteral("SelectItemViewController"),
    QStringLiteral("WlcCountrySelectWindowController"), QStringLiteral("TradingTermsWindowController"),
    QStringLiteral("AddDeviceWindowController"),        QStringLiteral("OlvaneRedeemedWindowController"),
    QStringLiteral("SelectDeviceViewController"),       QStringLiteral("SelectableItemDetailsViewController"),
    QStringLiteral("DLCProductViewController")};
// Runs the event loop until `done` holds, for `limit` milliseconds at the most.
void waitFor(const std::function<bool()>& done, int limit = 8000) {
  ostrel::test::waitUntil(done, std::chrono::milliseconds(limit));
}

const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};
const WlcCountry kNorway{QStringLiteral("Norway"), QStringLiteral("nb-NO")};
// The vessel account "Sea Breeze" of the chart scene.
const QString kVesselGuid = QStringLiteral("5EA0B2EE-0000-4000-8000-000000000001");
FakeIpcClient* gFake = nullptr;
BannerBar* gBanners = nullptr;
QString gTab;

Chart chart(const char* name, bool free, const char* part) {
  ChartUpdate update(QString::fromLatin1(part), QStringLiteral("R1"), 2027, 5, free,
                     QDateTime::currentDateTimeUtc().addDays(40));
  return Chart(QString::fromLatin1(part), QStringLiteral("R1"), 2026, 1, update, QString::fromLatin1(name),
               QStringLiteral("Coastal and lake charts"), std::nullopt, std::nullopt, 0, QString());
}

QJsonObject subscription(const char* name, const char* id, qint64 secondsFromNow) {
  return QJsonObject{{"name", name},
                     {"scrId", id},
                     {"downloadPartNumber", "010-S9000-00"},
                     {"subscriptionExpirationDate",
                      QJsonObject{{"seconds", double(QDateTime::currentSecsSinceEpoch() + secondsFromNow)}}}};
}

// The account's charts (a free update and a paid one) and its live subscriptions, one of them
// ending within the month.
void answerCharts(MarineWlcOptionsViewController& page) {
  waitFor([] { return gFake && gFake->count("getCharts:") > 0; });
  page.subscriptionsArrived(GetChartSubscriptionsResponse::fromJson(QJsonObject{
                                {"charts", QJsonArray{subscription("Baltic Premium", "SCR-1", 86400 * 10),
                                                      subscription("Lakes Premium", "SCR-2", 86400 * 200)}}}),
                            kVesselGuid);
  page.chartsArrived(ChartsForCustomerResponse(
                         {chart("Nordic Coast", false, "010-C2000-00"), chart("alpha Fjords", true, "010-C1000-00")},
                         CustomerAccountStatus(true, std::nullopt), kVesselGuid, QStringLiteral("nb_NO"), std::nullopt),
                     kVesselGuid);
  waitFor([&page] { return !page.updatingData() && !page.updatingPrices(); });
}

// A store sign-in of a moment ago for the navigator, as the store sheet keeps it.
void signIn(quint32 unitID) {
  ServicesOAuthInfo tokens;
  tokens.setLastLoginTime(timeIntervalSinceReferenceDate());
  tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 3600);
  OAuthUtil::sharedInstance().storeItInfo(
      ITServicesData(tokens, QStringLiteral("sam.rider@example.test"), QString(), QStringLiteral("C0FFEE00-1234")),
      store_sign_in::keyOf(unitID), nullptr);
}

// The charts a voucher lets the user choose from.
QList<SelectableItem> voucherCharts() {
  const QString format = fillText(QStringLiteral("WlcFormatLabel"), {localizedString(QStringLiteral("Download"))});
  return {{QStringLiteral("BlueChart Adriatic"), format, QStringLiteral("Charts of the coast from Trieste to Corfu."),
           QString(), QString(), QStringLiteral("010-C1001-00")},
          {QStringLiteral("BlueChart Aegean"), format, QStringLiteral("Every island of the Aegean Sea."), QString(),
           QString(), QStringLiteral("010-C1002-00")},
          {QStringLiteral("BlueChart Baltic"), format, QStringLiteral("From Kiel to the Gulf of Finland."), QString(),
           QString(), QStringLiteral("010-C1003-00")}};
}

// A keychain that keeps nothing: the fitness-service token of a registering device is refused.
class RefusingKeychain final : public MemoryKeychain {
 public:
  bool write(const QString&, const QString&, const QByteArray&, const QString&, Error* error) override {
    Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), kKeychainParamError,
                           QStringLiteral("the keychain is locked"))
        .assignTo(error);
    return false;
  }
};

// A device of the web order's list, drawn with the car navigator picture.
ClientDevice listedDevice(quint32 unit, const QString& name, const char* serial, bool connected, bool fitness) {
  ClientDevice::Fields f = device().fields();
  f.unitID = unit;
  f.model = name;
  f.name = name;
  f.serialNumber = QString::fromLatin1(serial);
  f.connected = connected;
  f.registrationEmail = QStringLiteral("earlier.owner@example.test");
  f.isSupportedByKinexa = fitness;
  f.isSupportedByKinexaSet = true;
  f.imagePath = platform::Bundle::main().resourcePath() + QStringLiteral("/DeviceImages/DefaultGraphics_Auto.png");
  f.dodozeDeviceXML = QStringLiteral("<Device><Id>%1</Id><Model>%2</Model></Device>").arg(unit).arg(name);
  return ClientDevice(f);
}

// The website's order of the safety cameras: its devices as the service lists them ("none": no
// device takes them; "registering" and "error": the fitness-service registration after Continue,
// still running or with a token the keychain refused).
QWidget* webOrderPage(FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners, const QString& tab) {
  QList<ClientDevice> devices;
  if (tab != QLatin1String("none")) {
    const bool fitness = tab == QLatin1String("registering") || tab == QLatin1String("error");
    devices << listedDevice(sample_navigator::kUnitId, sample_navigator::kModel, "3XV456789", true, fitness)
            << listedDevice(3923456790u, QStringLiteral("Pavlin 560"), "3XV456790", false, false);
  }
  fake.replyList("getDevices", devices);
  fake.replyList("getNewDevices", QList<ClientDeviceInfo>{});
  const WebPurchaseInfo order{QStringLiteral("LT-5511"), QStringLiteral("WEB-20270309-17"),
                              QStringLiteral("010-SC001-00"), QStringLiteral("de-DE"),
                              ServerUtil::ssoURL().resolved(QUrl(QStringLiteral("/shop/return")))};
  return new SelectDeviceViewController(order, PageContext{&navigation, banners}, fake, OAuthUtil::sharedInstance());
}

// The web order's list loaded; for the registration scenes Continue pressed (the account's
// question answered Continue by the harness's dialogs) and the registration followed.
void followWebOrder(SelectDeviceViewController& page) {
  waitFor([&page] { return !page.loading(); });
  if (gTab != QLatin1String("registering") && gTab != QLatin1String("error")) return;
  if (gTab == QLatin1String("error")) OAuthUtil::sharedInstance().setKeychain(std::make_shared<RefusingKeychain>());
  page.continueBtnPressed();
  if (gTab == QLatin1String("error")) {
    waitFor([&page] { return !page.loading(); });
  } else {
    // The exchange waits for the privacy consents, which nobody answers here.
    waitFor([&page] { return gFake && gFake->count("checkConsents:") > 0 && page.longLoading(); });
  }
}

// The first product row of the safety-camera page on its own.
void showProductRowAlone(DLCOptionsViewController& options, NavigationController& navigation) {
  waitFor([&options] { return !options.displaySpinner(); });
  if (options.productViewControllers().isEmpty()) return;
  const DLCProductViewController* first = options.productViewControllers().first();
  auto* row = new DLCProductViewController(first->products(), first->hasCurrentSubscription(),
                                           DLCRowContext{kDLCContentKindSafetyCameras, kGermany, std::nullopt,
                                                         options.customerInfo(), &navigation, gBanners});
  navigation.setViewControllers({row}, false);
  // The window as high as the row wants (the banner area holds nothing).
  if (QWidget* window = navigation.view()->window()) window->resize(700, row->sizeHint().height());
}

}  // namespace

bool isPurchaseScene(const QString& pageClass) { return kScenes.contains(pageClass); }

ClientDevice device() {
  ClientDevice::Fields f;
  f.unitID = sample_navigator::kUnitId;
  f.model = sample_navigator::kModel;
  f.name = sample_navigator::kModel;
  f.serialNumber = QStringLiteral("3XV456789");
  f.connected = true;
  f.supportsTraffic = true;
  f.nameToDataTypes.insert(QStringLiteral("Safety_Cameras_PROM_Provider_1"),
                           DataTypeContainer(QStringLiteral("Safety_Cameras_PROM_Provider_1")));
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, 1);
  return ClientDevice(f);
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, const ClientDevice& device,
                                   FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners,
                                   QSize* windowSize) {
  const auto shared = std::make_shared<const ClientDevice>(device);
  *windowSize = QSize(900, 680);
  gFake = &fake;
  gBanners = banners;
  gTab = tab;
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("DLCOptionsViewController") ||
      pageClass == QLatin1String("DLCProductViewController")) {
    signIn(device.unitID());
    page = new DLCOptionsViewController(
        shared, kGermany, &navigation, banners, std::nullopt,
        tab == QLatin1String("traffic") ? kDLCContentKindTraffic : kDLCContentKindSafetyCameras);
  } else if (pageClass == QLatin1String("PurchasedDLCViewController")) {
    signIn(device.unitID());
    auto* purchased = new PurchasedDLCViewController({shared, fake, OAuthUtil::sharedInstance(), &navigation, banners});
    purchased->loadSubscriptions();
    page = purchased;
  } else if (pageClass == QLatin1String("ShopCategoryViewController")) {
    page = new ShopCategoryViewController(shared, fake, PageContext{&navigation, banners}, kGermany);
  } else if (pageClass == QLatin1String("WlcOptionsViewController")) {
    page = new WlcOptionsViewController(shared, kGermany, {QStringLiteral("010-D1234-00")}, &navigation, banners);
  } else if (pageClass == QLatin1String("MarineWlcOptionsViewController")) {
    page = new MarineWlcOptionsViewController(
        banners, &navigation, fake,
        std::make_shared<const Account>(kVesselGuid, QStringLiteral("skipper@example.test"),
                                        QStringLiteral("Sea Breeze"), kNorway),
        kNorway);
  } else if (pageClass == QLatin1String("SelectItemViewController")) {
    page = new SelectItemViewController(voucherCharts(), &navigation, false, 2, [](const QStringList&) {});
  } else if (pageClass == QLatin1String("SelectableItemDetailsViewController")) {
    SelectableItem item = voucherCharts().first();
    item.title = QStringLiteral("Safety Cameras Europe");
    item.shortDescription = QStringLiteral("Fixed and mobile speed cameras of 45 countries, updated every week.");
    item.detailsImageUrl =
        ServerUtil::ssoURL().resolved(QUrl(QStringLiteral("/files/shop/pictures/cameras.png"))).toString();
    page = new SelectableItemDetailsViewController(item);
  } else if (pageClass == QLatin1String("SelectDeviceViewController")) {
    page = webOrderPage(fake, navigation, banners, tab);
  }
  if (page) {
    navigation.setViewControllers({page}, false);
    return nullptr;
  }
  *windowSize = QSize();
  if (pageClass == QLatin1String("WlcCountrySelectWindowController"))
    return std::make_unique<WlcCountrySelectWindowController>(
        QList<WlcCountry>{{QStringLiteral("Austria"), QStringLiteral("de-AT")},
                          kGermany,
                          {QStringLiteral("Norway"), QStringLiteral("nb-NO")},
                          {QStringLiteral("United States"), QStringLiteral("en-US")}},
        nullptr);
  if (pageClass == QLatin1String("TradingTermsWindowController"))
    return std::make_unique<TradingTermsWindowController>();
  if (pageClass == QLatin1String("OlvaneRedeemedWindowController"))
    return std::make_unique<OlvaneRedeemedWindowController>();
  // Waiting for a navigator that takes the bought safety cameras.
  auto window = std::make_unique<AddDeviceWindowController>(fake, QStringLiteral("010-SC001-00"),
                                                            QStringLiteral("de-DE"), QList<quint32>{});
  window->resize(480, 200);
  return window;
}

void afterShown(const QString& pageClass, NavigationController& navigation) {
  QWidget* shown = navigation.visibleViewController();
  if (auto* options = qobject_cast<DLCOptionsViewController*>(shown);
      options && pageClass == QLatin1String("DLCProductViewController"))
    showProductRowAlone(*options, navigation);
  else if (options) waitFor([options] { return !options->displaySpinner(); });
  else if (auto* order = qobject_cast<SelectDeviceViewController*>(shown)) followWebOrder(*order);
  else if (auto* details = qobject_cast<SelectableItemDetailsViewController*>(shown))
    waitFor([details] { return !details->itemImage() || !details->itemImage()->pixmap().isNull(); });
  else if (auto* purchased = qobject_cast<PurchasedDLCViewController*>(shown))
    waitFor([purchased] { return !purchased->isRefreshing(); });
  else if (auto* shop = qobject_cast<ShopCategoryViewController*>(shown))
    waitFor([shop] { return !shop->displaySpinner(); });
  else if (auto* wlc = qobject_cast<WlcOptionsViewController*>(shown)) waitFor([wlc] { return wlc->productsLoaded(); });
  else if (auto* charts = qobject_cast<MarineWlcOptionsViewController*>(shown)) answerCharts(*charts);
  else if (auto* items = qobject_cast<SelectItemViewController*>(shown))
    waitFor([items] { return !items->showsLoadingView(); });
  // The recommended products' pictures arrive off the main thread.
  if (pageClass == QLatin1String("ShopCategoryViewController")) waitFor([] { return false; }, 1000);
}

}  // namespace purchase_harness
