// The restart and finalizing pages of the update wizard: the hand-over once the device is back and
// the check after the restart.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

// ---- The restart and finalizing pages.

class RestartPageTest : public SoftwarePageTest {
 protected:
  RestartViewController* restartPage(const std::shared_ptr<OperationQueueProxy>& queue, const UpdateRequest& request,
                                     const ClientDevice& d = device()) {
    token = queue->allTokens().first();
    auto* p = new RestartViewController(&delegate, queue, token, fake, banners, main, request,
                                        std::make_shared<const ClientDevice>(d));
    main.pushViewController(p, false);
    return p;
  }
  DeviceOpProgress restartProgress(qint32 phase, quint64 barriers, std::optional<bool> pending) {
    MutableDeviceOpProgress p(token);
    p.setPhase(phase);
    p.setBarriers(barriers);
    p.setInfo(ProgressInfo{.hasPendingSoftwareUpdates = pending});
    return p;
  }
  OperationToken token;
};

TEST_F(RestartPageTest, HandsOverOnceTheRestartBarrierIsGone) {
  UpdateRequest withMaps = softwareRequest();
  withMaps.setMaps({mapUpdate(QStringLiteral("EU"))});
  UpdateRequest manifest = withMaps;
  manifest.setManifest(WebInstallManifestDetails());
  struct Case {
    const char* name;
    UpdateRequest request;
    qint32 phase;
    quint64 barriers;
    std::optional<bool> pending;
    QString inserted;
    int navigations;
    int checks;
  } cases[] = {
      {"still waiting for the restart", softwareRequest(), kPhaseCopying, 32, true, QString(), 0, 0},
      {"more software pending", softwareRequest(), kPhaseCopying, 0, true, "SoftwareUpdateViewController", 0, 0},
      {"no pending key, not complete", softwareRequest(), kPhaseCopying, 0, std::nullopt,
       "FinalizingSoftwareViewController", 0, 0},
      {"complete though pending", softwareRequest(), kPhaseSucceeded, 0, true, "FinalizingSoftwareViewController", 0,
       0},
      {"failed", softwareRequest(), kPhaseFailed, 0, false, "FinalizingSoftwareViewController", 0, 0},
      {"maps follow, web manifest", manifest, kPhaseSucceeded, 0, false, QString(), 1, 0},
      {"maps follow: a new check", withMaps, kPhaseSucceeded, 0, false, QString(), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    auto queue = start(c.request);
    auto* p = restartPage(queue, c.request);
    p->viewDidAppear(false);
    fake.clearCalls();
    const OperationToken other(QStringLiteral("other"), kOperationTypeSoftwareUpdate);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(other, kPhaseSucceeded), kUnit); });
    EXPECT_FALSE(p->isPageComplete()) << "another token is ignored";
    fake.fire(
        [&](IPCClientListener& l) { l.updateStateChanged(restartProgress(c.phase, c.barriers, c.pending), kUnit); });
    fake.fire(
        [&](IPCClientListener& l) { l.updateStateChanged(restartProgress(c.phase, c.barriers, c.pending), kUnit); });
    ASSERT_EQ(delegate.inserted.size(), c.inserted.isEmpty() ? 0 : 1);
    if (!c.inserted.isEmpty()) {
      EXPECT_EQ(pageName(delegate.inserted.first()), c.inserted);
    }
    EXPECT_EQ(delegate.navigations, c.navigations);
    EXPECT_EQ(fake.count("checkUpdatesForDevice:"), c.checks);
    EXPECT_FALSE(p->cancelButton()->isHidden());
  }
}

TEST_F(RestartPageTest, TheCheckAfterTheRestartCountsOnlyForThisDeviceAndKeepsTheChosenMaps) {
  UpdateRequest r = softwareRequest();
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  r.setUniversalMaps({universalMap(QStringLiteral("World"))});
  auto queue = start(r);
  auto* p = restartPage(queue, r);
  p->viewDidAppear(false);
  p->progressUpdated(restartProgress(kPhaseSucceeded, 0, false));
  ASSERT_EQ(fake.count("checkUpdatesForDevice:"), 1);

  MutableUpdateGroup group;
  group.setMapUpdates(byKey({mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA"))}));
  group.setDeviceId(7);
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group.copy()); });
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(7, vastelError(kVastelDownloadFailedError, {})); });
  EXPECT_EQ(delegate.navigations + delegate.cancels, 0) << "another device's answers are ignored";

  group.setDeviceId(kUnit);
  ClientDevice::Fields updated = device().fields();
  updated.softwareVersion = QStringLiteral("999");
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(updated)));
  fake.clearCalls();
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group.copy()); });
  EXPECT_EQ(delegate.navigations, 1) << "universal maps follow in this wizard";
  auto* next = qobject_cast<UpdateWizardViewController*>(main.topViewController());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(fake.count("startMapUpdate:"), 1) << "only the chosen map, not NA";
}

