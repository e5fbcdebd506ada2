// The device hub over scripted service callbacks: the items and their order, the badge and count
// rules, the eject entry, the remove warning, accounts signed in and out, choosing items (the
// consent check and the revocation sheets, SD cards, navigation by unit id and by account) and
// the hub's banners. Drawn with devices, an account and an SD card for the reviewer.

#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Hub/DeviceHubView.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/FocusRing.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/StoreSheetStandIn.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using hubtest::DeviceTraits;
using ostrel::uitest::saveSnapshot;

namespace {

constexpr quint32 kUnit = 4001, kOther = 4002;

DeviceOpProgress progressInPhase(qint32 phase) {
  MutableDeviceOpProgress p;
  p.setPhase(phase);
  return p;
}

Account account(const QString& guid, const QString& vessel,
                const QString& email = QStringLiteral("skipper@example.com")) {
  return Account(guid, email, vessel, std::nullopt);
}

class DeviceHubTest : public hubtest::Fixture {
 public:
  DeviceHubTest() : Fixture(QRect(0, 0, 1000, 640)) {
    auto& defaults = platform::UserDefaults::standard();
    for (const char* key : {kHubWelcomeShownKey, kWelcomeBannerShownKey, kPrivacyBannerShownKey})
      defaults.setBool(true, QString::fromLatin1(key));
    // The hub opens its dashboards through their door.
    registerDashboardPage();
  }
  ~DeviceHubTest() override {
    stack.setViewControllers({});
    settle();
    PageFactory::setMakers(makers);
  }

  DeviceHubViewController* makeHub(DeviceHubViewController::Options options = {}) {
    hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending,
                                      std::move(options));
    stack.setRootViewController(hub, false);
    settle();
    return hub;
  }
  void settle() { hubtest::settle(); }
  QString topPage() const { return PageStackController::pageName(stack.topViewController()); }
  DeviceHubItem* item(quint32 unit) const { return hub->hubItemForUnitID(unit); }
  void giveToken(quint32 unit) { storeToken(unit); }
  void signIn(const QString& guid) { storeToken(guid); }

  PendingItem& pending = PendingItem::sharedInstance();
  DeviceHubViewController* hub = nullptr;
  const PageFactory::Makers makers = PageFactory::makers();
};

QStringList names(const QList<DeviceHubItem*>& items) {
  QStringList out;
  for (const DeviceHubItem* i : items) out << i->displayName();
  return out;
}

// ---- Items and their order

TEST_F(DeviceHubTest, ItemsComeFromTheServiceAndTheAddItemIsAlwaysLast) {
  service.setDevices({hubtest::device({.unit = 1, .name = "beta"}), hubtest::device({.unit = 2, .name = "Alpha"}),
                      hubtest::device({.unit = 3, .name = "alpha", .connected = false})});
  service.setCards({hubtest::card("card-1", "SD Card")});
  makeHub();
  // The list: add item, devices in service order, cards; accounts come with their reply.
  EXPECT_EQ(names(hub->hubItems()), (QStringList{"AddADevice", "beta", "Alpha", "alpha", "SD Card"}));
  EXPECT_EQ(fake.count("getAllAccounts:"), 1);
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Zephyr")}}); });
  // The grid: case-sensitive by name, the add item last.
  EXPECT_EQ(names(hub->sortedItems()), (QStringList{"Alpha", "SD Card", "Zephyr", "alpha", "beta", "AddADevice"}));
  EXPECT_TRUE(item(2)->connected());
  EXPECT_FALSE(item(3)->connected());
  EXPECT_TRUE(hub->hubItemForUpdatableSdUniqueID("card-1")->connected());

  // Attached later: a known device takes its record; a new one is appended; cards come and go.
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = 3, .name = "alpha 2"})); });
  EXPECT_TRUE(item(3)->connected());
  EXPECT_EQ(item(3)->displayName(), "alpha 2");
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = 9, .name = "Gamma"})); });
  ASSERT_NE(item(9), nullptr);
  EXPECT_EQ(hub->sortedItems().last()->itemType(), HubItemTypeAdd);
  fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(hubtest::card("card-1", "SD Card")); });
  EXPECT_EQ(hub->hubItemForUpdatableSdUniqueID("card-1"), nullptr);
  fire([](IPCClientListener& l) { l.deviceDeleted(hubtest::device({.unit = 1})); });
  EXPECT_EQ(item(1), nullptr);
  EXPECT_EQ(hub->locateDeviceInItems(0xFFFFFFFF), -1);
  EXPECT_EQ(hub->locateModelInItems(QStringLiteral("FORELAN 245")), hub->locateDeviceInItems(2));
}

// Reports that come together take effect in the order they came: a name given right after the
// device was added is the one its item shows (and the one its dashboard opens with), and a
// device removed right after it came back is not shown again.
TEST_F(DeviceHubTest, DeviceReportsThatComeTogetherTakeEffectInTheirOrder) {
  service.setDevices({hubtest::device({.unit = kOther, .name = "Known"})});
  makeHub();
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Forelan 245 - 2"}));
    l.deviceUpdated(hubtest::device({.unit = kUnit, .name = "Trail Watch"}), 0);
  });
  ASSERT_NE(item(kUnit), nullptr);
  EXPECT_EQ(item(kUnit)->displayName(), "Trail Watch");
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kOther, .name = "Known"}));
    l.deviceUpdated(hubtest::device({.unit = kOther, .name = "Renamed"}), 0);
    l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Trail Watch"}));
    l.deviceDeleted(hubtest::device({.unit = kUnit}));
  });
  EXPECT_EQ(item(kOther)->displayName(), "Renamed");
  EXPECT_EQ(item(kUnit), nullptr);
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kOther, .name = "Renamed"}));
    l.deviceDisconnected(hubtest::device({.unit = kOther, .name = "Renamed", .connected = false}));
  });
  EXPECT_FALSE(item(kOther)->connected());
}

TEST_F(DeviceHubTest, AntDevicesFollowTheAntStick) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Band", .mountType = 3}),
                      hubtest::device({.unit = kOther, .name = "Watch"})});
  const auto antHost = [this](qint32 status) {
    Coder coder;
    coder.encodeInt(status);
    fake.setReply("antHostStatus", coder.data());
  };
  antHost(0);
  makeHub();
  EXPECT_FALSE(item(kUnit)->connected()) << "an ANT device counts as connected only with the stick ready";
  EXPECT_TRUE(item(kOther)->connected());
  antHost(2);
  hub->loadHubItems();
  EXPECT_TRUE(item(kUnit)->connected());
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(false); });
  EXPECT_FALSE(item(kUnit)->connected());
  EXPECT_TRUE(item(kOther)->connected()) << "USB devices are not touched";
}

