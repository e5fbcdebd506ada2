// The navigation bar: how pages shape it (NavBarAware), the order of hide requests, home and
// back with guarding pages, the switch of the active item, the new-device banner, navigation
// requests (busy refusal, force), and the alerts for the service's reports about the current
// device (reaction per code, follow-up calls, the modal-error flag). Drawn with a device and
// with an account for the reviewer.

#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/SoundSamples.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using ostrel::uitest::saveSnapshot;

// A page that shapes the bar.
class AwarePage : public QWidget,
                  public NamedPage,
                  public HidesNavBar,
                  public ShowsBackButton,
                  public DisablesHomeButton,
                  public AnnouncesNavBarWishes {
  Q_OBJECT

 public:
  bool mHide = false, mBack = false, mDisableHome = false;
  QString mName;  // the name it is recorded under (none: its class's)
  QString recordedName() const override { return mName; }
  bool hideNavBar() const override { return mHide; }
  bool showBackButton() const override { return mBack; }
  bool disableHomeButton() const override { return mDisableHome; }
  void setHide(bool v) { mHide = v, navBarWishChanged(NavBarPart::kHidden); }
  void setDisableHome(bool v) { mDisableHome = v, navBarWishChanged(NavBarPart::kHomeDisabled); }
};

// A page whose back button never changes: it announces no changes.
class FixedBackPage : public QWidget, public ShowsBackButton {
  Q_OBJECT

 public:
  bool showBackButton() const override { return true; }
};

// A page that guards going home and leaving.
class GuardPage : public QWidget, public HomeGuard, public LeaveGuard {
  Q_OBJECT

 public:
  bool allowHome = true, allowLeave = true;
  int asked = 0;
  bool mayReturnHome() override { return allowHome; }
  void shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) override {
    ++asked;
    decided(allowHome);
  }
  bool mayLeavePage() override { return allowLeave; }
};

namespace {

constexpr quint32 kUnit = 4242, kOther = 777;

class FakeHub final : public DeviceHubNavigation {
 public:
  void navigateToDevice(const ClientDevice& device) override { devices << device.unitID(); }
  void navigateToAccount(const QString& guid, quint32 status) override { accounts << qMakePair(guid, status); }
  QList<quint32> devices;
  QList<QPair<QString, quint32>> accounts;
};

class FakeSignIn final : public SignInPrompts {
 public:
  void showMissingOAuthAlert(QWidget*, const QString& model, bool wasRefused,
                             std::function<void(bool)> settled) override {
    pending = std::move(settled);
    ++asked;
    askedFor = model;
    refused = wasRefused;
  }
  void promptForOAuth(QWidget*) override { ++prompts; }
  void displayIncorrectTimeError(QWidget*, std::function<void()> told) override {
    ++clockAlerts;
    if (told) told();
  }
  std::function<void(bool)> pending;
  int asked = 0, prompts = 0, clockAlerts = 0;
  QString askedFor;
  bool refused = false;
};

// The shared active item binds to the first service client it sees; it gets one that lives as
// long as the test program.
FakeIpcClient& sharedItemsClient() {
  static FakeIpcClient* client = [] {
    auto* c = new FakeIpcClient;
    ServiceClient::setShared(c);
    return c;
  }();
  return *client;
}

ClientDevicePtr makeDevice(quint32 unit, const char* name, qint32 mountType = 0, bool connected = true) {
  ClientDevice::Fields f;
  f.unitID = unit;
  f.name = QString::fromLatin1(name);
  f.model = QStringLiteral("Stride 945");
  f.mountType = mountType;
  f.connected = connected;
  return std::make_shared<const ClientDevice>(f);
}

Error syncError(qint64 code, const QVariantMap& info = {}) { return Error(QStringLiteral("KinexaSync"), code, info); }

class NavBarTest : public ::testing::Test {
 protected:
  NavBarTest() {
    sharedItemsClient();
    env.useStrings({});  // texts are their keys
    fake.setListening(true);
    fake.setupConnection();
    host.resize(900, 200);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    root = new AwarePage;
    root->mHide = true;  // the hub hides the bar
    stack.setRootViewController(root, false);
    bar = new NavBarViewController(fake, stack, banners, active, pending, {&hub, nullptr, &signIn}, &host);
    layout->addWidget(bar);
    layout->addWidget(banners.view());
    layout->addStretch(1);
    bar->collapse(false);
    settle();  // the root page's wishes are applied
    EXPECT_FALSE(bar->isExpanded());
  }
  ~NavBarTest() override {
    delete bar;
    active.reset();
    pending.reset();
  }

