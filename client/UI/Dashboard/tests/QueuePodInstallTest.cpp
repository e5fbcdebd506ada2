// The queue pod's install button over the recording fake service: which flow a group takes
// (the update wizard with which request, a fitness-service sync, a direct safety-camera install),
// the watch-app step with its permission prompts and store failures, the licence agreements
// (answered on their sheet, the pages served by the web-service simulator) and the
// connection guard.

#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/EulaWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/DeviceStatus.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace update_fixtures;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 9002;

enum class Eula { Accept, Decline };

ClientDevice deviceRecord(bool connected, bool optionalMaps = false) {
  ClientDevice::Fields f;
  if (optionalMaps) f.nameToDataTypes.insert(QStringLiteral("PreProgrammedNamedMaps"), {});
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, kMountTypeMassStorage);
  f.mountType = kMountTypeMassStorage;
  f.connected = connected;
  f.softwarePartNumber = QStringLiteral("006-B0001-00");
  f.softwareVersion = QStringLiteral("350");
  return ClientDevice(f);
}

AppItem app(const QString& id, bool permissionsChanged) {
  return AppItem::initWithDictionary(QJsonObject{{"appId", id},
                                                 {"appName", id},
                                                 {"permissions", QJsonArray{"Positioning"}},
                                                 {"permissionsChanged", permissionsChanged}});
}

UpdateGroup::ObjectsByKey appsByKey(const QList<AppItem>& apps) {
  UpdateGroup::ObjectsByKey objects;
  for (const AppItem& a : apps) objects.insert(AnyUpdateKey(a.updateKey()), QVariant::fromValue(a));
  return objects;
}

