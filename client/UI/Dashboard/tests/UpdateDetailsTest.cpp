// The update details page and its rows over the recording fake service: which rows a group gives
// and what they count, when "Install All" shows, where it leads (the update wizard, a sync, the
// watch-app store first), the install-location choice of a map row, the capped estimates, the
// fitness-service queue row with its data types and its removals signed against the web-service
// simulator, and the safety-camera row that returns to the dashboard before it installs. The page
// with every row kind is drawn for the reviewer.

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Dashboard/Updates/SyncUpdateDetailsViewController.h"
#include "client/UI/Dashboard/Updates/UpdateDetailsViewController.h"
#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"
#include "client/UI/Dashboard/Updates/ZantrioAppUpdateDetailsViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace update_fixtures;
using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3000000001u;
constexpr double kDownloadRate = 512.0;
constexpr double kInstallRate = 256.0;

struct DeviceTraits {
  qint32 segment = kMarketSegmentAutomotive;
  qint32 mountType = kMountTypeMassStorage;
  double installRate = kInstallRate;
};

ClientDevicePtr makeDevice(const DeviceTraits& traits = {}) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(traits.segment, false, traits.mountType);
  f.mountType = traits.mountType;
  f.connected = true;
  f.historicalTransferRate = traits.installRate;
  return std::make_shared<const ClientDevice>(f);
}

SyncUpdate queued(const QString& name, const QString& type, quint64 messageId) {
  return SyncUpdate(GenericUpdateKey(name, kUpdateTypeSyncQueue), name, {}, std::nullopt, type, messageId);
}

AppItem app(const QString& id, bool permissionsChanged) {
  return AppItem::initWithDictionary(QJsonObject{{"appId", id},
                                                 {"appName", id},
                                                 {"permissions", QJsonArray{"Positioning"}},
                                                 {"permissionsChanged", permissionsChanged}});
}

QVariant mapWithComputer(const QString& name) { return mapUpdate(name, 1, 0, 50u << 20, name + QStringLiteral("-pc")); }

class RecordingDelegate : public TableViewDelegate {
 public:
  void updateTableCells() override { ++calls; }
  int calls = 0;
};

class UpdateDetailsTest : public ::testing::Test {
 public:  // the case tables reach the helpers
  void SetUp() override {
    registerTestClasses();
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    client_settings::registerDefaultSettings();
    env.useStrings({{"UpdateAvailable", "%@ update"},
                    {"UpdatesAvailable", "%@ updates"},
                    {"Activity", "Activity"},
                    {"Music", "Music"},
                    {"FitFile", "FitFile"}});
    fake.setListening(true);
    fake.setupConnection();
    Coder rate;
    rate.encodeDouble(kDownloadRate);
    fake.setReply("historicalDownloadRate", rate.data());
    replyBool("enoughSpaceCheck:device:", true);
    replyBool("canStartUniversalMapUpdateForDevice:", true);
    saved = DetailsSteps::shared();
    DetailsSteps& steps = DetailsSteps::shared();
    steps.ensureConnection = [this](quint32, std::function<void(bool)> block) { block(reachable); };
    steps.connectDevice = [this](quint32, QObject*, std::function<void(bool)> then) {
      ++connectPrompts;
      then(reachable);
    };
    steps.askAppPermissions = [this](const AppItem& a, QObject*, std::function<void(bool)> then) {
      then(!refusedApps.contains(a.appId()));
    };
    steps.sendAppsToStore = [this](quint32, const QList<AppItem>& apps,
                                   std::function<void(const std::optional<Error>&)> done) {
      QStringList ids;
      for (const AppItem& a : apps) ids << a.appId();
      ids.sort();
      storeRequests << ids;
      done(storeFails
               ? std::optional<Error>(testsupport::testError(QStringLiteral("test"), testsupport::kTestServerFailure))
               : std::nullopt);
    };
    steps.showAgreements = [this](const QVariantList& updates, std::function<void(bool)> done) {
      agreementsShown << updates.size();
      done(acceptAgreements);
    };
    active.setDevice(makeDevice());
    nav.pushViewController(new QWidget, false);
  }
  void TearDown() override {
    DetailsSteps::shared() = saved;
    ActiveItem::sharedInstance().reset();
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }
  void replyBool(const QByteArray& selector, bool value) {
    Coder coder;
    coder.encodeBool(value);
    fake.setReply(selector, coder.data());
  }
  static UpdateGroup group(std::function<void(MutableUpdateGroup&)> fill) {
    MutableUpdateGroup g;
    g.setDeviceId(kUnit);
    fill(g);
    return g.copy();
  }
  ViewDetailsViewController* openPage(const UpdateGroup& g, bool golfOnly = false) {
    auto* page = new ViewDetailsViewController(g, fake, nav, &bar, golfOnly, active);
    nav.pushViewController(page, false);
    page->resize(700, 600);
    QApplication::processEvents();
    return page;
  }
  UpdateDetailsInputs rowInputs(const UpdateGroup& g) {
    UpdateDetailsInputs inputs;
    inputs.delegate = &delegate;
    inputs.client = &fake;
    inputs.navController = &nav;
    inputs.notificationCenter = &bar;
    inputs.activeItem = &active;
    inputs.updateGroup = g;
    return inputs;
  }
  PlaceholderPage* pushedPage() const { return qobject_cast<PlaceholderPage*>(nav.topViewController()); }
  static QString kindOf(QWidget* row) { return row ? row->objectName() : QString(); }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  std::shared_ptr<MemoryKeychain> keychain;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  ActiveItem& active = ActiveItem::sharedInstance();
  NavigationController nav{QRect(0, 0, 800, 600)};
  RecordingDelegate delegate;
  DetailsSteps saved;
  bool reachable = true;
  bool acceptAgreements = true;
  bool storeFails = false;
  int connectPrompts = 0;
  QStringList refusedApps;
  QList<QStringList> storeRequests;
  QList<qsizetype> agreementsShown;
};