  // Lets queued work and the bar's delays run.
  void settle() { ostrel::test::runQueuedWork(); }
  // The bar acts on each request to show or hide it 0.25 s (scaled) later, in turn: once those
  // have come, the last one's state holds.
  bool expandsTo(bool expanded) {
    return ostrel::uitest::timersDueWithin(0.25) &&
           ostrel::test::waitUntil([&] { return bar->isExpanded() == expanded; });
  }
  void makeCurrent(ClientDevicePtr device) {
    active.setDevice(std::move(device));
    settle();
  }
  QToolButton* home() { return bar->findChild<QToolButton*>(QStringLiteral("homeButton")); }
  QString text(const char* name) { return static_cast<QLabel*>(bar->part(name))->text(); }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  QWidget host;
  NavigationController stack{QRect(0, 0, 900, 500)};
  ostrel::uitest::ProgramBannerBar banners;
  ActiveItem& active = ActiveItem::sharedInstance();
  PendingItem& pending = PendingItem::sharedInstance();
  FakeHub hub;
  FakeSignIn signIn;
  AwarePage* root = nullptr;
  NavBarViewController* bar = nullptr;
};

TEST_F(NavBarTest, NavBarAwarePagesShapeTheBar) {
  struct Case {
    const char* name;
    std::function<QWidget*()> page;
    bool expanded, backVisible, homeEnabled;
  };
  const std::vector<Case> cases = {
      {"a page without the protocol: defaults", [] { return new QWidget; }, true, false, true},
      {"hide",
       [] {
         auto* p = new AwarePage;
         p->mHide = true;
         return p;
       },
       false, false, true},
      {"back button",
       [] {
         auto* p = new AwarePage;
         p->mBack = true;
         return p;
       },
       true, true, true},
      {"a back button without a change signal", [] { return new FixedBackPage; }, true, true, true},
      {"home disabled",
       [] {
         auto* p = new AwarePage;
         p->mDisableHome = true;
         return p;
       },
       true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack.pushViewController(c.page(), false);
    // The page's wishes arrive on later turns of the event loop (the hide after its delay); the
    // checks below say which one did not.
    (void)QTest::qWaitFor(
        [&] {
          return bar->isExpanded() == c.expanded &&
                 (bar->part("backBarBox")->height() == NavBarViewController::kBackBarHeight) == c.backVisible &&
                 home()->isEnabled() == c.homeEnabled;
        },
        5000);
    EXPECT_EQ(bar->isExpanded(), c.expanded);
    EXPECT_EQ(bar->part("backBarBox")->height() == NavBarViewController::kBackBarHeight, c.backVisible);
    EXPECT_EQ(home()->isEnabled(), c.homeEnabled);
    EXPECT_EQ(bar->part("signOutButton")->isEnabled(), c.homeEnabled);
    stack.popToRootViewControllerAnimated(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isExpanded() && home()->isEnabled(); }, 5000));
  }
  EXPECT_FALSE(bar->isExpanded()) << "the hub hides the bar";

  // A shown page's changes are followed; a popped page's are not.
  auto* page = new AwarePage;
  stack.pushViewController(page, false);
  settle();
  page->setHide(true);
  settle();
  EXPECT_FALSE(bar->isExpanded());
  page->setDisableHome(true);
  settle();
  EXPECT_FALSE(home()->isEnabled());
  EXPECT_TRUE(home()->toolTip().isEmpty());
  page->setDisableHome(false);
  settle();
  EXPECT_EQ(home()->toolTip(), "DodozeOstrelHome");

  // Only the page shown: one under another page it covers tells the bar nothing.
  auto* above = new AwarePage;
  stack.pushViewController(above, false);
  settle();
  ASSERT_TRUE(expandsTo(true));
  page->setHide(true);
  page->setDisableHome(true);
  settle();
  EXPECT_TRUE(expandsTo(true)) << "the page below collapsed the bar";
  EXPECT_TRUE(home()->isEnabled()) << "the page below disabled home";
  above->setDisableHome(true);
  settle();
  EXPECT_FALSE(home()->isEnabled());
}

// The update details of the sample "Rex's Wessel 20" below the bar, with the shipped texts: the
// page's back button is shown and takes the user back.
TEST_F(NavBarTest, APageWithAFixedBackButtonShowsIt) {
  env.useShippedStrings();
  auto device = std::make_shared<const ClientDevice>(sound_samples::device());
  makeCurrent(device);
  QWidget window;
  window.resize(900, 640);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  NavigationController pages{QRect(0, 0, 900, 520)};
  ostrel::uitest::ProgramBannerBar pageBanners;
  auto* hubPage = new AwarePage;
  hubPage->mHide = true;
  pages.setRootViewController(hubPage, false);
  // Gone before the stack it watches.
  const std::unique_ptr<NavBarViewController> shownBar(
      new NavBarViewController(fake, pages, pageBanners, active, pending, {&hub, nullptr, &signIn}, &window));
  layout->addWidget(shownBar.get());
  layout->addWidget(pageBanners.view());
  layout->addWidget(pages.view(), 1);
  window.show();
  settle();

  // The dashboard's page, made through its door as the dashboard's pods open it.
  ASSERT_TRUE(ostrel::uitest::registerPagesOf("registerDashboardPages"));
  QWidget* details = doors::open<doors::ViewDetailsPage>(PageContext{&pages, &pageBanners},
                                                         {.updateGroup = sound_samples::updateGroup()});
  ASSERT_NE(details, nullptr);
  ASSERT_EQ(qobject_cast<PlaceholderPage*>(details), nullptr) << "the page itself, not a stand-in";
  pages.pushViewController(details, false);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return shownBar->part("backBarBox")->height() == NavBarViewController::kBackBarHeight; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownBar->isExpanded(); }, 5000));
  settle();
  saveSnapshot(&window, QStringLiteral("nav-bar-update-details-back"));
  shownBar->backButtonPressed();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pages.viewControllers().size() == 1; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownBar->part("backBarBox")->height() == 0; }, 5000));
}

TEST_F(NavBarTest, LastHideRequestWins) {
  bar->setNavBarHidden(false);
  bar->setNavBarHidden(true);
  bar->setNavBarHidden(false);
  EXPECT_FALSE(bar->isExpanded()) << "requests act 0.25 seconds later";
  settle();
  EXPECT_TRUE(expandsTo(true));
  // A device going away and an account coming: hidden, then shown.
  makeCurrent(makeDevice(kUnit, "Runner"));
  active.setDevice(nullptr);
  active.setAccount(std::make_shared<const Account>(QStringLiteral("guid-1"), QStringLiteral("skipper@example.invalid"),
                                                    QStringLiteral("Sea Breeze")));
  settle();
  EXPECT_TRUE(expandsTo(true));
}

