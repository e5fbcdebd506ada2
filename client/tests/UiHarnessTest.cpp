// The UI harness over every page and window of the update wizard and of the add-device flow
// (its rows too): each run saves a picture
// (<build>/ui-snapshots/harness-*.png) and reports what the page then shows and asked for, which
// the table checks for the scenarios that lead somewhere.

#include "client/tests/support/UiTestSupport.h"
#include "core/util/NonVol.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct HarnessRun {
  int exitCode = -1;
  QJsonObject record;
  QString errors;
};

HarnessRun runHarness(const QStringList& arguments) {
  QProcess process;
  process.start(ostrel::test::binaryDir() + QStringLiteral("/tests/ostrel-ui-harness"), arguments);
  HarnessRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitCode();
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
  run.record = QJsonDocument::fromJson(lines.last()).object();
  return run;
}

QStringList strings(const QJsonValue& list) {
  QStringList out;
  for (const QJsonValue& v : list.toArray()) out << v.toString();
  return out;
}

// One page (or window) as the harness draws it, and what it is to show.
struct Drawing {
  QString page{};
  QString tab{};          // its tab or state (empty: the first)
  QString device{};       // the device it is drawn for (empty: the harness's own)
  QString scenario{};     // a file of client/tests/scenarios played on it (empty: none)
  QString shown{};        // the visible page afterwards (empty: the page itself)
  bool faultless = true;  // no text key, class name or empty name drawn
  QString call{};         // a call the page must have sent (empty: none checked)
  QString look{};         // "x2": on a screen of scale 2, "dark": with a dark palette (empty: neither)
  bool keys = false;      // its window worked by keys alone
  bool a11y = false;      // its accessibility tree read as a screen reader reads it
  bool inkOnly = false;   // of the inspector's findings, only those of colours (a page drawn dark as well)

  // Its picture's: harness-<name>.png.
  QString name() const {
    QString out = page;
    for (const QString& part : {device, tab, scenario.isEmpty() ? QString() : QFileInfo(scenario).baseName(), look,
                                keys ? QStringLiteral("keys") : QString(), a11y ? QStringLiteral("a11y") : QString()})
      if (!part.isEmpty()) out += QLatin1Char('-') + part;
    return out;
  }
};