UpdateGroup everyKind() {
  return UpdateDetailsTest::group([](MutableUpdateGroup& g) {
    g.setMapUpdates(byKey({mapWithComputer("EU")}));
    g.setUniversalMapUpdates({universalMap(QStringLiteral("World"), 4096)});
    g.setComputerOnlyUpdates(byKey({computerMap(QStringLiteral("PC"))}));
    g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"), 2, true)}));
    g.setSafetyCameraUpdates(byKey({safetyCameras(QStringLiteral("cams"), 2048)}));
    g.setKinexaQueue({{GenericUpdateKey(QStringLiteral("w1"), kUpdateTypeSyncQueue), queued("w1", "FIT_TYPE_5", 11)},
                      {GenericUpdateKey(QStringLiteral("a1"), kUpdateTypeSyncQueue), queued("a1", "fit_type_4", 12)}});
    const AppItem a = app(QStringLiteral("APP"), false);
    g.setZantrioAppUpdates({{AnyUpdateKey(a.updateKey()), QVariant::fromValue(a)}});
  });
}

TEST_F(UpdateDetailsTest, RowsInOrderAndTheirCounts) {
  ViewDetailsViewController* page = openPage(everyKind());
  QStringList kinds;
  QList<quint64> types;
  for (int row = 0; row < page->numberOfRows(); ++row) {
    kinds << kindOf(page->itemForRow(row));
    if (auto* details = qobject_cast<UpdateDetailsViewController*>(page->itemForRow(row)))
      types << details->updateType();
  }
  EXPECT_EQ(kinds, (QStringList{"headerView", "UpdateDetailsViewController", "UpdateDetailsViewController",
                                "UpdateDetailsViewController", "UpdateDetailsViewController",
                                "SafetyCameraDetailsViewController", "SyncUpdateDetailsViewController",
                                "ZantrioAppUpdateDetailsViewController"}));
  EXPECT_EQ(types, (QList<quint64>{2, kUniversalMapRowType, 16, 1}));
  // Fitness-service files count one each although they share a row.
  EXPECT_EQ(page->updateCount(), 8u);
  EXPECT_EQ(page->updatesAvailableText(), QStringLiteral("8 updates"));
  EXPECT_FALSE(page->installAllButton()->isHidden());
  // Drawn on its own with the shipped English texts, tall enough for every row.
  env.useShippedStrings();
  ViewDetailsViewController drawn(everyKind(), fake, nav, &bar, false, active);
  drawn.resize(700, 1250);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&drawn, QStringLiteral("update-details-page")).isEmpty());

  // A golf-only page lists no maps.
  ViewDetailsViewController* golf = openPage(everyKind(), true);
  EXPECT_EQ(golf->numberOfRows(), 5);
  EXPECT_EQ(golf->updateCount(), 5u);
}

