// Bought content end to end, with both programs, the simulator and a copy of the sample
// navigator. Bought: the dashboard's store, the shop's safety cameras, the options page signed in
// to the store, Buy, and the checkout window, whose page places the order and whose receipt
// follows; Install there opens the management page's Purchased tab, which installs the bought
// subscription (the store's records show it active once the order is complete). Installed: the
// management page's Purchased tab lists what the navigator's account holds; the active
// safety-camera subscription's Install goes through its licence to the service's content
// install, whose progress window follows it to the success banner, and the region file the
// simulator serves is on the navigator's volume under the camera data type's folder. Redeemed:
// a voucher code typed on the Purchased tab offers its products, the one chosen is redeemed for
// the navigator after the store sign-in, and the tab then lists it. The copy declares the camera
// data type in its description, as navigators that take safety cameras do, and the simulator's
// device service knows it as a car navigator.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
constexpr quint64 kRegionSize = 200'000;
constexpr quint64 kRegionSeed = 34;
constexpr quint64 kBoughtRegionSize = 150'000;
constexpr quint64 kBoughtRegionSeed = 35;
// The region of the navigator's active subscription ("Safety Cameras Europe" in the simulator's
// account of the navigator) and where a camera file of the navigator goes; the region of the
// expired one the shop sells again.
const QString kRegionPart = QStringLiteral("010-SC001-01");
const QString kRegionFile = QStringLiteral("poi/010-SC001-01.gpi");
const QString kCameras = QStringLiteral("Safety Cameras Europe");
const QString kBoughtRegionFile = QStringLiteral("poi/010-SC002-01.gpi");
const QString kBoughtCameras = QStringLiteral("Safety Cameras North America");

const QString kTab = QStringLiteral("PurchasedDLCViewController");
const QString kRow = QStringLiteral("PurchasedDLCItemViewController");
const QString kProgress = QStringLiteral("OperationProgressWindowController");
const QString kEula = QStringLiteral("EulaWindowController");

// The download details of the navigator's two subscriptions (one region each from the
// simulator's download route, slowed so the progress window is seen, with the licence the
// install asks for first) and of the two topographic packs the account may hold.
QByteArray downloadDetails() {
  QByteArray json = R"({"SafetyCameraUpdateDetails": [
    {"Name": "Safety Cameras Europe", "PartNumber": "010-SC001-00", "EulaUrl": "http://simulator.invalid/eula/maps",
     "RegionsUpdateDetails": [
       {"TokenizedDownloadUrl": "http://simulator.invalid/downloads/rate=100000/SIZE/SEED/EU1.gpi", "ContentPartNumber": "PART",
        "SizeInBytes": SIZE, "DeviceNodes": ["Safety_Cameras_PROM_Provider_1"]}]},
    {"Name": "Safety Cameras North America", "PartNumber": "010-SC002-00", "EulaUrl": "http://simulator.invalid/eula/maps",
     "RegionsUpdateDetails": [
       {"TokenizedDownloadUrl": "http://simulator.invalid/downloads/rate=100000/NASIZE/NASEED/NA1.gpi",
        "ContentPartNumber": "010-SC002-01", "SizeInBytes": NASIZE, "DeviceNodes": ["Safety_Cameras_PROM_Provider_1"]}]}],
    "DownloadableContents": [
      {"PartNumber": "010-DL001-00", "EulaUrls": [], "DlcDownloads": [
        {"PartNumber": "010-DL001-01", "DownloadUrl": "http://simulator.invalid/downloads/4096/1/alps.img",
         "SizeInBytes": 4096, "DestinationFileName": "alps.img", "ContentTypes": ["CustomMaps"]}]},
      {"PartNumber": "010-DL002-00", "EulaUrls": [], "DlcDownloads": [
        {"PartNumber": "010-DL002-01", "DownloadUrl": "http://simulator.invalid/downloads/4096/2/pyrenees.img",
         "SizeInBytes": 4096, "DestinationFileName": "pyrenees.img", "ContentTypes": ["CustomMaps"]}]}]})";
  json.replace("NASIZE", QByteArray::number(kBoughtRegionSize));
  json.replace("NASEED", QByteArray::number(kBoughtRegionSeed));
  json.replace("SIZE", QByteArray::number(kRegionSize));
  json.replace("SEED", QByteArray::number(kRegionSeed));
  json.replace("PART", kRegionPart.toLatin1());
  return json;
}

