// The purchase pod and the marine queue pod over the recording fake service: the purchase pod's
// headings, its update-check following, its reinstall rows and the three answers of the checkout
// country window; the marine pod's title and banner for each kind of chart answer, the answers of
// other accounts it ignores, the saved checkout country, and the marine software query against
// the web-service simulator (a failed query still opens the marine intro page). Both pods are
// drawn for the reviewer.

#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/MarineQueuePodViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/UIConstants.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace update_fixtures;
using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 9005;
const QString kGuid = QStringLiteral("C0FFEE00-1234-4321-8888-000000000001");

ClientDevicePtr makeDevice() {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, kMountTypeMassStorage);
  f.connected = true;
  return std::make_shared<const ClientDevice>(f);
}

Chart chart(const QString& part, std::optional<bool> freeUpdate) {
  std::optional<ChartUpdate> update;
  if (freeUpdate) update = ChartUpdate(part, QStringLiteral("r"), 2, 0, *freeUpdate, std::nullopt);
  return Chart(part, QStringLiteral("r"), 1, 0, update, part, {}, std::nullopt, std::nullopt, 0, {});
}

GetChartSubscriptionsResponse subscriptions(int count) {
  QJsonArray charts;
  for (int i = 0; i < count; ++i) charts.append(QJsonObject{{"appStoreId", QStringLiteral("s%1").arg(i)}});
  return GetChartSubscriptionsResponse::fromJson(QJsonObject{{"charts", charts}});
}

ChartsForCustomerResponse chartsAnswer(const QList<Chart>& charts, quint64 status,
                                       const QDateTime& served = QDateTime::currentDateTimeUtc()) {
  static const char* words[] = {"", "OVER_REGISTRATION_LIMIT", "OVER_REGISTRATION_HISTORY_LIMIT",
                                "NO_REGISTERED_DEVICES"};
  return ChartsForCustomerResponse(charts, CustomerAccountStatus(true, QString::fromLatin1(words[status])), kGuid,
                                   QStringLiteral("en_US"), served);
}

class PodsTest : public ::testing::Test {
 public:
  void SetUp() override {
    registerTestClasses();
    env.useStrings({{"LastChecked", "checked %@"}});
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    client_settings::registerDefaultSettings();
    fake.setListening(true);
    fake.setupConnection();
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*makeDevice()));
    // A service that serves the chart checks: it takes the calls and answers by the callbacks.
    fake.setReply("getCharts:", QByteArray());
    fake.setReply("getChartSubscriptions:account:", QByteArray());
    active.setDevice(makeDevice());
    nav.pushViewController(new QWidget, false);
    ostrel::uitest::standInWindow(
        QStringLiteral("WlcCountrySelectWindowController"), [this](QWidget* parent, const QVariantMap& arguments) {
          windowArguments << arguments;
          return new ostrel::uitest::ChosenCountryWindow(
              countryChosen ? std::optional(WlcCountry{"Germany", "de_DE"}) : std::nullopt, parent);
        });
  }
  void TearDown() override {
    PageFactory::registerWindow(QStringLiteral("WlcCountrySelectWindowController"), nullptr);
    ActiveItem::sharedInstance().reset();
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }
  static UpdateGroup group(int forSale, int reinstalls, quint32 unit = kUnit) {
    MutableUpdateGroup g;
    g.setDeviceId(unit);
    QList<PurchasableMap> sale;
    for (int i = 0; i < forSale; ++i) sale << PurchasableMap::withPartNumber(QStringLiteral("010-%1").arg(i), {});
    g.setMapsForSale(sale);
    QVariantList maps;
    for (int i = 0; i < reinstalls; ++i) maps << mapUpdate(QStringLiteral("Map%1").arg(i));
    g.setMapReinstalls(byKey(maps));
    return g.copy();
  }
  PurchasePodViewController& openPurchasePod(std::optional<UpdateGroup> g) {
    purchase = std::make_unique<PurchasePodViewController>(nullptr, nav, fake, std::move(g), &bar, helper, active);
    purchase->viewWillAppear(false);
    purchase->resize(380, 200);
    purchase->show();
    QApplication::processEvents();
    return *purchase;
  }
  MarineQueuePodViewController& openMarinePod(quint32 registration = 0,
                                              std::optional<WlcCountry> country = std::nullopt) {
    active.setAccount(
        std::make_shared<const Account>(Account(kGuid, QStringLiteral("a@b.c"), QStringLiteral("Vessel"), country)));
    marine = std::make_unique<MarineQueuePodViewController>(nullptr, fake, &bar, nav, registration, active);
    marine->resize(380, 160);
    marine->show();
    marine->viewWillAppear(false);
    QApplication::processEvents();
    return *marine;
  }
  void answerCharts(const std::optional<ChartsForCustomerResponse>& answer, const QString& guid = kGuid) {
    fake.fire([&](IPCClientListener& l) { l.getChartsComplete(answer, guid, std::nullopt); });
    // The pod takes its answer on a later turn, or, once the checking state shows, when that has
    // stayed its 2 s (scaled); another account's answer it leaves.
    ostrel::test::runQueuedWork();
    if (guid == kGuid) {
      EXPECT_TRUE(waitUntil([&] { return !marine->showCheckingForUpdatesUI(); }));
    }
  }
  void answerSubscriptions(const std::optional<GetChartSubscriptionsResponse>& answer, const QString& guid = kGuid) {
    fake.fire([&](IPCClientListener& l) { l.getChartSubscriptionsComplete(answer, guid, std::nullopt); });
  }
  PlaceholderPage* pushedPage() const { return qobject_cast<PlaceholderPage*>(nav.topViewController()); }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  ActiveItem& active = ActiveItem::sharedInstance();
  UpdateCheckHelper helper;
  NavigationController nav{QRect(0, 0, 800, 600)};
  std::unique_ptr<PurchasePodViewController> purchase;
  std::unique_ptr<MarineQueuePodViewController> marine;
  QList<QVariantMap> windowArguments;
  bool countryChosen = true;
};