TEST_F(DeviceHubTest, ItemViewsFollowTheirItems) {
  struct Case {
    const char* name;
    qint32 segment, badge;
    qint64 count;
    QString image;
    bool countShown;
  };
  const std::vector<Case> cases = {
      {"updates without a count show nothing", 4, HubBadgeIconTypeUpdatesAvailable, 0, {}, false},
      {"updates with a count", 4, HubBadgeIconTypeUpdatesAvailable, 3, "Ostrel_Hub_Icon_Number", true},
      {"a scale shows no update count", 17, HubBadgeIconTypeUpdatesAvailable, 3, {}, false},
      {"a scale shows sync badges", 17, HubBadgeIconTypeSyncComplete, 0, "Ostrel_Hub_Icon_Check", false},
      // A finished sync or install of a device with updates still pending never shows the check,
      // which reads as "up to date": the pending updates show.
      {"synced, with pending updates", 4, HubBadgeIconTypeSyncComplete, 2, "Ostrel_Hub_Icon_Number", true},
      {"installed, with pending updates", 4, HubBadgeIconTypeInstallationComplete, 1, "Ostrel_Hub_Icon_Number", true},
      {"synced, nothing pending", 4, HubBadgeIconTypeSyncComplete, 0, "Ostrel_Hub_Icon_Check", false},
      {"syncing", 4, HubBadgeIconTypeSyncing, 0, "Ostrel_Hub_Icon_Refresh.gif", false},
      {"partial failure", 4, HubBadgeIconTypeSyncPartialFailure, 0, "Ostrel_Hub_Icon_Warning", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHubItem item(hubtest::devicePtr({.unit = kUnit, .segment = c.segment}));
    DeviceHubView view(&item, nullptr);
    int imageChanges = 0;
    QObject::connect(&item, &DeviceHubItem::badgeIconImageChanged, [&] { ++imageChanges; });
    item.setItemBadgeIconType(c.badge);
    item.setUpdatesCount(c.count);
    EXPECT_GT(imageChanges, 0) << "a derived value announces its change";
    EXPECT_EQ(item.badgeIconImageName(), c.image);
    EXPECT_EQ(!item.updatesCountTextFieldHidden(), c.countShown);
    EXPECT_EQ(view.part("updatesCountTextField")->isVisibleTo(&view), c.countShown);
    EXPECT_EQ(view.part("badgeIconImage")->isVisibleTo(&view), !c.image.isEmpty());
    if (c.countShown) {
      EXPECT_EQ(view.part("updatesCountTextField")->text(), QString::number(c.count));
    }
  }
  DeviceHubItem ant(hubtest::devicePtr({.unit = kUnit, .mountType = 3}));
  ant.setConnected(true);
  EXPECT_EQ(ant.connectedTooltip(), "AntStickConnected");
  EXPECT_EQ(ant.connectionImageName(), "Ostrel_Connected_Green_Circle");
}

TEST_F(DeviceHubTest, ADevicesPictureFileIsShownAgainWhenItChanges) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("device.png"));
  const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
  auto write = [&](const QColor& color, const QDateTime& modified) {
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  ClientDevice::Fields fields = hubtest::device({.unit = kUnit}).fields();
  fields.imagePath = path;
  DeviceHubItem item(std::make_shared<const ClientDevice>(fields));
  const auto shownColor = [](const DeviceHubView& view) {
    const QImage shown = view.part("imageView")->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };

  write(Qt::red, earlier);
  DeviceHubView view(&item, nullptr);
  EXPECT_EQ(shownColor(view), QColor(Qt::red));
  DeviceHubItem sameModel(std::make_shared<const ClientDevice>(fields));
  EXPECT_EQ(shownColor(DeviceHubView(&sameModel, nullptr)), QColor(Qt::red));

  write(Qt::blue, earlier.addSecs(30));
  view.refresh();
  EXPECT_EQ(shownColor(view), QColor(Qt::blue)) << "a changed file is read again";
  EXPECT_EQ(item.image().toImage().pixelColor(5, 5), QColor(Qt::blue));
}

// ---- Counts and badges

TEST_F(DeviceHubTest, BadgesFollowSyncInstallAndDisconnection) {
  struct Case {
    const char* name;
    std::function<void(DeviceHubTest&)> run;
    qint32 badge;
    qint64 count;
  };
  std::optional<qint32> installBadge;
  const auto syncing = [](DeviceHubTest& t) { t.fire([](IPCClientListener& l) { l.syncStarted({}, kUnit); }); };
  const auto failed = [](qint64 code) {
    return [code](DeviceHubTest& t) {
      t.fire([code](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, Error(QStringLiteral("Sync"), code)); });
    };
  };
  const auto disconnect = [](DeviceHubTest& t) {
    t.fire([](IPCClientListener& l) {
      l.deviceDisconnected(hubtest::device({.unit = kUnit, .name = "Runner", .connected = false}));
    });
  };
  const auto updates = [](DeviceHubTest& t) {
    t.fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kUnit, 2)); });
  };
  const auto completed = [](DeviceHubTest& t) {
    t.fire([](IPCClientListener& l) { l.updateStateChanged(progressInPhase(kPhaseSucceeded), kUnit); });
  };
  const std::vector<Case> cases = {
      {"sync started", syncing, HubBadgeIconTypeSyncing, 0},
      {"sync complete",
       [](DeviceHubTest& t) { t.fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); }); },
       HubBadgeIconTypeSyncComplete, 0},
      {"partial failure 204", failed(204), HubBadgeIconTypeSyncPartialFailure, 0},
      {"partial failure 216", failed(216), HubBadgeIconTypeSyncPartialFailure, 0},
      {"partial failure 253", failed(253), HubBadgeIconTypeSyncPartialFailure, 0},
      {"failure 217", failed(217), HubBadgeIconTypeSyncFailed, 0},
      {"updates, then a sync cut by disconnection: back to the saved count",
       [&](DeviceHubTest& t) { updates(t), syncing(t), disconnect(t); }, HubBadgeIconTypeUpdatesAvailable, 2},
      {"a sync cut by disconnection without saved updates", [&](DeviceHubTest& t) { syncing(t), disconnect(t); },
       HubBadgeIconTypeNone, 0},
      {"updates that come during a sync: its end keeps their count",
       [&](DeviceHubTest& t) {
         syncing(t), updates(t);
         t.fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
       },
       HubBadgeIconTypeSyncComplete, 2},
      {"updates that come after a sync's end",
       [&](DeviceHubTest& t) {
         t.fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
         updates(t);
       },
       HubBadgeIconTypeSyncComplete, 2},
      {"a content install running", [&](DeviceHubTest& t) { installBadge = HubBadgeIconTypeInstalling, completed(t); },
       HubBadgeIconTypeInstalling, 0},
      {"a content install complete",
       [&](DeviceHubTest& t) { installBadge = HubBadgeIconTypeInstallationComplete, completed(t); },
       HubBadgeIconTypeInstallationComplete, 0},
      {"an operation not complete changes nothing",
       [](DeviceHubTest& t) { t.fire([](IPCClientListener& l) { l.updateStateChanged(progressInPhase(1), kUnit); }); },
       HubBadgeIconTypeNone, 0},
      {"another unit's sync changes nothing",
       [](DeviceHubTest& t) { t.fire([](IPCClientListener& l) { l.syncStarted({}, kOther); }); }, HubBadgeIconTypeNone,
       0},
  };
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installBadge.reset();
    DeviceHubViewController::Options options;
    options.contentInstallBadge = [&installBadge](quint32) { return installBadge; };
    makeHub(std::move(options));
    c.run(*this);
    ASSERT_NE(item(kUnit), nullptr);
    EXPECT_EQ(item(kUnit)->itemBadgeIconType(), c.badge);
    EXPECT_EQ(item(kUnit)->updatesCount(), c.count);
    // A finished sync with updates pending reads as updates pending.
    if (c.count > 0) {
      EXPECT_EQ(item(kUnit)->badgeIconTooltip(), "UpdatesAvailableHeader");
    }
    stack.setViewControllers({});
    settle();
  }
}