TEST_F(UpdateDetailsTest, InstallAllShownOrHidden) {
  struct Case {
    const char* name;
    DeviceTraits device;
    std::function<void(MutableUpdateGroup&)> fill;
    bool shown;
    const char* countText;
  } cases[] = {
      {"a single update",
       {},
       [](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); },
       false,
       "1 update"},
      {"two updates",
       {},
       [](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU")}));
         g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"))}));
       },
       true,
       "2 updates"},
      {"software that restarts the device",
       {},
       [](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU")}));
         g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"), 2, false, true)}));
       },
       false,
       "2 updates"},
      {"an ANT activity tracker syncs instead",
       {8, kMountTypeAntFS},
       [](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU")}));
         g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"))}));
       },
       false,
       "2 updates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(makeDevice(c.device));
    ViewDetailsViewController* page = openPage(group(c.fill));
    EXPECT_EQ(!page->installAllButton()->isHidden(), c.shown);
    EXPECT_EQ(page->syncHintShown(), c.device.segment == 8);
    EXPECT_EQ(page->updatesAvailableText(), QString::fromLatin1(c.countText));
  }
}

TEST_F(UpdateDetailsTest, InstallAllRouting) {
  struct Case {
    const char* name;
    std::function<void(MutableUpdateGroup&)> fill;
    QStringList refused;
    bool storeFails;
    bool accept;
    const char* page;  // pushed page, none: none
    QList<QStringList> store;
    int syncs;
    bool pagePopped;
    QStringList alerts;
  } cases[] = {
      {"maps and software open the wizard",
       [](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU")}));
         g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"))}));
       },
       {},
       false,
       true,
       "UpdateIntroViewController",
       {},
       0,
       false,
       {}},
      {"declined agreements start nothing",
       [](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU")}));
         g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"))}));
       },
       {},
       false,
       false,
       nullptr,
       {},
       0,
       false,
       {}},
      {"only apps and fitness-service files: the store, then a sync",
       [](MutableUpdateGroup& g) {
         const AppItem a = app(QStringLiteral("A"), false);
         const AppItem b = app(QStringLiteral("B"), true);
         g.setZantrioAppUpdates({{AnyUpdateKey(a.updateKey()), QVariant::fromValue(a)},
                                 {AnyUpdateKey(b.updateKey()), QVariant::fromValue(b)}});
         g.setKinexaQueue(
             {{GenericUpdateKey(QStringLiteral("w"), kUpdateTypeSyncQueue), queued("w", "FIT_TYPE_5", 1)}});
       },
       {"B"},
       false,
       true,
       nullptr,
       {QStringList{"A"}},
       1,
       true,
       {}},
      {"apps and safety cameras: the store, then the wizard",
       [](MutableUpdateGroup& g) {
         const AppItem a = app(QStringLiteral("A"), false);
         g.setZantrioAppUpdates({{AnyUpdateKey(a.updateKey()), QVariant::fromValue(a)}});
         g.setSafetyCameraUpdates(byKey({safetyCameras(QStringLiteral("cams"))}));
       },
       {},
       false,
       true,
       "UpdateIntroViewController",
       {QStringList{"A"}},
       0,
       false,
       {}},
      {"a store failure installs nothing",
       [](MutableUpdateGroup& g) {
         const AppItem a = app(QStringLiteral("A"), false);
         g.setZantrioAppUpdates({{AnyUpdateKey(a.updateKey()), QVariant::fromValue(a)}});
         g.setMapUpdates(byKey({mapUpdate("EU")}));
       },
       {},
       true,
       true,
       nullptr,
       {QStringList{"A"}},
       0,
       false,
       {"ServerError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refusedApps = c.refused;
    storeFails = c.storeFails;
    acceptAgreements = c.accept;
    storeRequests.clear();
    fake.clearCalls();
    const int alertsBefore = int(dialogs.alerts().size());
    ViewDetailsViewController* page = openPage(group(c.fill));
    page->installAllPressed();
    QApplication::processEvents();
    EXPECT_EQ(pushedPage() ? pushedPage()->name() : QString(), c.page ? QString::fromLatin1(c.page) : QString());
    EXPECT_EQ(storeRequests, c.store);
    EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), c.syncs);
    EXPECT_EQ(nav.topViewController() != page && !c.page, c.pagePopped);
    QStringList alerts;
    for (int i = alertsBefore; i < dialogs.alerts().size(); ++i) alerts << dialogs.alerts().at(i).messageKey;
    EXPECT_EQ(alerts, c.alerts);
    nav.popToRootViewControllerAnimated(false);
  }
}