TEST_F(NavBarTest, HomeAndBackAskTheGuardingPage) {
  auto* guard = new GuardPage;
  stack.pushViewController(guard, false);
  settle();
  const auto goHome = [&] {
    std::optional<bool> went;
    bar->goHomeAnimated(false, [&](bool home) { went = home; });
    return went;
  };
  guard->allowHome = false;
  EXPECT_EQ(goHome(), false);
  EXPECT_EQ(stack.viewControllers().size(), 2);
  EXPECT_EQ(guard->asked, 1);
  guard->allowHome = true;
  guard->allowLeave = false;
  EXPECT_EQ(goHome(), false) << "leaving is asked first";
  EXPECT_EQ(guard->asked, 1);
  bar->backButtonPressed();
  EXPECT_EQ(stack.viewControllers().size(), 2);
  guard->allowLeave = true;
  banners.setFilterUnitID(kUnit);
  EXPECT_EQ(goHome(), true);
  stack.finishAnimation();
  EXPECT_EQ(stack.viewControllers().size(), 1);
  EXPECT_FALSE(banners.filterUnitID().has_value()) << "going home clears the banner filter";
}

TEST_F(NavBarTest, ShowsTheDeviceAndItsConnection) {
  struct Case {
    const char* name;
    ClientDevicePtr device;
    bool antStick;
    const char* shownName;
    const char* connection;
  };
  const std::vector<Case> cases = {
      {"USB, connected", makeDevice(kUnit, "Runner"), false, "Runner", "UsbConnected"},
      {"USB, no name: the model", makeDevice(kUnit, "", 0, false), false, "Stride 945", "UsbDisconnected"},
      {"ANT follows the stick, not the device", makeDevice(kUnit, "Tracker", 3, false), true, "Tracker",
       "AntStickConnected"},
      {"ANT without the stick", makeDevice(kUnit, "Tracker", 2, true), false, "Tracker", "AntStickDisconnected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar->antStickConnectionChanged(c.antStick);
    makeCurrent(c.device);
    EXPECT_EQ(text("deviceNameField"), c.shownName);
    EXPECT_EQ(text("connectionStatus"), c.connection);
    EXPECT_EQ(banners.filterUnitID(), kUnit);
  }
  EXPECT_TRUE(expandsTo(true));
  env.useShippedStrings();
  bar->antStickConnectionChanged(true);
  makeCurrent(makeDevice(kUnit, "Dodoze Stride 945"));
  banners.postNotification(PageNotification::notificationForDevice(
      kUnit, localizedString(QStringLiteral("PreferredActivityTrackerErrorBanner")), 3, kBannerDisplayWarning));
  settle();
  host.show();
  ASSERT_TRUE(ostrel::uitest::animationsEnded(&host));
  bar->finishSlide();
  banners.finishSlide();
  EXPECT_FALSE(saveSnapshot(&host, QStringLiteral("nav-bar-device")).isEmpty());
  // A newer copy of the current device is taken; another device's is not.
  auto renamed = *makeDevice(kUnit, "Renamed");
  fake.fire([&](IPCClientListener& l) { l.deviceUpdated(renamed, 0); });
  fake.fire([&](IPCClientListener& l) { l.deviceUpdated(*makeDevice(kOther, "Other"), 0); });
  settle();
  EXPECT_EQ(text("deviceNameField"), "Renamed");
}

TEST_F(NavBarTest, ShowsTheAccountWithItsVessel) {
  active.setAccount(
      std::make_shared<const Account>(QStringLiteral("guid-1"), QStringLiteral("skipper@example.invalid"), QString()));
  settle();
  // The bar is slid away over the root page (its content hidden with it): what it shows once it
  // slides in is what is not hidden.
  EXPECT_FALSE(bar->part("vesselBox")->isHidden());
  EXPECT_TRUE(bar->part("deviceBox")->isHidden());
  EXPECT_EQ(text("vesselNameField"), "Vessel") << "no vessel name: the key's text";
  EXPECT_EQ(text("emailField"), "skipper@example.invalid");
  EXPECT_FALSE(bar->part("signOutButton")->isHidden());
  env.useShippedStrings();
  active.setAccount(std::make_shared<const Account>(QStringLiteral("guid-2"), QStringLiteral("skipper@example.invalid"),
                                                    QStringLiteral("Sea Breeze")));
  settle();
  EXPECT_EQ(text("vesselNameField"), "Sea Breeze");
  stack.pushViewController(new QWidget, false);  // a page that shows the bar
  settle();
  ASSERT_TRUE(expandsTo(true));
  host.show();
  ASSERT_TRUE(ostrel::uitest::animationsEnded(&host));
  bar->finishSlide();
  banners.finishSlide();
  EXPECT_FALSE(saveSnapshot(&host, QStringLiteral("nav-bar-account")).isEmpty());
}

TEST_F(NavBarTest, NewDeviceBannerOncePerUnit) {
  stack.pushViewController(new QWidget, false);  // the bar expanded
  settle();
  ASSERT_TRUE(expandsTo(true));
  const auto info = ClientDeviceInfo::fromCardInfo(kOther, QStringLiteral("New"), QString(), {});
  fake.fire([&](IPCClientListener& l) { l.newDeviceConnected(info); });
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "NewDeviceFoundBannerText");
  const auto first = banners.currentNotification();
  fake.fire([&](IPCClientListener& l) { l.newDeviceConnected(info); });
  EXPECT_EQ(banners.currentNotification(), first) << "a recorded banner: nothing new posted";
  fake.fire([&](IPCClientListener& l) { l.newDeviceDisconnected(info); });
  EXPECT_EQ(banners.currentNotification(), nullptr);
  EXPECT_FALSE(bar->hasNewDeviceBanner(kOther));
  fake.fire([&](IPCClientListener& l) { l.newDeviceConnected(info); });
  ASSERT_TRUE(banners.currentNotification());
  // Its action opens the device search in place of the stack.
  banners.currentNotification()->action()();
  stack.finishAnimation();
  ASSERT_EQ(stack.viewControllers().size(), 2);
  EXPECT_EQ(PageStackController::pageName(stack.topViewController()), "DeviceDetectionViewController");
}

