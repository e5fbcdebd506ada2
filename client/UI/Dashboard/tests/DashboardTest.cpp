// The dashboard: its pods by kind and capabilities, the purchase pod following the update
// groups, the rebuild when the device is attached again, the action pods by market segment and
// the marine charts pod, the automotive OEM updates pod (checking state, failure, offers) and the
// aviation pod. Drawn for the reviewer: a dashboard, the action-pod grid, the OEM pod.

#include "client/UI/Dashboard/ActionPodContainerViewController.h"
#include "client/UI/Dashboard/ActionPodViewController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/FlyDodozePodViewController.h"
#include "client/UI/Dashboard/Updates/BrindleUpdatesPodViewController.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Dashboard/Updates/ZantrioAppUpdateDetailsViewController.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using hubtest::DeviceTraits;
using ostrel::test::waitUntil;
using ostrel::uitest::saveSnapshot;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 5001, kOther = 5002;

// A pod that records the appearance calls it gets.
class RecordingPod : public DashboardPodController {
 public:
  RecordingPod(const QString& name, qint32 type, const DashboardPodContext& c)
      : DashboardPodController(name, c.dashboard, type, *c.activeItem) {
    setMinimumHeight(40);
  }
  void viewWillAppear(bool) override { calls << "willAppear"; }
  void viewDidAppear(bool) override { calls << "didAppear"; }
  void viewWillDisappear(bool) override { calls << "willDisappear"; }
  void viewDidDisappear(bool) override { calls << "didDisappear"; }
  QStringList calls;
};

QStringList podNames(const QList<DashboardPodController*>& pods) {
  QStringList out;
  for (const DashboardPodController* pod : pods) out << pod->objectName();
  return out;
}

BrindleMapUpdate offer(const QString& key, const QString& name) {
  const BrindleMapSection section("S-" + key, {}, {}, {},
                                  ContentUrl(ContentUrl::kDeliverableType, {}, {}, quint64(600) * 1024 * 1024), {},
                                  false, {}, name, {});
  return BrindleMapUpdate(BrindleRelease("R-" + key, {}, 1, 0), "2026.20", name, std::nullopt, {section}, {}, {},
                          GenericUpdateKey(key, kBrindleMapUpdateType), {}, std::nullopt, false);
}

BrindleUpdatesResponse brindleAnswer(QList<BrindleMapUpdate> updates, QList<BrindleMapUpdate> reinstalls = {},
                                     QList<BrindlePurchasableUpdate> forSale = {}) {
  return BrindleUpdatesResponse(std::move(updates), std::move(reinstalls), std::move(forSale));
}

SdCardUpdateResponse sdCardAnswer(const char* card, const char* part) {
  const QJsonObject map{{"purchasableUpdate", QJsonObject{{"partNumber", part}}}};
  return SdCardUpdateResponse::fromJson(QJsonObject{{"uniqueCardId", card}, {"maps", QJsonArray{map}}});
}

class DashboardTest : public hubtest::Fixture {
 public:
  DashboardTest() : Fixture(QRect(0, 0, 900, 700)) {}
  ~DashboardTest() override { DashboardPodFactory::unregisterPod(kQueuePodName); }

  DashboardViewController* open(const ClientDevice& device) {
    service.devices << device;
    active.setDevice(std::make_shared<const ClientDevice>(device));
    return show(new DashboardViewController(fake, stack, banners, nullptr, active));
  }
  DashboardViewController* show(DashboardViewController* page) {
    dashboard = page;
    stack.setRootViewController(new QWidget, false);
    stack.pushViewController(dashboard, false);
    settle();
    return dashboard;
  }
  void settle() { hubtest::settle(); }
  ActionPodContainerViewController* container() const {
    return qobject_cast<ActionPodContainerViewController*>(dashboard->pods().last());
  }

  DashboardViewController* dashboard = nullptr;
};

