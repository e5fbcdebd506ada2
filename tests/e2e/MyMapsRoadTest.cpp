// My Maps end to end, with both programs, the simulator and a copy of the sample navigator: the
// dashboard's queue pod opens the page with the simulator's universal maps. A map whose file the
// simulator refuses comes back in the transfer-error window; a map whose file arrives goes
// through its licence, the apply-changes page and the progress page to the success banner, and
// its file is on the navigator's volume. The navigator's copy names its preloaded maps in its
// description, which makes it one that takes universal maps.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
constexpr quint64 kMapSize = 300'000;
constexpr quint64 kMapSeed = 21;

const QString kPod = QStringLiteral("QueuePodViewController");
const QString kMyMaps = QStringLiteral("MyMapsViewController");
const QString kGoodMap = QStringLiteral("Europe");
const QString kRefusedMap = QStringLiteral("Nordics");

// Two maps the navigator has not installed: one with a licence and a file the simulator serves,
// one whose file it answers with 404. `faults`: those of the first map's download.
QByteArray universalMaps(const QByteArray& faults = "-") {
  const QByteArray md5 =
      QCryptographicHash::hash(generatedDownload(kMapSize, kMapSeed), QCryptographicHash::Md5).toBase64();
  QByteArray json = R"({"maps": [
    {"displayName": "City Navigator Europe", "isReinstall": false, "canUninstall": true, "mapType": "Universal",
     "installationState": 1, "eulaUrls": ["http://simulator.invalid/eula/maps"],
     "release": {"productGroupName": "City Navigator Europe", "productGroupCode": "CNEU", "majorVersion": 2026, "minorVersion": 20},
     "downloadHosts": {"foregroundPrimaryHost": "http://simulator.invalid/", "backgroupndPrimaryHost": "http://simulator.invalid/"},
     "installOptions": [{"displayName": "Europe", "isPreferred": true,
       "identifier": {"regionPartNumber": "010-U2000-01", "mapImagePartNumber": "010-U2000-11"},
       "files": [{"partNumber": "010-U2000-11", "fileName": "map/gmapcneu.img", "dataType": "NMaps",
         "deliverableOptions": [{"type": 1, "url": "downloads/FAULTS/SIZE/SEED/gmapcneu.img", "md5": "MD5", "sizeInBytes": SIZE}]}]}]},
    {"displayName": "Topo Nordics", "isReinstall": false, "canUninstall": true, "mapType": "Universal",
     "installationState": 1,
     "release": {"productGroupName": "Topo Nordics", "productGroupCode": "TOPONOR", "majorVersion": 4, "minorVersion": 10},
     "downloadHosts": {"foregroundPrimaryHost": "http://simulator.invalid/", "backgroupndPrimaryHost": "http://simulator.invalid/"},
     "installOptions": [{"displayName": "Nordics", "isPreferred": true,
       "identifier": {"regionPartNumber": "010-U3000-01", "mapImagePartNumber": "010-U3000-11"},
       "files": [{"partNumber": "010-U3000-11", "fileName": "map/gmaptnor.img", "dataType": "NMaps",
         "deliverableOptions": [{"type": 1, "url": "downloads/status=404/4096/22/gmaptnor.img", "md5": "MD5", "sizeInBytes": 4096}]}]}]}
  ]})";
  json.replace("SIZE", QByteArray::number(kMapSize));
  json.replace("SEED", QByteArray::number(kMapSeed));
  json.replace("FAULTS", faults);
  json.replace("MD5", md5);
  return json;
}

// A map row's check box on the page (the row shows its install option's name).
QJsonObject checkBoxOf(const QString& map) {
  QJsonObject selector = select(QStringLiteral("QCheckBox"), QStringLiteral("checkBox"), kMyMaps);
  selector.insert(QStringLiteral("withinName"), QStringLiteral("MapItemViewController"));
  selector.insert(QStringLiteral("withinNameText"), map);
  return selector;
}

// From the dashboard to My Maps with its rows loaded, the map checked and the changes applied.
QJsonArray applyFromTheDashboard(const QString& map, const QString& shotPrefix) {
  return {
      click(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps"))),
      wait(checkBoxOf(map), 120000),
      waitGone(select({}, QStringLiteral("loadingView"), kMyMaps), 60000),
      click(checkBoxOf(map)),
      grab(shotPrefix + QStringLiteral("-my-maps.png")),
      click(select({}, QStringLiteral("applyChangesButton"), kMyMaps)),
      wait(select(QStringLiteral("ApplyChangesViewController")), 30000),
  };
}

// The sample navigator, made one that takes universal maps (its description names its preloaded
// maps), and the simulator's two maps (`faults`: those of the first map's download).
RoadOptions navigatorWithUniversalMaps(const QByteArray& faults = "-") {
  RoadOptions options;
  options.deviceFolder = sample_navigator::kFolderName;
  options.unitId = sample_navigator::kUnitId;
  options.editDevice = [](const QString& volume) {
    replaceInFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), "<MassStorageMode>",
                  "<MassStorageMode><DataType><Name>PreProgrammedNamedMaps</Name><File><Location><Path>map</Path>"
                  "<FileExtension>img</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection>"
                  "</File></DataType>");
  };
  options.editFixtures = [faults](const QString& fixtures) {
    ostrel::test::writeFile(fixtures + QStringLiteral("/maps/universal/updates.json"), universalMaps(faults));
  };
  return options;
}