TEST_F(UpdateDetailsTest, NotEnoughRoomForUniversalMapsOffersTheMapsPage) {
  replyBool("enoughSpaceCheck:device:", false);
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, kMountTypeMassStorage);
  f.nameToDataTypes.insert(QStringLiteral("PreProgrammedNamedMaps"), {});
  f.connected = true;
  active.setDevice(std::make_shared<const ClientDevice>(f));
  ViewDetailsViewController* page = openPage(group([](MutableUpdateGroup& g) {
    g.setUniversalMapUpdates({universalMap(QStringLiteral("World"))});
    g.setMapUpdates(byKey({mapUpdate("EU")}));
  }));
  dialogs.answerAlerts({0});
  page->installAll();
  ASSERT_EQ(dialogs.alertMessages(), QStringList{"NotEnoughMemoryTitle"});
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->name(), QStringLiteral("MyMapsViewController"));
  EXPECT_TRUE(agreementsShown.isEmpty());
}

TEST_F(UpdateDetailsTest, InstallLocationChoiceOfAMapRow) {
  const UpdateGroup g = group([](MutableUpdateGroup& m) { m.setMapUpdates(byKey({mapWithComputer("EU")})); });
  UpdateDetailsViewController row(rowInputs(g), g.mapUpdates().begin().value(), std::nullopt);
  ASSERT_TRUE(row.optionsShown());
  EXPECT_FALSE(row.optionsUnfolded());
  // The disclosure unfolds the box and has the page measure again.
  row.findChild<QToolButton*>(QStringLiteral("optionsButton"))->click();
  EXPECT_TRUE(row.optionsUnfolded());
  EXPECT_EQ(delegate.calls, 1);
  auto* radios = row.findChild<QButtonGroup*>(QStringLiteral("optionsRadio"));
  const QStringList names[] = {{"EU"}, {"EU", "EU-pc"}, {"EU-pc"}};
  for (int id = 0; id < 3; ++id) {
    radios->button(id)->click();
    EXPECT_EQ(row.optionsIndex(), id);
    EXPECT_EQ(identifiers(row.getSelectedUpdates()).size(), names[id].size()) << id;
  }
  EXPECT_EQ(
      keyOf(row.getSelectedUpdates().first()).identifier(),
      keyOf(QVariant::fromValue(*g.mapUpdates().begin().value().value<MapUpdate>().computerUpdate())).identifier());
  row.setOptionsIndex(1);
  EXPECT_TRUE(radios->button(1)->isChecked());
  // Install with the computer choice: only the computer map goes to the wizard.
  row.setOptionsIndex(2);
  row.installPressed();
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->name(), QStringLiteral("UpdateIntroViewController"));
  EXPECT_EQ(pushedPage()->arguments().value("updateKeys").toStringList().size(), 1);
  EXPECT_EQ(agreementsShown, QList<qsizetype>{1});
  nav.popToRootViewControllerAnimated(false);

  struct Case {
    const char* name;
    qint32 segment;
    QVariant update;
  } hidden[] = {
      {"no computer form", kMarketSegmentAutomotive, mapUpdate("EU")},
      {"segment 24", kMarketSegmentAutomotiveWorldWide, mapWithComputer("EU")},
      {"automotive OEM", 9, mapWithComputer("EU")},
  };
  for (const Case& c : hidden) {
    SCOPED_TRACE(c.name);
    DeviceTraits traits;
    traits.segment = c.segment;
    active.setDevice(makeDevice(traits));
    UpdateDetailsViewController other(rowInputs(g), c.update, std::nullopt);
    EXPECT_FALSE(other.optionsShown());
    EXPECT_EQ(other.getSelectedUpdates().size(), 1);
  }
}