TEST_F(DashboardTest, PodsFollowTheItemKindAndCapabilities) {
  struct Case {
    const char* name;
    std::function<DashboardViewController*(DashboardTest&)> open;
    QStringList pods;
    bool updateCheckHelper;
  };
  const QList<PurchasableMap> forSale{PurchasableMap::withPartNumber(QStringLiteral("010-1"), {})};
  const std::vector<Case> cases = {
      {"marine account",
       [](DashboardTest& t) {
         t.active.setAccount(std::make_shared<const Account>(QStringLiteral("g-1"), QStringLiteral("e@x")));
         return t.show(new DashboardViewController(t.fake, t.stack, t.banners, nullptr, t.active));
       },
       {"MarineQueuePodViewController", "ActionPodContainerViewController"},
       true},
      {"updatable SD card",
       [](DashboardTest& t) {
         return t.show(new DashboardViewController(t.fake, t.stack, t.banners, nullptr, t.active, 0,
                                                   *HubSdCard::fromRecord(hubtest::card("card-1", "Europe"))));
       },
       {"UpdatableSdCardQueuePodViewController", "ActionPodContainerViewController"},
       true},
      {"automotive OEM device",
       [](DashboardTest& t) { return t.open(hubtest::device({.unit = kUnit, .segment = 14, .brindle = true})); },
       {"BrindleUpdatesPodViewController", "ActionPodContainerViewController"},
       true},
      {"device with maps for sale, an SD card and aviation data",
       [forSale](DashboardTest& t) {
         t.service.groups.insert(kUnit, hubtest::group(kUnit, 1, 0, 0, forSale));
         t.fake.replyOptional("getUpdatableSdCardWithParentId:", std::optional(hubtest::card("card-7", "Inside")));
         return t.open(hubtest::device({.unit = kUnit, .segment = 6, .dataTypes = {"Voices"}}));
       },
       {"QueuePodViewController", "PurchasePodViewController", "UpdatableSdCardPodViewController",
        "FlyDodozePodViewController", "ActionPodContainerViewController"},
       true},
      {"aviation device without vehicle, voices or fitness service",
       [](DashboardTest& t) { return t.open(hubtest::device({.unit = kUnit, .segment = 6})); },
       {"QueuePodViewController", "ActionPodContainerViewController"},
       true},
      {"a scale gets no update pods",
       [](DashboardTest& t) { return t.open(hubtest::device({.unit = kUnit, .segment = 17})); },
       {"ActionPodContainerViewController"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DashboardViewController* page = c.open(*this);
    EXPECT_EQ(podNames(page->pods()), c.pods);
    EXPECT_EQ(page->hasUpdateCheckHelper(), c.updateCheckHelper);
    EXPECT_EQ(page->pods().last()->type(), kPodTypeActionContainer);
    stack.setViewControllers({});
    settle();
    active.reset();
    fake.replyOptional("getUpdatableSdCardWithParentId:", std::optional<DodozeUpdatableSdCard>());
    service.groups.clear();
    service.devices.clear();
  }
}

TEST_F(DashboardTest, PurchasePodFollowsTheUpdateGroups) {
  const QList<PurchasableMap> forSale{PurchasableMap::withPartNumber(QStringLiteral("010-1"), {})};
  open(hubtest::device({.unit = kUnit}));
  ASSERT_EQ(podNames(dashboard->pods()), (QStringList{"QueuePodViewController", "ActionPodContainerViewController"}));
  fire([&](IPCClientListener& l) {
    l.updatesAvailable(hubtest::group(kUnit, 1, 0, 0, forSale));
    l.updatesAvailable(hubtest::group(kUnit, 1, 0, 0, forSale));
    l.updatesAvailable(hubtest::group(kOther, 0));
  });
  EXPECT_EQ(podNames(dashboard->pods()),
            (QStringList{"QueuePodViewController", "PurchasePodViewController", "ActionPodContainerViewController"}))
      << "inserted once, at index 1";
  QPointer<DashboardPodController> purchase = dashboard->pods().at(1);
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kUnit, 1)); });
  EXPECT_EQ(dashboard->pods().size(), 2);
  ASSERT_TRUE(waitUntil([&] { return purchase.isNull(); }, 2s)) << "slid away and released";
  // A missing Brindle answer for this unit removes nothing more; one for another unit is ignored.
  fire([&](IPCClientListener& l) {
    l.updatesAvailable(hubtest::group(kUnit, 1, 0, 0, forSale));
    l.getBrindleUpdatesComplete(std::nullopt, kOther, std::nullopt);
  });
  EXPECT_EQ(dashboard->pods().size(), 3);
  fire([](IPCClientListener& l) { l.getBrindleUpdatesComplete(std::nullopt, kUnit, std::nullopt); });
  EXPECT_EQ(dashboard->pods().size(), 2);
}

TEST_F(DashboardTest, SdCardPurchasePodListensOnlyToItsCard) {
  show(new DashboardViewController(fake, stack, banners, nullptr, active, 0,
                                   *HubSdCard::fromRecord(hubtest::card("card-1", "Europe"))));
  const auto answer = sdCardAnswer;
  fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer("card-2", "010-9")); });
  EXPECT_EQ(dashboard->pods().size(), 2) << "another card's answer";
  fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer("card-1", "010-9")); });
  ASSERT_EQ(dashboard->pods().size(), 3);
  EXPECT_EQ(dashboard->pods().at(1)->objectName(), "UpdatableSdCardPurchasePodViewController");
  dashboard->hideSdCardPurchasePod();
  EXPECT_TRUE(dashboard->pods().at(1)->isHidden());
  fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer("card-1", "010-9")); });
  EXPECT_FALSE(dashboard->pods().at(1)->isHidden()) << "shown again";
  fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer("card-1", "")); });
  EXPECT_EQ(dashboard->pods().size(), 2);
  // Another card going away changes nothing.
  fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(hubtest::card("card-2", "Other")); });
  EXPECT_EQ(stack.topViewController(), dashboard);
}

TEST_F(DashboardTest, AttachingTheDeviceAgainRebuildsAroundTheSameQueuePod) {
  QList<RecordingPod*> made;
  DashboardPodFactory::registerPod(kQueuePodName, [&made](const DashboardPodContext& c) {
    auto* pod = new RecordingPod(QString::fromLatin1(kQueuePodName), kPodTypeUpdate, c);
    made << pod;
    return pod;
  });
  open(hubtest::device({.unit = kUnit}));
  ASSERT_EQ(made.size(), 1);
  RecordingPod* queue = made.first();
  EXPECT_TRUE(dashboard->isOnScreen());
  queue->calls.clear();
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Again"})); });
  EXPECT_EQ(made.size(), 1) << "the queue pod outlives the rebuild";
  EXPECT_EQ(dashboard->pods().first(), queue);
  EXPECT_EQ(queue->calls, (QStringList{"willDisappear", "didDisappear", "willAppear", "didAppear"}));
  EXPECT_EQ(dashboard->device()->name(), "Again");
  // The DLC install callback is handed to the queue pod.
  dashboard->setDLCInstallCompletionBlock([](const Error&, std::function<void(bool)> settled) { settled(true); });
  EXPECT_TRUE(bool(dashboard->dlcInstallCompletionBlock()));
}

// ---- Action pods

TEST_F(DashboardTest, ActionPodsByMarketSegment) {
  struct Case {
    const char* name;
    DeviceTraits device;
    bool kinexaAccount;
    QStringList pods;
  };
  const QStringList watchApps{"ZantrioWatchApps"};
  const std::vector<Case> cases = {
      {"fitness watch with music and apps, linked",
       {.unit = kUnit, .segment = 4, .dataTypes = {"MEDIA_TRACK", "ZantrioWatchApps"}, .kinexa = true},
       true,
       {"ActionPodMusicViewController", "ActionPodAppsViewController", "ActionPodOptionsViewController",
        "ActionPodKinexaViewController"}},
      {"the same watch without music",
       {.unit = kUnit, .segment = 4, .dataTypes = watchApps, .kinexa = true},
       true,
       {"ActionPodOptionsViewController", "ActionPodAppsViewController", "ActionPodKinexaViewController"}},
      {"supported by the fitness service but not signed in",
       {.unit = kUnit, .segment = 4, .kinexa = true},
       false,
       {"ActionPodOptionsViewController"}},
      {"outdoor with hunting audio",
       {.unit = kUnit, .segment = 5, .dataTypes = {"HuntingAudio"}, .kinexa = true},
       true,
       {"ActionPodOptionsViewController", "ActionPodSoundViewController"}},
      {"automotive without content categories",
       {.unit = kUnit, .segment = 2},
       false,
       {"ActionPodOptionsViewController"}},
      {"automotive with voices",
       {.unit = kUnit, .segment = 2, .dataTypes = {"Voices"}},
       false,
       {"ActionPodOptionsViewController", "ActionPodStoreViewController", "ActionPodGarageViewController"}},
      {"aviation without voices",
       {.unit = kUnit, .segment = 6},
       false,
       {"ActionPodOptionsViewController", "ActionPodFlyViewController"}},
      {"aviation with voices",
       {.unit = kUnit, .segment = 6, .dataTypes = {"Voices"}},
       false,
       {"ActionPodOptionsViewController", "ActionPodStoreViewController", "ActionPodGarageViewController"}},
      {"automotive OEM with traffic",
       {.unit = kUnit, .segment = 26, .traffic = true},
       false,
       {"ActionPodOptionsViewController", "ActionPodStoreViewController"}},
      {"action camera",
       {.unit = kUnit, .segment = 13},
       false,
       {"ActionPodOptionsViewController", "ActionPodGaldorViewController"}},
      {"dog collar",
       {.unit = kUnit, .segment = 21},
       false,
       {"ActionPodOptionsViewController", "ActionPodHoundlinkViewController"}},
      {"marine", {.unit = kUnit, .segment = 7}, false, {"ActionPodOptionsViewController"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    if (c.kinexaAccount) {
      storeToken(kUnit);
    }
    open(hubtest::device(c.device));
    EXPECT_EQ(container()->podNames(), c.pods);
    EXPECT_EQ(container()->rowCount(), (c.pods.size() + 1) / 2);
    stack.setViewControllers({});
    settle();
    service.devices.clear();
  }
}

TEST_F(DashboardTest, FitnessLinkRebuildsThePodsAndClicksOpenTheirPages) {
  open(hubtest::device({.unit = kUnit, .segment = 4, .dataTypes = {"MEDIA_TRACK"}, .kinexa = true}));
  EXPECT_EQ(container()->podNames(), (QStringList{"ActionPodMusicViewController", "ActionPodOptionsViewController"}));
  storeToken(kUnit);
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(kDodozeIdentifierPrefix) +
      QString::fromLatin1(kRegisterDeviceWithKinexaCompleteNotification));
  settle();
  EXPECT_EQ(container()->podNames().last(), "ActionPodKinexaViewController");
  EXPECT_EQ(container()->podAt(1, 1), nullptr) << "an empty right cell";

  // Music: the device is connected, so its page opens at once.
  container()->podAt(0, 0)->buttonClicked();
  settle();
  EXPECT_EQ(PageStackController::pageName(stack.topViewController()), "MusicManagementViewController");
  EXPECT_TRUE(dialogs.modalNames().isEmpty());
  stack.popViewControllerAnimated(false);
  settle();
  // The fitness-service pod asks the service to open the device's page.
  container()->podAt(1, 0)->buttonClicked();
  EXPECT_EQ(fake.count("launchAuthenticatedKinexaUrlForDevice:withParameters:"), 1);
}

// A navigator that takes vehicles and voices opens its garage page from its dashboard.
TEST_F(DashboardTest, TheGaragePodOpensTheGaragePage) {
  open(hubtest::device({.unit = kUnit, .segment = 2, .dataTypes = {"Vehicle", "Voices"}}));
  ASSERT_EQ(container()->podNames().last(), "ActionPodGarageViewController");
  ActionPodViewController* garage = container()->podAt(1, 0);
  ASSERT_NE(garage, nullptr);
  EXPECT_EQ(garage->findChild<QLabel*>(QStringLiteral("titleField"))->text(),
            localizedString(QStringLiteral("GarageTitle")));
  garage->buttonClicked();
  settle();
  EXPECT_EQ(PageStackController::pageName(stack.topViewController()), "GarageViewController");
  EXPECT_TRUE(dialogs.modalNames().isEmpty()) << "the device is connected";
}

// The garage pod speaks of the device by the name the user gave it, also once it was renamed.
TEST_F(DashboardTest, TheGaragePodNamesTheDeviceAsTheUserNamedIt) {
  open(hubtest::device({.unit = kUnit, .name = "Camper Van", .segment = 2, .dataTypes = {"Vehicle", "Voices"}}));
  const auto subtitle = [this] {
    ActionPodViewController* garage = container()->podAt(1, 0);
    return garage ? garage->findChild<QLabel*>(QStringLiteral("subtitleField"))->text() : QString();
  };
  EXPECT_EQ(subtitle(), fillText(QStringLiteral("GaragePodDescription"), {QStringLiteral("Camper Van")}));
  service.devices = {
      hubtest::device({.unit = kUnit, .name = "Holiday Car", .segment = 2, .dataTypes = {"Vehicle", "Voices"}})};
  container()->viewWillAppear(false);  // back on the dashboard after the rename
  settle();
  EXPECT_EQ(subtitle(), fillText(QStringLiteral("GaragePodDescription"), {QStringLiteral("Holiday Car")}));
}

// A navigator's kind comes from the web service after the device: a dashboard opened before
// that answer gets its Shop pod when the answer arrives, not only when the device is attached again.
TEST_F(DashboardTest, TheDevicesKindArrivingLaterBringsItsShopPod) {
  const QStringList contentKinds{"Vehicle", "Voices"};
  open(hubtest::device({.unit = kUnit, .segment = 0, .dataTypes = contentKinds}));
  EXPECT_EQ(container()->podNames(), (QStringList{"ActionPodOptionsViewController", "ActionPodGarageViewController"}));

  // A change that does not bear on the pods leaves them as they are.
  ActionPodContainerViewController* before = container();
  fire([](IPCClientListener& l) { l.deviceUpdated(hubtest::device({.unit = kUnit, .segment = 0}), 4); });
  EXPECT_EQ(container(), before);

  const ClientDevice navigator = hubtest::device({.unit = kUnit, .segment = 2, .dataTypes = contentKinds});
  service.devices = {navigator};
  fire([&](IPCClientListener& l) {
    l.deviceUpdated(hubtest::device({.unit = kOther, .segment = 2, .dataTypes = contentKinds}), 23);
  });
  EXPECT_EQ(container(), before) << "another device's kind";
  fire([&](IPCClientListener& l) { l.deviceUpdated(navigator, 23); });
  EXPECT_EQ(container()->podNames(), (QStringList{"ActionPodOptionsViewController", "ActionPodStoreViewController",
                                                  "ActionPodGarageViewController"}));
  EXPECT_EQ(dashboard->device()->capabilities()->marketSegment(), 2);
}

TEST_F(DashboardTest, StoreRetriesAFailedCountryListAndOpensTheShop) {
  ostrel::uitest::standInWindow(
      QStringLiteral("WlcCountrySelectWindowController"), [](QWidget* parent, const QVariantMap&) {
        auto* window = new ostrel::uitest::ChosenCountryWindow(WlcCountry{"Norway", "nb_NO"}, parent);
        window->setObjectName(QStringLiteral("WlcCountrySelectWindowController"));
        return window;
      });
  dialogs.answerModals({1000, 1});
  dialogs.answerAlerts({0});  // Try Again
  open(hubtest::device({.unit = kUnit, .segment = 2, .dataTypes = {"Voices"}}));
  container()->podAt(0, 1)->buttonClicked();
  settle();
  EXPECT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().first().messageKey, "ServerErrorTitle");
  auto* shop = qobject_cast<PlaceholderPage*>(stack.topViewController());
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->name(), "ShopCategoryViewController");
  const auto country = doors::argumentsOf<doors::ShopCategoryPage>(shop->arguments()).country;
  ASSERT_TRUE(country);
  EXPECT_EQ(country->name, "Norway");
  EXPECT_EQ(country->locale, "nb_NO");
  PageFactory::registerWindow(QStringLiteral("WlcCountrySelectWindowController"), {});
}

TEST_F(DashboardTest, MarineChartsPodIsEnabledByItsAccountsLists) {
  active.setAccount(std::make_shared<const Account>(QStringLiteral("g-7"), QStringLiteral("e@x")));
  show(new DashboardViewController(fake, stack, banners, nullptr, active));
  EXPECT_EQ(container()->podNames(),
            (QStringList{"ActionPodMarineToolsViewController", "ActionPodMarineChartsViewController",
                         "ActionPodMarineAddViewController"}));
  auto* charts = qobject_cast<ActionPodMarineChartsViewController*>(container()->podAt(0, 1));
  ASSERT_NE(charts, nullptr);
  EXPECT_FALSE(charts->podEnabled());
  EXPECT_DOUBLE_EQ(charts->contentAlpha(), 0.5);
  EXPECT_EQ(container()->podAt(1, 0)->imageTop(), 40) << "no description";
  const std::optional<ChartsForCustomerResponse> some =
      ChartsForCustomerResponse({Chart()}, CustomerAccountStatus(), "g-7", {}, std::nullopt);
  const std::optional<GetChartSubscriptionsResponse> none = GetChartSubscriptionsResponse();
  fire([&](IPCClientListener& l) { l.getChartsComplete(some, "g-other", std::nullopt); });
  EXPECT_FALSE(charts->podEnabled()) << "another account";
  fire([&](IPCClientListener& l) { l.getChartsComplete(std::nullopt, "g-7", std::nullopt); });
  EXPECT_FALSE(charts->podEnabled()) << "no list";
  fire([&](IPCClientListener& l) { l.getChartsComplete(some, "g-7", std::nullopt); });
  EXPECT_TRUE(charts->podEnabled());
  fire([&](IPCClientListener& l) { l.getChartSubscriptionsComplete(none, "g-7", std::nullopt); });
  EXPECT_TRUE(charts->podEnabled()) << "an empty other list no longer disables it";
  // The container forwards the disappear calls: the pod stops listening.
  EXPECT_TRUE(charts->isListening());
  stack.popViewControllerAnimated(false);
  // The popped dashboard is deleted once queued work runs: the pod is asked before that.
  EXPECT_FALSE(charts->isListening());
}