TEST_F(PodsTest, PurchaseHeadings) {
  struct Case {
    int forSale;
    int reinstalls;
    const char* title;
    const char* header;
  } cases[] = {
      {1, 1, "PurchaseUpdateHeader", "InstalledMap"},
      {2, 2, "PurchaseMultiUpdateHeader", "InstalledMaps"},
      {0, 3, "PurchaseUpdateHeader", "InstalledMaps"},
  };
  for (const Case& c : cases) {
    PurchasePodViewController& pod = openPurchasePod(group(c.forSale, c.reinstalls));
    EXPECT_EQ(pod.titleText(), QString::fromLatin1(c.title));
    EXPECT_EQ(pod.tableHeaderText(), QString::fromLatin1(c.header));
    EXPECT_EQ(pod.reinstallMaps().size(), c.reinstalls);
  }
  // Drawn with the shipped English texts.
  env.useShippedStrings();
  openPurchasePod(group(2, 2));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(purchase.get(), QStringLiteral("purchase-pod")).isEmpty());
}

// The pods' check-again buttons show the program's refresh picture: an arrow glyph of the font
// drew a few pixels high, hard to see and to hit.
TEST_F(PodsTest, TheRefreshButtonsShowTheRefreshPicture) {
  const QList<QWidget*> pods{&openPurchasePod(group(2, 0)), &openMarinePod()};
  for (QWidget* pod : pods) {
    SCOPED_TRACE(pod->metaObject()->className());
    const auto* refresh = pod->findChild<QPushButton*>(QStringLiteral("refreshButton"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->text().isEmpty()) << "drawn as the glyph " << refresh->text().toStdString();
    EXPECT_FALSE(refresh->icon().isNull());
    EXPECT_GE(refresh->iconSize().height(), 16);
  }
}

TEST_F(PodsTest, TheDashboardPlacesThePurchasePodSecondWithItsCheckState) {
  registerDashboardPages();
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group(1, 1)));
  DashboardViewController dashboard(fake, nav, bar, nullptr, active);
  ASSERT_GE(dashboard.pods().size(), 2);
  auto* pod = qobject_cast<PurchasePodViewController*>(dashboard.pods().at(1));
  ASSERT_NE(pod, nullptr);
  pod->viewWillAppear(false);
  // The dashboard's check state is the pod's.
  dashboard.updateCheckHelper().startCheckingForUpdates();
  EXPECT_EQ(pod->titleText(), QStringLiteral("CheckingForUpdates"));
  pod->viewWillDisappear(false);
  DashboardPodFactory::unregisterPod(QString::fromLatin1(kPurchasePodName));
  DashboardPodFactory::unregisterPod(QString::fromLatin1(kMarineQueuePodName));
}