TEST_F(UpdateDetailsTest, EstimatesAreCapped) {
  const quint64 huge = 4ull << 30;
  struct Case {
    const char* name;
    qint32 mountType;
    double installRate;
    QVariant update;
    bool timeShown;
    double shownSeconds;
  } cases[] = {
      {"software on an ANT device", kMountTypeAntFS, 1.0, QVariant::fromValue(firmware("SW", 2, false, false, 0, huge)),
       true, kMaxEstimatedAntSoftwareTime},
      {"software on other devices", kMountTypeMassStorage, 1.0,
       QVariant::fromValue(firmware("SW", 2, false, false, 0, huge)), true, kMaxEstimatedNonAntSoftwareTime},
      {"a map", kMountTypeMassStorage, 1.0, mapUpdate("EU", 1, 0, huge), true, kMaxEstimatedMapTime},
      {"a map without a measured rate", kMountTypeMassStorage, 0.0, mapUpdate("EU", 1, 0, huge), false, 0},
      // (as less than an hour, which its cap makes sure of, not as "1 minute" nor as unknown)
      {"software without a measured rate still shows its time", kMountTypeMassStorage, 0.0,
       QVariant::fromValue(firmware("SW", 2, false, false, 0, huge)), true, -1},
      {"software on an ANT device without a measured rate", kMountTypeAntFS, 0.0,
       QVariant::fromValue(firmware("SW", 2, false, false, 0, huge)), true, -1},
      {"small software with measured rates", kMountTypeMassStorage, 1500.0,
       QVariant::fromValue(firmware("SW", 2, false, false, 0, 62)), true, 0},
  };
  const UpdateGroup g = group([](MutableUpdateGroup&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTraits traits;
    traits.mountType = c.mountType;
    traits.installRate = c.installRate;
    active.setDevice(makeDevice(traits));
    UpdateDetailsViewController row(rowInputs(g), c.update, std::nullopt);
    EXPECT_EQ(row.installTimeShown(), c.timeShown);
    if (c.timeShown) {
      EXPECT_EQ(row.installTimeText(), c.shownSeconds >= 0
                                           ? UpdateUtilities::stringForTimeInterval(c.shownSeconds, false)
                                           : localizedString(QStringLiteral("InstallationEstimationMinutes")));
    }
  }
  EXPECT_EQ(UpdateDetailsViewController::calculateInstallTime(10240, 10, 0, true), -1);
  EXPECT_EQ(UpdateDetailsViewController::calculateInstallTime(10240, 10, 5, true), 1 + 2 + 300);
}

// A map's expiry reads as every other day the pages show.
TEST_F(UpdateDetailsTest, AMapsExpiryIsWrittenAsEveryShownDay) {
  active.setDevice(makeDevice(DeviceTraits{}));
  const QDateTime expiry(QDate(2027, 1, 2), QTime(10, 0));
  UpdateDetailsViewController row(rowInputs(group([](MutableUpdateGroup&) {})), mapUpdate("EU", 1, 0, 1024), expiry);
  EXPECT_TRUE(row.expirationShown());
  EXPECT_EQ(row.expirationText(), date_utilities::dayString(expiry));
  UpdateDetailsViewController none(rowInputs(group([](MutableUpdateGroup&) {})), mapUpdate("EU", 1, 0, 1024),
                                   std::nullopt);
  EXPECT_FALSE(none.expirationShown());
}

TEST_F(UpdateDetailsTest, ConnectingIndicatorFollowsTheRemount) {
  ViewDetailsViewController* page = openPage(everyKind());
  page->viewWillAppear(false);
  const OperationToken remount(QStringLiteral("remount"), kRemountOperationType);
  MutableDeviceOpProgress running(remount);
  running.setPhase(6);
  // Another device's remount and other operations change nothing.
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(running, kUnit + 1); });
  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(MutableDeviceOpProgress(OperationToken(QStringLiteral("x"), 2)), kUnit);
  });
  EXPECT_FALSE(page->connecting());
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(running, kUnit); });
  EXPECT_TRUE(page->connecting());
  ASSERT_TRUE(waitUntil([&] { return page->connectAnimating(); }, std::chrono::milliseconds(2000)));
  MutableDeviceOpProgress done(remount);
  done.setPhase(8);
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(done, kUnit); });
  EXPECT_FALSE(page->connecting());
  EXPECT_FALSE(page->connectAnimating());
  page->viewWillDisappear(false);
  EXPECT_EQ(fake.listenerCount(), 0);
}