TEST_F(DashboardTest, AviationPodPointsToTheWebPage) {
  open(hubtest::device({.unit = kUnit, .segment = 6, .dataTypes = {"Vehicle"}}));
  auto* pod = qobject_cast<FlyDodozePodViewController*>(dashboard->pods().at(1));
  ASSERT_NE(pod, nullptr);
  EXPECT_EQ(pod->type(), kPodTypeAviation);
  EXPECT_EQ(pod->findChild<QLabel*>("titleField")->text(), "AviationDatabaseUpdatesTitle");
  EXPECT_EQ(pod->flyDodozeButton()->text(), "GoToFlyDodoze");
  platform::UserDefaults::standard().setString(QStringLiteral("file:///etc/passwd"),
                                               QStringLiteral("AviationDatabaseURL"));
  EXPECT_FALSE(pod->goToFlyDodoze()) << "only web addresses are opened";
  platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("AviationDatabaseURL"));
}

// ---- Automotive OEM updates pod

class BrindlePodTest : public DashboardTest {
 protected:
  // A service that serves the check: it takes the call and answers later by the callback.
  BrindleUpdatesPodViewController* openPod(bool served = true) {
    if (served) fake.setReply("getBrindleMapUpdates:", QByteArray());
    open(hubtest::device({.unit = kUnit, .segment = 14, .brindle = true}));
    return qobject_cast<BrindleUpdatesPodViewController*>(dashboard->pods().first());
  }
  void answer(const std::optional<BrindleUpdatesResponse>& response) {
    fake.fire([&](IPCClientListener& l) { l.getBrindleUpdatesComplete(response, kUnit, std::nullopt); });
  }
};

TEST_F(BrindlePodTest, CheckingStateShowsOnlyForSlowAnswersAndStaysTwoSeconds) {
  UIConstants::setTimeScale(1.0);  // real times: the 0.1 s before the checking state shows
  // The pod's clock is the test's: it stands where the test puts it, so a checking state once shown
  // would hold the answer until the test moves it.
  ostrel::uitest::TestClock clock;
  // The page's check is answered as it is made, so the answer is handled before the checking
  // delay can run out, however long the machine takes: no checking state.
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (call.selector == "getBrindleMapUpdates:") answer(brindleAnswer({}));
  });
  BrindleUpdatesPodViewController* pod = openPod();
  fake.setOnCall({});
  ASSERT_NE(pod, nullptr);
  EXPECT_EQ(fake.count("getBrindleMapUpdates:"), 1);
  ASSERT_TRUE(waitUntil([&] { return pod->podTitle() == "NoUpdatesAvailable"; }, 5s));
  EXPECT_FALSE(pod->showCheckingForUpdatesUI());

  // A slow answer: the checking state shows once the delay has run out, and stays the minimum
  // time by the pod's clock.
  QElapsedTimer sinceCheck;
  qint64 shownAt = -1;
  QObject::connect(pod, &BrindleUpdatesPodViewController::showCheckingForUpdatesUIChanged, [&] {
    if (pod->showCheckingForUpdatesUI()) shownAt = sinceCheck.elapsed();
  });
  sinceCheck.start();
  pod->checkForUpdates(false);
  pod->checkForUpdates(false);  // refused while one runs
  EXPECT_EQ(fake.count("getBrindleMapUpdates:"), 2);
  ASSERT_TRUE(waitUntil([&] { return pod->showCheckingForUpdatesUI(); }, 5s));
  EXPECT_EQ(pod->podTitle(), "CheckingForUpdates");
  EXPECT_GE(shownAt, 90) << "not before the checking delay";
  clock.advance(UIConstants::kMinimumDisplayLong * 0.9);
  answer(brindleAnswer({}));
  // The answer is in and the pod's timer asks the clock again: the checking state stays.
  ASSERT_TRUE(clock.waitForReads(3));
  EXPECT_TRUE(pod->showCheckingForUpdatesUI()) << "held at least the minimum checking time";
  EXPECT_EQ(pod->podTitle(), "CheckingForUpdates");
  clock.advance(UIConstants::kMinimumDisplayLong * 0.2);
  ASSERT_TRUE(waitUntil([&] { return !pod->showCheckingForUpdatesUI(); }, 5s));
  EXPECT_EQ(pod->podTitle(), "NoUpdatesAvailable");
}