TEST_F(PodsTest, PurchasePodFollowsUpdateChecks) {
  PurchasePodViewController& pod = openPurchasePod(group(2, 2));
  // Another device's callbacks change nothing.
  fake.fire([](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit + 1); });
  fake.fire([](IPCClientListener& l) { l.updatesAvailable(group(1, 0, kUnit + 1)); });
  EXPECT_EQ(pod.reinstallMaps().size(), 2);
  helper.startCheckingForUpdates();
  EXPECT_EQ(pod.titleText(), QStringLiteral("CheckingForUpdates"));
  EXPECT_TRUE(pod.reinstallMaps().isEmpty());
  // Refresh during a check does nothing.
  pod.checkForUpdatesPressed();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  fake.fire([](IPCClientListener& l) { l.updatesAvailable(group(1, 1)); });
  helper.stopCheckingForUpdates();
  EXPECT_EQ(pod.titleText(), QStringLiteral("PurchaseUpdateHeader"));
  EXPECT_EQ(pod.reinstallMaps().size(), 1);
  pod.checkForUpdatesPressed();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  fake.fire([](IPCClientListener& l) { l.updateCheckForDevice(kUnit, testsupport::testError(QStringLiteral("x"))); });
  EXPECT_TRUE(pod.reinstallMaps().isEmpty());
  helper.updateTimeWithDate(std::nullopt);
  EXPECT_EQ(pod.lastUpdateCheckField(), helper.formattedLastCheckTime());
}

TEST_F(PodsTest, ReinstallRowOpensThatRowsMap) {
  PurchasePodViewController& pod = openPurchasePod(group(1, 3));
  for (int row = 0; row < 3; ++row) {
    pod.mapOptionsButtonAt(row)->click();
    auto* options = qobject_cast<MapOptionsViewController*>(nav.topViewController());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->offer().displayName(), pod.reinstallMaps().at(row).value<MapUpdate>().displayName());
    nav.popViewControllerAnimated(false);
  }
}