TEST_F(NavBarTest, NavigateToDeviceRefusedWhileBusyUnlessForced) {
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*makeDevice(kUnit, "Runner")));
  auto navigate = [](bool force, bool sync) {
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavigateToDeviceNotification),
                                                       QVariantMap{{kNavigateToDeviceNotificationDeviceKey, kUnit},
                                                                   {kNavigateToDeviceNotificationSyncKey, sync},
                                                                   {kNavigateToDeviceNotificationForceKey, force}});
  };
  auto* guard = new GuardPage;
  stack.pushViewController(guard, false);
  settle();
  navigate(false, true);
  EXPECT_TRUE(hub.devices.isEmpty());
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "SyncErrorTitle");
  EXPECT_EQ(dialogs.alerts().at(0).informativeText, "SyncErrorBusy") << "the test table echoes keys";
  EXPECT_EQ(fake.count("startKinexaSync:autoUpdate:userInitated:") + fake.count("startKinexaSync:userInitated:"), 0);
  navigate(true, true);
  EXPECT_EQ(hub.devices, QList<quint32>{kUnit});
  EXPECT_EQ(fake.count("startKinexaSync:autoUpdate:userInitated:") + fake.count("startKinexaSync:userInitated:"), 1);
}

// Told only of a device the user has, by its name, and not while the bar shows that very device:
// a device the service found that the user never added (a new service's start finds every
// plugged device) asks nothing, nor does the one whose run is on screen.
TEST_F(NavBarTest, TheBusyAlertNamesADeviceTheUserHasAndNotTheOneShown) {
  auto navigate = [](quint32 unit) {
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavigateToDeviceNotification),
                                                       QVariantMap{{kNavigateToDeviceNotificationDeviceKey, unit}});
  };
  auto* guard = new GuardPage;
  stack.pushViewController(guard, false);
  settle();
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>());
  navigate(kOther);
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "a device the user never added";
  makeCurrent(makeDevice(kUnit, "Runner"));
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*makeDevice(kUnit, "Runner")));
  navigate(kUnit);
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "the device shown";
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*makeDevice(kOther, "Trail")));
  navigate(kOther);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).informativeText, "SyncErrorBusy");
  EXPECT_TRUE(hub.devices.isEmpty());
}

TEST_F(NavBarTest, HandledErrorCodes) {
  for (qint64 code : {203, 204, 207, 208, 209, 211, 215, 216, 251, 253, 401, 403, 803})
    EXPECT_TRUE(nav_bar::handlesError(code)) << code;
  for (qint64 code : {205, 210, 250, 402, 800, 0, -1}) EXPECT_FALSE(nav_bar::handlesError(code)) << code;
}

// The bar reacts to a failure once the short minimum has passed by the interface's clock, which
// stands until the test moves it: moves it well past the minimum and lets the bar's waiting timer,
// the clock's only reader then, ask it and react.
void react(ostrel::uitest::TestClock& clock) {
  clock.advance(2 * UIConstants::kMinimumDisplayShort);
  ASSERT_TRUE(clock.waitForReads(1));
}

TEST_F(NavBarTest, SyncFailureReactions) {
  struct Case {
    qint64 code;
    const char* alert;   // the alert's message key, or empty
    const char* window;  // the modal window's name, or empty
    int signIns;
    int clockAlerts;
  };
  const std::vector<Case> cases = {
      {203, "StepDataNoteTitle", "", 0, 0},
      {204, "", "PartialSyncFailureWindowController", 0, 0},
      {211, "", "PartialSyncFailureWindowController", 0, 0},
      {207, "ZantrioStorageLimitReached", "", 0, 0},
      {208, "ZantrioAppLimitReached", "", 0, 0},
      {215, "", "", 0, 1},
      {401, "", "", 1, 0},
      {403, "", "", 1, 0},
      {205, "", "", 0, 0},
  };
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int alerts = dialogs.alerts().size(), windows = dialogs.modalNames().size();
    fake.clearCalls();
    fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(c.code)); });
    EXPECT_EQ(fake.count("popLastSyncErrorForDevice:"), 1) << "taken from the service at once";
    // The bar's timer fires and finds the minimum not yet passed: nothing yet.
    ASSERT_TRUE(clock.waitForReads(1));
    EXPECT_EQ(dialogs.alerts().size(), alerts);
    EXPECT_EQ(dialogs.modalNames().size(), windows);
    EXPECT_EQ(signIn.asked + signIn.clockAlerts, 0);
    react(clock);
    EXPECT_EQ(dialogs.alerts().size() > alerts ? dialogs.alerts().last().messageKey : QString(),
              QString::fromLatin1(c.alert));
    EXPECT_EQ(dialogs.modalNames().size() > windows ? dialogs.modalNames().last() : QString(),
              QString::fromLatin1(c.window));
    EXPECT_EQ(signIn.asked, c.signIns);
    EXPECT_EQ(signIn.clockAlerts, c.clockAlerts);
    if (signIn.pending) {
      EXPECT_TRUE(bar->modalErrorFlag()) << "set until sign-in settles";
      std::exchange(signIn.pending, {})(true);
      EXPECT_EQ(fake.count("startKinexaSync:autoUpdate:userInitated:") + fake.count("startKinexaSync:userInitated:"),
                1);
      signIn.asked = 0;
    }
    signIn.clockAlerts = 0;
    EXPECT_FALSE(bar->modalErrorFlag());
  }
  // Another device's report is dropped, and not taken from the service.
  const int alerts = dialogs.alerts().size();
  fake.clearCalls();
  const int reads = clock.reads();
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kOther, syncError(208)); });
  EXPECT_EQ(clock.reads(), reads) << "no reaction waits";
  EXPECT_EQ(dialogs.alerts().size(), alerts);
  EXPECT_EQ(fake.count("popLastSyncErrorForDevice:"), 0);
}

