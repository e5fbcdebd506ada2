// Bought content end to end, with both programs, the simulator and a copy of the sample
// navigator: the management page's Purchased tab lists what the navigator's account holds; the
// active safety-camera subscription's Install goes through its licence to the service's content
// install, whose progress window follows it to the success banner, and the region file the
// simulator serves is on the navigator's volume under the camera data type's folder. The copy
// declares that data type in its description, as navigators that take safety cameras do, and the
// simulator's device service knows it as a car navigator.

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
// The region of the navigator's active subscription ("Safety Cameras Europe" in the simulator's
// account of the navigator) and where a camera file of the navigator goes.
const QString kRegionPart = QStringLiteral("010-SC001-01");
const QString kRegionFile = QStringLiteral("poi/010-SC001-01.gpi");
const QString kCameras = QStringLiteral("Safety Cameras Europe");

const QString kTab = QStringLiteral("PurchasedDLCViewController");
const QString kRow = QStringLiteral("PurchasedDLCItemViewController");
const QString kProgress = QStringLiteral("OperationProgressWindowController");
const QString kEula = QStringLiteral("EulaWindowController");

// The download details of the navigator's subscription: one region from the simulator's
// download route (slowed, so the progress window is seen), with the licence the install asks
// for first.
QByteArray downloadDetails() {
  QByteArray json = R"({"SafetyCameraUpdateDetails": [
    {"Name": "Safety Cameras Europe", "PartNumber": "010-SC001-00", "EulaUrl": "http://simulator.invalid/eula/maps",
     "RegionsUpdateDetails": [
       {"TokenizedDownloadUrl": "http://simulator.invalid/downloads/rate=100000/SIZE/SEED/EU1.gpi", "ContentPartNumber": "PART",
        "SizeInBytes": SIZE, "DeviceNodes": ["Safety_Cameras_PROM_Provider_1"]}]}],
    "DownloadableContents": []})";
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

TEST(E2ePurchasedContent, TheActiveSafetyCamerasInstallFromThePurchasedTabThroughTheService) {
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
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString hub = QStringLiteral("DeviceHubView");
  const QString manage = QStringLiteral("ManageDeviceViewController");
  const QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(select(hub, hub), 90000),
      expectKey(select(hub, hub), QStringLiteral("toolTip"), QStringLiteral("UsbConnected"), 120000),
      click(select(hub, hub)),
      wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 120000),
      click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
      wait(select(manage), 60000),
      with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
           {{QStringLiteral("tabKey"), QStringLiteral("Purchased")}}),
      wait(installButtonOf(kCameras), 60000),
      grab(QStringLiteral("01-purchased.png")),
      mark(QStringLiteral("listed")),
      click(installButtonOf(kCameras)),
      wait(select(kEula), 60000),
      click(withTextKey(select({}, {}, kEula), QStringLiteral("Accept"))),
      wait(select(kProgress), 60000),
      grab(QStringLiteral("02-progress.png"), select(kProgress)),
      waitGone(select(kProgress), 180000),
      wait(bannerWithKey(QStringLiteral("InstallationComplete")), 30000),
      grab(QStringLiteral("03-installed.png")),
      mark(QStringLiteral("installed")),
      trigger(QStringLiteral("MenuItemQuit")),
  };
  ASSERT_TRUE(road.startInterface(steps, kTimeScale, error)) << error.toStdString();
  ASSERT_TRUE(road.waitForMark(QStringLiteral("listed"), 300s))
      << QJsonDocument(road.driverLog()).toJson().toStdString();
  QString report;
  ASSERT_TRUE(road.waitForDriver(300s, report)) << report.toStdString();
  EXPECT_EQ(road.waitForInterfaceExit(30s), 0);
  // The region the simulator served, whole, under the data type's folder and the region's name.
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QLatin1Char('/') + kRegionFile),
            generatedDownload(kRegionSize, kRegionSeed));
  EXPECT_EQ(road.requestCount(QStringLiteral("/downloads/rate=100000/%1/%2/EU1.gpi").arg(kRegionSize).arg(kRegionSeed)),
            1);
  for (const char* shot : {"01-purchased.png", "02-progress.png", "03-installed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace
