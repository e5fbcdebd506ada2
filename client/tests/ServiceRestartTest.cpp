// The service lost under the running program in the middle of an operation, with three devices
// connected (the watch "Forelan 245" and the car navigators "Pavlin 760" and "Camper Van"): the
// program starts a new service, which finds the three again and asks to open the program for
// each. The window keeps the page and the device the user was on, the cut operation's end is told
// on that device's page in the words its page has for a failure, and Install Now on a checkout's
// receipt installs on the device the map was bought for. The whole program runs over the fake
// service; the checkout's order is the simulator's.

#include "client/AppDelegate.h"
#include "client/MainWindowController.h"
#include "client/UI/AllPages.h"
#include "client/UI/Dashboard/ActionPodContainerViewController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Update/UpdateIntroViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/WlcWindowController.h"
#include "client/Util/Texts.h"
#include "client/tests/ProgramOverFake.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <httplib.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kWatch = sample_device::kUnitId;
constexpr quint32 kPavlin = sample_navigator::kUnitId;
constexpr quint32 kVan = sample_navigator::kMyMapsUnitId;

ClientDevice connectedDevice(quint32 unit, const QString& name, const QString& model, qint32 segment) {
  ClientDevice::Fields f;
  f.unitID = unit;
  f.name = name;
  f.model = model;
  f.connected = true;
  f.capabilities = Capabilities(segment, false, 0);
  return ClientDevice(f);
}

// The three as the service lists them: the watch, then the two navigators (segment 2, which
// back up).
QList<ClientDevice> theDevices() {
  return {connectedDevice(kWatch, sample_device::kModel, sample_device::kModel, 4),
          connectedDevice(kPavlin, sample_navigator::kModel, sample_navigator::kModel, 2),
          connectedDevice(kVan, sample_navigator::kMyMapsNickname, sample_navigator::kModel, 2)};
}

std::optional<ClientDevice> deviceOf(quint32 unit) {
  for (const ClientDevice& device : theDevices())
    if (device.unitID() == unit) return device;
  return std::nullopt;
}

quint32 unitOf(const FakeIpcClient::Call& call) { return Decoder(call.arguments).decodeUInt32(); }

StoreProduct mapProduct() {
  StoreProduct product(QStringLiteral("TopoTrail Europe 2027.10"), QStringLiteral("010-T2027-00"),
                       QStringLiteral("One update"), 2, 2027, 10);
  product.setStoreCode(QStringLiteral("EU"));
  product.setStoreURL(QStringLiteral("https://shop.example/eu"));
  return product;
}

enum class Operation { Backup, MyMapsApply, Checkout };

struct Case {
  const char* name;
  Operation operation;
  quint32 unit;
  // The page the user is on while the operation runs, and the one the operation's end leaves
  // (the My Maps run goes back to its device's dashboard when it fails, as after any failure).
  QString page;
  QString pageAfter;
  // The banner that tells how the cut operation ended (none: the window says it).
  const char* endKey;
};

class ServiceRestartTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    client_settings::registerDefaultSettings();
    platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
    // Long enough that only the service's answer (or its loss) ends the checkout's wait.
    platform::UserDefaults::standard().setObject(600.0, QStringLiteral("CheckoutUpdateCheckTimeoutSeconds"));
    WlcWindowController::setRetryDelayMilliseconds(20);
    makers = PageFactory::makers();
    registerAllPages();
    registerAllWebPages();
  }
  void TearDown() override {
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("CheckoutUpdateCheckTimeoutSeconds"));
    PageFactory::setMakers(makers);
    webtest::SimulatorTest::TearDown();
  }

  // The service's answers for each of the devices; the operations it starts.
  void answerPerDevice(FakeIpcClient& fake) {
    fake.replyList("getDevices", theDevices());
    Coder yes;
    yes.encodeBool(true);
    fake.setReply("checkUpdatesForDevice:locale:", yes.data());
    fake.setOnCall([&fake](const FakeIpcClient::Call& call) {
      if (call.selector == "getManagedDeviceWithID:" || call.selector == "getFullDevice:")
        fake.replyOptional(call.selector, deviceOf(unitOf(call)));
      else if (call.selector == "startBackupForDevice:")
        fake.replyOptional(call.selector, std::optional<OperationToken>(
                                              OperationToken(QStringLiteral("Backup-1"), kOperationTypeBackup)));
      else if (call.selector == "startUniversalMapUpdate:")
        fake.replyOptional(call.selector, std::optional<OperationToken>(OperationToken(
                                              QStringLiteral("MyMaps-1"), kOperationTypeUniversalMapUpdate)));
    });
  }

  std::unique_ptr<AppDelegate> runningProgram(FakeIpcClient& fake) {
    auto app = std::make_unique<AppDelegate>(programOverFake(fake));
    app->applicationWillFinishLaunching();
    fake.fire([](IPCClientListener& l) { l.getAllAccountsComplete(std::nullopt); });
    EXPECT_TRUE(waitUntil([&] { return app->mainWindowController() != nullptr; }, 5s));
    return app;
  }

  static QString shownPage(AppDelegate& app) {
    return PageStackController::pageName(app.mainWindowController()->navigationController()->topViewController());
  }
  // The dashboard's action pods, as it shows them.
  static QStringList actionPods(NavigationController& navigation) {
    QWidget* top = navigation.topViewController();
    auto* pods = top ? top->findChild<ActionPodContainerViewController*>() : nullptr;
    return pods ? pods->podNames() : QStringList();
  }
  static quint32 shownDevice() {
    const auto device = ActiveItem::sharedInstance().device();
    return device ? device->unitID() : 0;
  }
  static bool progressWindowOpen() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<OperationProgressWindowController*>(top) && top->isVisible()) return true;
    return false;
  }

  // The checkout page of the window has wired its events to the program.
  bool checkoutPageConnected(WlcWindowController& window) {
    return waitUntil(
        [&] {
          return window.currentContent() == window.wlcView() && !window.isWlcLoading() &&
                 evaluate(window, QStringLiteral("typeof window.ostrel === 'object' && "
                                                 "document.getElementById('status').textContent"))
                         .toString() == QStringLiteral("Connected to Dodoze Ostrel");
        },
        20s);
  }
  QVariant evaluate(WlcWindowController& window, const QString& script) {
    std::optional<QVariant> result;
    window.wlcWebView()->page()->runJavaScript(script, [&](const QVariant& value) { result = value; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10s)) << script.toStdString();
    return result.value_or(QVariant());
  }
  void nextOrderCompletes() {
    httplib::Client http("127.0.0.1", simulator->port());
    const std::string body =
        QJsonDocument(QJsonObject{{"pendingPolls", 0}, {"status", "complete"}}).toJson().toStdString();
    auto res = http.Post("/_sim/checkout/next-order", body, "application/json");
    ASSERT_TRUE(res && res->status == 204);
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  PageFactory::Makers makers;
};

