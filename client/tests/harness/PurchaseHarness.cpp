#include "client/tests/harness/PurchaseHarness.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopCategoryViewController.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/StoreSignIn.h"
#include "client/UI/WLC/TradingTermsWindowController.h"
#include "client/UI/WLC/WlcCountrySelectWindowController.h"
#include "client/UI/WLC/WlcOptionsViewController.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
#include "core/oauth/OAuthUtil.h"
#include "tools/devices/SampleNavigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace purchase_harness {

namespace {

const QStringList kScenes{
    QStringLiteral("DLCOptionsViewController"),      QStringLiteral("PurchasedDLCViewController"),
    QStringLiteral("ShopCategoryViewController"),    QStringLiteral("WlcOptionsViewController"),
    QStringLiteral("SelectItemViewController"),      QStringLiteral("WlcCountrySelectWindowController"),
    QStringLiteral("TradingTermsWindowController"),  QStringLiteral("AddDeviceWindowController"),
    QStringLiteral("OlvaneRedeemedWindowController")};
const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};

// Runs the event loop until `done` holds, for `limit` milliseconds at the most.
void waitFor(const std::function<bool()>& done, int limit = 8000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit) QApplication::processEvents(QEventLoop::AllEvents, 20);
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
  const QString format =
      UpdateUtilities::format(QStringLiteral("WlcFormatLabel"), {localizedString(QStringLiteral("Download"))});
  return {{QStringLiteral("BlueChart Adriatic"), format, QStringLiteral("Charts of the coast from Trieste to Corfu."),
           QString(), QString(), QStringLiteral("010-C1001-00")},
          {QStringLiteral("BlueChart Aegean"), format, QStringLiteral("Every island of the Aegean Sea."), QString(),
           QString(), QStringLiteral("010-C1002-00")},
          {QStringLiteral("BlueChart Baltic"), format, QStringLiteral("From Kiel to the Gulf of Finland."), QString(),
           QString(), QStringLiteral("010-C1003-00")}};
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
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("DLCOptionsViewController")) {
    signIn(device.unitID());
    page = new DLCOptionsViewController(
        shared, kGermany, &navigation, banners, std::nullopt,
        tab == QLatin1String("traffic") ? kDLCContentKindTraffic : kDLCContentKindSafetyCameras);
  } else if (pageClass == QLatin1String("PurchasedDLCViewController")) {
    signIn(device.unitID());
    auto* purchased = new PurchasedDLCViewController(shared, fake, OAuthUtil::sharedInstance(), &navigation, banners);
    purchased->loadSubscriptions();
    page = purchased;
  } else if (pageClass == QLatin1String("ShopCategoryViewController")) {
    page = new ShopCategoryViewController(shared, fake, PageContext{&navigation, banners}, kGermany);
  } else if (pageClass == QLatin1String("WlcOptionsViewController")) {
    page = new WlcOptionsViewController(shared, kGermany, {QStringLiteral("010-D1234-00")}, &navigation, banners);
  } else if (pageClass == QLatin1String("SelectItemViewController")) {
    page = new SelectItemViewController(voucherCharts(), &navigation, false, 2, [](const QStringList&) {});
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
  if (auto* options = qobject_cast<DLCOptionsViewController*>(shown))
    waitFor([options] { return !options->displaySpinner(); });
  else if (auto* purchased = qobject_cast<PurchasedDLCViewController*>(shown))
    waitFor([purchased] { return !purchased->isRefreshing(); });
  else if (auto* shop = qobject_cast<ShopCategoryViewController*>(shown))
    waitFor([shop] { return !shop->displaySpinner(); });
  else if (auto* wlc = qobject_cast<WlcOptionsViewController*>(shown)) waitFor([wlc] { return wlc->productsLoaded(); });
  else if (auto* items = qobject_cast<SelectItemViewController*>(shown))
    waitFor([items] { return !items->showsLoadingView(); });
  // The recommended products' pictures arrive off the main thread.
  if (pageClass == QLatin1String("ShopCategoryViewController")) waitFor([] { return false; }, 1000);
}

}  // namespace purchase_harness