TEST_F(UpdateDetailsTest, RowInstallButtonHiddenWhereOnlyInstallAllMayInstall) {
  const UpdateGroup both = group([](MutableUpdateGroup& g) {
    g.setMapUpdates(byKey({mapUpdate("EU")}));
    g.setRecommendedFirmware(firmwareByKey({firmware(QStringLiteral("SW"))}));
  });
  const UpdateGroup mapsOnly = group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); });
  struct Case {
    const char* name;
    DeviceTraits device;
    UpdateGroup group;
    bool shown;
  } cases[] = {
      {"a plain device", {}, both, true},
      {"segment 29 with software and maps", {kMarketSegmentDuzora}, both, false},
      {"segment 29 with maps only", {kMarketSegmentDuzora}, mapsOnly, true},
      {"an ANT activity tracker", {8, kMountTypeAntFS}, mapsOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(makeDevice(c.device));
    UpdateDetailsViewController row(rowInputs(c.group), c.group.mapUpdates().begin().value(), std::nullopt);
    EXPECT_EQ(row.installButtonShown(), c.shown);
  }
}

TEST_F(UpdateDetailsTest, PrimarySoftwareIsNamedDeviceSoftwareBesideTheVersionTheDeviceRuns) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.softwareVersion = QStringLiteral("290");
  f.softwarePartNumber = QStringLiteral("006-B1234-00");
  f.connected = true;
  active.setDevice(std::make_shared<const ClientDevice>(f));
  const UpdateGroup g = group([](MutableUpdateGroup&) {});
  UpdateDetailsViewController primary(rowInputs(g), QVariant::fromValue(firmware("SW", 2, true)), std::nullopt);
  EXPECT_EQ(primary.displayName(), QStringLiteral("DeviceSoftware"));
  EXPECT_EQ(primary.currentVersionText(), QStringLiteral("2.90"));
  UpdateDetailsViewController other(rowInputs(g), QVariant::fromValue(firmware("Sensor", 2, false)), std::nullopt);
  EXPECT_EQ(other.displayName(), QStringLiteral("Sensor"));
  EXPECT_TRUE(other.currentVersionText().isEmpty()) << "the device's version is not the sensor's";
}

TEST_F(UpdateDetailsTest, SyncFileTypes) {
  const std::pair<const char*, const char*> cases[] = {{"fit_type_4", "Activity"},
                                                       {"FIT_TYPE_4", "Activity"},
                                                       {"ZantrioAudioContentApps", "Music"},
                                                       {"FIT_TYPE_56", "QuenlowStrategy"},
                                                       {"FIT_TYPE_24", "FitFile"},
                                                       {"", "FitFile"},
                                                       {"something", "FitFile"}};
  for (const auto& [type, key] : cases)
    EXPECT_EQ(SyncUpdateDetailsViewController::syncFileTypeKey(QString::fromLatin1(type)), QString::fromLatin1(key))
        << type;
}