TEST_F(RestartPageTest, UnchangedSoftwareAfterTheCheckStartsNothing) {
  UpdateRequest r = softwareRequest();
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto queue = start(r);
  auto* p = restartPage(queue, r);
  p->progressUpdated(restartProgress(kPhaseSucceeded, 0, false));
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device()));
  MutableUpdateGroup group;
  group.setDeviceId(kUnit);
  group.setMapUpdates(byKey({mapUpdate(QStringLiteral("EU"))}));
  fake.clearCalls();
  p->updatesAvailable(group.copy());
  EXPECT_EQ(fake.count("startMapUpdate:"), 0);
  EXPECT_EQ(main.topViewController(), p);
  p->viewDidAppear(false);
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, vastelError(kVastelDownloadFailedError, {})); });
  EXPECT_EQ(delegate.cancels, 1) << "a failed check ends the wizard";
}

// A device back with the software it had did not take the update: after it went away (or was
// away when the page came), the page tells so and ends the wizard; a vehicle's card is waited for.
TEST_F(RestartPageTest, ADeviceBackWithItsOldSoftwareEndsTheRunAsNotApplied) {
  const auto withVersion = [](const QString& version, qint32 segment = 1, bool connected = true) {
    ClientDevice::Fields f = device(segment).fields();
    f.softwareVersion = version;
    f.connected = connected;
    return ClientDevice(f);
  };
  const ClientDevice old = withVersion(QStringLiteral("290"));
  struct Case {
    const char* name;
    ClientDevice pageDevice;
    bool awayWhenShown;
    bool goesAway;
    ClientDevice back;
    bool ends;
    bool errorBanner;
  };
  ClientDevice::Fields otherFields = old.fields();
  otherFields.unitID = 7;
  const QList<Case> cases{
      {"gone and back with its old software", old, false, true, old, true, true},
      {"away when the page came, back with its old software", old, true, false, old, true, true},
      {"back with its old software, never seen away", old, false, false, old, false, false},
      {"gone and back with new software", old, false, true, withVersion(QStringLiteral("300")), false, false},
      {"another device back with that software", old, false, true, ClientDevice(otherFields), false, false},
      {"a vehicle's card back with its old software", withVersion(QStringLiteral("290"), 9), false, true,
       withVersion(QStringLiteral("290"), 9), false, true},
  };
  banners.setFilterUnitID(kUnit);  // the device's dashboard shows its banners
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    banners.dismissAllNotificationsForDevice(kUnit);
    ClientDevice::Fields shownFields = c.pageDevice.fields();
    shownFields.connected = !c.awayWhenShown;
    // The service's answer when the page appears.
    auto queue = start(softwareRequest(), ClientDevice(shownFields));
    auto* p = restartPage(queue, softwareRequest(), c.pageDevice);
    p->viewDidAppear(false);
    if (c.goesAway) fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(c.pageDevice); });
    fake.fire([&](IPCClientListener& l) { l.deviceConnected(c.back); });
    EXPECT_EQ(delegate.cancels, c.ends ? 1 : 0);
    EXPECT_EQ(p->isPageComplete(), c.ends);
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.errorBanner);
    if (c.ends) {
      ASSERT_NE(banners.currentNotification(), nullptr);
      EXPECT_EQ(banners.currentNotification()->displayText(),
                fillText(QStringLiteral("RestartNotApplied"), {c.pageDevice.model()}));
      EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
      // Ended once: a later return or the operation's end changes nothing.
      fake.fire([&](IPCClientListener& l) { l.deviceConnected(c.back); });
      p->progressUpdated(restartProgress(kPhaseSucceeded, 0, false));
      EXPECT_EQ(delegate.cancels, 1);
      EXPECT_TRUE(delegate.inserted.isEmpty());
    }
    p->viewWillDisappear(false);
  }
}