class QueuePodInstallTest : public ::testing::Test {
 public:  // the case table reaches the helpers
  void SetUp() override {
    registerTestClasses();
    ASSERT_TRUE(simulator.isRunning());
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    client_settings::registerDefaultSettings();
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    setProgramWindow(&mainWindow);
    mainWindow.resize(900, 700);
    mainWindow.show();
    bar.setFilterUnitID(kUnit);
    fake.setListening(true);
    fake.setupConnection();
    DeviceStatus status;
    status.setState(kDeviceStatusNoUpdateGroup);
    fake.reply("statusOfDevice:", status);
    replyBool("canStartUniversalMapUpdateForDevice:", true);
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(deviceRecord(true)));
    nav.pushViewController(new QWidget, false);
  }
  void TearDown() override {
    pod.reset();
    // The shared tracker must not keep a run that listens to this test's service.
    DLCOperationTracker::sharedInstance().updateDLCOperationforDevice(kUnit, nullptr, std::nullopt);
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }

  void replyBool(const QByteArray& selector, bool value) {
    Coder coder;
    coder.encodeBool(value);
    fake.setReply(selector, coder.data());
  }
  // A licence agreement not accepted in this program run yet.
  QUrl freshEula() {
    QUrl url = simulator.url(QStringLiteral("/eula/software"));
    url.setFragment(QStringLiteral("agreement-%1").arg(++eulaCount));
    return url;
  }
  FirmwareUpdate software(const QString& part, bool restart = false) {
    MutableFirmwareUpdate f(FirmwareUpdateKey(part, QStringLiteral("1.00")));
    f.setDisplayName(part);
    f.setSeverity(2);
    f.setRequiresRestart(restart);
    f.setSize(1024);
    f.setEulaUrl(freshEula());
    return f;
  }

  InstallingQueuePodViewController& open(bool connected = true, bool optionalMaps = false) {
    pod = std::make_unique<InstallingQueuePodViewController>(
        QueuePodInputs{&fake,
                       std::make_shared<const ClientDevice>(deviceRecord(connected, optionalMaps)),
                       {},
                       &nav,
                       &bar,
                       &helper,
                       false,
                       nullptr,
                       &OAuthUtil::sharedInstance()});
    pod->steps().ensureConnection = [this](quint32 unit, std::function<void(bool)> block) {
      connectionWaits << unit;
      block(true);
    };
    pod->steps().askAppPermissions = [this](const AppItem& a, std::function<void(bool)> then) {
      asked << a.appId();
      then(!refusedApps.contains(a.appId()));
    };
    pod->steps().sendAppsToStore = [this](quint32, const QList<AppItem>& apps,
                                          std::function<void(bool, const std::optional<Error>&)> done) {
      QStringList ids;
      for (const AppItem& a : apps) ids << a.appId();
      ids.sort();  // the apps come in the group's hash order
      storeRequests << ids;
      QTimer::singleShot(0, [done, fail = storeFails] {
        done(!fail, fail ? std::optional<Error>(
                               testsupport::testError(QStringLiteral("test"), testsupport::kTestServerFailure))
                         : std::nullopt);
      });
    };
    pod->resize(380, 240);
    pod->show();
    QApplication::processEvents();
    return *pod;
  }
  void deliver(std::function<void(MutableUpdateGroup&)> fill) {
    MutableUpdateGroup g;
    g.setDeviceId(kUnit);
    g.setFirmwareCheckDate(QDateTime::currentDateTime());
    fill(g);
    delivered = g.copy();
    fake.fire([&](IPCClientListener& l) { l.updatesAvailable(*delivered); });
  }
  // Answers every agreement sheet as it opens.
  void answerEulas(Eula answer) {
    dialogs.setOnSheet([answer](QDialog* sheet) {
      auto* window = qobject_cast<EulaWindowController*>(sheet);
      if (!window) return;
      QTimer::singleShot(0, window, [window, answer] {
        (answer == Eula::Accept ? window->acceptButton() : window->cancelButton())->click();
      });
    });
  }
  PlaceholderPage* pushedPage() const { return qobject_cast<PlaceholderPage*>(nav.topViewController()); }
  // Lets the queued answers arrive.
  static void settle() { ostrel::test::runQueuedWork(); }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ostrel::test::Simulator simulator;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  QMainWindow mainWindow;
  ostrel::uitest::ProgramBannerBar bar;
  UpdateCheckHelper helper;
  NavigationController nav{QRect(0, 0, 800, 600)};
  std::unique_ptr<InstallingQueuePodViewController> pod;
  std::optional<UpdateGroup> delivered;
  int eulaCount = 0;
  QStringList refusedApps;
  QStringList asked;
  QList<QStringList> storeRequests;
  QList<quint32> connectionWaits;
  bool storeFails = false;
};

