// The update wizard over a client operation queue fed by the fake service client: the steps it
// builds for each kind of run, moving through pages and steps, the end of a run (banner and one
// update check), cancelling and leaving. Pages that are not built in show as PageFactory
// placeholders and are checked by their class names.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

TEST_F(UpdateWizardTest, StepsForEachKindOfRun) {
  struct Case {
    const char* name;
    UpdateRequest request;
    bool restart;
    QStringList steps;
    QStringList lastGroup;
    bool hidden;
  };
  UpdateRequest maps = softwareRequest();
  maps.setMaps({mapUpdate(QStringLiteral("EU"))});
  UpdateRequest restart;
  restart.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true, true)});
  UpdateRequest threeMaps;
  threeMaps.setMaps(
      {mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA")), mapUpdate(QStringLiteral("AU"))});
  UpdateRequest universal;
  universal.setUniversalMaps({universalMap(QStringLiteral("World"))});
  const QString map = QStringLiteral("MapUpdateViewController");
  const QString prepare = QStringLiteral("PrepareUpdateViewController");
  const Case cases[] = {
      {"software only",
       softwareRequest(),
       false,
       {"PrepareSoftware", "Software"},
       {"SoftwareUpdateViewController"},
       false},
      {"software and maps", maps, false, {"Software", "Prepare", "Maps"}, {map}, false},
      {"restart, no maps", restart, true, {"Software", "Restart"}, {"RestartViewController"}, false},
      {"three maps", threeMaps, false, {"Prepare", "Maps"}, {map, prepare, map, prepare, map}, false},
      {"universal maps only", universal, false, {"UniveralMaps"}, {"UniversalMapProgressViewController"}, true},
      {"nothing to follow", UpdateRequest(), false, {"NoOptions"}, {"NoOptionsViewController"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = wizard(start(c.request, device(), c.restart), c.request);
    EXPECT_EQ(w->stepKeys(), c.steps);
    EXPECT_EQ(groupNames(w->steps().last()), c.lastGroup);
    EXPECT_EQ(w->stepsHidden(), c.hidden);
    EXPECT_EQ(pageName(w->wizardNavigationController()->visibleViewController()),
              groupNames(w->steps().first()).first());
    main.popViewControllerAnimated(false);
  }
}

TEST_F(UpdateWizardTest, SoftwareAndMapsPutThePreparePageBeforeTheSoftwarePage) {
  UpdateRequest r = softwareRequest();
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto* w = wizard(start(r), r);
  EXPECT_EQ(groupNames(w->steps().first()),
            (QStringList{"PrepareUpdateViewController", "SoftwareUpdateViewController"}));
  auto* prepare = qobject_cast<PrepareUpdateViewController*>(w->steps().first().pages.first().data());
  ASSERT_NE(prepare, nullptr);
  EXPECT_EQ(prepare->title(), QStringLiteral("PreparingSoftwareTitle"));
  EXPECT_EQ(prepare->wizardDelegate(), static_cast<WizardDelegate*>(w)) << "pages made by name reach the wizard";
}

TEST_F(UpdateWizardTest, MovesWithinAGroupWithoutAdvancingTheStepAndEndsWithBannerAndOneCheck) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA"))});
  auto* w = wizard(start(r), r);
  ASSERT_EQ(w->stepKeys(), (QStringList{"Prepare", "Maps"}));  // Maps: map 1, prepare 2, map 2
  w->navigateToNextStep();
  EXPECT_EQ(w->currentStep(), 1);
  EXPECT_EQ(w->currentSubStep(), 0);
  w->navigateToNextStep();
  EXPECT_EQ(w->currentStep(), 1);
  EXPECT_EQ(w->currentSubStep(), 1);
  auto* inserted = new QWidget;
  w->insertAndNavigateToPage(inserted);
  EXPECT_EQ(w->wizardNavigationController()->visibleViewController(), inserted);
  EXPECT_EQ(w->currentSubStep(), 1) << "an inserted page does not move the step";
  EXPECT_FALSE(w->isFinalStep());
  w->navigateToNextStep();
  EXPECT_TRUE(w->isFinalStep());
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  w->navigateToNextStep();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
  w->navigateToNextStep();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1) << "the run ends once";
}

// The end of a run that wrote the device's main software, which the device does not report yet: a
// device on a cable is asked to be disconnected to install it; a watch reached over ANT has no
// cable to pull, and installs it when it restarts.
TEST_F(UpdateWizardTest, ARunThatWroteTheMainSoftwareSaysHowItInstalls) {
  UpdateRequest r;
  r.setImportantSoftware({firmware(QStringLiteral("SW"), 2, true)});
  banners.setFilterUnitID(kUnit);
  for (const qint32 mount : {kMountTypeAntFS, kMountTypeMassStorage}) {
    SCOPED_TRACE(mount);
    banners.dismissAllNotificationsForDevice(kUnit);
    auto* w = wizard(start(r, device(1, mount)), r, device(1, mount));
    for (int step = 0; step < w->totalSteps(); ++step) w->navigateToNextStep();
    ASSERT_TRUE(w->hasEnded());
    ASSERT_NE(banners.currentNotification(), nullptr);
    EXPECT_EQ(banners.currentNotification()->displayText(),
              mount == kMountTypeAntFS ? fillText(QStringLiteral("SoftwareInstallsOnRestart"), {device().model()})
                                       : localizedString(QStringLiteral("CompleteUpdateBanner")));
    main.setViewControllers({}, false);
  }
}

// The wizard makes every page before it has counted its steps: the restart page, the run's second
// step, names its place once it is shown.
TEST_F(UpdateWizardTest, TheRestartPageNamesItsStepOfTheRun) {
  UpdateRequest r;
  r.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true, true)});
  auto* w = wizard(start(r, device(), true), r);
  ASSERT_EQ(w->stepKeys(), (QStringList{"Software", "Restart"}));
  w->navigateToNextStep();
  w->wizardNavigationController()->finishAnimation();
  auto* restart = qobject_cast<RestartViewController*>(w->wizardNavigationController()->visibleViewController());
  ASSERT_NE(restart, nullptr);
  QCoreApplication::processEvents();  // the page has appeared
  EXPECT_EQ(restart->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"),
                                                    {QStringLiteral("2"), QStringLiteral("2"),
                                                     fillText(QStringLiteral("RestartTitle"), {device().model()})}));
}