// Draws it into harness-<name>.png and checks what it is to show: the harness ends well, the
// picture is saved, the page shows, and where the drawing asks, no fault and the call sent.
// `run` gets the harness's run for the caller's own checks.
void draw(const Drawing& drawing, HarnessRun* run = nullptr) {
  QDir().mkpath(ostrel::uitest::snapshotFolder());
  const QString png =
      QDir(ostrel::uitest::snapshotFolder()).filePath(QStringLiteral("harness-%1.png").arg(drawing.name()));
  // Drawn under a name of this process's own and put in place when whole: another test program
  // running at the same time may draw the same page under the same name.
  const QString drawn = png + QStringLiteral(".%1.png").arg(QCoreApplication::applicationPid());
  QFile::remove(drawn);
  QStringList arguments{QStringLiteral("--page"), drawing.page, QStringLiteral("--screenshot"), drawn};
  if (!drawing.tab.isEmpty()) arguments << QStringLiteral("--tab") << drawing.tab;
  if (!drawing.device.isEmpty()) arguments << QStringLiteral("--device") << drawing.device;
  if (drawing.look == QLatin1String("x2")) arguments << QStringLiteral("--scale") << QStringLiteral("2");
  if (drawing.look == QLatin1String("dark")) arguments << QStringLiteral("--dark");
  if (drawing.keys) arguments << QStringLiteral("--keys");
  if (drawing.a11y) arguments << QStringLiteral("--a11y");
  if (!drawing.scenario.isEmpty())
    arguments << QStringLiteral("--scenario")
              << ostrel::test::sourceDir() + QStringLiteral("/client/tests/scenarios/") + drawing.scenario;
  HarnessRun own;
  HarnessRun& ran = run ? *run : own;
  ran = runHarness(arguments);
  ASSERT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
  EXPECT_TRUE(QFileInfo(drawn).size() > 0);
  EXPECT_EQ(std::rename(QFile::encodeName(drawn).constData(), QFile::encodeName(png).constData()), 0)
      << png.toStdString();
  EXPECT_EQ(ran.record.value(QStringLiteral("page")).toString(), drawing.shown.isEmpty() ? drawing.page : drawing.shown)
      << "a real page, not a placeholder";
  if (drawing.faultless) {
    EXPECT_EQ(strings(ran.record.value(QStringLiteral("faults"))), QStringList());
  }
  if (!drawing.call.isEmpty()) {
    EXPECT_TRUE(strings(ran.record.value(QStringLiteral("calls"))).contains(drawing.call));
  }
  // Drawn at another scale or palette: every text stands out and fits, every picture is sharp.
  if (!drawing.look.isEmpty()) {
    const QStringList look = strings(ran.record.value(QStringLiteral("look")));
    EXPECT_TRUE(look.isEmpty()) << look.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ran.record.contains(QStringLiteral("inspector")));
    QStringList inspector = strings(ran.record.value(QStringLiteral("inspector")));
    if (drawing.inkOnly) inspector = inspector.filter(QRegularExpression(QStringLiteral("contrast")));
    EXPECT_TRUE(inspector.isEmpty()) << inspector.join(QLatin1Char('\n')).toStdString();
  }
  // Worked by keys alone: Tab reaches every control, each takes its key, Escape closes a dialog.
  if (drawing.keys) {
    EXPECT_TRUE(ran.record.contains(QStringLiteral("keys")));
    const QStringList keys = strings(ran.record.value(QStringLiteral("keys")));
    EXPECT_TRUE(keys.isEmpty()) << keys.join(QLatin1Char('\n')).toStdString();
  }
  // Read by a screen reader: every object the focus can land on named, nothing hidden read as
  // showing, one object focused.
  if (drawing.a11y) {
    EXPECT_TRUE(ran.record.contains(QStringLiteral("a11y")));
    const QStringList a11y = strings(ran.record.value(QStringLiteral("a11y")));
    EXPECT_TRUE(a11y.isEmpty()) << a11y.join(QLatin1Char('\n')).toStdString();
  }
  // A window of its own says what it is in its title, not only the program's name.
  if (ran.record.contains(QStringLiteral("window"))) {
    const QString title = ran.record.value(QStringLiteral("window")).toString();
    EXPECT_FALSE(title.trimmed().isEmpty()) << drawing.page.toStdString() << ": a window without a title";
    EXPECT_NE(title, "Dodoze Ostrel") << "a window titled only with the program's name";
  }
  // Every page is drawn on a dark desktop as well (harness-*-dark.png): what it shows stands out
  // there too and passes the inspector.
  if (drawing.look.isEmpty() && !drawing.keys && !drawing.a11y) {
    Drawing dark = drawing;
    dark.look = QStringLiteral("dark");
    dark.faultless = false;
    dark.inkOnly = true;
    dark.call.clear();
    SCOPED_TRACE("dark");
    draw(dark);
  }
}

// A page or window, with the scenario it plays, drawn as a test of its own: drawn twice (light
// and dark), the whole list takes minutes.
struct PageCase {
  const char* page;
  const char* scenario;  // empty: none
  QString shown;         // the visible page afterwards (empty: the page itself)
  QString call;          // a call the page must have sent (empty: none checked)
  int navigations;       // -1: not checked
  QStringList inserted;
};