const QString kApply = QStringLiteral("ApplyChangesViewController");
const QString kEula = QStringLiteral("EulaWindowController");

// From the welcome page to the navigator's dashboard, its maps tab shown.
QJsonArray toTheMapsTab() {
  return concat(
      toTheDashboard(),
      {
          wait(withTextKey(select(QStringLiteral("QPushButton"), {}, kPod), QStringLiteral("TabMaps")), 120000),
          grab(QStringLiteral("01-dashboard.png")),
      });
}

TEST(E2eMyMaps, ARefusedMapIsListedInTheErrorWindowAndAnotherReachesTheNavigator) {
  Road road(navigatorWithUniversalMaps());
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString apply = kApply;
  const QString errors = QStringLiteral("OptionalMapsTransferErrorController");
  const QString eula = kEula;
  const QJsonArray steps =
      concat(concat(toTheMapsTab(), applyFromTheDashboard(kRefusedMap, QStringLiteral("02"))),
             concat(
                 {
                     grab(QStringLiteral("03-apply-changes.png")),
                     click(select({}, QStringLiteral("continueButton"), apply)),
                     wait(select(errors), 120000),
                     wait(withText(select(QStringLiteral("QLabel"), QStringLiteral("list1"), errors),
                                   QStringLiteral("\u2022    Map: Nordics 4.10")),
                          10000),
                     grab(QStringLiteral("04-error-window.png"), select(errors)),
                     mark(QStringLiteral("refused")),
                     click(select({}, QStringLiteral("closeButton"), errors)),
                     waitGone(select(errors), 30000),
                     banner(QStringLiteral("Some of your map changes could not be applied."), 60000),
                     waitGone(select(kMyMaps), 60000),
                 },
                 concat(applyFromTheDashboard(kGoodMap, QStringLiteral("05")),
                        {
                            wait(select(eula), 60000),
                            grab(QStringLiteral("06-licence.png"), select(eula)),
                            click(withTextKey(select({}, {}, eula), QStringLiteral("Accept"))),
                            waitGone(select(eula), 30000),
                            click(select({}, QStringLiteral("continueButton"), apply)),
                            wait(select(QStringLiteral("UniversalMapProgressViewController")), 30000),
                            grab(QStringLiteral("07-progress.png")),
                            banner(QStringLiteral("Your map changes have been applied."), 180000),
                            waitGone(select(kMyMaps), 60000),
                            grab(QStringLiteral("08-applied.png")),
                            mark(QStringLiteral("applied")),
                            quit(),
                        })));
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 480s));
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QStringLiteral("/map/gmapcneu.img")),
            generatedDownload(kMapSize, kMapSeed));
  EXPECT_FALSE(QFileInfo::exists(road.volume() + QStringLiteral("/map/gmaptnor.img")));
  EXPECT_GE(road.requestCount(QStringLiteral("/downloads/status=404/4096/22/gmaptnor.img")), 1);
  for (const char* shot :
       {"01-dashboard.png", "04-error-window.png", "06-licence.png", "07-progress.png", "08-applied.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

// Quit while My Maps' changes are applied asks first, as quitting during a map install does: the
// run is the service's operation until its last file is on the device. "Quit" ends it and leaves
// the map off the navigator.
TEST(E2eMyMaps, QuittingWhileTheChangesAreAppliedAsksFirst) {
  // 300 kB at 10 kB/s: the download runs for about 30 seconds.
  Road road(navigatorWithUniversalMaps("rate=10000"));
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString go = QDir::home().filePath(QStringLiteral("quit-now"));
  const QString mapPath = QStringLiteral("/downloads/rate=10000/%1/%2/gmapcneu.img").arg(kMapSize).arg(kMapSeed);
  road.plug();
  const QJsonArray steps =
      concat(concat(toTheMapsTab(), applyFromTheDashboard(kGoodMap, QStringLiteral("02"))),
             {
                 wait(select(kEula), 60000),
                 click(withTextKey(select({}, {}, kEula), QStringLiteral("Accept"))),
                 waitGone(select(kEula), 30000),
                 click(select({}, QStringLiteral("continueButton"), kApply)),
                 wait(select(QStringLiteral("UniversalMapProgressViewController")), 30000),
                 mark(QStringLiteral("applying")),
                 QJsonObject{{QStringLiteral("op"), QStringLiteral("waitFile")}, {QStringLiteral("path"), go}},
                 grab(QStringLiteral("03-applying.png")),
                 trigger(QStringLiteral("MenuItemQuit")),
                 alert(QStringLiteral("QuitConfirmTitle"), 1),
             });
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("applying"), 240s));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return road.requestCount(mapPath) >= 1; }, 60s));
    ostrel::test::writeFile(go, "now");
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  ASSERT_TRUE(road.waitForServiceIdle(60s));
  EXPECT_NE(ostrel::test::readFile(road.volume() + QStringLiteral("/map/gmapcneu.img")),
            generatedDownload(kMapSize, kMapSeed));
}

}  // namespace