TEST_F(PodsTest, CountryWindowAnswers) {
  struct Case {
    const char* name;
    QList<int> windowAnswers;
    QList<int> alertAnswers;
    bool countryChosen;
    const char* page;
    QStringList alerts;
  } cases[] = {
      {"continue with a country", {1}, {}, true, "WlcOptionsViewController", {}},
      {"cancelled", {0}, {}, true, nullptr, {}},
      {"continue without a country", {1}, {}, false, nullptr, {}},
      {"no country list, then cancel", {1000}, {1}, true, nullptr, {"ServerErrorTitle"}},
      {"no country list, then try again", {1000, 1}, {0}, true, "WlcOptionsViewController", {"ServerErrorTitle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PurchasePodViewController& pod = openPurchasePod(group(2, 0));
    windowArguments.clear();
    countryChosen = c.countryChosen;
    dialogs.answerModals(c.windowAnswers);
    dialogs.answerAlerts(c.alertAnswers);
    const int alertsBefore = int(dialogs.alerts().size());
    pod.purchasableButtonPressed();
    EXPECT_EQ(windowArguments.size(), c.windowAnswers.size());
    EXPECT_EQ(windowArguments.first().value("partNumbers").toStringList(), (QStringList{"010-0", "010-1"}));
    QStringList alerts;
    for (int i = alertsBefore; i < dialogs.alerts().size(); ++i) alerts << dialogs.alerts().at(i).messageKey;
    EXPECT_EQ(alerts, c.alerts);
    EXPECT_EQ(pushedPage() ? pushedPage()->name() : QString(), c.page ? QString::fromLatin1(c.page) : QString());
    if (c.page) {
      EXPECT_EQ(pushedPage()->arguments().value("country").value<WlcCountry>().name, "Germany");
    }
    EXPECT_EQ(pod.countrySelectWC(), nullptr);
    nav.popToRootViewControllerAnimated(false);
  }
}

// Pressed while a check runs (it cleared the pod's group), the pod offers the maps for sale of the
// device's last group, which the service still holds, not an empty list.
TEST_F(PodsTest, PressedDuringACheckThePodOffersTheMapsTheServiceStillHolds) {
  PurchasePodViewController& pod = openPurchasePod(group(2, 0));
  fake.fire([](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group(2, 0)));
  dialogs.answerModals({1});
  pod.purchasableButtonPressed();
  ASSERT_EQ(windowArguments.size(), 1);
  EXPECT_EQ(windowArguments.first().value("partNumbers").toStringList(), (QStringList{"010-0", "010-1"}));
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->arguments().value("partNumbersForSale").toStringList(), (QStringList{"010-0", "010-1"}));
}

TEST_F(PodsTest, HidingThePodClosesAnOpenCountryWindowAsCancelled) {
  PurchasePodViewController& pod = openPurchasePod(group(1, 0));
  QList<int> finished;
  dialogs.setOnModal([&](QDialog& window) {
    EXPECT_EQ(pod.countrySelectWC(), &window);
    QObject::connect(&window, &QDialog::finished, [&](int code) { finished << code; });
    pod.viewWillDisappear(false);
  });
  dialogs.answerModals({0});
  pod.purchasableButtonPressed();
  EXPECT_EQ(finished, QList<int>{kCountryWindowCancelled});
  EXPECT_EQ(pushedPage(), nullptr);
}

TEST_F(PodsTest, MarineTitleAndBanner) {
  struct Case {
    const char* name;
    QList<Chart> charts;
    int subscriptionCount;
    quint64 status;
    quint32 registration;
    const char* title;
    const char* banner;  // none: no banner
    int displayType;
    QStringList alerts;
    // The service's record says the subscriptions' charts came onto a card.
    bool subscriptionsDownloaded = false;
  } cases[] = {
      {"nothing at all", {}, 0, 0, 0, "MarineNoChartsAvailable", nullptr, 0, {}},
      {"free updates",
       {chart("A", true), chart("B", std::nullopt)},
       0,
       0,
       0,
       "MarineFreeChartsAvailable",
       nullptr,
       0,
       {}},
      {"an update that is not free",
       {chart("A", true), chart("B", false)},
       0,
       0,
       0,
       "MarineChartsAvailable",
       nullptr,
       0,
       {}},
      {"charts without updates", {chart("A", std::nullopt)}, 0, 0, 0, "MarineNoChartsAvailable", nullptr, 0, {}},
      {"only subscriptions",
       {},
       2,
       0,
       0,
       "MarineFreeChartsAvailable",
       "MarineNoChartsRegisteredInAccount",
       kBannerDisplayInformation,
       {}},
      {"only subscriptions after a new registration",
       {},
       1,
       0,
       3,
       "MarineFreeChartsAvailable",
       "MarineNoChartsRegisteredInAccount",
       kBannerDisplayInformation,
       {"MarineAddAChart"}},
      {"only subscriptions, their charts on a card",
       {},
       2,
       0,
       0,
       "MarineNoChartsAvailable",
       "MarineNoChartsRegisteredInAccount",
       kBannerDisplayInformation,
       {},
       true},
      {"over the registration limit",
       {chart("A", true)},
       0,
       1,
       0,
       "MarineFreeChartsAvailable",
       "MarineAccountAccessLimited",
       kBannerDisplayWarning,
       {}},
      {"no registered devices",
       {chart("A", true)},
       0,
       3,
       0,
       "MarineFreeChartsAvailable",
       "MarineNoDevicesRegisteredInAccount",
       kBannerDisplayInformation,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int alertsBefore = int(dialogs.alerts().size());
    QFile::remove(marine_pages::subscriptionDownloadCachePath());
    if (c.subscriptionsDownloaded) {
      QDir().mkpath(QFileInfo(marine_pages::subscriptionDownloadCachePath()).path());
      // The fixture's subscriptions name no subscription id.
      ASSERT_TRUE(
          platform::PropertyList::write(marine_pages::subscriptionDownloadCachePath(),
                                        QVariantMap{{kGuid + QStringLiteral("-"), QDateTime::currentDateTimeUtc()}}));
    }
    MarineQueuePodViewController& pod = openMarinePod(c.registration);
    EXPECT_EQ(fake.count("getCharts:"), 1);
    EXPECT_EQ(fake.count("getChartSubscriptions:account:"), 1);
    answerSubscriptions(subscriptions(c.subscriptionCount));
    answerCharts(chartsAnswer(c.charts, c.status));
    EXPECT_EQ(pod.podTitleText(), QString::fromLatin1(c.title));
    EXPECT_EQ(pod.notification() ? pod.notification()->displayText() : QString(),
              c.banner ? QString::fromLatin1(c.banner) : QString());
    if (c.banner) {
      EXPECT_EQ(pod.notification()->displayType(), c.displayType);
    }
    QStringList alerts;
    for (int i = alertsBefore; i < dialogs.alerts().size(); ++i) alerts << dialogs.alerts().at(i).messageKey;
    EXPECT_EQ(alerts, c.alerts);
    EXPECT_EQ(pod.chartsContainUpdates(), QString::fromLatin1(c.title) != QLatin1String("MarineNoChartsAvailable"));
    pod.viewWillDisappear(false);
    marine.reset();
    fake.clearCalls();
  }
  QFile::remove(marine_pages::subscriptionDownloadCachePath());
  // Free chart updates, drawn with the shipped English texts.
  env.useShippedStrings();
  MarineQueuePodViewController& drawn = openMarinePod(0);
  answerSubscriptions(subscriptions(0));
  answerCharts(chartsAnswer({chart("A", true), chart("B", std::nullopt)}, 0));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&drawn, QStringLiteral("marine-queue-pod")).isEmpty());
  drawn.viewWillDisappear(false);
}