// The news of a sync that come before the hub has the device's item show on the item made
// later, by the device's connection or by the hub's next load.
TEST_F(DeviceHubTest, ASyncHeardBeforeTheDevicesItemExistsShowsOnTheItem) {
  makeHub();
  ASSERT_EQ(item(kUnit), nullptr);
  fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Runner"})); });
  ASSERT_NE(item(kUnit), nullptr);
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeSyncComplete);

  // Updates heard before the item of their device exists: the item shows their count.
  constexpr quint32 kThird = 4003;
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kThird, 2)); });
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = kThird, .name = "Summit"})); });
  ASSERT_NE(item(kThird), nullptr);
  EXPECT_EQ(item(kThird)->updatesCount(), 2);
  EXPECT_EQ(item(kThird)->badgeIconTooltip(), "UpdatesAvailableHeader");
  // Updates the service found before the hub was there to hear of them: asked for with the item.
  constexpr quint32 kFourth = 4004;
  service.groups.insert(kFourth, hubtest::group(kFourth, 3));
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = kFourth, .name = "Ridge"})); });
  ASSERT_NE(item(kFourth), nullptr);
  EXPECT_EQ(item(kFourth)->updatesCount(), 3);

  fire([](IPCClientListener& l) { l.syncStarted({}, kOther); });
  service.setDevices(
      {hubtest::device({.unit = kUnit, .name = "Runner"}), hubtest::device({.unit = kOther, .name = "Trail"})});
  hub->viewWillAppear(false);
  settle();
  ASSERT_NE(item(kOther), nullptr);
  EXPECT_EQ(item(kOther)->itemBadgeIconType(), HubBadgeIconTypeSyncing);
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeSyncComplete);
}

TEST_F(DeviceHubTest, OneCountRuleBeforeAndAfterAnOperation) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  // Three maps of which one is rejected, and one universal map: 3.
  service.groups.insert(kUnit, hubtest::group(kUnit, 3, 1, 1));
  makeHub();
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeUpdatesAvailable);
  EXPECT_EQ(item(kUnit)->updatesCount(), 3);
  // The recount after a completed operation uses the same rule: the badge does not jump.
  fire([](IPCClientListener& l) { l.updateStateChanged(progressInPhase(kPhaseSucceeded), kUnit); });
  EXPECT_EQ(item(kUnit)->updatesCount(), 3);
  EXPECT_EQ(hub->savedUpdatesCount(kUnit), 3);
  // Nothing left: count, saved count and badge go.
  service.groups.insert(kUnit, hubtest::group(kUnit, 0));
  fire([](IPCClientListener& l) { l.updateStateChanged(progressInPhase(kPhaseFailed), kUnit); });
  EXPECT_EQ(item(kUnit)->updatesCount(), 0);
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeNone);
  EXPECT_FALSE(hub->savedUpdatesCount(kUnit).has_value());
  // A group for a device without an item, or with nothing to count, changes nothing.
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kOther, 4)); });
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kUnit, 1, 1)); });
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeNone);
}

TEST_F(DeviceHubTest, SavedBadgesOutliveRebuildsAndTheDashboardDismissesFinishedOnes) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  makeHub();
  fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
  EXPECT_TRUE(hub->shouldForceShowNotificationForDevice(kUnit));
  EXPECT_FALSE(hub->shouldForceShowNotificationForDevice(kOther));
  hub->loadHubItems();
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeSyncComplete) << "kept across the rebuild";
  hub->dismissBadgeIconTypeForDevice(kUnit);
  hub->loadHubItems();
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeNone);
}

// ---- Item actions