// One Return too many never ends an update under way: the software page and the restart page
// give the focus to their words (read by a screen reader), not to Cancel Update, which Tab reaches
// next and Escape presses.
TEST_F(UpdateWizardTest, OneReturnTooManyNeverCancelsTheUpdateUnderWay) {
  button_keys::install();
  const struct {
    const char* what;
    int stepsOn;
    const char* page;
    const char* text;  // the objectName of the words that take the focus
    bool asks;         // Cancel Update asks before it ends the run
  } cases[] = {
      {"the software page", 0, "SoftwareUpdateViewController", "titleField", true},
      {"the restart page", 1, "RestartViewController", "stepsView", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMainWindow window;
    ASSERT_TRUE(showInMainWindow(window, main.view()));
    UpdateRequest r;
    r.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true, true)});
    auto queue = start(r, device(), true);
    auto* w = wizard(queue, r);
    for (int i = 0; i < c.stepsOn; ++i) w->navigateToNextStep();
    w->wizardNavigationController()->finishAnimation();
    QCoreApplication::processEvents();
    QWidget* page = w->wizardNavigationController()->visibleViewController();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->objectName(), QString::fromLatin1(c.page));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(page->isAncestorOf(focus));
    EXPECT_EQ(focus->objectName(), QString::fromLatin1(c.text));
    ostrel::uitest::saveSnapshot(&window, QStringLiteral("%1-focus-on-its-words").arg(page->objectName()));
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_FALSE(w->hasEnded()) << "Return ended the update";
    EXPECT_FALSE(queue->wasCancelled());
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cancelButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    const qsizetype asked = dialogs.alerts().size();
    dialogs.answerAlerts({1});  // leave
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(dialogs.alerts().size() - asked, c.asks ? 1 : 0);
    EXPECT_TRUE(w->hasEnded()) << "Escape answers as Cancel Update";
    EXPECT_TRUE(queue->wasCancelled());
    main.setViewControllers({}, false);
    main.view()->setParent(nullptr);
  }
}