// A service that does not serve the chart check (an older one) answers the call with its error:
// the pod shows its failure at once instead of checking for an answer that never comes.
TEST_F(PodsTest, MarineShowsAnUnservedChartCheckAsAFailure) {
  Coder reply;
  reply.encodeErrorValue(ipc::notServedError(QStringLiteral("getCharts:")));
  fake.setReply("getCharts:", reply.data());
  MarineQueuePodViewController& pod = openMarinePod();
  EXPECT_EQ(fake.count("getCharts:"), 1);
  ASSERT_TRUE(waitUntil([&] { return pod.refreshViewShown(); }));
  ASSERT_NE(pod.notification(), nullptr);
  EXPECT_EQ(pod.notification()->displayText(), QStringLiteral("ServerError"));
}

TEST_F(PodsTest, MarineIgnoresOtherAccountsAndShowsFailures) {
  MarineQueuePodViewController& pod = openMarinePod();
  ASSERT_TRUE(waitUntil([&] { return pod.showCheckingForUpdatesUI(); }));
  answerCharts(chartsAnswer({chart("A", false)}, 0), QStringLiteral("someone-else"));
  answerSubscriptions(subscriptions(3), QStringLiteral("someone-else"));
  EXPECT_EQ(pod.podTitleText(), QStringLiteral("CheckingForUpdates"));
  EXPECT_FALSE(pod.chartsContainUpdates());
  // No answer: the refresh view and the server-error banner, and a last-check time of now.
  answerCharts(std::nullopt);
  EXPECT_TRUE(pod.refreshViewShown());
  ASSERT_NE(pod.notification(), nullptr);
  EXPECT_EQ(pod.notification()->displayText(), QStringLiteral("ServerError"));
  EXPECT_TRUE(pod.lastCheckDate().has_value());
  // The refresh button asks again without the cache; a second check sends only the subscription request.
  fake.clearCalls();
  pod.checkForUpdates(pod.refreshOnFailureButton());
  EXPECT_EQ(fake.count("getCharts:"), 1);
  pod.checkForUpdates(nullptr);
  EXPECT_EQ(fake.count("getCharts:"), 1);
  EXPECT_EQ(fake.count("getChartSubscriptions:account:"), 2);
}

// Right after a check the pod says it checked just now, also when the answer came too soon for
// the checking state to show; an older answer says when it was made.
TEST_F(PodsTest, MarineLastCheckedSaysJustNowRightAfterACheck) {
  env.useStrings({{"LastChecked", "checked %@"}, {"JustNow", "just now"}});
  MarineQueuePodViewController& pod = openMarinePod();
  const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-13);
  answerCharts(chartsAnswer({chart("A", true)}, 0, old));
  ASSERT_TRUE(waitUntil([&] { return pod.lastCheckedText() != QStringLiteral("checked just now"); }));
  EXPECT_TRUE(pod.lastCheckedText().startsWith(QStringLiteral("checked ")));
  // The user checks; the answer comes at once.
  const double scale = UIConstants::timeScale();
  UIConstants::setTimeScale(1.0);
  pod.checkForUpdates(nullptr);
  fake.fire(
      [&](IPCClientListener& l) { l.getChartsComplete(chartsAnswer({chart("A", true)}, 0), kGuid, std::nullopt); });
  ostrel::test::runQueuedWork();
  UIConstants::setTimeScale(scale);
  EXPECT_EQ(pod.lastCheckedText(), QStringLiteral("checked just now"));
}