TEST_F(BrindlePodTest, FailedCheckShowsTheRefreshViewAndRefreshChecksAtOnce) {
  BrindleUpdatesPodViewController* pod = openPod();
  answer(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return pod->content() == BrindleUpdatesPodViewController::Content::Refresh; }, 2s));
  ASSERT_TRUE(pod->updateCheckErrorNotification());
  EXPECT_EQ(pod->updateCheckErrorNotification()->displayText(), "ServerError");
  EXPECT_EQ(pod->updateCheckErrorNotification()->displayType(), kBannerDisplayError);
  settle();
  EXPECT_EQ(banners.currentNotification(), pod->updateCheckErrorNotification());
  // From the refresh button: the checking state at once, a check without cache.
  pod->findChild<QPushButton*>("refreshOnFailureButton")->click();
  EXPECT_TRUE(pod->showCheckingForUpdatesUI());
  EXPECT_TRUE(pod->part("refreshOnFailureSpinner")->property("animating").toBool());
  ASSERT_EQ(fake.calls().last().selector, "getBrindleMapUpdates:");
  Decoder sent(fake.calls().last().arguments);
  const BrindleUpdatesRequest request = sent.decodeRecord<BrindleUpdatesRequest>();
  EXPECT_EQ(request.unitId(), kUnit);
  EXPECT_FALSE(request.cache());
  answer(brindleAnswer({}, {offer("r1", "Europe")}));
  ASSERT_TRUE(waitUntil([&] { return !pod->showCheckingForUpdatesUI(); }, 2s));
  EXPECT_FALSE(pod->updateCheckErrorNotification());
  EXPECT_EQ(pod->content(), BrindleUpdatesPodViewController::Content::Update);
  EXPECT_FALSE(pod->part("refreshOnFailureSpinner")->property("animating").toBool());
}

// A service that does not serve the check (an older one) answers the call with its error: the
// pod fails at once, as for a failed check, instead of waiting for an answer that never comes.
TEST_F(BrindlePodTest, AnUnservedCheckFailsAtOnce) {
  Coder refusal;
  refusal.encodeErrorValue(ipc::notServedError(QStringLiteral("getBrindleMapUpdates:")));
  fake.setReply("getBrindleMapUpdates:", refusal.data());
  BrindleUpdatesPodViewController* pod = openPod(false);
  EXPECT_EQ(fake.count("getBrindleMapUpdates:"), 1);
  ASSERT_TRUE(waitUntil([&] { return pod->content() == BrindleUpdatesPodViewController::Content::Refresh; }, 2s));
  ASSERT_TRUE(pod->updateCheckErrorNotification());
  EXPECT_EQ(pod->updateCheckErrorNotification()->displayText(), "ServerError");
  EXPECT_FALSE(pod->showCheckingForUpdatesUI());
}

TEST_F(BrindlePodTest, OffersShowTheNewestUpdateAndOptionsOpenTheReinstall) {
  BrindleUpdatesPodViewController* pod = openPod();
  // No updates and no reinstalls: the reinstall text and the options link are hidden.
  answer(brindleAnswer({}, {}));
  ASSERT_TRUE(waitUntil([&] { return pod->podTitle() == "NoUpdatesAvailable"; }, 2s));
  EXPECT_TRUE(pod->reinstallShown());
  EXPECT_FALSE(pod->optionsShown());

  pod->checkForUpdates(false);
  answer(brindleAnswer({offer("k1", "North America"), offer("k2", "South America")},
                       {offer("k1", "North America (reinstall)"), offer("r3", "Europe")},
                       {BrindlePurchasableUpdate("010-1", {}, "North America", BrindleRelease("R-k1", {}, 1, 0))}));
  ASSERT_TRUE(waitUntil([&] { return pod->hasUpdates(); }, 2s));
  EXPECT_TRUE(pod->hasUpdates());
  EXPECT_TRUE(pod->availableShown());
  EXPECT_EQ(pod->podTitle(), "UpdateAvailable");
  EXPECT_EQ(pod->part("updateMapText")->text(), "North America 2026.20");
  EXPECT_EQ(pod->part("estimatedInstallTimeText")->text(), "EstimatedInstallTime");
  // Details: each offer once per key, the reinstall winning.
  const UpdateGroup details = pod->detailsUpdateGroup();
  EXPECT_EQ(details.mapUpdates().size(), 3);
  EXPECT_EQ(
      details.mapUpdates().value(hubtest::key("k1", kBrindleMapUpdateType)).value<BrindleMapUpdate>().displayName(),
      "North America (reinstall)");
  EXPECT_EQ(details.mapsForSale().size(), 1);
  // Options: the first reinstall, never an update.
  pod->optionsPressed();
  settle();
  auto* options = qobject_cast<MapOptionsViewController*>(stack.topViewController());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->offer().identifier(), "k1");
  EXPECT_EQ(options->offer().displayName(), "North America (reinstall)");
  EXPECT_FALSE(options->changeSectionShown());
  EXPECT_FALSE(options->installToComputerSectionShown());
  stack.popViewControllerAnimated(false);
  settle();
  // Install: connected device, no agreements to accept: the wizard's first page.
  pod->installButtonPressed();
  settle();
  auto* intro = qobject_cast<PlaceholderPage*>(stack.topViewController());
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->name(), "UpdateIntroViewController");
  EXPECT_EQ(intro->arguments().value("updateKey"), "k1");
  // The dashboard took the answer's maps for sale: a purchase pod.
  EXPECT_EQ(podNames(dashboard->pods()).at(1), "PurchasePodViewController");
}

// ---- Watch-app updates on the details page