TEST_F(UpdateDetailsTest, QueueRemovalsAreSignedAndRemoveTheRightItems) {
  OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"), {}), kUnit,
      nullptr);
  ViewDetailsViewController* page = openPage(group([](MutableUpdateGroup& g) {
    g.setKinexaQueue({{GenericUpdateKey(QStringLiteral("w1"), kUpdateTypeSyncQueue), queued("w1", "FIT_TYPE_5", 11)},
                      {GenericUpdateKey(QStringLiteral("w2"), kUpdateTypeSyncQueue), queued("w2", "FIT_TYPE_5", 12)},
                      {GenericUpdateKey(QStringLiteral("w3"), kUpdateTypeSyncQueue), queued("w3", "FIT_TYPE_5", 13)}});
  }));
  auto* row = qobject_cast<SyncUpdateDetailsViewController*>(page->itemForRow(1));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->updatesTableView()->rowCount(), 3);
  auto nameAt = [row](int r) { return row->updatesTableView()->item(r, 0)->text(); };
  QStringList order{nameAt(0), nameAt(1), nameAt(2)};
  // Two removals in a row, the second pressed before the first has been answered.
  QPushButton* first = row->deleteButtonAt(0);
  QPushButton* second = row->deleteButtonAt(1);
  row->removeUpdate(first);
  row->removeUpdate(second);
  ASSERT_TRUE(waitUntil([&] { return row->updatesTableView()->rowCount() == 1; }, std::chrono::milliseconds(10000)));
  EXPECT_EQ(nameAt(0), order.at(2));
  EXPECT_EQ(row->updates().size(), 1);
  EXPECT_EQ(page->updateCount(), 1u);
  EXPECT_EQ(page->updatesAvailableText(), QStringLiteral("1 update"));

  // A refused signature keeps the item.
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("unknown"), QStringLiteral("x"), {}), kUnit, nullptr);
  row->removeUpdate(row->deleteButtonAt(0));
  ASSERT_TRUE(waitUntil([&] { return dialogs.alertMessages().contains(QStringLiteral("UnableToRemove")); },
                        std::chrono::milliseconds(10000)));
  EXPECT_EQ(row->updatesTableView()->rowCount(), 1);
  EXPECT_EQ(page->updateCount(), 1u);

  // A cancelled confirmation sends nothing.
  dialogs.answerAlerts({1});
  row->removeUpdate(row->deleteButtonAt(0));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(row->updatesTableView()->rowCount(), 1);

  // The last item closes the page.
  OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"), {}), kUnit,
      nullptr);
  row->removeUpdate(row->deleteButtonAt(0));
  ASSERT_TRUE(waitUntil([&] { return nav.topViewController() != page; }, std::chrono::milliseconds(10000)));
}

TEST_F(UpdateDetailsTest, QueueRowInstallSyncsAndLeaves) {
  ViewDetailsViewController* page = openPage(group([](MutableUpdateGroup& g) {
    g.setKinexaQueue({{GenericUpdateKey(QStringLiteral("w1"), kUpdateTypeSyncQueue), queued("w1", "FIT_TYPE_5", 11)}});
  }));
  auto* row = qobject_cast<SyncUpdateDetailsViewController*>(page->itemForRow(1));
  reachable = false;
  row->installPressed();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 0);
  reachable = true;
  row->installPressed();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 1);
  EXPECT_NE(nav.topViewController(), page);
  // An ANT activity tracker has no install button on the row.
  active.setDevice(makeDevice({8, kMountTypeAntFS}));
  SyncUpdateDetailsViewController tracker(nullptr, {queued("w1", "FIT_TYPE_5", 11)}, fake, &nav, active, nullptr);
  EXPECT_TRUE(tracker.installButton()->isHidden());
}

TEST_F(UpdateDetailsTest, SafetyCamerasReturnToTheDashboardBeforeInstalling) {
  auto* dashboard = new DashboardViewController(fake, nav, bar, nullptr, active);
  nav.pushViewController(dashboard, false);
  const UpdateGroup g =
      group([](MutableUpdateGroup& m) { m.setSafetyCameraUpdates(byKey({safetyCameras("cams", 2048)})); });
  ViewDetailsViewController* page = openPage(g);
  auto* row = qobject_cast<SafetyCameraDetailsViewController*>(page->itemForRow(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fileSizeText(), UpdateUtilities::getFriendlyUpdateSize(2048));
  QList<QWidget*> topAtInstall;
  QList<UpdateRequest> started;
  row->setDirectInstaller([&](quint32 unit, const UpdateRequest& request) {
    EXPECT_EQ(unit, kUnit);
    topAtInstall << nav.topViewController();
    started << request;
  });
  acceptAgreements = false;
  row->installPressed();
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(nav.topViewController(), page);
  acceptAgreements = true;
  reachable = false;
  row->installPressed();
  EXPECT_TRUE(started.isEmpty());
  reachable = true;
  row->installPressed();
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(topAtInstall.first(), dashboard);
  EXPECT_EQ(started.first().safetyCameraUpdates().size(), 1);
}

}  // namespace