TEST_F(PodsTest, MarineCheckingStateShowsOnlyForSlowAnswersAndStaysTwoSeconds) {
  // An answer within 0.1 s shows no checking state (unscaled here, so a busy machine cannot miss it).
  const double scale = UIConstants::timeScale();
  UIConstants::setTimeScale(1.0);
  MarineQueuePodViewController& pod = openMarinePod();
  bool everChecking = false;
  QObject::connect(&pod, &MarineQueuePodViewController::showCheckingForUpdatesUIChanged, &pod,
                   [&](bool on) { everChecking = everChecking || on; });
  fake.fire(
      [&](IPCClientListener& l) { l.getChartsComplete(chartsAnswer({chart("A", true)}, 0), kGuid, std::nullopt); });
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(everChecking);
  EXPECT_EQ(pod.podTitleText(), QStringLiteral("MarineFreeChartsAvailable"));
  UIConstants::setTimeScale(scale);
  // A slower answer keeps the checking state until 2 s (scaled: 100 ms) after it appeared.
  QElapsedTimer clock;
  clock.start();
  qint64 onAt = -1, offAt = -1;
  QObject::connect(&pod, &MarineQueuePodViewController::showCheckingForUpdatesUIChanged, &pod,
                   [&](bool on) { (on ? onAt : offAt) = clock.elapsed(); });
  pod.checkForUpdates(nullptr);
  ASSERT_TRUE(waitUntil([&] { return pod.showCheckingForUpdatesUI(); }, std::chrono::milliseconds(1000)));
  fake.fire(
      [&](IPCClientListener& l) { l.getChartsComplete(chartsAnswer({chart("A", true)}, 0), kGuid, std::nullopt); });
  ASSERT_TRUE(waitUntil([&] { return !pod.showCheckingForUpdatesUI(); }, std::chrono::milliseconds(2000)));
  EXPECT_GE(offAt - onAt, 90);
  EXPECT_EQ(pod.podTitleText(), QStringLiteral("MarineFreeChartsAvailable"));
}

TEST_F(PodsTest, MarineAddFlowPostsTheAttachNotification) {
  int posted = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("NavigateToAttachDeviceNotification"), [&](const platform::Notification&) { ++posted; });
  MarineQueuePodViewController& pod = openMarinePod();
  pod.navigateToAddFlow();
  EXPECT_EQ(posted, 1);
  observer.remove();
}

TEST_F(PodsTest, MarineSavedCountrySkipsTheWindow) {
  MarineQueuePodViewController& pod = openMarinePod(0, WlcCountry{QStringLiteral("France"), QStringLiteral("fr_FR")});
  pod.mainButtonPressed();
  EXPECT_TRUE(windowArguments.isEmpty());
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->name(), QStringLiteral("MarineWlcOptionsViewController"));
  EXPECT_EQ(pushedPage()->arguments().value("country").value<WlcCountry>().name, "France");
  nav.popToRootViewControllerAnimated(false);
  marine.reset();
  MarineQueuePodViewController& unsaved = openMarinePod();
  dialogs.answerModals({1});
  unsaved.mainButtonPressed();
  EXPECT_EQ(windowArguments.size(), 1);
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->arguments().value("country").value<WlcCountry>().name, "Germany");
}

TEST_F(PodsTest, MarineSoftwareQueryOpensTheIntroPage) {
  MarineQueuePodViewController& pod = openMarinePod();
  // The button says what it does, never a status ("Installing the software updates").
  ASSERT_NE(pod.findChild<QPushButton*>(QStringLiteral("swUpdateButton")), nullptr);
  EXPECT_EQ(pod.findChild<QPushButton*>(QStringLiteral("swUpdateButton"))->text(), QStringLiteral("UpdateSoftware"));
  // Against the simulator's marine route.
  pod.swUpdateButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return pushedPage() != nullptr; }, std::chrono::milliseconds(10000)));
  EXPECT_EQ(pushedPage()->name(), QStringLiteral("MarineUpdateIntroViewController"));
  EXPECT_TRUE(pushedPage()->arguments().contains("swUpdateResponse"));
  nav.popToRootViewControllerAnimated(false);
  // A failed query still opens the page, without an answer.
  pod.setSoftwareQuery([](auto done) {
    done(std::nullopt, testsupport::testError(QStringLiteral("test"), testsupport::kTestServerFailure));
  });
  pod.swUpdateButtonPressed();
  ASSERT_NE(pushedPage(), nullptr);
  EXPECT_EQ(pushedPage()->name(), QStringLiteral("MarineUpdateIntroViewController"));
  EXPECT_FALSE(pushedPage()->arguments().contains("swUpdateResponse"));
}

}  // namespace