TEST_F(QueuePodInstallTest, EachGroupTakesItsFlow) {
  struct Case {
    const char* name;
    bool golfOnly;
    std::function<void(QueuePodInstallTest&, MutableUpdateGroup&)> fill;
    Eula eula;
    QStringList refused;
    bool storeFails;
    // What the flow did.
    const char* page;                                          // none: no page pushed
    std::function<UpdateRequest(const UpdateGroup&)> request;  // the request the page gets
    QList<QStringList> storeRequests;
    int syncs;
    bool directInstall;
    QStringList alerts;
  } cases[] = {
      {"golf software only goes to the agreements and the intro page",
       true,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({t.software("GOLF")}));
         g.setMapUpdates(byKey({mapUpdate("EU")}));
       },
       Eula::Accept,
       {},
       false,
       "UpdateIntroViewController",
       &UpdateRequest::installAllRequestWithGolfSoftwareOnlyUpdateGroup,
       {},
       0,
       false,
       {}},
      {"a map and software needing a restart build the software request",
       false,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({t.software("SW", true)}));
         g.setMapUpdates(byKey({mapUpdate("EU")}));
       },
       Eula::Accept,
       {},
       false,
       "UpdateIntroViewController",
       &UpdateRequest::installSoftwaresRequestWithUpdateGroup,
       {},
       0,
       false,
       {}},
      {"a map and plain software install everything",
       false,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({t.software("SW")}));
         g.setMapUpdates(byKey({mapUpdate("EU")}));
       },
       Eula::Accept,
       {},
       false,
       "UpdateIntroViewController",
       &UpdateRequest::installAllRequestWithUpdateGroup,
       {},
       0,
       false,
       {}},
      {"declined agreements start nothing",
       false,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({t.software("SW")}));
       },
       Eula::Decline,
       {},
       false,
       nullptr,
       nullptr,
       {},
       0,
       false,
       {}},
      {"only fitness-service files connect and sync",
       false,
       [](QueuePodInstallTest&, MutableUpdateGroup& g) {
         g.setKinexaQueue({{GenericUpdateKey(QStringLiteral("workout"), kUpdateTypeSyncQueue),
                            SyncUpdate(GenericUpdateKey(QStringLiteral("workout"), kUpdateTypeSyncQueue),
                                       QStringLiteral("Workout"), {}, std::nullopt, QStringLiteral("FIT_TYPE_5"), 1)}});
       },
       Eula::Accept,
       {},
       false,
       nullptr,
       nullptr,
       {},
       1,
       false,
       {}},
      {"only safety cameras install directly",
       false,
       [](QueuePodInstallTest&, MutableUpdateGroup& g) {
         g.setSafetyCameraUpdates(byKey({item(QStringLiteral("cams"), kUpdateTypeSafetyCamera)}));
       },
       Eula::Accept,
       {},
       false,
       nullptr,
       nullptr,
       {},
       0,
       true,
       {}},
      {"apps go to the store first, a refused permission leaves that app out",
       false,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setZantrioAppUpdates(appsByKey({app("APP-A", false), app("APP-B", true), app("APP-C", true)}));
         g.setRecommendedFirmware(firmwareByKey({t.software("SW")}));
       },
       Eula::Accept,
       {"APP-C"},
       false,
       "UpdateIntroViewController",
       &UpdateRequest::installAllRequestWithUpdateGroup,
       QList<QStringList>{QStringList{"APP-A", "APP-B"}},
       0,
       false,
       {}},
      {"with every app refused no store request is sent",
       false,
       [](QueuePodInstallTest&, MutableUpdateGroup& g) { g.setZantrioAppUpdates(appsByKey({app("APP-C", true)})); },
       Eula::Accept,
       {"APP-C"},
       false,
       nullptr,
       nullptr,
       {},
       1,
       false,
       {}},
      {"a store failure shows ServerError and installs nothing",
       false,
       [](QueuePodInstallTest& t, MutableUpdateGroup& g) {
         g.setZantrioAppUpdates(appsByKey({app("APP-A", false)}));
         g.setRecommendedFirmware(firmwareByKey({t.software("SW")}));
       },
       Eula::Accept,
       {},
       true,
       nullptr,
       nullptr,
       QList<QStringList>{QStringList{"APP-A"}},
       0,
       false,
       {"ServerError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refusedApps = c.refused;
    storeFails = c.storeFails;
    storeRequests.clear();
    fake.clearCalls();
    const qsizetype alertsBefore = dialogs.alerts().size();
    const qsizetype pagesBefore = nav.viewControllers().size();
    answerEulas(c.eula);
    auto& p = open();
    deliver([&](MutableUpdateGroup& g) { c.fill(*this, g); });
    ASSERT_TRUE(p.updates().has_value());
    if (c.golfOnly) p.state().setUpdateIsGolfSoftwareOnly(true);

    p.install();
    settle();

    EXPECT_EQ(connectionWaits.size(), 1);
    connectionWaits.clear();
    EXPECT_FALSE(p.state().connecting());
    EXPECT_FALSE(p.state().connectAnimating());
    if (c.page) {
      ASSERT_NE(pushedPage(), nullptr);
      EXPECT_EQ(pushedPage()->name(), c.page);
      const UpdateRequest expected = c.request(*delivered);
      const QVariantMap& arguments = pushedPage()->arguments();
      EXPECT_EQ(arguments.value("updateKeys").toStringList(), identifiers(expected.allQueuedUpdates()));
      EXPECT_EQ(arguments.value("unitId").toUInt(), kUnit);
      EXPECT_EQ(arguments.value("isGolfSoftwareUpdateOnly").toBool(), c.golfOnly);
      nav.popToRootViewControllerAnimated(false);
    } else {
      EXPECT_EQ(nav.viewControllers().size(), pagesBefore) << "no page pushed";
    }
    EXPECT_EQ(storeRequests, c.storeRequests);
    EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), c.syncs);
    EXPECT_EQ(p.selectedTabIdentifier() == kQueuePodTabDownloading, c.directInstall);
    QStringList alerts;
    for (qsizetype i = alertsBefore; i < dialogs.alerts().size(); ++i) alerts << dialogs.alerts().at(i).messageKey;
    EXPECT_EQ(alerts, c.alerts);
  }
}