QJsonObject installButtonOf(const QString& name) {
  QJsonObject selector = select(QStringLiteral("QPushButton"), QStringLiteral("installButton"), kTab);
  selector.insert(QStringLiteral("withinName"), kRow);
  selector.insert(QStringLiteral("withinNameText"), name);
  return selector;
}

QJsonObject bannerWithKey(const QString& key) {
  return withTextKey(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")), key);
}

// From the first start to the navigator's management page, its Purchased tab listing the
// active subscription.
QJsonArray toThePurchasedTab() {
  const QString manage = QStringLiteral("ManageDeviceViewController");
  return concat(toTheDashboard(),
                {
                    wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
                    click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
                    wait(select(manage), 60000),
                    with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
                         {{QStringLiteral("tabKey"), QStringLiteral("Purchased")}}),
                    wait(installButtonOf(kCameras), 60000),
                });
}

// The licence accepted and the service's content install followed through its progress window
// (grabbed as `progressShot`) to the success banner.
QJsonArray licenceAndInstall(const QString& progressShot) {
  return {
      wait(select(kEula), 90000),          click(withTextKey(select({}, {}, kEula), QStringLiteral("Accept"))),
      wait(select(kProgress), 60000),      grab(progressShot, select(kProgress)),
      waitGone(select(kProgress), 180000), wait(bannerWithKey(QStringLiteral("InstallationComplete")), 30000),
  };
}

// The navigator that takes safety cameras, known to the simulator's device service as a car
// navigator, with the download details of its active subscription.
RoadOptions navigatorThatTakesCameras() {
  RoadOptions options;
  options.deviceFolder = sample_navigator::kFolderName;
  options.unitId = sample_navigator::kUnitId;
  options.editDevice = [](const QString& volume) {
    replaceInFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), "<MassStorageMode>",
                  "<MassStorageMode><DataType><Name>Safety_Cameras_PROM_Provider_1</Name><File><Location>"
                  "<Path>poi</Path><FileExtension>gpi</FileExtension></Location>"
                  "<TransferDirection>InputToUnit</TransferDirection></File></DataType>");
  };
  options.editFixtures = [](const QString& fixtures) {
    // The device service knows the navigator as a car navigator, whose management page has the
    // Purchased tab.
    ostrel::test::writeFile(fixtures + QStringLiteral("/web/device-info/%1.json").arg(sample_navigator::kUnitId),
                            QStringLiteral(R"({"UnitId": %1, "SerialNumber": "3XV456789", "SegmentType": "Automotive",
                           "SupportPageUrl": "https://support.dodoze.com/pavlin760", "DeviceModel": "Pavlin 760"})")
                                .arg(sample_navigator::kUnitId)
                                .toUtf8());
    ostrel::test::writeFile(
        fixtures + QStringLiteral("/content/units/%1/download-details.json").arg(sample_navigator::kUnitId),
        downloadDetails());
  };
  return options;
}