AppItem watchApp(const QString& id, const QString& name, qint64 version, bool permissionsChanged = false) {
  return AppItem::initWithDictionary(QJsonObject{{"appId", id},
                                                 {"appName", name},
                                                 {"latestInternalVersionNumber", version},
                                                 {"latestVersionName", QString::number(version)},
                                                 {"permissions", QJsonArray{"Positioning"}},
                                                 {"permissionsChanged", permissionsChanged}});
}

TEST_F(DashboardTest, WatchAppInstallStartsASyncAndClosesTheDetails) {
  const ClientDevice watch = hubtest::device({.unit = kUnit, .segment = 4});
  service.devices << watch;
  active.setDevice(std::make_shared<const ClientDevice>(watch));
  stack.setRootViewController(new QWidget, false);
  auto* details = new QWidget;
  stack.pushViewController(details, false);
  const AppItem plain = watchApp("A1", "Tides", 2);
  const AppItem asking = watchApp("A2", "Moon", 5, true);
  QStringList installed;
  std::optional<Error> result =
      testsupport::testError(QStringLiteral("ZantrioAppStore"), testsupport::kTestServerFailure);
  ZantrioAppUpdateDetailsViewController::setStoreInstaller(
      [&](quint32 unit, const QList<AppItem>& apps, std::function<void(const std::optional<Error>&)> done) {
        EXPECT_EQ(unit, kUnit);
        for (const AppItem& app : apps) installed << app.appId();
        done(result);
      });
  MutableUpdateGroup group;
  group.setZantrioAppUpdates({{AnyUpdateKey(plain.updateKey()), QVariant::fromValue(plain)},
                              {AnyUpdateKey(asking.updateKey()), QVariant::fromValue(asking)}});
  ZantrioAppUpdateDetailsViewController section({}, ZantrioAppUpdateDetailsViewController::updatesOfGroup(group.copy()),
                                                fake, stack, active);
  EXPECT_EQ(section.getSelectedUpdates().size(), 2) << "every update of the section";

  // The store refused: the alert, and the page stays.
  section.install(plain);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().first().messageKey, "ServerError");
  EXPECT_EQ(stack.topViewController(), details);
  // New permissions declined: no install.
  dialogs.answerModals({0});
  section.install(asking);
  EXPECT_EQ(dialogs.modalNames(), QStringList{"AppPermissionsWindowController"});
  EXPECT_EQ(installed, QStringList{"A1"});
  // Installed: a user-initiated sync, and the details page closes.
  result.reset();
  section.install(plain);
  EXPECT_EQ(installed, (QStringList{"A1", "A1"}));
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 1);
  settle();
  EXPECT_NE(stack.topViewController(), details);
  ZantrioAppUpdateDetailsViewController::setStoreInstaller({});
}

// The store's install request against the web-service simulator: the signed POST, then the sync
// and the page closing; without the device's token nothing is sent and the page stays.
TEST_F(DashboardTest, WatchAppInstallPostsToTheStore) {
  constexpr quint32 kSignedUnit = 3000000001u;  // the simulator knows this device's token
  ostrel::test::Simulator simulator(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  const auto storeRequests = [&simulator] {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(simulator.url(QStringLiteral("/_sim/requests"))));
    waitUntil([reply] { return reply->isFinished(); }, 5s);
    QJsonArray installs;
    for (const QJsonValue& request : QJsonDocument::fromJson(reply->readAll()).array())
      if (request[QStringLiteral("path")] == QStringLiteral("/ostrel/appstore/rest/apps/installApps"))
        installs << request;
    delete reply;
    return installs;
  };

  const ClientDevice watch = hubtest::device({.unit = kSignedUnit, .segment = 4});
  service.devices << watch;
  active.setDevice(std::make_shared<const ClientDevice>(watch));
  stack.setRootViewController(new QWidget, false);
  auto* details = new QWidget;
  stack.pushViewController(details, false);
  ZantrioAppUpdateDetailsViewController section({}, {watchApp("TIDES-1", "Tides", 7)}, fake, stack, active);

  // No token for the device: the request is never sent.
  section.install(section.getSelectedUpdates().first());
  ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() == 1; }, 10s));
  EXPECT_EQ(dialogs.alerts().first().messageKey, "ServerError");
  EXPECT_TRUE(storeRequests().isEmpty());
  EXPECT_EQ(stack.topViewController(), details);

  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                QStringLiteral("rider")),
      kSignedUnit, nullptr));
  section.install(section.getSelectedUpdates().first());
  ASSERT_TRUE(waitUntil([&] { return fake.count("startKinexaSync:userInitated:") == 1; }, 10s));
  const QJsonArray installs = storeRequests();
  ASSERT_EQ(installs.size(), 1);
  EXPECT_EQ(installs.first()[QStringLiteral("method")], QStringLiteral("POST"));
  const QJsonObject body =
      QJsonDocument::fromJson(
          QByteArray::fromBase64(installs.first()[QStringLiteral("bodyBase64")].toString().toLatin1()))
          .object();
  EXPECT_EQ(body[QStringLiteral("apps")][0][QStringLiteral("appId")], QStringLiteral("TIDES-1"));
  EXPECT_EQ(body[QStringLiteral("unitId")].toInteger(), qint64(kSignedUnit));
  settle();
  EXPECT_NE(stack.topViewController(), details);
  EXPECT_EQ(dialogs.alerts().size(), 1) << "no second alert";
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

TEST(InstallTime, EstimateAddsDownloadAndInstall) {
  EXPECT_DOUBLE_EQ(estimatedInstallSeconds(1000, 100, 50), 30.0);
  EXPECT_DOUBLE_EQ(estimatedInstallSeconds(1000, 0, 50), 20.0);
  EXPECT_DOUBLE_EQ(estimatedInstallSeconds(1000, 0, 0), 0.0);
}

