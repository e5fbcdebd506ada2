// The main window: its parts and their order, the welcome page, the environment title and
// banner, the no-internet banner over time (fake probe and clock), the window state reported to
// the service and the server notifications. Splash and main window are drawn for the reviewer.

#include "client/MainWindowController.h"
#include "client/SplashScreenWindowController.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/Reachability.h"
#include "client/UI/WelcomeViewController.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeReachabilityProbe.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/notifications/DodozeNotification.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::uitest::saveSnapshot;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cases of a program share its home: each starts as a first start would, without the
    // settings an earlier window left.
    platform::UserDefaults::standard().setPersistentDomain({});
    fake.setListening(true), fake.setupConnection();
  }

  MainWindowController& open(const QString& environment = {}) {
    MainWindowController::Options options;
    options.reachabilityProbe = probe;
    options.clock = [this] { return clock; };
    options.overridesPath = overrides.filePath(QStringLiteral("overrides.plist"));
    if (!environment.isEmpty())
      platform::PropertyList::write(options.overridesPath, QVariantMap{{"Environment", environment}});
    window = std::make_unique<MainWindowController>(fake, options);
    // The first internet check follows the window's first drawing.
    const int checks = probe->checks;
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return probe->checks > checks; }, std::chrono::seconds(5)));
    return *window;
  }
  NotificationViewController& banners() { return *window->notificationBar(); }
  QString bannerText() {
    const auto shown = banners().currentNotification();
    return shown ? shown->shownText() : QString();
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  std::shared_ptr<FakeReachabilityProbe> probe = std::make_shared<FakeReachabilityProbe>(true);
  double clock = 1000000.0;
  QTemporaryDir overrides;
  std::unique_ptr<MainWindowController> window;
};

TEST_F(MainWindowTest, FirstStartShowsTheWelcomePageOverTheHubOnce) {
  auto& w = open();
  NavigationController* stack = w.navigationController();
  ASSERT_EQ(stack->viewControllers().size(), 2);
  EXPECT_EQ(PageStackController::pageName(stack->viewControllers().at(0)), "DeviceHubViewController");
  EXPECT_EQ(stack->topViewController(), w.welcomeViewController());
  // Shown once it is on screen, not before.
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QString::fromLatin1(kWelcomeShownKey)));
  w.show();
  EXPECT_TRUE(ostrel::test::waitUntil(
      [] { return platform::UserDefaults::standard().boolForKey(QString::fromLatin1(kWelcomeShownKey)); }));
  // The navigation bar asks for the ANT stick's state as it is built.
  EXPECT_EQ(fake.selectors(), (QList<QByteArray>{"antHostStatus", "checkForNotifications"}));
  w.resize(1000, 700);
  saveSnapshot(&w, QStringLiteral("main-window-welcome"));

  // Get Started goes back to the hub; the next window has no welcome page.
  static_cast<WelcomeViewController*>(w.welcomeViewController())->getStartedButton()->click();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return stack->viewControllers().size() == 1; }));
  window.reset();
  auto& again = open();
  EXPECT_EQ(again.navigationController()->viewControllers().size(), 1);
  EXPECT_EQ(again.welcomeViewController(), nullptr);
  saveSnapshot(&again, QStringLiteral("main-window"));
}

TEST_F(MainWindowTest, WelcomePageSetsGlobalBannersAside) {
  platform::UserDefaults::standard().setBool(false, QString::fromLatin1(kWelcomeShownKey));
  auto& w = open();
  ASSERT_NE(w.welcomeViewController(), nullptr);
  ASSERT_EQ(w.navigationController()->topViewController(), w.welcomeViewController());
  // A global banner (the service's maintenance notice) posted while the page shows waits.
  banners().postNotification(BannerRequest{QStringLiteral("Meanwhile"), 3});
  EXPECT_EQ(bannerText(), "");
  w.navigationController()->popToRootViewControllerAnimated(false);
  EXPECT_EQ(bannerText(), "Meanwhile") << "global banners posted under the welcome page come once it goes";
  banners().dismissAllGlobalNotifications();
  probe->reachable = false;
  w.reachability().verifyNetworkConnection();
  EXPECT_EQ(bannerText(), "No internet connection. Dodoze Ostrel needs the internet to check for updates.");
}