// An update the service does not start (a call this build does not serve) ends the run with a
// banner that says why, not only that it failed: maps are named as such.
TEST_F(UpdateWizardTest, AnUpdateTheServiceDoesNotStartEndsWithItsReason) {
  UpdateRequest map;
  map.setMaps({mapUpdate(QStringLiteral("NA"))});
  struct Case {
    const char* name;
    UpdateRequest request;
    QByteArray unserved;
    const char* banner;
  };
  for (const Case& c : {Case{"a map", map, "startMapUpdate:", "MapInstallNotAvailable"},
                        Case{"software", softwareRequest(), "startSoftwareUpdate:", "InstallNotAvailable"}}) {
    SCOPED_TRACE(c.name);
    banners.setFilterUnitID(kUnit);  // the device's dashboard shows its banners
    unserved = {c.unserved};
    wizard(start(c.request), c.request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return banners.hasNotificationOfType(3, kUnit); }, 10000));
    ASSERT_NE(banners.currentNotification(), nullptr);
    EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QString::fromLatin1(c.banner)));
    EXPECT_NE(localizedString(QString::fromLatin1(c.banner)), QString::fromLatin1(c.banner));
    banners.dismissAllNotificationsForDevice(kUnit);
    main.popToRootViewControllerAnimated(false);
  }
}

// A start call the service refuses ends the run with a banner that gives the service's reason.
TEST_F(UpdateWizardTest, AStartTheServiceRefusesEndsWithTheServicesReason) {
  UpdateRequest map;
  map.setMaps({mapUpdate(QStringLiteral("NA"))});
  banners.setFilterUnitID(kUnit);
  refused.insert("startMapUpdate:",
                 vastelError(kVastelDeviceNotConnectedError, QStringLiteral("The device is not connected.")));
  wizard(start(map), map);
  ASSERT_TRUE(QTest::qWaitFor([&] { return banners.hasNotificationOfType(3, kUnit); }, 10000));
  ASSERT_NE(banners.currentNotification(), nullptr);
  EXPECT_EQ(banners.currentNotification()->displayText(),
            fillText(QStringLiteral("InstallFailedBecause"), {QStringLiteral("The device is not connected.")}));
}

// A second run of a device refused at its start (the service runs the first) ends alone: the run
// that goes on keeps its wizard and its pages, and the refusal reads as the service words it.
TEST_F(UpdateWizardTest, ARunRefusedBecauseAnotherRunsEndsAloneAndKeepsTheRunningWizard) {
  UpdateRequest r = softwareRequest();
  auto* running = wizard(start(r), r);
  refused.insert("startImportantSoftwareUpdates:",
                 vastelError(kVastelUnknownOperationFailureError,
                             QStringLiteral("The same operation is already running for this device.")));
  auto* second = wizard(start(r), r);
  second->cancelWizard();
  EXPECT_EQ(main.topViewController(), running);
  EXPECT_FALSE(running->hasEnded());
  running->cancelWizard();
  EXPECT_TRUE(running->hasEnded());
}

TEST_F(UpdateWizardTest, InstallOptionPagesReachTheWizardByName) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA"))});
  auto* w = wizard(start(r), r);
  const auto host = wizardHostForObject(w);
  EXPECT_EQ(host->totalSteps(), 2);
  host->navigateToNextStep();
  EXPECT_EQ(host->currentStep(), 1);
  auto* inserted = new QWidget;
  host->insertAndNavigateToPage(inserted);
  EXPECT_EQ(w->wizardNavigationController()->visibleViewController(), inserted);
  fake.clearCalls();
  host->cancelWizard();
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 2) << "the run's operations are cancelled";
}

TEST_F(UpdateWizardTest, FailedOrCancelledRunsEndWithoutBannerButWithTheCheck) {
  for (bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    banners.dismissAllNotificationsForDevice(kUnit);
    fake.clearCalls();
    UpdateRequest r = softwareRequest();
    auto queue = start(r);
    if (cancelled) queue->setWasCancelled(true);
    else queue->saveProgress(progress(queue->preMapTokens().first(), kPhaseFailed));
    auto* w = wizard(queue, r);
    w->navigateToNextStep();
    w->navigateToNextStep();
    EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
    main.setViewControllers({}, false);
  }
}

TEST_F(UpdateWizardTest, CancelAndLeavingThroughTheNavigationBar) {
  UpdateRequest r = softwareRequest();
  auto queue = start(r);
  auto* w = wizard(queue, r);
  EXPECT_FALSE(w->mayReturnHome());
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  dialogs.answerAlerts({0, 1});
  EXPECT_EQ(ostrel::uitest::goesHome(*w), false);
  EXPECT_EQ(fake.count("cancelOperation:"), 0);
  EXPECT_EQ(ostrel::uitest::goesHome(*w), true);
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(dialogs.alerts().at(1).messageKey, QStringLiteral("LeavePageTitle"));
  EXPECT_EQ(dialogs.alerts().at(1).buttonKeys, (QStringList{"LeavePageCancel", "LeavePageConfirm"}));
  EXPECT_GT(fake.calls().size(), 0) << "confirming cancels the run";
  fake.clearCalls();
  w->cancelWizard();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
}

TEST_F(UpdateWizardTest, ConnectWindowClosesOnTheMatchingCallback) {
  struct Case {
    const char* name;
    qint32 mountType;
    std::function<void(IPCClientListener&)> callback;
    int result;
  } cases[] = {
      {"this device attaches", kMountTypeMassStorage, [](IPCClientListener& l) { l.deviceConnected(device()); }, 1},
      {"another device attaches", kMountTypeMassStorage,
       [](IPCClientListener& l) {
         ClientDevice::Fields f = device().fields();
         f.unitID = 7;
         l.deviceConnected(ClientDevice(f));
       },
       -1},
      {"the ANT stick, ANT device", 3, [](IPCClientListener& l) { l.antStickConnectionChanged(true); }, 1},
      {"a device attaching, ANT device", 3, [](IPCClientListener& l) { l.deviceConnected(device(1, 3)); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectDeviceWindowController window(device(1, c.mountType), fake);
    window.setResult(-1);
    fake.fire(c.callback);
    EXPECT_EQ(window.result(), c.result);
  }
  ConnectDeviceWindowController window(device(), fake);
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("ConnectDeviceWindowController"));

  // The end of an operation the caller follows (the service gave up on the device) closes the
  // window with its own answer; the operation's progress and other operations' ends do not.
  const OperationToken followed(QStringLiteral("map-1"), kOperationTypeDeviceMapUpdate);
  ConnectDeviceWindowController waiting(device(), fake, false, nullptr, {followed});
  waiting.setResult(-1);
  const auto report = [&](const OperationToken& token, qint32 phase) {
    MutableDeviceOpProgress p{DeviceOpProgress(token)};
    p.setPhase(phase);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(p, device().unitID()); });
  };
  report(followed, kPhaseDownloading);
  report(OperationToken(QStringLiteral("other-1"), kOperationTypeDeviceMapUpdate), kPhaseFailed);
  EXPECT_EQ(waiting.result(), -1);
  report(followed, kPhaseFailed);
  EXPECT_EQ(waiting.result(), ConnectDeviceWindowController::kOperationEnded);
}

TEST_F(UpdateWizardTest, Snapshots) {
  UpdateRequest r = softwareRequest();
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto* w = wizard(start(r), r);
  ostrel::uitest::saveSnapshot(main.view(), QStringLiteral("UpdateWizardViewController"));
  w->navigateToNextStep();
  w->wizardNavigationController()->finishAnimation();
  ostrel::uitest::saveSnapshot(main.view(), QStringLiteral("SoftwareUpdateViewController"));
}

}  // namespace