TEST_F(DeviceHubTest, EjectIsOfferedOnlyForAConnectedUsbDeviceNotSyncing) {
  struct Case {
    const char* name;
    qint32 mountType;
    bool connected;
    qint32 badge;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"USB, connected", 0, true, HubBadgeIconTypeNone, true},
      {"USB, not connected", 0, false, HubBadgeIconTypeNone, false},
      {"USB, syncing", 0, true, HubBadgeIconTypeSyncing, false},
      {"USB, installing", 1, true, HubBadgeIconTypeInstalling, false},
      {"ANT-FS", 3, true, HubBadgeIconTypeNone, false},
      {"packet protocol over ANT", 2, true, HubBadgeIconTypeNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHubItem item(hubtest::devicePtr({.unit = kUnit, .mountType = c.mountType}));
    item.setConnected(c.connected);
    item.setItemBadgeIconType(c.badge);
    DeviceHubView view(&item, nullptr);
    ASSERT_NE(view.ejectMenuItem(), nullptr);
    EXPECT_EQ(view.ejectMenuItem()->isEnabled(), c.enabled);
  }
  // The entry follows the item while the view lives.
  DeviceHubItem usb(hubtest::devicePtr({.unit = kUnit}));
  usb.setConnected(true);
  DeviceHubView view(&usb, nullptr);
  usb.setItemBadgeIconType(HubBadgeIconTypeSyncing);
  EXPECT_FALSE(view.ejectMenuItem()->isEnabled());
  usb.setItemBadgeIconType(HubBadgeIconTypeSyncComplete);
  EXPECT_TRUE(view.ejectMenuItem()->isEnabled());
  // A right-click opens the menu; a click with Control too.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), view.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&view, &rightClick);
  EXPECT_TRUE(view.contextMenu()->isVisible());
  view.contextMenu()->hide();
  view.hubItemPressed(true);
  EXPECT_TRUE(view.contextMenu()->isVisible());
  view.contextMenu()->hide();
  // SD cards and the add item have no menu.
  DeviceHubItem card(*HubSdCard::fromRecord(hubtest::card("c", "Card")));
  EXPECT_EQ(DeviceHubView(&card, nullptr).contextMenu(), nullptr);
}

TEST_F(DeviceHubTest, EjectAsksTheServiceAndClearsAFinishedBadgeOnly) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  makeHub();
  fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
  hub->ejectDevicePressed(item(kUnit));
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeNone);
  EXPECT_EQ(fake.count("eject:"), 0) << "on a later turn";
  settle();
  EXPECT_EQ(fake.count("eject:"), 1);
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kUnit, 2)); });
  hub->ejectDevicePressed(item(kUnit));
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeUpdatesAvailable);
}

TEST_F(DeviceHubTest, RemoveWarningOffersBackupsOnlyWithoutAFitnessProfile) {
  struct Case {
    bool showBackups, hasProfile;
    const char* body;
    bool offered;
  };
  const std::vector<Case> cases = {
      {true, true, "RemoveDeviceFromListBody", false},
      {false, true, "RemoveDeviceFromListBody", false},
      {true, false, "RemoveDeviceAndBackupsBody", true},
      {false, false, "RemoveDeviceBody", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    for (const bool remove : {false, true}) {
      DeleteDeviceWarningWindowController warning(c.showBackups, c.hasProfile);
      EXPECT_EQ(warning.bodyKey(), c.body);
      EXPECT_EQ(warning.backupCheckbox()->isVisibleTo(&warning), c.offered);
      EXPECT_FALSE(warning.backupCheckbox()->isChecked());
      EXPECT_FALSE(warning.removeBackups());
      if (c.offered) warning.backupCheckbox()->setChecked(true);
      remove ? warning.removePressed() : warning.cancelPressed();
      EXPECT_EQ(warning.result(), remove ? 1 : 0) << "whatever the check box says";
      EXPECT_EQ(warning.removeBackups(), c.offered);
    }
  }
}

TEST_F(DeviceHubTest, RemovingADeviceAsksTheServiceToForgetItAfterTheWarning) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .segment = 2})});
  giveToken(kUnit);
  makeHub();
  dialogs.setOnSheet([](QDialog* sheet) {
    auto* warning = qobject_cast<DeleteDeviceWarningWindowController*>(sheet);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->bodyKey(), "RemoveDeviceFromListBody") << "linked to the fitness service";
    warning->removePressed();
  });
  hub->deletePressed(item(kUnit));
  settle();
  EXPECT_EQ(fake.count("deleteDevice:removeBackups:"), 1);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr).has_value())
      << "the service forgets the device's sign-in tokens with the device; the hub deletes none";
  EXPECT_NE(item(kUnit), nullptr) << "the item goes when the service reports the deletion";
  // The road ends in a word: the device is gone.
  const PageNotificationPtr said = banners.currentNotification();
  ASSERT_TRUE(said);
  EXPECT_EQ(said->displayText(), fillText(QStringLiteral("DeviceRemovedBanner"), {"Runner"}));
  EXPECT_EQ(said->displayType(), kBannerDisplaySuccess);
}

TEST_F(DeviceHubTest, AccountsSignInAndOutAndCountTheirCharts) {
  signIn("g-in");
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-in", "Aurora"), account("g-out", "Borealis")}});
  });
  DeviceHubItem* in = hub->hubItemForCustomerGuid("g-in");
  DeviceHubItem* out = hub->hubItemForCustomerGuid("g-out");
  ASSERT_TRUE(in && out);
  EXPECT_FALSE(in->isSignedOut());
  EXPECT_TRUE(out->isSignedOut());
  EXPECT_EQ(out->badgeIconImageName(), "Ostrel_Hub_Icon_Lock");
  EXPECT_EQ(out->badgeIconTooltip(), "SignIn");
  EXPECT_EQ(fake.count("getCharts:"), 2) << "signed-out accounts ask too";
  QStringList askedFor;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "getCharts:") continue;
    Decoder d(call.arguments);
    const ChartsForCustomerRequest request = d.decodeRecord<ChartsForCustomerRequest>();
    EXPECT_TRUE(request.cache());
    askedFor << request.customerGuid();
  }
  askedFor.sort();
  EXPECT_EQ(askedFor, (QStringList{"g-in", "g-out"}));
  EXPECT_EQ(fake.count("getChartSubscriptions:account:"), 2);

  // Charts with an update and live subscriptions count, for signed-in accounts only.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const auto subscription = [](qint64 seconds) {
    return QJsonObject{{"subscriptionExpirationDate", QJsonObject{{"seconds", seconds}}}};
  };
  const std::optional<ChartsForCustomerResponse> charts = ChartsForCustomerResponse(
      {Chart("p1", "r1", 1, 0, ChartUpdate("p1", "r1", 2, 0, false, std::nullopt), {}, {}, {}, {}, 0, {}), Chart()},
      CustomerAccountStatus(), {}, {}, std::nullopt);
  const std::optional<GetChartSubscriptionsResponse> subscriptions = GetChartSubscriptionsResponse::fromJson(
      QJsonObject{{"charts", QJsonArray{subscription(now + 5), subscription(now - 1)}}});
  for (const char* guid : {"g-in", "g-out"}) {
    fire([&](IPCClientListener& l) {
      l.getChartsComplete(charts, QString::fromLatin1(guid), std::nullopt);
      l.getChartSubscriptionsComplete(subscriptions, QString::fromLatin1(guid), std::nullopt);
    });
  }
  EXPECT_EQ(in->updatesCount(), 2);
  EXPECT_EQ(in->itemBadgeIconType(), HubBadgeIconTypeUpdatesAvailable);
  EXPECT_EQ(out->updatesCount(), 0);
  const QDateTime at = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
  EXPECT_TRUE(DeviceHubViewController::isExpired(quint64(now - 1), at));
  EXPECT_FALSE(DeviceHubViewController::isExpired(quint64(now), at)) << "the same moment is not over";
  EXPECT_FALSE(DeviceHubViewController::isExpired(quint64(now + 1), at));

  // Signing out is local: the token goes, the menu follows without a new view.
  DeviceHubView* view = hub->viewForItem(in);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ssoMenuItem()->text(), "SignOut");
  EXPECT_TRUE(view->editVesselNameMenuItem()->isEnabled());
  fake.clearCalls();
  hub->showSSOSheetPressed(in);
  EXPECT_TRUE(in->isSignedOut());
  EXPECT_EQ(in->itemBadgeIconType(), HubBadgeIconTypeSignIn);
  EXPECT_EQ(view->ssoMenuItem()->text(), "SignIn");
  EXPECT_FALSE(view->editVesselNameMenuItem()->isEnabled());
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForKey("g-in", nullptr).has_value());
  EXPECT_TRUE(fake.calls().isEmpty()) << "the service is not told";

  // Removing an account asks first, then tells the account and marine services.
  dialogs.answerAlerts({0});
  hub->deletePressed(out);
  EXPECT_EQ(dialogs.alerts().last().messageKey, "RemoveFromOstrel");
  EXPECT_EQ(fake.count("removeAccount:"), 1);
  EXPECT_EQ(fake.count("clearCache:"), 1);
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "clearCache:") continue;
    Decoder d(call.arguments);
    EXPECT_EQ(d.decodeRecord<ClearCacheRequest>(), ClearCacheRequest("g-out")) << "the typed request";
  }
  fire([](IPCClientListener& l) { l.removeAccountComplete(RemoveAccountResponse{"g-out"}); });
  EXPECT_EQ(hub->hubItemForCustomerGuid("g-out"), nullptr);
}