const PageCase kPageCases[] = {
    {"UpdateIntroViewController", "software-downloading.json", {}, {}, -1, {}},
    {"UpdateWizardViewController", "software-downloading.json", {}, {}, -1, {}},
    {"PrepareUpdateViewController", "prepare-internal-storage.json", {}, "continueMapUpdate:", 1, {}},
    {"PrepareUpdateViewController", "prepare-insert-card.json", {}, {}, 0, {"AddSDCardViewController"}},
    {"PrepareUpdateViewController", "prepare-delete-activities.json", {}, {}, 0, {"NoOptionsViewController"}},
    {"SoftwareUpdateViewController", "software-downloading.json", {}, {}, 0, {}},
    {"RestartViewController", "software-restart.json", {}, {}, -1, {}},
    {"FinalizingSoftwareViewController", "software-restart.json", {}, {}, -1, {}},
    {"MapUpdateViewController", "map-installing.json", {}, {}, 0, {}},
    {"MapUpdateViewController", "map-disk-full.json", {}, {}, 0, {"ComputerDiskFullViewController"}},
    {"UniversalMapProgressViewController", "universal-map-downloading.json", {}, {}, 0, {}},
    {"ComputerDiskFullViewController", "", {}, {}, -1, {}},
    {"ComputerOnlyViewController", "", {}, {}, -1, {}},
    {"ConfirmDeleteActivitiesViewController", "software-restart.json", {}, {}, -1, {}},
    {"NotEnoughSpaceViewController", "", {}, {}, -1, {}},
    {"UpdateCompleteViewController", "", {}, {}, -1, {}},
    {"NoOptionsViewController", "", {}, {}, -1, {}},
    {"ConnectDeviceWindowController", "", {}, {}, -1, {}},
    {"DeviceActionRequiredWindowController", "", {}, {}, -1, {}},
    {"DeviceXMLExpiredViewController", "", {}, {}, -1, {}},
    // The media operation window of the music page: a send running, and done.
    {"MediaOperationProgressWindowController", "media-sending.json", {}, {}, -1, {}},
    {"MediaOperationProgressWindowController", "media-sent.json", {}, {}, -1, {}},
    // The add-device flow, for a named sample device.
    {"DeviceDetectionViewController", "add-device-forelan-junior.json", {}, "refreshDevices:", -1, {}},
    {"DDStandardViewController", "add-device-forelan-junior.json", {}, {}, -1, {}},
    {"DDUnsupportedDeviceViewController", "add-device-forelan-junior.json", {}, {}, -1, {}},
    {"DDAntViewController", "add-device-trunnel-move.json", {}, {}, -1, {}},
    {"AddDeviceWizardViewController", "add-device-forelan-junior.json", {}, "getFullDevice:", -1, {}},
    {"NicknameViewController", "add-device-forelan-junior.json", {}, {}, 0, {}},
    {"ReplacementDeviceViewController", "add-device-forelan-junior.json", {}, {}, 0, {}},
    {"PairDeviceViewController", "add-device-trunnel-move.json", {}, "authenticateDevice:", -1, {}},
    {"RePairDeviceWindowController", "add-device-trunnel-move.json", {}, "authenticateDevice:", -1, {}},
    {"FirstSyncViewController", "add-device-trunnel-move.json", {}, "checkUpdatesForDevice:", 0, {}},
    {"FirstSyncFailureViewController", "add-device-trunnel-move.json", {}, {}, 0, {}},
    {"NoDevicesFoundViewController", "add-device-trunnel-move.json", {}, "antHostStatus", -1, {}},
    {"NoMarineDeviceFoundViewController", "add-device-forelan-junior.json", {}, {}, -1, {}},
    {"AddDeviceHelpViewController", "add-device-trunnel-move.json", {}, {}, -1, {}},
    {"SetupInstructionsWindowController", "add-device-trunnelfit-4.json", {}, {}, -1, {}},
    {"WellnessSyncAlert", "add-device-trunnel-move.json", {}, {}, -1, {}},
    {"DataCollectionViewController", "add-device-drive-52.json", {}, "getContent:", -1, {}},
    {"CellularDataSetupViewController", "add-device-forelan-junior.json", {}, {}, -1, {}},
    {"AddDeviceProfileViewController", "add-device-trunnel-move.json", {}, {}, -1, {}},
    {"AddDeviceSettingsViewController", "add-device-trunnelfit-4.json", {}, {}, -1, {}},
    {"AddDeviceRegistrationViewController", "add-device-drive-52.json", {}, "getContent:", -1, {}},
    {"RegisterDeviceWindowController", "add-device-forelan-junior.json", {}, "getContent:", -1, {}},
    {"PrimaryActivityTrackerWindowController", "add-device-trunnel-move.json", {}, {}, -1, {}},
    {"AddVesselWizardViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"MarineAccountViewController", "add-vessel-seabright-9200.json", {}, {}, 0, {}},
    {"MarineSettingsViewController", "add-vessel-seabright-9200.json", {}, {}, 0, {}},
    {"DDMarineViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"DDVesselViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"MarineDeviceListWindowController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"DDMarineChartViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"DDInvalidChartViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
    {"MarineRegistrationFailedViewController", "add-vessel-seabright-9200.json", {}, {}, -1, {}},
};

// The case's name: the page and its scenario's name, letters and digits only.
std::string nameOf(const PageCase& c) {
  QString name = QString::fromLatin1(c.page);
  if (*c.scenario) name += QLatin1Char('_') + QFileInfo(QString::fromLatin1(c.scenario)).baseName();
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
  return name.toStdString();
}

std::string pageCaseName(const ::testing::TestParamInfo<PageCase>& info) { return nameOf(info.param); }

// The test list shows the case by its name (not its bytes, which hold addresses).
void PrintTo(const PageCase& c, std::ostream* os) { *os << nameOf(c); }

class UiHarnessPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(UiHarnessPageTest, DrawsThePageAndPlaysItsScenario) {
  const PageCase& c = GetParam();
  const Drawing drawing{.page = QString::fromLatin1(c.page),
                        .scenario = QString::fromLatin1(c.scenario),
                        .shown = c.shown,
                        .faultless = false,
                        .call = c.call};
  SCOPED_TRACE(drawing.name().toStdString());
  HarnessRun run;
  ASSERT_NO_FATAL_FAILURE(draw(drawing, &run));
  if (c.navigations >= 0) {
    EXPECT_EQ(run.record.value(QStringLiteral("navigations")).toInt(), c.navigations);
    EXPECT_EQ(strings(run.record.value(QStringLiteral("inserted"))), c.inserted);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPageAndWindow, UiHarnessPageTest, ::testing::ValuesIn(kPageCases), pageCaseName);

// The device management page, its tabs and windows, for the sample Forelan 245 and a device with
// every utility pod: no text key, class name or empty name is shown.
struct ManageCase {
  const char* page;
  const char* device;
  const char* tab;  // empty: the first
};

const ManageCase kManageCases[] = {
    {"ManageDeviceViewController", "sample", ""},
    {"ManageDeviceViewController", "full", ""},
    {"ManageDeviceViewController", "full", "PrivacyViewController"},
    {"ManageDeviceViewController", "sample", "PurchasedDLCViewController"},
    {"GeneralInfoViewController", "sample", ""},
    {"UtilitiesViewController", "sample", ""},
    {"UtilitiesViewController", "full", ""},
    {"EditNicknameWindowController", "full", ""},
    {"RestoreBackupWindowController", "full", ""},
    {"CellularDeviceIdWindowController", "full", ""},
    {"DeleteDeviceWarningWindowController", "full", ""},
    {"ManageMapsViewController", "full", ""},
    {"WiFiPodViewController", "full", ""},
    {"WifiSetupWindowController", "full", ""},
    {"WifiSetupWindowController", "full", "edit"},
    {"WifiViewController", "full", ""},
    {"ConfigureSettingsPodViewController", "light", ""},
};

std::string nameOf(const ManageCase& c) {
  std::string name = std::string(c.page) + "_" + c.device;
  if (*c.tab) name += std::string("_") + c.tab;
  return name;
}

void PrintTo(const ManageCase& c, std::ostream* os) { *os << nameOf(c); }

class UiHarnessManageTest : public ::testing::TestWithParam<ManageCase> {};

TEST_P(UiHarnessManageTest, DrawsTheDeviceManagementPage) {
  const ManageCase& c = GetParam();
  const Drawing drawing{
      .page = QString::fromLatin1(c.page), .tab = QString::fromLatin1(c.tab), .device = QString::fromLatin1(c.device)};
  SCOPED_TRACE(drawing.name().toStdString());
  ASSERT_NO_FATAL_FAILURE(draw(drawing));
}

INSTANTIATE_TEST_SUITE_P(PagesTabsAndWindows, UiHarnessManageTest, ::testing::ValuesIn(kManageCases),
                         [](const ::testing::TestParamInfo<ManageCase>& info) { return nameOf(info.param); });

// Draws each scene of the list (no scenario) and wants it shown without a fault.
void drawScenes(const QStringList& scenes) {
  for (const QString& page : scenes) {
    SCOPED_TRACE(page.toStdString());
    ASSERT_NO_FATAL_FAILURE(draw({.page = page}));
  }
}

// A page (or window) on one of its tabs; an empty tab: the first.
struct TabbedScene {
  const char* page;
  const char* tab;
};

// Draws each scene into harness-<page>[-<tab>].png: the page shown, and no text key, class name or
// empty name in it.
void drawTabbedScenes(std::initializer_list<TabbedScene> scenes) {
  for (const auto& c : scenes) {
    const Drawing drawing{.page = QString::fromLatin1(c.page), .tab = QString::fromLatin1(c.tab)};
    SCOPED_TRACE(drawing.name().toStdString());
    ASSERT_NO_FATAL_FAILURE(draw(drawing));
  }
}

// A page or window of each family drawn on a screen of scale 2 and with a dark desktop palette:
// its texts stand out from what they are drawn on and are not cut, its pictures are drawn for the
// screen's pixels (harness-*-x2.png, harness-*-dark.png).
TEST(UiHarnessTest, DrawsAPageOfEachFamilyAtScaleTwoAndDark) {
  const Drawing pages[] = {
      {.page = QStringLiteral("ManageDeviceViewController"), .device = QStringLiteral("sample")},
      {.page = QStringLiteral("UpdateIntroViewController"), .scenario = QStringLiteral("software-downloading.json")},
      {.page = QStringLiteral("NicknameViewController"), .scenario = QStringLiteral("add-device-forelan-junior.json")},
      {.page = QStringLiteral("RearrangeAppsWindowController")},
      {.page = QStringLiteral("AppSettingsWindowController")},
      {.page = QStringLiteral("ManageAppsViewController"), .tab = QStringLiteral("all")},
      {.page = QStringLiteral("MusicManagementViewController"), .tab = QStringLiteral("computer-albums")},
      {.page = QStringLiteral("MyMapsViewController")},
      {.page = QStringLiteral("SoundViewController")},
      {.page = QStringLiteral("GarageViewController")},
      {.page = QStringLiteral("ChartsViewController")},
  };
  for (const Drawing& page : pages) {
    for (const char* look : {"x2", "dark"}) {
      Drawing drawing = page;
      drawing.look = QString::fromLatin1(look);
      drawing.faultless = false;
      SCOPED_TRACE(drawing.name().toStdString());
      ASSERT_NO_FATAL_FAILURE(draw(drawing));
    }
  }
}

// A page or window of each family worked by keys alone: Tab goes round every control, Space
// presses each button and box, the arrow keys move each list and choice, typing fills each field,
// and Escape closes each dialog.
TEST(UiHarnessTest, WorksAPageOfEachFamilyByKeys) {
  const Drawing pages[] = {
      {.page = QStringLiteral("ManageDeviceViewController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("EditNicknameWindowController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("UpdateIntroViewController"), .scenario = QStringLiteral("software-downloading.json")},
      {.page = QStringLiteral("NicknameViewController"), .scenario = QStringLiteral("add-device-forelan-junior.json")},
      {.page = QStringLiteral("RearrangeAppsWindowController")},
      {.page = QStringLiteral("MusicManagementViewController"), .tab = QStringLiteral("computer-albums")},
      {.page = QStringLiteral("MyMapsViewController")},
      {.page = QStringLiteral("SelectRegionWindowController")},
      {.page = QStringLiteral("SoundViewController")},
      {.page = QStringLiteral("SelectSoundWindowController")},
      {.page = QStringLiteral("GarageViewController")},
      {.page = QStringLiteral("ChartsViewController")},
      {.page = QStringLiteral("EditVesselNameWindowController")},
      {.page = QStringLiteral("UpdatableSdCardMapOptionsViewController")},
      {.page = QStringLiteral("WebInstallContentSelectionWindowController")},
  };
  for (const Drawing& page : pages) {
    Drawing drawing = page;
    drawing.keys = true;
    drawing.faultless = false;
    SCOPED_TRACE(drawing.name().toStdString());
    ASSERT_NO_FATAL_FAILURE(draw(drawing));
  }
}

// The accessibility tree of every page and window the keys walk of the demo reaches, as a screen
// reader reads it: every object the focus can land on has a name, no hidden object is read as
// showing, one object at a time is focused, an error mark beside a field is read as an alert.
// (The walk itself reads the same at each of its pages.)
TEST(UiHarnessTest, AccessibleTreeOfEveryPage) {
  const ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());  // the harness shares this test's home
  QList<Drawing> pages = {
      {.page = QStringLiteral("ManageDeviceViewController"), .device = QStringLiteral("sample")},
      {.page = QStringLiteral("UtilitiesViewController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("RestoreBackupWindowController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("WiFiPodViewController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("WifiSetupWindowController"), .device = QStringLiteral("full")},
      {.page = QStringLiteral("WifiSetupWindowController"),
       .tab = QStringLiteral("edit"),
       .device = QStringLiteral("full")},
      {.page = QStringLiteral("UpdateIntroViewController"), .scenario = QStringLiteral("software-downloading.json")},
      {.page = QStringLiteral("SoftwareUpdateViewController"), .scenario = QStringLiteral("software-downloading.json")},
      {.page = QStringLiteral("RestartViewController"), .scenario = QStringLiteral("software-restart.json")},
      {.page = QStringLiteral("DeviceDetectionViewController"),
       .scenario = QStringLiteral("add-device-forelan-junior.json")},
      {.page = QStringLiteral("NicknameViewController"), .scenario = QStringLiteral("add-device-forelan-junior.json")},
      {.page = QStringLiteral("SoundViewController")},
      {.page = QStringLiteral("SelectSoundWindowController")},
      {.page = QStringLiteral("ManageAppsViewController"), .tab = QStringLiteral("all")},
      {.page = QStringLiteral("MusicManagementViewController"), .tab = QStringLiteral("computer-songs")},
      {.page = QStringLiteral("MusicManagementViewController"), .tab = QStringLiteral("device-songs")},
      {.page = QStringLiteral("MyMapsViewController")},
      {.page = QStringLiteral("ApplyChangesViewController")},
      {.page = QStringLiteral("GarageViewController")},
      {.page = QStringLiteral("ChartsViewController")},
      {.page = QStringLiteral("MarineUpdateIntroViewController")},
      {.page = QStringLiteral("MarineUpdateSDSelectionViewController")},
      {.page = QStringLiteral("MarineWlcOptionsViewController")},
      {.page = QStringLiteral("WlcCountrySelectWindowController")},
      {.page = QStringLiteral("ShopCategoryViewController")},
      {.page = QStringLiteral("UpdatableSdViewDetailsViewController")},
      {.page = QStringLiteral("ManageDeviceViewController"),
       .tab = QStringLiteral("PurchasedDLCViewController"),
       .device = QStringLiteral("sample")},
      {.page = QStringLiteral("PurchasedDLCViewController")},
      {.page = QStringLiteral("ManageMarineViewController"), .tab = QStringLiteral("MarineUtilitiesViewController")},
      {.page = QStringLiteral("SoundLibraryViewController")},
      {.page = QStringLiteral("HelpWindowController")},
      {.page = QStringLiteral("DiscountCodeWidget"), .tab = QStringLiteral("refused")},
      {.page = QStringLiteral("SelectItemViewController")},
  };
#ifdef OSTREL_HARNESS_HAS_WEB
  pages << Drawing{.page = QStringLiteral("AppSettingsWindowController")};
#endif
  for (Drawing drawing : pages) {
    drawing.a11y = true;
    drawing.faultless = false;
    SCOPED_TRACE(drawing.name().toStdString());
    ASSERT_NO_FATAL_FAILURE(draw(drawing));
  }
  QFile::remove(NonVol::overridesPath());
}

// The marine pages for the sample vessel "Sea Breeze": no text key, class name or empty name.
TEST(UiHarnessTest, DrawsTheMarinePages) {
  drawTabbedScenes({{"ChartsViewController", ""},
                    {"MarineUpdateIntroViewController", ""},
                    {"MarineUpdateWizardViewController", ""},
                    {"MarineUpdateSDSelectionViewController", ""},
                    {"MarineDownloadViewController", ""},
                    {"MarineBulkSoftwareUpdateInstructionsViewController", ""},
                    {"ManageMarineViewController", ""},
                    {"ManageMarineViewController", "MarineUtilitiesViewController"},
                    {"ManageMarineViewController", "MarineHelpViewController"},
                    {"EditVesselNameWindowController", ""}});
}

// The music page for the music watch and the sample library, each category of both sides and
// the gauge over its limit, and its windows: no text key, class name or empty name is shown.
TEST(UiHarnessTest, DrawsTheMusicPageAndItsWindows) {
  QStringList tabs;
  for (const char* side : {"computer", "device"})
    for (const char* category : {"playlists", "artists", "albums", "songs", "genres", "podcasts", "audiobooks"})
      tabs << QStringLiteral("%1-%2").arg(QLatin1String(side), QLatin1String(category));
  tabs << QStringLiteral("computer-over-limit");
  for (const QString& tab : tabs) {
    SCOPED_TRACE(tab.toStdString());
    ASSERT_NO_FATAL_FAILURE(draw({.page = QStringLiteral("MusicManagementViewController"), .tab = tab}));
  }
  drawScenes({"MusicManagementHelpWindowController", "DuplicatePlaylistTransferViewController",
              "FailedMediaTransfersWindowController"});
}

// The music page's apps tab for the music watch, the store answered by the simulator: no text
// key, class name or empty name is shown.
TEST(UiHarnessTest, DrawsTheMusicAppsTab) {
  const ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());  // the harness shares this test's home
  ASSERT_NO_FATAL_FAILURE(draw({.page = QStringLiteral("MusicManagementViewController"),
                                .tab = QStringLiteral("apps"),
                                .call = QStringLiteral("startReadAppSettings:")}));
}

// My Maps for the sample Forelan 245: no text key, class name or empty name is shown.
TEST(UiHarnessTest, DrawsTheMyMapsPagesAndWindows) {
  drawScenes({"MyMapsViewController", "SelectRegionWindowController", "MapCoverageWindowController",
              "ManageMapSpaceWindowController", "ApplyChangesViewController", "OptionalMapsTransferErrorController",
              "MapDetailsViewController", "UniversalMapOptionsViewController"});
}

// The pods and pages of the sample map SD card: no text key, class name or empty name is shown.
TEST(UiHarnessTest, DrawsTheSdCardPodsAndPages) {
  drawScenes({"UpdatableSdCardPodViewController", "UpdatableSdCardQueuePodViewController",
              "UpdatableSdCardPurchasePodViewController", "UpdatableSdViewDetailsViewController",
              "UpdatableSdCardMapOptionsViewController", "UpdatableSdCardMapProgressViewController"});
}

// The purchase page of the sample card's paid update, priced by the simulator's shop.
TEST(UiHarnessTest, DrawsTheSdCardPurchasePage) {
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  drawScenes({"UpdatableSdCardMapPurchaseViewController"});
  QFile::remove(NonVol::overridesPath());
}

// The web install of the sample content source's pack on the sample Forelan 245: no text key,
// class name or empty name is shown.
TEST(UiHarnessTest, DrawsTheWebInstallPagesAndWindow) {
  drawScenes({"WebInstallContentSelectionWindowController", "WebInstallIntroViewController",
              "WebInstallWizardViewController", "PrepareWebInstallViewController", "InstallingWebContentViewController",
              "WebInstallInterrogatorViewController", "WebInstallSDDetectedViewController"});
}

// The sound pages of the dog-training device "Rex's Wessel 20": no text key, class name or empty
// name is shown.
TEST(UiHarnessTest, DrawsTheSoundPagesAndSheets) {
  drawScenes(
      {"SoundViewController", "SoundLibraryViewController", "SelectSoundWindowController", "EditNameWindowController"});
}

// The watch-app page of the sample Forelan 955 on three of its categories, with the store's apps
// and icons, and its rearrange window and permissions alert: no text key, class name or empty
// name is shown, and the page asked the service for the watch's app configuration.
TEST(UiHarnessTest, DrawsTheWatchAppPageAndItsWindows) {
  for (const QString& tab : {QStringLiteral("all"), QStringLiteral("watch-apps"), QStringLiteral("data-fields")}) {
    SCOPED_TRACE(tab.toStdString());
    ASSERT_NO_FATAL_FAILURE(draw({.page = QStringLiteral("ManageAppsViewController"),
                                  .tab = tab,
                                  .call = QStringLiteral("startReadAppSettings:")}));
  }
  drawScenes({"RearrangeAppsWindowController", "AppPermissionsWindowController"});
}

// The native and web-form settings windows of the watch's Trail Timer, the store answered by the
// simulator: the watch's values shown, no text key, class name or empty name.
TEST(UiHarnessTest, DrawsTheWatchAppSettingsWindows) {
  const ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());  // the harness shares this test's home
  QStringList windows{QStringLiteral("StoreItemSettingsWindowController")};
#ifdef OSTREL_HARNESS_HAS_WEB
  windows << QStringLiteral("AppSettingsWindowController");
#endif
  for (const QString& window : windows) {
    SCOPED_TRACE(window.toStdString());
    ASSERT_NO_FATAL_FAILURE(draw({.page = window, .call = QStringLiteral("startReadFile:forDevice:")}));
  }
}

// The garage page for the car navigator "Pavlin 760": the whole list and each kind alone, no
// text key, class name or empty name shown.
TEST(UiHarnessTest, DrawsTheGaragePage) {
  for (const char* tab : {"", "bundles", "vehicles", "voices"}) {
    SCOPED_TRACE(tab);
    ASSERT_NO_FATAL_FAILURE(draw({.page = QStringLiteral("GarageViewController"),
                                  .tab = QString::fromLatin1(tab),
                                  .call = QStringLiteral("startPrepareGarage:")}));
  }
}

// The purchase pages and windows for the car navigator "Pavlin 760", their products, prices,
// purchases and recommendations from the simulator: no text key, class name or empty name.
TEST(UiHarnessTest, DrawsThePurchasePagesAndWindows) {
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  drawScenes({"DLCOptionsViewController", "MarineWlcOptionsViewController", "PurchasedDLCViewController",
              "ShopCategoryViewController", "WlcOptionsViewController", "SelectItemViewController",
              "WlcCountrySelectWindowController", "TradingTermsWindowController", "AddDeviceWindowController",
              "OlvaneRedeemedWindowController"});
  // The content options page on its traffic.
  ASSERT_NO_FATAL_FAILURE(draw({.page = QStringLiteral("DLCOptionsViewController"), .tab = QStringLiteral("traffic")}));
  QFile::remove(NonVol::overridesPath());
}

// The discount-code field in its states and, where the web engine is built, the checkout window
// of the navigator's map update on each step, on the simulator's sign-in and checkout pages: no
// text key, class name or empty name.
TEST(UiHarnessTest, DrawsTheCheckoutStepsAndTheDiscountCodeField) {
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  drawTabbedScenes({{"DiscountCodeWidget", "empty"},
                    {"DiscountCodeWidget", "applying"},
                    {"DiscountCodeWidget", "applied"},
                    {"DiscountCodeWidget", "refused"}});
#ifdef OSTREL_HARNESS_HAS_WEB
  drawTabbedScenes({{"WlcWindowController", "sign-in"},
                    {"WlcWindowController", "checkout"},
                    {"WlcWindowController", "receipt"},
                    {"WlcWindowController", "receipt-pending"},
                    {"WlcWindowController", "error"}});
#endif
  QFile::remove(NonVol::overridesPath());
}

// The device choice of a website order for the car navigator "Pavlin 760" (the order, the
// customer and the compatible products from the simulator), without a device that takes it and
// after Continue (the fitness-service registration running, and refused); the item details page
// and one content product row alone: no text key, class name or empty name.
TEST(UiHarnessTest, DrawsTheWebOrderPagesTheItemDetailsAndAContentRow) {
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  drawTabbedScenes({{"SelectDeviceViewController", ""},
                    {"SelectDeviceViewController", "none"},
                    {"SelectDeviceViewController", "registering"},
                    {"SelectDeviceViewController", "error"},
                    {"SelectableItemDetailsViewController", ""},
                    {"DLCProductViewController", ""}});
  QFile::remove(NonVol::overridesPath());
}

TEST(UiHarnessTest, RefusesBadArgumentsAndScenarios) {
  EXPECT_EQ(runHarness({QStringLiteral("--page"), QStringLiteral("MapUpdateViewController")}).exitCode, 2);
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.json"));
  ostrel::test::writeFile(bad, R"({"tokens": [{"operationType": 2}]})");
  const HarnessRun run =
      runHarness({QStringLiteral("--page"), QStringLiteral("MapUpdateViewController"), QStringLiteral("--scenario"),
                  bad, QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("x.png"))});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("\"id\""))) << run.errors.toStdString();
}

}  // namespace