// ---- For the reviewer

TEST_F(DashboardTest, SnapshotsOfTheDashboardTheActionPodsAndTheOemPod) {
  env.useShippedStrings();
  storeToken(kUnit);
  open(hubtest::device({.unit = kUnit,
                        .name = "Forelan 245",
                        .segment = 4,
                        .dataTypes = {"MEDIA_TRACK", "ZantrioWatchApps"},
                        .kinexa = true}));
  stack.view()->resize(900, 700);
  EXPECT_FALSE(saveSnapshot(stack.view(), QStringLiteral("dashboard")).isEmpty());
  container()->resize(840, 340);
  EXPECT_FALSE(saveSnapshot(container(), QStringLiteral("action-pods")).isEmpty());
  stack.setViewControllers({});
  settle();
  service.devices.clear();

  open(hubtest::device({.unit = kUnit, .name = "Tread Drive", .segment = 14, .brindle = true}));
  auto* pod = qobject_cast<BrindleUpdatesPodViewController*>(dashboard->pods().first());
  fake.fire([](IPCClientListener& l) {
    l.getBrindleUpdatesComplete(brindleAnswer({offer("k1", "North America")}), kUnit, std::nullopt);
  });
  ASSERT_TRUE(waitUntil([&] { return pod->hasUpdates(); }, 2s));
  pod->resize(840, 150);
  EXPECT_FALSE(saveSnapshot(pod, QStringLiteral("oem-updates-pod")).isEmpty());
}

}  // namespace

namespace {

// A keyboard user's dashboard, for a device of each family: Tab reaches every action pod (never
// a zero-size control), each reads as a button by its title, and Space or Return opens what a
// click opens: a page, a window, a web page or the service's own page.
TEST_F(DashboardTest, EveryPodOfEachFamilyIsReachedAndOpenedByKeys) {
  struct Case {
    const char* name;
    DeviceTraits device;
    bool kinexaAccount;
  };
  const std::vector<Case> cases = {
      {"fitness watch with music and apps, linked",
       {.unit = kUnit, .segment = 4, .dataTypes = {"MEDIA_TRACK", "ZantrioWatchApps"}, .kinexa = true},
       true},
      {"outdoor with hunting audio", {.unit = kUnit, .segment = 5, .dataTypes = {"HuntingAudio"}}, false},
      {"automotive with voices and vehicles", {.unit = kUnit, .segment = 2, .dataTypes = {"Voices", "Vehicle"}}, false},
      {"aviation", {.unit = kUnit, .segment = 6}, false},
      {"automotive OEM with traffic", {.unit = kUnit, .segment = 26, .traffic = true}, false},
      {"action camera", {.unit = kUnit, .segment = 13}, false},
      {"dog collar", {.unit = kUnit, .segment = 21}, false},
      {"marine", {.unit = kUnit, .segment = 7}, false},
  };
  QList<QUrl> opened;
  const web_links::Opener previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  QWidget* window = stack.view();
  window->resize(900, 700);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    if (c.kinexaAccount) storeToken(kUnit);
    open(hubtest::device(c.device));
    const QList<ActionPodViewController*> pods = container()->pods();
    ASSERT_FALSE(pods.isEmpty());
    const QList<QWidget*> order = keyboard_walk::tabOrder(window);
    for (QWidget* w : order) EXPECT_FALSE(w->size().isEmpty()) << w->objectName().toStdString() << ": no size";
    QStringList names;
    for (ActionPodViewController* pod : pods) {
      names << pod->objectName();
      EXPECT_TRUE(order.contains(pod)) << pod->objectName().toStdString() << ": Tab never reaches it";
      EXPECT_EQ(accessible_roles::roleOf(pod), QAccessible::Button);
      EXPECT_EQ(pod->accessibleName(), pod->podTitle());
    }
    for (int i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i].toStdString());
      // What opens: a page on the stack, a window, a web page, or a call to the service. The
      // dashboard makes its pods anew as it shows again.
      stack.popToViewController(dashboard, false);
      settle();
      ActionPodViewController* pod = nullptr;
      for (ActionPodViewController* p : container()->pods())
        if (p->objectName() == names[i]) pod = p;
      ASSERT_NE(pod, nullptr);
      ASSERT_TRUE(keyboard_walk::tabTo(window, pod));
      const qsizetype callsBefore = fake.calls().size();
      const qsizetype modals = dialogs.modalNames().size(), sheets = dialogs.sheets().size(), urls = opened.size();
      QTest::keyClick(pod, i % 2 ? Qt::Key_Space : Qt::Key_Return);
      settle();
      QStringList newCalls;
      for (const QByteArray& selector : fake.selectors().mid(callsBefore))
        if (selector.startsWith("launch") || selector.contains("Url")) newCalls << QString::fromLatin1(selector);
      const bool pagePushed = stack.topViewController() != dashboard;
      EXPECT_TRUE(pagePushed || dialogs.modalNames().size() > modals || dialogs.sheets().size() > sheets ||
                  opened.size() > urls || !newCalls.isEmpty())
          << "the key opened nothing";
      for (QDialog* sheet : dialogs.sheets()) sheet->reject();
      settle();
    }
    stack.setViewControllers({});
    settle();
    service.devices.clear();
  }
  web_links::setOpener(previous);
}

}  // namespace