// ---- Choosing items

TEST_F(DeviceHubTest, ChoosingAnItemAsksForConsentOnlyFromAHubClickWithAStoredToken) {
  struct Case {
    const char* name;
    bool kinexa, token, fromHub;
    int consentQueries;
    const char* top;
  };
  const std::vector<Case> cases = {
      {"click, linked, token: the consent decides", true, true, true, 1, "DeviceHubViewController"},
      {"click without a token", true, false, true, 0, "DashboardViewController"},
      {"click on a device the fitness service does not support", false, true, true, 0, "DashboardViewController"},
      {"navigation by unit id", true, true, false, 0, "DashboardViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = c.kinexa})});
    if (c.token) giveToken(kUnit);
    makeHub();
    fake.clearCalls();
    hub->selectItem(item(kUnit), c.fromHub);
    settle();
    EXPECT_EQ(fake.count("getConsent:"), c.consentQueries);
    EXPECT_EQ(topPage(), c.top);
    EXPECT_EQ(active.device() ? active.device()->unitID() : 0u, kUnit);
    stack.setViewControllers({});
    settle();
  }
}

TEST_F(DeviceHubTest, SdCardsAndTheAddItemOpenTheirPagesAtOnce) {
  service.setCards({hubtest::card("card-1", "Europe SD")});
  makeHub();
  hub->selectItem(hub->hubItemForUpdatableSdUniqueID("card-1"), true);
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  auto* dashboard = qobject_cast<DashboardViewController*>(stack.topViewController());
  ASSERT_TRUE(dashboard->updatableSdCard().has_value());
  EXPECT_EQ(dashboard->updatableSdCard()->uniqueCardId, "card-1");
  EXPECT_EQ(fake.count("getConsent:"), 0);
  // Its card going away returns to the hub.
  fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(hubtest::card("card-1", "Europe SD")); });
  settle();
  EXPECT_EQ(topPage(), "DeviceHubViewController");

  hub->selectItem(hub->sortedItems().last(), true);
  settle();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
  auto* search = qobject_cast<PlaceholderPage*>(stack.topViewController());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->arguments().value("findAntDevices"), true);
}

TEST_F(DeviceHubTest, ConsentRepliesOpenTheDashboardOrRunTheRevocationSheets) {
  struct Case {
    const char* name;
    quint64 state;
    QList<int> sheetCodes;  // the end codes of the sheets, in order
    QStringList sheets;     // the sheets shown
    const char* top;
    bool flowRunning;
  };
  const std::vector<Case> cases = {
      {"granted", kConsentStateGranted, {}, {}, "DashboardViewController", true},
      {"unknown, cancel, then allow",
       kConsentStateUnknown,
       {0, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DashboardViewController",
       true},
      {"revoked not deleted counts as unknown; delete data on opt-in comes back",
       kConsentStateRevokedNotDeleted,
       {0, 0, 0, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DashboardViewController",
       true},
      {"delete, then cancel the opt-out",
       kConsentStateUnknown,
       {kRevokeGoOnCode, 0},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DeviceHubViewController",
       false},
      {"delete, delete, revoked",
       kConsentStateUnknown,
       {kRevokeGoOnCode, kRevokeGoOnCode, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentSecondaryWindowController"},
       "DashboardViewController",
       true},
      {"delete, delete, cancel",
       kConsentStateUnknown,
       {kRevokeGoOnCode, kRevokeGoOnCode, 0},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentSecondaryWindowController"},
       "DeviceHubViewController",
       false},
  };
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = true})});
  giveToken(kUnit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeHub();
    QStringList shown;
    QList<int> codes = c.sheetCodes;
    dialogs.setOnSheet([&](QDialog* sheet) {
      shown << sheet->objectName();
      const int code = codes.isEmpty() ? 0 : codes.takeFirst();
      QTimer::singleShot(0, sheet, [sheet, code] { sheet->done(code); });
    });
    hub->selectItem(item(kUnit), true);
    // Replies for another unit or to other pages' queries are ignored.
    fire([](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateGranted, kOther, {}},
                           std::nullopt);
    });
    EXPECT_EQ(topPage(), "DeviceHubViewController");
    fire([&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, ConsentState(c.state), kUnit, {}},
                           std::nullopt);
    });
    settle();
    EXPECT_EQ(shown, c.sheets);
    EXPECT_EQ(topPage(), c.top);
    if (QString::fromLatin1(c.top) == "DeviceHubViewController") {
      EXPECT_EQ(hub->hasRcdStarted(), c.flowRunning);
    }
    dialogs.setOnSheet({});
    stack.setViewControllers({});
    settle();
  }
}

// The consent could not be read (the service's answer when the fitness service refuses the
// device's sign-in): the tile still opens the dashboard, without the revocation sheets.
TEST_F(DeviceHubTest, AConsentThatCannotBeReadStillOpensTheDashboard) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = true})});
  giveToken(kUnit);
  makeHub();
  QStringList shown;
  dialogs.setOnSheet([&](QDialog* sheet) { shown << sheet->objectName(); });
  hub->selectItem(item(kUnit), true);
  EXPECT_EQ(topPage(), "DeviceHubViewController");
  fire([](IPCClientListener& l) {
    l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateFailed, kUnit, {}},
                         testsupport::testError(QStringLiteral("Consent"), testsupport::kTestServerFailure));
  });
  settle();
  EXPECT_EQ(shown, QStringList());
  EXPECT_EQ(topPage(), "DashboardViewController");
  dialogs.setOnSheet({});
  stack.setViewControllers({});
  settle();
}

// A device opened without asking for its consent: a consent answer for it that a page of its own
// asked for (the management page, the privacy tab) leaves the pages as they are.
TEST_F(DeviceHubTest, AConsentAnswerItDidNotAskForOpensNothing) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  makeHub();
  hub->selectItem(item(kUnit), true);
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ManageDeviceViewController"));
  stack.pushViewController(page, false);
  settle();
  fire([](IPCClientListener& l) {
    l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateGranted, kUnit, {}}, std::nullopt);
  });
  settle();
  EXPECT_EQ(stack.topViewController(), page);
  stack.setViewControllers({});
  settle();
}

TEST_F(DeviceHubTest, NavigationByUnitIdAddsAMissingItemAndByAccountWaitsForTheAccounts) {
  makeHub();
  // A device the service knows but the hub has no item for.
  service.devices = {hubtest::device({.unit = kOther, .name = "Late"})};
  hub->navigateToDevice(kOther);
  settle();
  ASSERT_NE(item(kOther), nullptr);
  EXPECT_TRUE(item(kOther)->connected());
  EXPECT_EQ(topPage(), "DashboardViewController");
  // A unit the service does not know: nothing.
  stack.popToRootViewControllerAnimated(false);
  settle();
  hub->navigateToDevice(777);
  settle();
  EXPECT_EQ(topPage(), "DeviceHubViewController");

  // An account not listed yet: the list is asked for, and the navigation runs once it came.
  signIn("g-9");
  fake.clearCalls();
  hub->navigateToAccount("g-9", 5);
  EXPECT_EQ(fake.count("getAllAccounts:"), 1);
  EXPECT_EQ(topPage(), "DeviceHubViewController");
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-9", "Nautilus")}}); });
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  auto* dashboard = qobject_cast<DashboardViewController*>(stack.topViewController());
  ASSERT_TRUE(dashboard->account());
  EXPECT_EQ(dashboard->account()->customerGuid(), "g-9");
  EXPECT_EQ(dashboard->marineDeviceRegistrationStatus(), 5u);
  EXPECT_EQ(hub->marineDeviceRegistrationStatus(), 5u);
}

TEST_F(DeviceHubTest, SignedOutAccountsOpenTheSignInSheetAndThenTheirDashboard) {
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-5", "Calypso", "sea@example.com")}});
  });
  // Without the sheet, its stand-in says what it is; ended with 1, it kept no session: nothing follows.
  dialogs.setOnSheet([](QDialog* sheet) {
    EXPECT_EQ(sheet->objectName(), "ITServicesSsoWindowController");
    EXPECT_EQ(qobject_cast<PlaceholderWindow*>(sheet) != nullptr, true);
    EXPECT_EQ(sheet->windowTitle(), localizedString(QStringLiteral("PageNotAvailableTitle")))
        << "a stand-in window says what it is too";
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(1); });
  });
  hub->selectItem(hub->hubItemForCustomerGuid("g-5"), true);
  settle();
  EXPECT_EQ(fake.count("getAccount:"), 0);
  // The sheet that signs the account in.
  StoreSheetStandIn::Registration storeSheets;
  dialogs.setOnSheet([this](QDialog* sheet) {
    auto* store = dynamic_cast<StoreSheetStandIn*>(sheet);
    ASSERT_NE(store, nullptr);
    store->signIn(QStringLiteral("g-5"), QStringLiteral("sea@example.com"));
    signIn("g-5");
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(1); });
  });
  hub->selectItem(hub->hubItemForCustomerGuid("g-5"), true);
  settle();
  EXPECT_EQ(fake.count("getAccount:"), 1);
  // Account lists are ignored while the account is fetched.
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{}}); });
  fire([](IPCClientListener& l) { l.getAccountComplete(GetAccountResponse{account("g-5", "Calypso")}); });
  settle();
  EXPECT_EQ(topPage(), "DashboardViewController");
  EXPECT_FALSE(hub->hubItemForCustomerGuid("g-5")->isSignedOut());
}

// ---- Banners

TEST_F(DeviceHubTest, OneTimeBannersShowUntilAnItemIsChosen) {
  struct Case {
    const char* name;
    bool welcomeShown, welcomeBanner, privacyBanner;
    const char* banner;
    bool privacySetAfter;
  };
  const std::vector<Case> cases = {
      {"first run: only the welcome banner", true, false, false, "WelcomeBanner", true},
      {"past the welcome banner: the privacy banner", true, true, false, "PrivacyUpdated", false},
      {"both seen", true, true, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(c.welcomeShown, QString::fromLatin1(kHubWelcomeShownKey));
    defaults.setBool(c.welcomeBanner, QString::fromLatin1(kWelcomeBannerShownKey));
    defaults.setBool(c.privacyBanner, QString::fromLatin1(kPrivacyBannerShownKey));
    makeHub();
    hub->showOneTimeBannerIfNeeded();
    settle();
    const PageNotificationPtr current = banners.currentNotification();
    EXPECT_EQ(current ? current->displayText() : QString(), c.banner);
    EXPECT_EQ(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)), c.privacySetAfter);
    banners.dismissAllGlobalNotifications();
    stack.setViewControllers({});
    settle();
  }
  // An item chosen before the hub showed a banner (a device's dashboard opened as the program
  // starts) ends neither: they come when the hub first shows.
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(false, QString::fromLatin1(kWelcomeBannerShownKey));
  defaults.setBool(false, QString::fromLatin1(kPrivacyBannerShownKey));
  hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending, {});
  hub->loadHubItems();  // as the hub does when it is about to show, before it is on screen
  settle();
  ASSERT_FALSE(hub->sortedItems().isEmpty());
  hub->selectItem(hub->sortedItems().last(), true);
  EXPECT_FALSE(defaults.boolForKey(QString::fromLatin1(kWelcomeBannerShownKey)));
  EXPECT_FALSE(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)));
  delete hub;
  stack.setViewControllers({});
  settle();
  // Choosing an item ends the banner the hub showed: the welcome banner, then the privacy one.
  for (const char* key : {kWelcomeBannerShownKey, kPrivacyBannerShownKey}) {
    SCOPED_TRACE(key);
    makeHub();
    hub->showOneTimeBannerIfNeeded();
    settle();
    hub->selectItem(hub->sortedItems().last(), true);
    EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(key)));
    banners.dismissAllGlobalNotifications();
    stack.setViewControllers({});
    settle();
  }
  EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(kPrivacyBannerShownKey)));
}

TEST_F(DeviceHubTest, NewDevicesShareOneBannerUntilTheyAreUnplugged) {
  makeHub();
  const ClientDeviceInfo first = ClientDeviceInfo::fromCardInfo(11, "One", {}, {});
  const ClientDeviceInfo second = ClientDeviceInfo::fromCardInfo(12, "Two", {}, {});
  hub->showAddDeviceNotification({first, second});
  settle();
  const PageNotificationPtr banner = banners.currentNotification();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->displayText(), "NewDeviceFoundBannerText");
  EXPECT_EQ(banner->type(), 2);
  // Reported again: nothing new, also after the banner was closed.
  banners.dismissNotification(banner);
  settle();
  fire([&](IPCClientListener& l) { l.newDeviceConnected(first); });
  EXPECT_FALSE(banners.currentNotification());
  // Unplugging one clears its record only.
  fire([&](IPCClientListener& l) { l.newDeviceDisconnected(first); });
  EXPECT_FALSE(hub->hasNewDeviceBanner(11));
  EXPECT_TRUE(hub->hasNewDeviceBanner(12));
  // Not while another page is on top.
  stack.pushViewController(new QWidget, false);
  settle();
  fire([&](IPCClientListener& l) { l.newDeviceConnected(first); });
  EXPECT_FALSE(hub->hasNewDeviceBanner(11));
}

// The program as shipped has the device search: the hub offers to add a device (the add item and
// the new-device banner open the real search page, no stand-in) and, since a device removed can
// be added back, to remove devices and accounts.
TEST_F(DeviceHubTest, WithTheDeviceSearchBuiltInTheHubAddsAndRemoves) {
  PageFactory::setStandInsAllowed(false);
  struct Restore {
    ~Restore() { PageFactory::setStandInsAllowed(true); }
  } restore;
  registerAddDevicePages();
  ASSERT_TRUE(PageFactory::hasPage(QString::fromLatin1(kDeviceSearchPage)));
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Forelan 245"})});
  makeHub();
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Zephyr")}}); });
  ASSERT_EQ(hub->sortedItems().size(), 3);
  EXPECT_EQ(hub->sortedItems().last()->itemType(), HubItemTypeAdd);
  for (DeviceHubItem* i : hub->sortedItems()) {
    if (i->itemType() == HubItemTypeAdd) continue;
    SCOPED_TRACE(i->displayName().toStdString());
    DeviceHubView view(i, hub);
    ASSERT_NE(view.deleteMenuItem(), nullptr);
    EXPECT_EQ(view.deleteMenuItem()->objectName(), QStringLiteral("RemoveFromOstrel"));
  }
  // A device the service does not know yet: the banner's action opens the search.
  hub->showAddDeviceNotification({ClientDeviceInfo::fromCardInfo(11, "One", {}, {})});
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), "NewDeviceFoundBannerText");
  ASSERT_TRUE(banners.currentNotification()->action());
  banners.currentNotification()->action()();
  stack.finishAnimation();
  settle();
  auto* search = qobject_cast<DeviceDetectionViewController*>(stack.topViewController());
  ASSERT_NE(search, nullptr) << topPage().toStdString();
  EXPECT_TRUE(search->options().findAntDevices);
  EXPECT_FALSE(search->options().displayOnlyMarineDevices);
  stack.setViewControllers({hub});
  settle();
}

// ---- For the reviewer

TEST_F(DeviceHubTest, RightToLeftMirrorsTheGridAndItsTiles) {
  service.setDevices({hubtest::device({.unit = 1, .name = "Alpha"}), hubtest::device({.unit = 2, .name = "Bravo"})});
  service.setCards({hubtest::card("card-1", "Charlie SD")});
  env.useShippedStrings();
  hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending);
  hub->setLayoutDirection(Qt::RightToLeft);
  stack.setRootViewController(hub, false);
  settle();
  QWidget* root = stack.view();
  root->resize(1000, 640);
  root->show();
  settle();
  auto* grid = hub->findChild<QWidget*>(QStringLiteral("hubGrid"));
  ASSERT_NE(grid, nullptr);
  const QMargins margins = grid->layout()->contentsMargins();
  EXPECT_EQ(margins.left(), 0);
  EXPECT_EQ(margins.right(), 10);
  // The sorted items run from the right edge leftwards, the add item last.
  QList<int> lefts;
  for (DeviceHubItem* item : hub->sortedItems()) {
    for (DeviceHubView* view : grid->findChildren<DeviceHubView*>())
      if (view->item() == item && view->isVisibleTo(grid)) {
        lefts << view->x();
        const QMargins tile = view->layout()->contentsMargins();
        EXPECT_EQ(tile.left(), 0);
        EXPECT_EQ(tile.right(), 16);
      }
  }
  ASSERT_EQ(lefts.size(), 4);
  EXPECT_TRUE(std::is_sorted(lefts.rbegin(), lefts.rend())) << "right to left";
  EXPECT_EQ(lefts.first() + 190, grid->width() - margins.right()) << "the first item at the right edge";
  EXPECT_FALSE(saveSnapshot(root, QStringLiteral("device-hub-right-to-left")).isEmpty());
}

TEST_F(DeviceHubTest, ChoosingAnSdCardMakesItTheActiveCard) {
  service.setDevices({hubtest::device({.unit = kUnit})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  makeHub();
  hub->selectItem(hub->hubItemForUpdatableSdUniqueID("card-1"), true);
  settle();
  ASSERT_NE(active.updatableSdCard(), nullptr);
  EXPECT_EQ(active.updatableSdCard()->uniqueCardId(), "card-1");
  EXPECT_EQ(active.updatableSdCard()->displayName(), "Europe SD");
  // Back on the hub nothing is active; a device chosen next has no card.
  stack.popToRootViewControllerAnimated(false);
  settle();
  EXPECT_EQ(active.updatableSdCard(), nullptr);
  hub->selectItem(item(kUnit), false);
  settle();
  EXPECT_EQ(active.updatableSdCard(), nullptr);
  ASSERT_NE(active.device(), nullptr);
}

TEST_F(DeviceHubTest, SnapshotOfTheHub) {
  // A name longer than its tile ends in an ellipsis (the inspector fails a name cut mid-letter).
  service.setDevices(
      {hubtest::device({.unit = 1, .name = "Forelan 245"}),
       hubtest::device({.unit = 2, .name = "Trail 66 of the long way round", .segment = 5, .connected = false}),
       hubtest::device({.unit = 3, .name = "Drive 52", .segment = 2}),
       hubtest::device({.unit = 4, .name = "Vivo Fit", .segment = 8, .mountType = 3})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  service.groups.insert(1, hubtest::group(1, 3));
  signIn("g-1");
  env.useShippedStrings();
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze"), account("g-2", "Wanderer")}});
    l.syncStarted({}, 2);
    l.kinexaSyncFailedForDevice(3, Error(QString::fromLatin1(kVastelErrorDomain), kVastelTrueUpFailedError));
    l.kinexaSyncCompleteForDevice(4);
  });
  QWidget* root = stack.view();
  root->resize(1000, 640);
  EXPECT_FALSE(saveSnapshot(root, QStringLiteral("device-hub")).isEmpty());
  const QList<DeviceHubView*> tiles = root->findChildren<DeviceHubView*>();
  bool elided = false;
  for (const DeviceHubView* tile : tiles) {
    const QLabel* name = tile->part("nameField");
    if (name->toolTip() != "Trail 66 of the long way round") continue;
    elided = name->text().endsWith(QChar(0x2026));
  }
  EXPECT_TRUE(elided) << "the long name ends in an ellipsis, the whole name its tooltip";
}

}  // namespace

namespace {

// A keyboard user's hub: every tile in the tab chain in the order shown, the arrow keys between
// neighbours, a tile read as a button by its item's name, and Return or Space choosing it as a
// click does.
TEST_F(DeviceHubTest, EveryTileIsReachedAndChosenByKeys) {
  service.setDevices({hubtest::device({.unit = 1, .name = "Forelan 245", .segment = 4}),
                      hubtest::device({.unit = 2, .name = "Trail 66", .segment = 5}),
                      hubtest::device({.unit = 3, .name = "Drive 52", .segment = 2}),
                      hubtest::device({.unit = 4, .name = "Aero 10", .segment = 6}),
                      hubtest::device({.unit = 5, .name = "Seabright", .segment = 7})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  signIn("g-1");
  makeHub();
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze")}}); });
  QWidget* window = stack.view();
  window->resize(1000, 640);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  const QList<DeviceHubItem*> items = hub->sortedItems();
  ASSERT_EQ(items.size(), 8) << "five devices, the card, the account and the add item";
  QList<DeviceHubView*> tiles;
  for (DeviceHubItem* i : items) {
    for (DeviceHubView* view : window->findChildren<DeviceHubView*>())
      if (view->item() == i) tiles << view;
  }
  ASSERT_EQ(tiles.size(), items.size());
  // Tab reaches the tiles, in the order shown, and never the scroll area around them.
  QList<QWidget*> order = keyboard_walk::tabOrder(window);
  QList<QWidget*> reachedTiles;
  for (QWidget* w : order) {
    EXPECT_NE(w->objectName(), "hubScrollArea");
    if (auto* tile = qobject_cast<DeviceHubView*>(w)) reachedTiles << tile;
  }
  EXPECT_EQ(reachedTiles, QList<QWidget*>(tiles.cbegin(), tiles.cend()));
  for (DeviceHubView* tile : tiles) {
    EXPECT_EQ(accessible_roles::roleOf(tile), QAccessible::Button);
    EXPECT_EQ(tile->accessibleName(), tile->item()->displayName());
    EXPECT_EQ(tile->part("imageView")->accessibleName(), tile->item()->displayName());
  }
  // The arrow keys: right to the next tile of the row, left back, down to the tile below.
  ASSERT_TRUE(keyboard_walk::tabTo(window, tiles[0]));
  QTest::keyClick(tiles[0], Qt::Key_Right);
  EXPECT_EQ(window->focusWidget(), tiles[1]);
  EXPECT_NE(focus_ring::shownRing(), nullptr) << "the focus ring follows the keys";
  QTest::keyClick(tiles[1], Qt::Key_Left);
  EXPECT_EQ(window->focusWidget(), tiles[0]);
  QTest::keyClick(tiles[0], Qt::Key_Down);
  QWidget* below = window->focusWidget();
  EXPECT_NE(below, tiles[0]);
  EXPECT_GT(below->y(), tiles[0]->y());
  EXPECT_EQ(below->x(), tiles[0]->x());

  // Each tile opens by a key: devices, the card and the account their dashboards, the add item
  // the device search.
  // The hub makes its tiles anew each time it shows: each is found again by its item's name.
  QStringList shown;
  for (DeviceHubItem* i : items) shown << i->displayName();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].toStdString());
    stack.popToRootViewControllerAnimated(false);
    settle();
    fire(
        [](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze")}}); });
    DeviceHubView* tile = nullptr;
    for (DeviceHubView* view : window->findChildren<DeviceHubView*>())
      if (view->isVisible() && view->item() && view->item()->displayName() == shown[i]) tile = view;
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(keyboard_walk::tabTo(window, tile));
    QTest::keyClick(tile, i % 2 ? Qt::Key_Space : Qt::Key_Return);
    settle();
    EXPECT_EQ(topPage(),
              tile->item()->itemType() == HubItemTypeAdd ? "DeviceDetectionViewController" : "DashboardViewController");
    if (tile->item()->itemType() == HubItemTypeDevice) {
      ASSERT_TRUE(active.device());
      EXPECT_EQ(active.device()->unitID(), tile->item()->device()->unitID());
    }
  }
  stack.popToRootViewControllerAnimated(false);
  settle();
}

}  // namespace