TEST_F(QueuePodInstallTest, SafetyCameraRunIsRecordedForTheDevice) {
  answerEulas(Eula::Accept);
  auto& p = open();
  deliver([](MutableUpdateGroup& g) {
    g.setSafetyCameraUpdates(byKey({item(QStringLiteral("cams"), kUpdateTypeSafetyCamera)}));
  });
  p.install();
  settle();
  EXPECT_NE(DLCOperationTracker::sharedInstance().getDLCOperationInfoForDevice(kUnit)->queueProxy(), nullptr);
  EXPECT_EQ(p.selectedTabIdentifier(), kQueuePodTabDownloading);
}

TEST_F(QueuePodInstallTest, ConnectionGuardStopsOnCancelledPrompts) {
  answerEulas(Eula::Accept);
  // A device that has to be reconnected after a universal map install: the reconnect window.
  replyBool("canStartUniversalMapUpdateForDevice:", false);
  dialogs.answerModals({0});
  const qsizetype pages = nav.viewControllers().size();
  auto& connected = open(true);
  deliver([this](MutableUpdateGroup& g) { g.setRecommendedFirmware(firmwareByKey({software("SW")})); });
  connected.install();
  settle();
  EXPECT_EQ(dialogs.modalNames(), QStringList{"ConnectDeviceWindowController"});
  EXPECT_TRUE(connectionWaits.isEmpty());
  EXPECT_EQ(nav.viewControllers().size(), pages) << "no page pushed";

  // Details open without a prompt for a device that is not plugged in.
  auto& unplugged = open(false);
  deliver([this](MutableUpdateGroup& g) { g.setRecommendedFirmware(firmwareByKey({software("SW")})); });
  unplugged.viewDetails();
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->name(), "ViewDetailsViewController");
  nav.popToRootViewControllerAnimated(false);
  const qsizetype rootPages = nav.viewControllers().size();

  // Not plugged in: the connect window; cancelled, nothing happens.
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(deviceRecord(false)));
  dialogs.answerModals({0});
  unplugged.install();
  settle();
  EXPECT_EQ(dialogs.modalNames().size(), 2);
  EXPECT_TRUE(connectionWaits.isEmpty());
  EXPECT_EQ(nav.viewControllers().size(), rootPages);
}