TEST(E2ePurchasedContent, TheActiveSafetyCamerasInstallFromThePurchasedTabThroughTheService) {
  Road road(navigatorThatTakesCameras());
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  QJsonArray steps = concat(toThePurchasedTab(), {
                                                     grab(QStringLiteral("01-purchased.png")),
                                                     mark(QStringLiteral("listed")),
                                                     click(installButtonOf(kCameras)),
                                                 });
  steps = concat(steps, licenceAndInstall(QStringLiteral("02-progress.png")));
  steps = concat(steps, {
                            grab(QStringLiteral("03-installed.png")),
                            mark(QStringLiteral("installed")),
                            quit(),
                        });
  const auto meanwhile = [&] { ASSERT_TRUE(road.reachesMark(QStringLiteral("listed"), 300s)); };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  // The region the simulator served, whole, under the data type's folder and the region's name.
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QLatin1Char('/') + kRegionFile),
            generatedDownload(kRegionSize, kRegionSeed));
  EXPECT_EQ(road.requestCount(QStringLiteral("/downloads/rate=100000/%1/%2/EU1.gpi").arg(kRegionSize).arg(kRegionSeed)),
            1);
  for (const char* shot : {"01-purchased.png", "02-progress.png", "03-installed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

// The store pod's road to a bought subscription: the store country (Germany, from the
// simulator's list), the shop's safety-camera tile, the options page signed in to the store
// through its sheet, Buy on a product, the terms of sale, and the checkout window, whose
// checkout page (the simulator's widget) places the order; the window follows the order to its
// receipt, whose Install opens the Purchased tab on the bought subscription and installs it
// after its licence.
TEST(E2ePurchasedContent, SafetyCamerasBoughtInTheShopInstallFromTheReceipt) {
  Road road(navigatorThatTakesCameras());
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString countries = QStringLiteral("WlcCountrySelectWindowController");
  const QString options = QStringLiteral("DLCOptionsViewController");
  const QString terms = QStringLiteral("TradingTermsWindowController");
  const QString checkout = QStringLiteral("WlcWindowController");
  QJsonObject buy = select(QStringLiteral("QPushButton"), QStringLiteral("purchaseButton"), options);
  buy.insert(QStringLiteral("withinName"), QStringLiteral("DLCProductViewController"));
  buy.insert(QStringLiteral("withinNameText"), QStringLiteral("Safety Cameras North America"));
  // Places the order once the page is wired to the program.
  const QString placeOrder = QStringLiteral(
      "(function () { if (typeof wired === 'undefined' || !wired) return false;"
      " document.getElementById('buy').click(); return true; })()");
  QJsonArray steps = concat(
      toTheDashboard(),
      {
          wait(select({}, QStringLiteral("ActionPodStoreViewController")), 120000),
          click(select({}, QStringLiteral("ActionPodStoreViewController"))),
          wait(select(countries), 60000),
          choose(select(QStringLiteral("QComboBox"), QStringLiteral("countryOptions"), countries),
                 QStringLiteral("Germany")),
          click(select({}, QStringLiteral("primaryButton"), countries)),
          waitGone(select(countries), 30000),
          wait(withTextKey(select({}, {}, QStringLiteral("ShopCategoryView")), QStringLiteral("SafetyCameras")), 60000),
          grab(QStringLiteral("01-shop.png")),
          click(withTextKey(select({}, {}, QStringLiteral("ShopCategoryView")), QStringLiteral("SafetyCameras"))),
          wait(buy, 60000),
          click(select({}, QStringLiteral("signInButton"), options)),
          wait(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
          with(QJsonObject{{QStringLiteral("email"), QStringLiteral("runner@example.com")},
                           {QStringLiteral("password"), QStringLiteral("trail-run-42")}},
               QStringLiteral("signIn"), {{QStringLiteral("timeoutMs"), 60000}}),
          waitGone(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
          expectKey(select({}, QStringLiteral("signInButton"), options), QStringLiteral("text"),
                    QStringLiteral("SignOut"), 60000),
          waitGone(select({}, QStringLiteral("spinner"), options), 60000),
          wait(buy, 60000),
          grab(QStringLiteral("02-options.png")),
          click(buy),
          wait(select(terms), 30000),
          click(withTextKey(select({}, {}, terms), QStringLiteral("Accept"))),
          wait(select(QStringLiteral("QWebEngineView"), QStringLiteral("wlcWebView"), checkout), 60000),
          with(select({}, {}, checkout), QStringLiteral("script"),
               {{QStringLiteral("script"), placeOrder}, {QStringLiteral("timeoutMs"), 60000}}),
          wait(select({}, QStringLiteral("receiptView"), checkout), 120000),
          grab(QStringLiteral("03-receipt.png"), select(checkout)),
          mark(QStringLiteral("receipt")),
          // Install: the management page's Purchased tab installs the bought subscription.
          expectKey(select({}, QStringLiteral("receiptPrimaryButton"), checkout), QStringLiteral("text"),
                    QStringLiteral("Install"), 30000),
          click(select({}, QStringLiteral("receiptPrimaryButton"), checkout)),
          waitGone(select(checkout), 30000),
      });
  steps = concat(steps, licenceAndInstall(QStringLiteral("04-progress.png")));
  steps = concat(steps, {grab(QStringLiteral("05-installed.png")), quit()});
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 420s));
  // One order placed through the checkout page, and followed; the bought region on the navigator.
  EXPECT_EQ(road.requestCount(QStringLiteral("/shared/us/wlc-order")), 1);
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QLatin1Char('/') + kBoughtRegionFile),
            generatedDownload(kBoughtRegionSize, kBoughtRegionSeed));
  for (const char* shot : {"01-shop.png", "02-options.png", "03-receipt.png", "04-progress.png", "05-installed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

// A voucher typed on the Purchased tab: its products to choose from, the store sign-in the
// redemption needs, the redemption for the navigator, and the tab listing the redeemed product.
TEST(E2ePurchasedContent, AVoucherRedeemedOnThePurchasedTabAddsItsProduct) {
  Road road(navigatorThatTakesCameras());
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString choice = QStringLiteral("SelectItemViewController");
  const QString redeemed = QStringLiteral("Topo Pack Pyrenees");
  QJsonObject choose = select(QStringLiteral("QPushButton"), QStringLiteral("selectButton"), choice);
  choose.insert(QStringLiteral("withinName"), QStringLiteral("SelectableItemCell"));
  choose.insert(QStringLiteral("withinNameText"), redeemed);
  QJsonObject redeemedRow = select(QStringLiteral("QLabel"), {}, kTab);
  redeemedRow.insert(QStringLiteral("withinName"), kRow);
  const QJsonArray steps =
      concat(toThePurchasedTab(),
             {
                 with(select(QStringLiteral("QLineEdit"), QStringLiteral("discountInput"), kTab),
                      QStringLiteral("type"), {{QStringLiteral("typed"), QStringLiteral(" VOUCHER-T3 ")}}),
                 click(select(QStringLiteral("QPushButton"), QStringLiteral("applyButton"), kTab)),
                 wait(choose, 60000),
                 grab(QStringLiteral("01-choice.png")),
                 click(choose),
                 click(select(QStringLiteral("QPushButton"), QStringLiteral("confirmButton"), choice)),
                 wait(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
                 with(QJsonObject{{QStringLiteral("email"), QStringLiteral("runner@example.com")},
                                  {QStringLiteral("password"), QStringLiteral("trail-run-42")}},
                      QStringLiteral("signIn"), {{QStringLiteral("timeoutMs"), 60000}}),
                 waitGone(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
                 waitGone(select(choice), 60000),
                 wait(withText(redeemedRow, redeemed), 60000),
                 grab(QStringLiteral("02-redeemed.png")),
                 mark(QStringLiteral("redeemed")),
                 quit(),
             });
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s));
  // The code reached the store trimmed, and the chosen product was redeemed for the navigator and
  // the signed-in customer.
  EXPECT_EQ(road.requestCount(QStringLiteral("/api/vouchers/VOUCHER-T3")), 1);
  EXPECT_EQ(road.requestCount(QStringLiteral("/api/vouchers/VOUCHER-T3/unit/%1/product/010-DL002-00/customer/"
                                             "C0FFEE00-1234-4321-8888-000000000001")
                                  .arg(sample_navigator::kUnitId)),
            1);
  for (const char* shot : {"01-choice.png", "02-redeemed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace
