// The device hub's counts and badges: sync, install and disconnection, and badges kept across
// rebuilds.

#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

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

}  // namespace