// A device without a sign-in (one just added without an account) is asked to sign in, not told it
// lost its authorisation; the user may say Not Now. A refused sign-in says so.
TEST_F(NavBarTest, TheSignInAlertSaysWhetherTheSignInIsMissingOrRefusedAndCanBeDeclined) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(401)); });
  react(clock);
  ASSERT_EQ(signIn.asked, 1);
  EXPECT_FALSE(signIn.refused);
  EXPECT_EQ(signIn.askedFor, "Stride 945");
  std::exchange(signIn.pending, {})(false);
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(403)); });
  react(clock);
  ASSERT_EQ(signIn.asked, 2);
  EXPECT_TRUE(signIn.refused);
  std::exchange(signIn.pending, {})(false);

  // The prompts themselves: the alert, and Not Now opens no sign-in page.
  SignInPrompts prompts;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    dialogs.answerAlerts({1});
    std::optional<bool> settled;
    prompts.showMissingOAuthAlert(&host, QStringLiteral("Stride 945"), refused, [&](bool in) { settled = in; });
    ASSERT_FALSE(dialogs.alerts().isEmpty());
    const AlertSpec& alert = dialogs.alerts().last();
    EXPECT_EQ(alert.messageKey, refused ? "KinexaAuthorizationMissingTitle" : "KinexaSignInNeededTitle");
    EXPECT_EQ(alert.buttonKeys, (QStringList{"SignIn", "NotNow"}));
    if (!refused) {
      EXPECT_EQ(alert.informativeText, "KinexaSignInNeededBody") << "texts are their keys here";
    }
    EXPECT_EQ(settled, std::optional<bool>(false));
    EXPECT_EQ(dialogs.openSheet(), nullptr);
  }
}

// While the add-device wizard is on screen, a missing sign-in is its own step's business.
TEST_F(NavBarTest, TheWizardOnScreenKeepsTheSignInAlertAway) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  auto* wizardPage = new AwarePage;
  wizardPage->mName = QStringLiteral("AddDeviceWizardViewController");
  stack.pushViewController(wizardPage, false);
  settle();
  ostrel::uitest::TestClock clock;
  const int reads = clock.reads();
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(401)); });
  EXPECT_EQ(clock.reads(), reads) << "no reaction waits";
  EXPECT_EQ(signIn.asked, 0);
}

TEST_F(NavBarTest, AppLimitAlertTextAndSecondReportDroppedWhileOpen) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  int reactionsDuringAlert = 0;
  dialogs.setOnAlert([&](const AlertSpec&) {
    // A second report while the alert is open is dropped at once, or its reaction, run now while
    // the alert is still open, finds the flag set.
    const int reads = clock.reads();
    fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(208)); });
    if (clock.reads() != reads) react(clock);
    ++reactionsDuringAlert;
  });
  fake.fire([&](IPCClientListener& l) {
    l.kinexaSyncFailedForDevice(kUnit, syncError(208, {{"ZantrioAppsFailedNames", QStringList{"Weather", "Tides"}}}));
  });
  react(clock);
  dialogs.setOnAlert({});
  ASSERT_EQ(dialogs.alerts().size(), 1) << "the second report is dropped";
  EXPECT_EQ(reactionsDuringAlert, 1);
  EXPECT_EQ(dialogs.alerts().at(0).informativeText,
            QString::fromUtf8("ZantrioAppLimitBody1\n\n\u2022 Weather\n\u2022 Tides\n\nZantrioAppLimitBody2"));
  // With no names the two texts are three line breaks apart.
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(208)); });
  react(clock);
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(dialogs.alerts().at(1).informativeText, "ZantrioAppLimitBody1\n\n\nZantrioAppLimitBody2");
}

TEST_F(NavBarTest, RePairSheetForDevicesNeedingAntAuthentication) {
  ClientDevice::Fields f = makeDevice(kUnit, "Tracker", 3)->fields();
  f.needsAntAuthentication = true;
  makeCurrent(std::make_shared<const ClientDevice>(f));
  ostrel::uitest::TestClock clock;
  QDialog* sheet = nullptr;
  dialogs.setOnSheet([&](QDialog* s) { sheet = s; });
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(208)); });
  react(clock);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->objectName(), "RePairDeviceWindowController");
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "in place of the code's own reaction";
  EXPECT_TRUE(bar->modalErrorFlag());
  fake.clearCalls();
  sheet->done(1);
  EXPECT_FALSE(bar->modalErrorFlag());
  EXPECT_EQ(fake.count("startKinexaSync:autoUpdate:userInitated:") + fake.count("startKinexaSync:userInitated:"), 1);
}

TEST_F(NavBarTest, AppInstallFailureBannerDoesNotSetTheFlag) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  fake.clearCalls();
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(251)); });
  react(clock);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "CannotInstallAppOrWidget");
  EXPECT_EQ(banners.currentNotification()->actionTitle(), "Learn More");
  EXPECT_EQ(banners.currentNotification()->unitID(), kUnit);
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_FALSE(bar->modalErrorFlag());
}

TEST_F(NavBarTest, UpdateCheckFailureAsksForSignInOnlyFor401) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, syncError(403)); });
  react(clock);
  EXPECT_EQ(signIn.asked, 0);
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, syncError(401)); });
  react(clock);
  ASSERT_EQ(signIn.asked, 1);
  fake.clearCalls();
  std::exchange(signIn.pending, {})(true);
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
}