// A backup of the Pavlin 760 from its management page, an apply of the Camper Van's My Maps
// changes and a checkout for the Pavlin 760, each cut by the loss of the service. The new
// service asks to open the program for the operation's device first and for another one last.
TEST_F(ServiceRestartTest, ServiceRestartKeepsThePage) {
  const QString manage = QStringLiteral("ManageDeviceViewController");
  const QString dashboard = QStringLiteral("DashboardViewController");
  const QList<Case> cases{
      {"Backup", Operation::Backup, kPavlin, manage, manage, "ErrorBackingUp"},
      {"MyMapsApply", Operation::MyMapsApply, kVan, QStringLiteral("UniversalMapProgressViewController"), dashboard,
       "MapUpdateEndedWithService"},
      {"Checkout", Operation::Checkout, kPavlin, dashboard, dashboard, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What a row leaves behind goes with it, however it ends.
    struct Shared {
      ~Shared() {
        ServiceClient::setShared(nullptr);
        ActiveItem::sharedInstance().reset();
      }
    } shared;
    FakeIpcClient fake;
    fake.setListening(true);
    ServiceClient::setShared(&fake);
    answerPerDevice(fake);
    std::unique_ptr<AppDelegate> app = runningProgram(fake);
    ASSERT_NE(app->mainWindowController(), nullptr);
    MainWindowController& window = *app->mainWindowController();
    NavigationController& navigation = *window.navigationController();
    BannerBar& banners = *window.notificationViewController();
    const PageContext context{&navigation, &banners};

    // The user opens the device's dashboard, and from there the operation's page.
    app->getURL(QStringLiteral("dodozeostrel://launch?deviceid=%1").arg(c.unit));
    ASSERT_TRUE(waitUntil([&] { return shownPage(*app) == dashboard && shownDevice() == c.unit; }, 5s));
    navigation.finishAnimation();
    const QStringList podsBefore = actionPods(navigation);
    ASSERT_FALSE(podsBefore.isEmpty());
    QPointer<WlcWindowController> checkout;
    switch (c.operation) {
      case Operation::Backup: {
        navigation.pushViewController(
            doors::open<doors::ManageDevicePage>(context, {.selectedTab = QStringLiteral("UtilitiesViewController")}),
            false);
        auto* page = qobject_cast<ManageDeviceViewController*>(navigation.topViewController());
        ASSERT_NE(page, nullptr);
        ostrel::test::runQueuedWork();
        auto* pod = page->tab(QStringLiteral("UtilitiesViewController"))->findChild<BackupPodViewController*>();
        ASSERT_NE(pod, nullptr);
        pod->backupNowButton()->click();
        ASSERT_TRUE(waitUntil([] { return progressWindowOpen(); }, 5s));
        fake.fire([](IPCClientListener& l) {
          l.updateProgress(ostrel::uitest::operationProgress(
                               OperationToken(QStringLiteral("Backup-1"), kOperationTypeBackup), kPhaseBackup, 0.4),
                           kPavlin);
        });
        break;
      }
      case Operation::MyMapsApply: {
        UniversalMapUpdateRequest changes;
        changes.setSelectedMaps({UniversalMapUpdate()});
        changes.setUnitID(kVan);
        navigation.pushViewController(
            doors::open<doors::MapChangesProgressPage>(
                context, {.changes = changes, .device = std::make_shared<const ClientDevice>(*deviceOf(kVan))}),
            false);
        ASSERT_TRUE(waitUntil([&] { return fake.count("startUniversalMapUpdate:") == 1; }, 5s));
        fake.fire([](IPCClientListener& l) {
          l.updateProgress(
              ostrel::uitest::operationProgress(
                  OperationToken(QStringLiteral("MyMaps-1"), kOperationTypeUniversalMapUpdate), kPhaseDownloading, 0.4),
              kVan);
        });
        break;
      }
      case Operation::Checkout: {
        nextOrderCompletes();
        WlcWindowController::Inputs in;
        in.product = mapProduct();
        in.country = WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")};
        in.customerInfo = CustomerAccountInfo{QStringLiteral("C0FFEE00-1234-4321-8888-000000000001"),
                                              QStringLiteral("de-DE"), QStringLiteral("sam.rider@example.test")};
        in.skipPurchasedCheck = true;
        in.installType = kWlcInstallMap;
        checkout = new WlcWindowController(std::move(in), &navigation, &banners, fake,
                                           std::make_shared<const ClientDevice>(*deviceOf(kPavlin)), nullptr, &window);
        checkout->show();
        ASSERT_TRUE(checkoutPageConnected(*checkout));
        evaluate(*checkout, QStringLiteral("document.getElementById('buy').click(); true"));
        // The order is complete: the window waits for the device's update check to name the map.
        ASSERT_TRUE(waitUntil([&] { return checkout->checkingForUpdates(); }, 20s));
        break;
      }
    }
    ASSERT_EQ(shownPage(*app), c.page);
    ASSERT_EQ(shownDevice(), c.unit);

    // The service goes; the program starts a new one, which finds the three devices again and
    // asks to open the program for each, the operation's device first, before the program has
    // connected to it. It found them before the program connected: it tells of none of them
    // otherwise.
    fake.loseConnection();
    QList<quint32> launched{c.unit};
    for (const ClientDevice& device : theDevices())
      if (device.unitID() != c.unit) launched << device.unitID();
    for (quint32 unit : launched) app->getURL(QStringLiteral("dodozeostrel://launch?deviceid=%1").arg(unit));
    fake.setListening(true);
    ASSERT_TRUE(waitUntil([&] { return fake.isConnected() && app->state() == AppDelegate::State::Running; }, 10s));
    ostrel::test::runQueuedWork();
    EXPECT_TRUE(waitUntil([] { return !progressWindowOpen(); }, 5s));
    navigation.finishAnimation();
    ostrel::test::runQueuedWork();

    EXPECT_EQ(shownPage(*app), c.pageAfter) << "the restart moved the user off the page";
    EXPECT_EQ(shownDevice(), c.unit) << "the restart moved the user to another device";
    // A dashboard that came back while there was no service offers the device's pods again.
    if (c.pageAfter == dashboard) {
      EXPECT_TRUE(waitUntil([&] { return actionPods(navigation) == podsBefore; }, 5s))
          << actionPods(navigation).join(',').toStdString();
    }
    if (c.endKey) {
      // What the bar shows, once it has slid in.
      auto* bar = dynamic_cast<NotificationViewController*>(&banners);
      ASSERT_NE(bar, nullptr);
      // A backup's end is told from the backups the new service lists once it has the device:
      // none came of it here.
      const QString told = c.operation == Operation::Backup
                               ? text(c.endKey) + QLatin1Char(' ') + text("OperationEndedWithService")
                               : text(c.endKey);
      EXPECT_TRUE(waitUntil(
          [&] {
            const PageNotificationPtr shown = bar->displayedNotification();
            return shown && shown->unitID() == c.unit && shown->displayText() == told && bar->topOffset() == 0;
          },
          5s))
          << "the cut operation's end is not told on its device's page: "
          << (bar->displayedNotification() ? bar->displayedNotification()->displayText().toStdString() : "nothing");
    }
    const QString shot = QStringLiteral("ServiceRestartKeepsThePage-%1").arg(QString::fromLatin1(c.name));
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, shot).isEmpty());

    if (c.operation == Operation::Checkout) {
      ASSERT_TRUE(checkout);
      // The check the window waited for went with the service: the receipt says the order is done.
      EXPECT_TRUE(waitUntil([&] { return checkout->isOnReceiptView(); }, 5s)) << "the window still waits";
      EXPECT_FALSE(checkout->isWlcLoading());
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(checkout, shot + QStringLiteral("-receipt")).isEmpty());
      // Install Now asks the new service which updates the Pavlin 760 has, and its answer opens
      // the run for the Pavlin 760.
      fake.clearCalls();
      checkout->primaryButtonPressed();
      ASSERT_TRUE(waitUntil([&] { return fake.count("checkUpdatesForDevice:locale:") == 1; }, 5s));
      for (const FakeIpcClient::Call& call : fake.calls()) {
        if (call.selector == "checkUpdatesForDevice:locale:") {
          EXPECT_EQ(unitOf(call), kPavlin);
        }
      }
      MutableUpdateGroup group;
      group.setDeviceId(kPavlin);
      const QVariant bought = update_fixtures::mapUpdate(QStringLiteral("TOPOEU"));
      group.setMapUpdates({{bought.value<MapUpdate>().updateKey(), bought}});
      fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group); });
      ASSERT_TRUE(waitUntil([&] { return shownPage(*app) == QStringLiteral("UpdateIntroViewController"); }, 5s));
      auto* intro = qobject_cast<UpdateIntroViewController*>(navigation.topViewController());
      ASSERT_NE(intro, nullptr);
      ASSERT_NE(intro->device(), nullptr);
      EXPECT_EQ(intro->device()->unitID(), kPavlin) << "Install Now installs on another device";
      navigation.finishAnimation();
      ostrel::test::runQueuedWork();
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, shot + QStringLiteral("-install-now")).isEmpty());
    }

    delete checkout;
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alertMessages().join(',').toStdString();
    navigation.setViewControllers({}, false);
    ostrel::test::runQueuedWork();
    app.reset();
    fake.setOnCall({});
  }
}

}  // namespace