// After a universal map install the service takes the navigator's maps in again only once it is
// plugged in again: the maps a check lists until then are the ones it had, so the pod offers none
// of them and says to plug the navigator in again; the software beside them is still offered.
TEST_F(QueuePodInstallTest, UniversalMapsWaitingForAReplugAreNotOfferedAndThePodSaysSo) {
  for (const bool startable : {true, false}) {
    SCOPED_TRACE(startable ? "the maps can go on" : "the navigator is to be plugged in again");
    replyBool("canStartUniversalMapUpdateForDevice:", startable);
    auto& p = open(true, true);
    deliver([](MutableUpdateGroup& g) { g.setUniversalMapUpdates({universalMap(QStringLiteral("World"))}); });
    settle();
    if (startable) {
      EXPECT_NE(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
      continue;
    }
    EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
    EXPECT_EQ(p.upToDateLabel()->text(), fillPlaceholders(localizedString(QStringLiteral("ReconnectForMapUpdates")),
                                                          {QStringLiteral("Forelan 245")}));
    deliver([this](MutableUpdateGroup& g) {
      g.setUniversalMapUpdates({universalMap(QStringLiteral("World"))});
      g.setRecommendedFirmware(firmwareByKey({software("SW")}));
    });
    settle();
    EXPECT_NE(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView")) << "the software is offered";
  }
}

TEST_F(QueuePodInstallTest, UniversalMapsThatDoNotFitOfferMapManagement) {
  answerEulas(Eula::Accept);
  replyBool("enoughSpaceCheck:device:", false);
  for (const int button : {1, 0}) {
    SCOPED_TRACE(button);
    dialogs.answerAlerts({button});
    const qsizetype pages = nav.viewControllers().size();
    const qsizetype alertsBefore = dialogs.alerts().size();
    auto& p = open(true, true);
    deliver([](MutableUpdateGroup& g) { g.setUniversalMapUpdates({universalMap(QStringLiteral("World"))}); });
    p.install();
    settle();
    ASSERT_EQ(dialogs.alerts().size(), alertsBefore + 1);
    const AlertSpec& alert = dialogs.alerts().last();
    EXPECT_EQ(alert.messageKey, "NotEnoughMemoryTitle");
    EXPECT_EQ(alert.informativeKey, "NotEnoughMemoryBody");
    EXPECT_EQ(alert.buttonKeys, (QStringList{"TabMaps", "CloseButtonText"}));
    if (button == 0) {
      ASSERT_NE(pushedPage(), nullptr);
      EXPECT_EQ(pushedPage()->name(), "MyMapsViewController") << "nothing installed, the maps page instead";
      nav.popToRootViewControllerAnimated(false);
    } else {
      EXPECT_EQ(nav.viewControllers().size(), pages);
    }
  }
}

// A service that does not serve the space check answers it with an error: the install fails
// with its banner, and the user is not told that the device lacks memory.
TEST_F(QueuePodInstallTest, AnUnservedSpaceCheckFailsTheInstallInsteadOfSayingNo) {
  answerEulas(Eula::Accept);
  // The service of another build, which does not serve the check.
  Coder notServed;
  notServed.encodeErrorValue(ipc::notServedError(QStringLiteral("enoughSpaceCheck:device:")));
  fake.setReply("enoughSpaceCheck:device:", notServed.data());
  const qsizetype pages = nav.viewControllers().size();
  auto& p = open(true, true);
  deliver([](MutableUpdateGroup& g) { g.setUniversalMapUpdates({universalMap(QStringLiteral("World"))}); });
  p.install();
  settle();
  EXPECT_EQ(fake.count("enoughSpaceCheck:device:"), 1);
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "no not-enough-memory alert";
  ASSERT_TRUE(bar.currentNotification());
  EXPECT_EQ(bar.currentNotification()->displayText(), localizedString(QStringLiteral("InstallFailed")));
  EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(nav.viewControllers().size(), pages) << "nothing installed";
  EXPECT_EQ(fake.count("startSoftwareUpdate:"), 0);
  bar.view()->resize(700, 60);
  ostrel::uitest::saveSnapshot(bar.view(), QStringLiteral("QueuePod-unservedSpaceCheckBanner"));
}

TEST(QueuePodInstallEulas, AgreementsOfMixedUpdates) {
  registerTestClasses();
  MutableFirmwareUpdate f(FirmwareUpdateKey(QStringLiteral("SW"), QStringLiteral("1.00")));
  f.setEulaUrl(QUrl("https://a.example/software"));
  MapUpdate m = mapUpdate("EU").value<MapUpdate>();
  AppItem a = AppItem::initWithDictionary(QJsonObject{{"appId", "x"}});
  const QVariantList urls =
      eulaUrlsOfUpdates({QVariant::fromValue(FirmwareUpdate(f)), QVariant::fromValue(m), QVariant::fromValue(a),
                         QUrl("https://a.example/plain"), item(QStringLiteral("cams"), kUpdateTypeSafetyCamera)});
  EXPECT_EQ(urls, (QVariantList{QUrl("https://a.example/software"), QUrl("https://a.example/plain")}));
}

}  // namespace