TEST_F(NavBarTest, WifiAccountAlertFollowUps) {
  ClientDevice::Fields f = makeDevice(kUnit, "Runner")->fields();
  f.nameToDataTypes.insert(QStringLiteral("WiFiConfiguration"), {});
  f.isSupportedByKinexa = true;
  makeCurrent(std::make_shared<const ClientDevice>(f));
  auto* dashboard = new ostrel::uitest::NamedTestPage(QStringLiteral("DashboardViewController"));
  stack.pushViewController(dashboard, false);
  settle();
  dialogs.answerAlerts({0});
  dialogs.answerSuppression({true});
  fake.clearCalls();
  bar->displayWifiKinexaAccountAlert();
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "WifiNoKinexaTitle");
  EXPECT_TRUE(dialogs.alerts().at(0).firstButtonWithoutDefault);
  EXPECT_EQ(fake.count("setHasIgnoredWifiNoKinexaAccountPrompt:forDevice:"), 1);
  stack.finishAnimation();
  EXPECT_EQ(PageStackController::pageName(stack.topViewController()), "ManageDeviceViewController");
  EXPECT_FALSE(bar->modalErrorFlag());
}

// A finished read of the device's sign-in or Wi-Fi settings.
DeviceOpProgress finishedRead(quint64 operationType, const std::optional<ProgressResponse>& response,
                              qint32 phase = 8) {
  MutableDeviceOpProgress progress(OperationToken(QStringLiteral("read"), operationType));
  progress.setPhase(phase);
  progress.setInfo(ProgressInfo{.response = response});
  return progress.copy();
}

TEST_F(NavBarTest, FinishedSettingsReadsAskForAnAccount) {
  const AccessPoint stored;
  struct Case {
    const char* name;
    quint64 operationType;
    std::optional<ProgressResponse> response;
    bool supportedByKinexa;
    qint32 mountType;
    qint32 phase;
    quint32 unit;
    const char* alert;  // nullptr: none
  };
  const auto oauth = [](bool needs) { return std::optional<ProgressResponse>(ReadOauthSettingsResponse(needs)); };
  const auto wifi = [&](bool needs, bool withStored) {
    return std::optional<ProgressResponse>(ReadWifiSettingsResponse(
        withStored ? QList<AccessPoint>{stored} : QList<AccessPoint>{}, {}, needs, 7, 3, std::nullopt));
  };
  const std::vector<Case> cases = {
      {"sign-in read needing credentials", kOperationTypeReadOauth, oauth(true), true, 0, 8, kUnit,
       "LteNeedCredentialsHeader"},
      {"sign-in read with credentials", kOperationTypeReadOauth, oauth(false), true, 0, 9, kUnit, nullptr},
      {"sign-in read still running", kOperationTypeReadOauth, oauth(true), true, 0, 3, kUnit, nullptr},
      {"another device's read", kOperationTypeReadOauth, oauth(true), true, 0, 8, kOther, nullptr},
      {"failed read: no response", kOperationTypeReadOauth, std::nullopt, true, 0, 10, kUnit, nullptr},
      {"Wi-Fi read, supported device with stored networks", kOperationTypeWifiRead, wifi(true, true), true, 0, 8, kUnit,
       "WifiNoKinexaTitle"},
      {"Wi-Fi read, unsupported device without networks", kOperationTypeWifiRead, wifi(true, false), false, 0, 8, kUnit,
       "WifiNoKinexaSupportTitle"},
      {"Wi-Fi read, unsupported device with stored networks", kOperationTypeWifiRead, wifi(true, true), false, 0, 8,
       kUnit, nullptr},
      {"Wi-Fi read with credentials", kOperationTypeWifiRead, wifi(false, false), true, 0, 8, kUnit, nullptr},
      {"Wi-Fi read of an ANT device", kOperationTypeWifiRead, wifi(true, false), true, 3, 8, kUnit, nullptr},
      {"another operation", kOperationTypeWifiWrite, wifi(true, false), true, 0, 8, kUnit, nullptr},
  };
  auto* dashboard = new ostrel::uitest::NamedTestPage(QStringLiteral("DashboardViewController"));
  stack.pushViewController(dashboard, false);
  dialogs.answerAlerts({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});  // "No Thanks"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientDevice::Fields f = makeDevice(kUnit, "Runner", c.mountType)->fields();
    f.nameToDataTypes.insert(QStringLiteral("WiFiConfiguration"), {});
    f.isSupportedByKinexa = c.supportedByKinexa;
    makeCurrent(std::make_shared<const ClientDevice>(f));
    const qsizetype before = dialogs.alerts().size();
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(finishedRead(c.operationType, c.response, c.phase), c.unit);
    });
    settle();
    ASSERT_EQ(dialogs.alerts().size(), before + (c.alert ? 1 : 0));
    if (c.alert) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, c.alert);
    }
    EXPECT_FALSE(bar->modalErrorFlag());
  }
  // An alert of the bar already open: a finished read asks for nothing more.
  makeCurrent(makeDevice(kUnit, "Runner"));
  const qsizetype before = dialogs.alerts().size();
  dialogs.answerAlerts({0});
  dialogs.setOnAlert([&](const AlertSpec&) {
    fake.fire(
        [&](IPCClientListener& l) { l.updateStateChanged(finishedRead(kOperationTypeReadOauth, oauth(true)), kUnit); });
  });
  fake.fire(
      [&](IPCClientListener& l) { l.updateStateChanged(finishedRead(kOperationTypeReadOauth, oauth(true)), kUnit); });
  settle();
  EXPECT_EQ(dialogs.alerts().size(), before + 1);
  EXPECT_EQ(signIn.prompts, 1) << "the first button opens sign-in";
}

class RecordingConsents final : public NewConsentsCheck {
 public:
  void checkForConsents(const Capabilities&, quint32 unitId, bool supportsKinexa, bool supportsDriveLogs, bool cache,
                        const QVariantList& consentTypes) override {
    checks << QVariantList{unitId, supportsKinexa, supportsDriveLogs, cache, consentTypes};
  }
  QList<QVariantList> checks;
};