TEST_F(RestartPageTest, FinalizingPageMovesOnOnceItsOperationHasFinished) {
  auto queue = start(softwareRequest());
  token = queue->allTokens().first();
  queue->saveProgress(progress(token, kPhaseSucceeded, 1.0));
  auto* p = new FinalizingSoftwareViewController(&delegate, queue, token, fake,
                                                 std::make_shared<const ClientDevice>(device()));
  main.pushViewController(p, false);
  p->viewDidAppear(false);
  EXPECT_EQ(delegate.navigations, 0) << "it listens after the minimum display";
  (void)QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000);
  EXPECT_EQ(delegate.navigations, 1);
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(token, kPhaseFailed), kUnit); });
  EXPECT_EQ(delegate.navigations, 1);
  ostrel::uitest::saveSnapshot(p, QStringLiteral("FinalizingSoftwareViewController"));
  auto* restart = restartPage(queue, softwareRequest());
  ostrel::uitest::saveSnapshot(restart, QStringLiteral("RestartViewController"));
}

// The service killed while the page waits for the restart: the wait's operation is gone with it,
// so the page follows the device as the new service sees it. New software ends the wait (the run's
// end, or a new check for the maps that follow); the old software after the device went away
// ends it as not applied; with the service there, only the operation ends it. A page made after
// the loss (the software page moved on just before it) knows it from the run's queue.
TEST_F(RestartPageTest, ServiceKilled) {
  const auto withVersion = [](const QString& version, bool connected = true) {
    ClientDevice::Fields f = device().fields();
    f.softwareVersion = version;
    f.connected = connected;
    return ClientDevice(f);
  };
  const ClientDevice old = withVersion(QStringLiteral("290"));
  const ClientDevice updated = withVersion(QStringLiteral("300"));
  UpdateRequest withMaps = softwareRequest();
  withMaps.setMaps({mapUpdate(QStringLiteral("EU"))});
  enum class Back { Connected, FoundAtTheStart };
  struct Case {
    const char* name;
    UpdateRequest request;
    bool serviceLost;
    bool goesAway;
    ClientDevice back;
    Back how;
    int navigations;
    int cancels;
    int checks;
    bool madeAfterTheLoss = false;
  };
  const QList<Case> cases{
      {"back with the new software", softwareRequest(), true, true, updated, Back::Connected, 1, 0, 0},
      {"restarted while no service listened", softwareRequest(), true, true, updated, Back::FoundAtTheStart, 1, 0, 0},
      {"back with its old software", softwareRequest(), true, true, old, Back::Connected, 0, 1, 0},
      {"found again before its restart", softwareRequest(), true, false, old, Back::FoundAtTheStart, 0, 0, 0},
      {"maps follow the new software", withMaps, true, true, updated, Back::Connected, 0, 0, 1},
      {"the service still there: its operation decides", softwareRequest(), false, true, updated, Back::Connected, 0, 0,
       0},
      {"made after the loss, back later with the new software", softwareRequest(), true, true, updated, Back::Connected,
       1, 0, 0, true},
      {"made after the loss, back already with the new software", softwareRequest(), true, false, updated,
       Back::FoundAtTheStart, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    auto queue = start(c.request, old);
    RestartViewController* p = nullptr;
    if (!c.madeAfterTheLoss) {
      p = restartPage(queue, c.request, old);
      p->viewDidAppear(false);
    }
    fake.clearCalls();
    if (c.serviceLost) {
      fake.loseConnection();
      // The service started again.
      fake.setListening(true);
      ASSERT_TRUE(fake.setupConnection());
    }
    if (c.madeAfterTheLoss) {
      // The new service's record of the device when the page comes: away, or back already.
      fake.replyOptional("getManagedDeviceWithID:",
                         std::optional<ClientDevice>(
                             c.how == Back::FoundAtTheStart ? c.back : withVersion(old.softwareVersion(), false)));
      p = restartPage(queue, c.request, old);
      p->viewDidAppear(false);
    }
    if (c.how != Back::FoundAtTheStart || !c.madeAfterTheLoss) {
      EXPECT_FALSE(p->isPageComplete()) << "the software written may still install";
    }
    if (c.goesAway) fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(old); });
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(c.back));
    if (c.how == Back::Connected) fake.fire([&](IPCClientListener& l) { l.deviceConnected(c.back); });
    fake.fire([](IPCClientListener& l) { l.devicesLoaded(); });
    EXPECT_EQ(delegate.navigations, c.navigations);
    EXPECT_EQ(delegate.cancels, c.cancels);
    EXPECT_EQ(fake.count("checkUpdatesForDevice:"), c.checks);
    EXPECT_EQ(p->isPageComplete(), c.navigations + c.cancels + c.checks > 0);
    // Once: the device heard again changes nothing.
    fake.fire([&](IPCClientListener& l) { l.deviceConnected(c.back); });
    EXPECT_EQ(delegate.navigations + delegate.cancels, c.navigations + c.cancels);
    p->viewWillDisappear(false);
  }
}

}  // namespace