// The race of a first start: the first device's dashboard is asked for as the welcome page is
// pushed, before the window is on screen (the hub opens a dashboard by resetting the stack to
// its root and pushing it). The welcome page stays on top, the dashboard waits under it, no
// flag is set for a page that was not shown, and no global banner covers the page.
TEST_F(MainWindowTest, ADeviceArrivingWithTheFirstStartWaitsUnderTheWelcomePage) {
  MainWindowController::Options options;
  options.reachabilityProbe = probe;
  options.clock = [this] { return clock; };
  options.overridesPath = overrides.filePath(QStringLiteral("overrides.plist"));
  window = std::make_unique<MainWindowController>(fake, options);
  MainWindowController& w = *window;
  NavigationController* stack = w.navigationController();
  // In the same turn of the event loop as the welcome page's push.
  QWidget* dashboard = PageFactory::createPage(QStringLiteral("DashboardViewController"),
                                               PageContext{stack, w.notificationViewController()});
  ASSERT_NE(dashboard, nullptr);
  stack->resetToRootAndPushViewController(dashboard, true);
  EXPECT_EQ(stack->topViewController(), w.welcomeViewController());
  banners().postNotification(BannerRequest{QStringLiteral("Maintenance tonight"), 3});
  w.show();
  ASSERT_TRUE(ostrel::test::waitUntil(
      [] { return platform::UserDefaults::standard().boolForKey(QString::fromLatin1(kWelcomeShownKey)); }));
  EXPECT_EQ(stack->topViewController(), w.welcomeViewController());
  EXPECT_EQ(bannerText(), "") << "no global banner covers the welcome page";
  saveSnapshot(&w, QStringLiteral("main-window-welcome-over-device"));

  // Get Started: the device's dashboard that waited, and the held banner.
  static_cast<WelcomeViewController*>(w.welcomeViewController())->getStartedButton()->click();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return stack->topViewController() == dashboard; }));
  EXPECT_EQ(stack->viewControllers().size(), 2);
  EXPECT_EQ(bannerText(), "Maintenance tonight");
}

TEST_F(MainWindowTest, EnvironmentTitleAndBanner) {
  struct Case {
    QString environment;
    QString title;
    QString banner;
  };
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  const std::vector<Case> cases = {
      {"", "Dodoze Ostrel", ""},
      {"Production", "Dodoze Ostrel", ""},
      {"Test", "Dodoze Ostrel - Test Server", "Dodoze Ostrel is connected to the Test server environment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.toStdString());
    QFile::remove(overrides.filePath(QStringLiteral("overrides.plist")));
    open(c.environment);
    EXPECT_EQ(window->windowTitle(), c.title);
    EXPECT_EQ(bannerText(), c.banner);
  }
  window->resize(1000, 700);
  saveSnapshot(window.get(), QStringLiteral("main-window-test-environment"));
}

TEST_F(MainWindowTest, NoInternetBannerAtOnceThenAfterLongerPauses) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  probe->reachable = false;
  auto& w = open();
  ReachabilityMonitor& monitor = w.reachability();
  EXPECT_EQ(bannerText(), "No internet connection. Dodoze Ostrel needs the internet to check for updates.");
  EXPECT_EQ(monitor.counter(), 1);
  // Runs a check every 30 seconds of the clock from `from` to `to`; the times a banner came.
  auto run = [&](double from, double to) {
    QList<double> posted;
    for (double t = from; t <= to; t += 30) {
      clock = 1000000.0 + t;
      const int before = monitor.counter();
      monitor.verifyNetworkConnection();
      if (monitor.counter() != before ||
          (before == 0 && !monitor.hasInternetConnection() && monitor.lastInternetBannerDisplay() == clock))
        posted << t;
    }
    return posted;
  };
  // Banners after more than 300, then more than 600 seconds: at the first check after each pause.
  EXPECT_EQ(run(30, 1200), (QList<double>{330, 960}));
  EXPECT_EQ(monitor.counter(), 3);

  probe->reachable = true;
  clock += 30;
  monitor.verifyNetworkConnection();
  EXPECT_TRUE(monitor.hasInternetConnection());
  EXPECT_EQ(monitor.counter(), 0);
  EXPECT_EQ(banners().currentNotification(), nullptr);

  // A new loss: a banner at once, then after more than 300 seconds again.
  probe->reachable = false;
  const double lost = clock - 1000000.0 + 30;
  EXPECT_EQ(run(lost, lost + 330), (QList<double>{lost, lost + 330}));
}