TEST_F(NavBarTest, NewConsentsOfTheCurrentDeviceGoToTheConsentCheck) {
  RecordingConsents consents;
  delete bar;
  bar = new NavBarViewController(fake, stack, banners, active, pending, {&hub, nullptr, &signIn, &consents}, &host);
  ClientDevice::Fields f = makeDevice(kUnit, "Drive")->fields();
  f.nameToDataTypes.insert(QStringLiteral("DriveLog"), {});
  f.isSupportedByKinexa = true;
  makeCurrent(std::make_shared<const ClientDevice>(f));
  fake.fire([&](IPCClientListener& l) { l.unknownConsentsDetected(kOther, {1}); });
  fake.fire([&](IPCClientListener& l) { l.unknownConsentsDetected(kUnit, {1, 7}); });
  ASSERT_EQ(consents.checks.size(), 1) << "only the current device's";
  EXPECT_EQ(consents.checks.first(), (QVariantList{kUnit, true, true, false, QVariantList{1, 7}}));
  // Without a check the report is only logged.
  delete bar;
  bar = new NavBarViewController(fake, stack, banners, active, pending, {&hub, nullptr, &signIn}, &host);
  makeCurrent(std::make_shared<const ClientDevice>(f));
  fake.fire([&](IPCClientListener& l) { l.unknownConsentsDetected(kUnit, {1}); });
  EXPECT_EQ(consents.checks.size(), 1);
}

TEST_F(NavBarTest, ShowsTheSdCardByNameAndFiltersItsBanners) {
  active.setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(
      QStringLiteral("card-7"), QStringLiteral("Europe 2026"), QString(), QByteArray(), QString(), 0));
  settle();
  EXPECT_TRUE(expandsTo(true));
  EXPECT_EQ(text("deviceNameField"), "Europe 2026");
  EXPECT_EQ(text("connectionStatus"), "UsbConnected");
  EXPECT_EQ(banners.filteredUniqueID(), QStringLiteral("card-7"));
  // The card taken out and put back: the header follows; another card changes nothing.
  const auto cardNamed = [](const char* id) {
    return DodozeUpdatableSdCard(QString::fromLatin1(id), QStringLiteral("Europe 2026"), QString(), QByteArray(),
                                 QString(), 0);
  };
  fake.fire([&](IPCClientListener& l) { l.updatableSdCardDisconnected(cardNamed("card-8")); });
  EXPECT_EQ(text("connectionStatus"), "UsbConnected");
  fake.fire([&](IPCClientListener& l) { l.updatableSdCardDisconnected(cardNamed("card-7")); });
  EXPECT_EQ(text("connectionStatus"), "UsbDisconnected");
  fake.fire([&](IPCClientListener& l) { l.updatableSdCardConnected(cardNamed("card-7")); });
  EXPECT_EQ(text("connectionStatus"), "UsbConnected");
  env.useShippedStrings();
  bar->updateNavBarInfo();
  settle();
  host.show();
  ASSERT_TRUE(ostrel::uitest::animationsEnded(&host));
  bar->finishSlide();
  banners.finishSlide();
  EXPECT_FALSE(saveSnapshot(&host, QStringLiteral("nav-bar-sd-card")).isEmpty());
  active.setUpdatableSdCard(nullptr);
  settle();
  EXPECT_FALSE(banners.filteredUniqueID().has_value());
  EXPECT_TRUE(expandsTo(false));
}

TEST_F(NavBarTest, ActivityTrackerAlertIsDrawn) {
  // The program's own alert box for the report, drawn for the reviewer with the shipped texts:
  // its window is titled with its message, which its body shows whole.
  env.useShippedStrings();
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(203)); });
  ASSERT_TRUE(clock.waitForReads(1));
  react(clock);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  const AlertBox alert = QtDialogRunner::alertBox(dialogs.alerts().first(), nullptr);
  EXPECT_EQ(alert.box->windowTitle(), localizedString(QStringLiteral("StepDataNoteTitle")));
  EXPECT_EQ(alert.box->text(), localizedString(QStringLiteral("StepDataNoteTitle")));
  ASSERT_EQ(alert.buttons.size(), 2);
  EXPECT_EQ(alert.buttons.at(1)->text(), localizedString(QStringLiteral("ChangeActivityTracker")));
  EXPECT_FALSE(saveSnapshot(alert.box.get(), QStringLiteral("nav-alert-activity-tracker")).isEmpty());
}

}  // namespace

// By keys: Alt+Left goes back a page (from a page above the hub without a back button, to the
// hub), Alt+Home goes home, and the back button folded away with its bar is out of the tab chain.
TEST_F(NavBarTest, AltLeftGoesBackAltHomeGoesHomeAndAFoldedBackButtonTakesNoFocus) {
  host.show();
  QApplication::setActiveWindow(&host);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  makeCurrent(makeDevice(kUnit, "Runner"));
  QWidget* back = bar->part("backButton");
  stack.pushViewController(new AwarePage, false);
  settle();
  ASSERT_TRUE(expandsTo(true));
  EXPECT_EQ(bar->part("backBarBox")->height(), 0);
  EXPECT_FALSE(back->isVisible()) << "a button of no size is no stop of Tab";
  for (QWidget* stop : keyboard_walk::tabOrder(&host))
    EXPECT_FALSE(stop->size().isEmpty()) << stop->objectName().toStdString() << ": Tab stops on nothing";
  QTest::keyClick(&host, Qt::Key_Left, Qt::AltModifier);
  stack.finishAnimation();
  settle();
  EXPECT_EQ(stack.viewControllers().size(), 1) << "Alt+Left from the dashboard goes to the hub";

  stack.pushViewController(new AwarePage, false);
  auto* details = new AwarePage;
  details->mBack = true;
  stack.pushViewController(details, false);
  settle();
  ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
  QTest::keyClick(&host, Qt::Key_Left, Qt::AltModifier);
  stack.finishAnimation();
  settle();
  EXPECT_EQ(stack.viewControllers().size(), 2) << "Alt+Left goes back one page";
  QTest::keyClick(&host, Qt::Key_Home, Qt::AltModifier);
  stack.finishAnimation();
  settle();
  EXPECT_EQ(stack.viewControllers().size(), 1) << "Alt+Home goes home";
  // Home refused while a page disables it.
  auto* busy = new AwarePage;
  busy->mDisableHome = true;
  stack.pushViewController(busy, false);
  settle();
  ASSERT_TRUE(waitUntil([&] { return !home()->isEnabled(); }));
  QTest::keyClick(&host, Qt::Key_Home, Qt::AltModifier);
  settle();
  EXPECT_EQ(stack.viewControllers().size(), 2);
}

// A keyboard user on Back who goes home with Alt+Home, or on Home who presses it, goes on at the
// home page's first control: the bar's button folds away (the back bar with its page, the whole
// bar at the hub), and the focus is not left on nothing.
TEST_F(NavBarTest, GoingHomeFromTheBarsButtonsLeavesTheFocusOnTheHomePage) {
  static_cast<QVBoxLayout*>(host.layout())->insertWidget(2, stack.view(), 1);
  auto* tile = new QPushButton(QStringLiteral("first tile"), root);
  host.resize(900, 700);
  host.show();
  QApplication::setActiveWindow(&host);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  makeCurrent(makeDevice(kUnit, "Runner"));
  QWidget* back = bar->part("backButton");
  for (const bool onBack : {true, false}) {
    SCOPED_TRACE(onBack ? "Alt+Home on Back" : "Space on Home");
    stack.pushViewController(new AwarePage, false);
    auto* details = new AwarePage;
    details->mBack = true;
    stack.pushViewController(details, false);
    settle();
    ASSERT_TRUE(expandsTo(true));
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    QWidget* pressed = onBack ? back : static_cast<QWidget*>(home());
    pressed->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), pressed);
    if (onBack) QTest::keyClick(pressed, Qt::Key_Home, Qt::AltModifier);
    else QTest::keyClick(pressed, Qt::Key_Space);
    stack.finishAnimation();
    settle();
    ASSERT_EQ(stack.viewControllers().size(), 1);
    ASSERT_TRUE(expandsTo(false));
    bar->finishSlide();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), tile)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    tile->clearFocus();
  }
}

// Escape answers an alert with its declining button (the fitness service's sign-in question
// among them), or with its only one; an alert without a declining answer stays.
TEST(AlertKeysTest, EscapeGivesTheDecliningAnswer) {
  ostrel::uitest::UiTestEnvironment env;
  struct Case {
    QStringList buttons;
    int answer;  // -1: Escape answers nothing
  };
  const Case cases[] = {{{"SignIn", "NoThanks"}, 1},
                        {{"SignIn", "NotNow"}, 1},
                        {{"DontQuit", "Quit"}, 0},
                        {{"ok"}, 0},
                        {{"Replace", "Keep"}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons.join(QLatin1Char(',')).toStdString());
    const AlertBox alert =
        QtDialogRunner::alertBox(AlertSpec{QStringLiteral("LteNeedCredentialsHeader"), {}, c.buttons}, nullptr);
    alert.box->show();
    QTest::keyClick(alert.box.get(), Qt::Key_Escape);
    const auto answered = alert.buttons.indexOf(alert.box->clickedButton());
    EXPECT_EQ(answered, c.answer);
    EXPECT_EQ(alert.box->isVisible(), c.answer < 0);
  }
}

// Not Now to a missing sign-in holds for the device while the program runs: the next sync or
// update check of the device (a plug brings both) does not ask again; a refused sign-in still
// asks, and so does another device.
TEST_F(NavBarTest, NotNowToTheSignInHoldsForTheDevice) {
  makeCurrent(makeDevice(kUnit, "Runner"));
  ostrel::uitest::TestClock clock;
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(401)); });
  react(clock);
  ASSERT_EQ(signIn.asked, 1);
  std::exchange(signIn.pending, {})(false);
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(401)); });
  react(clock);
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, syncError(401)); });
  react(clock);
  EXPECT_EQ(signIn.asked, 1);
  EXPECT_FALSE(bar->modalErrorFlag()) << "the bar still reports what comes next";
  fake.fire([&](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, syncError(403)); });
  react(clock);
  EXPECT_EQ(signIn.asked, 2);
  EXPECT_TRUE(signIn.refused);
  std::exchange(signIn.pending, {})(false);

  makeCurrent(makeDevice(kOther, "Runner"));
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kOther, syncError(401)); });
  react(clock);
  EXPECT_EQ(signIn.asked, 3);
}

// An alert is as wide as its title bar needs to show its title whole beside the window's buttons,
// however short its text and few its buttons.
TEST(AlertKeysTest, TheAlertIsWideEnoughForItsTitle) {
  ostrel::uitest::UiTestEnvironment env;  // the shipped titles
  QFont bold = QApplication::font();
  bold.setBold(true);
  for (const char* key : {"QuitConfirmTitle", "DownloadChartHeader", "UpToDate", "KinexaSignInNeededTitle"}) {
    SCOPED_TRACE(key);
    const AlertBox alert = QtDialogRunner::alertBox(AlertSpec{QString::fromLatin1(key), {}, {"ok"}}, nullptr);
    alert.box->show();
    QCoreApplication::processEvents();
    EXPECT_GE(alert.box->width(), QFontMetrics(bold).horizontalAdvance(alert.box->windowTitle()) + 120)
        << alert.box->width();
    EXPECT_FALSE(
        ostrel::uitest::saveSnapshot(alert.box.get(), QStringLiteral("alert-title-width-") + QString::fromLatin1(key))
            .isEmpty());
  }
}

#include "NavBarTest.moc"