TEST_F(MainWindowTest, NoInternetBannerTakesThePlaceOfTheEnvironmentWarning) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  open(QStringLiteral("Test"));
  EXPECT_TRUE(bannerText().contains("Test server"));
  probe->reachable = false;
  window->reachability().verifyNetworkConnection();
  EXPECT_TRUE(bannerText().startsWith("No internet"));
  probe->reachable = true;
  window->reachability().verifyNetworkConnection();
  EXPECT_EQ(banners().currentNotification(), nullptr) << "the type-2 banner shown is dismissed";
}

TEST_F(MainWindowTest, WindowStateIsReportedToTheService) {
  auto& w = open();
  w.show();
  fake.clearCalls();
  w.showMinimized();
  QCoreApplication::processEvents();
  w.showNormal();
  QCoreApplication::processEvents();
  w.close();
  QList<bool> reported;
  for (const auto& call : fake.calls()) {
    if (call.selector != "setIsClientWindowStatusOpen:") continue;
    Decoder decoder(call.arguments);
    const bool open = decoder.decodeBool();
    // Restoring may both activate and de-minimize the window: one state, told twice.
    if (reported.isEmpty() || reported.last() != open) reported << open;
  }
  EXPECT_EQ(reported, (QList<bool>{false, true, false}));
}

// A restart opens the window as the user left it: its size, and maximised when it was.
TEST_F(MainWindowTest, TheWindowKeepsItsSizeAcrossStarts) {
  auto& first = open();
  first.show();
  first.resize(1234, 777);
  QCoreApplication::processEvents();
  first.close();
  window.reset();
  auto& second = open();
  second.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(second.size(), QSize(1234, 777));
  second.showMaximized();
  QCoreApplication::processEvents();
  window.reset();  // quitting, with the window still open
  auto& third = open();
  third.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(third.isMaximized());
}

TEST_F(MainWindowTest, ServerNotificationsBecomeBanners) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  open();
  DodozeNotification notice;
  notice.title = QStringLiteral("Maintenance");
  notice.message = QStringLiteral("Tonight from 22:00");
  notice.level = DodozeNotification::kLevelImportant;
  fake.fire([&](IPCClientListener& l) { l.notificationsAvailable({notice}); });
  EXPECT_EQ(bannerText(), "Maintenance: Tonight from 22:00");
}

TEST_F(MainWindowTest, NewDeviceArrivalPostsTheBanner) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  auto& w = open();
  // The stand-in hub does not hide the bar.
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return w.navBarViewController()->isExpanded(); }));
  const auto device = ClientDeviceInfo::fromCardInfo(3001, QStringLiteral("Forelan 245"), QString(), {});
  fake.fire([&](IPCClientListener& l) { l.newDeviceConnected(device); });
  EXPECT_EQ(bannerText(), "A new device was found. Click here to add it.");
  w.resize(1000, 700);
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    return banners().displayedNotification() == banners().currentNotification() && banners().topOffset() == 0;
  }));
  QCoreApplication::processEvents();
  saveSnapshot(&w, QStringLiteral("main-window-new-device"));
}

// A page that keeps a banner while it is shown takes it back as it goes, also when the window
// closes with it: the bar is still there then.
TEST_F(MainWindowTest, PagesGoBeforeTheBannerBarSoThatTheyTakeTheirBannersBack) {
  platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey));
  auto& w = open();
  struct BannerPage : QWidget {
    BannerPage(BannerBar& bar, bool& barWasThere)
        : mBar(bar), mBarObject(dynamic_cast<QObject*>(&bar)), mBarWasThere(barWasThere) {
      mBanner = PageNotification::notificationWithDisplayText(QStringLiteral("Kept while shown"), kBannerTypeGlobal,
                                                              kBannerDisplayInformation, 0);
      mBar.postNotification(mBanner);
    }
    ~BannerPage() override {
      mBarWasThere = !mBarObject.isNull();
      if (mBarWasThere) mBar.dismissNotification(mBanner);
    }
    BannerBar& mBar;
    QPointer<QObject> mBarObject;
    bool& mBarWasThere;
    PageNotificationPtr mBanner;
  };
  bool barWasThere = false;
  w.navigationController()->pushViewController(new BannerPage(banners(), barWasThere), false);
  window.reset();
  EXPECT_TRUE(barWasThere);
}

TEST_F(MainWindowTest, SplashWindowIsDrawn) {
  SplashScreenWindowController splash;
  const QString path = saveSnapshot(&splash, QStringLiteral("splash"));
  ASSERT_FALSE(path.isEmpty());
  const QImage image(path);
  EXPECT_EQ(image.size(), QSize(480, 300) * splash.devicePixelRatio());
}

}  // namespace
