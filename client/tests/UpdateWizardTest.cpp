// The update wizard over a client operation queue fed by the fake service client: the steps it
// builds for each kind of run, moving through pages and steps, the end of a run (banner and one
// update check), cancelling and leaving; and the software page on its own with a fake wizard:
// the minimum display, the restart hand-over, failure routing and telemetry. Pages that are not
// built in show as PageFactory placeholders and are checked by their class names.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateWizardFixture.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace update_fixtures;
using namespace wizardtest;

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
  } cases[] = {
      {"the software page", 0, "SoftwareUpdateViewController", "titleField"},
      {"the restart page", 1, "RestartViewController", "stepsView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMainWindow window;
    auto* central = new QWidget(&window);
    (new QVBoxLayout(central))->addWidget(main.view());
    window.setCentralWidget(central);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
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
    QTest::keyClick(focus, Qt::Key_Escape);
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

// ---- The software page with a fake wizard.

class SoftwarePageTest : public UpdateWizardTest {
 protected:
  SoftwareUpdateViewController* page(const std::shared_ptr<OperationQueueProxy>& queue) {
    tokens = queue->preMapTokens();
    auto* p = new SoftwareUpdateViewController(&delegate, queue, tokens, fake, banners, main, softwareRequest(),
                                               std::make_shared<const ClientDevice>(device()), &env.telemetry());
    main.pushViewController(p, false);
    return p;
  }
  void feed(const DeviceOpProgress& p) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(p, kUnit); });
  }
  // The page's minimum display time is over by its clock; what waited for it runs soon after.
  void passTheMinimum() { clock.advance(UIConstants::kMinimumDisplayLong); }
  // The interface's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  FakeWizardDelegate delegate;
  QList<OperationToken> tokens;
};

TEST_F(SoftwarePageTest, ShowsThePercentTheRateAndTheTimeLeftTheProgressCarries) {
  auto* p = page(start(softwareRequest()));
  main.view()->resize(800, 600);
  main.view()->show();
  MutableDeviceOpProgress moving(progress(tokens.first(), kPhaseCopying, 0.25));
  moving.setCurrentTransferRate(512.0);
  moving.setTimeRemaining(150.0);
  feed(moving);
  QCoreApplication::processEvents();
  EXPECT_FALSE(p->percentField()->isHidden());
  EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(25.0));
  EXPECT_FALSE(p->rateField()->isHidden());
  EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(512.0));
  EXPECT_FALSE(p->timeField()->isHidden());
  // The bar keeps the wizard pages' margins instead of running from edge to edge.
  const QProgressBar* bar = p->findChild<QProgressBar*>(QStringLiteral("progress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->geometry().left(), kWizardPageSideMargin);
  EXPECT_LE(bar->geometry().right(), p->width() - kWizardPageSideMargin);
  ostrel::uitest::saveSnapshot(p, QStringLiteral("SoftwareUpdateViewController-copying"));
}

// What the run does shows as the page comes, also when its operations moved on before it did
// and send nothing more until their end; Cancel Update is its way out at every moment.
TEST_F(SoftwarePageTest, ShowsTheRunsStateAsItComesAndCancelEndsTheWizard) {
  auto queue = start(softwareRequest());
  queue->saveProgress(progress(queue->preMapTokens().first(), kPhaseCopying, 0.4));
  auto* p = page(queue);
  EXPECT_FALSE(p->statusField()->isHidden());
  EXPECT_EQ(p->statusField()->text(), localizedString(QStringLiteral("Installing")));
  EXPECT_FALSE(p->percentField()->isHidden());
  ASSERT_NE(p->cancelButton(), nullptr);
  EXPECT_EQ(p->cancelButton()->text(), localizedString(QStringLiteral("CancelUpdate")));
  ostrel::uitest::saveSnapshot(p, QStringLiteral("SoftwareUpdateViewController-as-it-comes"));
  p->cancelButton()->click();
  EXPECT_EQ(delegate.cancels, 1);
  EXPECT_TRUE(p->isPageComplete());
  feed(progress(tokens.first(), kPhaseSucceeded, 1.0));
  passTheMinimum();
  ostrel::test::runQueuedWork();
  EXPECT_EQ(delegate.navigations, 0) << "a cancelled page moves on no more";
}

// A run done before its page came (a quick ANT install) says so while the page stays: its title
// and a full bar, never an empty page.
TEST_F(SoftwarePageTest, ARunDoneBeforeThePageCameShowsItsTitleAndAFullBar) {
  auto queue = start(softwareRequest());
  queue->saveProgress(progress(queue->preMapTokens().first(), kPhaseSucceeded, 1.0));
  auto* p = page(queue);
  EXPECT_TRUE(p->isPageComplete());
  EXPECT_FALSE(p->titleField()->text().isEmpty());
  const QProgressBar* bar = p->findChild<QProgressBar*>(QStringLiteral("progress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(100.0));
  passTheMinimum();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations > 0; }));
}

TEST_F(SoftwarePageTest, StaysTheMinimumTimeThenMovesOnOnceAndSendsTelemetry) {
  auto queue = start(softwareRequest());
  auto* p = page(queue);
  ASSERT_EQ(env.telemetry().events.size(), 1);
  EXPECT_EQ(env.telemetry().events.at(0).first, 3);
  feed(progress(tokens.first(), kPhaseDownloading, 0.5));
  EXPECT_DOUBLE_EQ(p->currentProgress(), 50.0);
  EXPECT_FALSE(p->statusField()->isHidden());
  feed(progress(tokens.first(), kPhaseSucceeded, 1.0));
  EXPECT_TRUE(p->isPageComplete());
  ASSERT_TRUE(clock.waitForReads(2)) << "the page's timer asks the clock";
  EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
  clock.advance(UIConstants::kMinimumDisplayLong * 0.9);
  ASSERT_TRUE(clock.waitForReads(2));
  EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
  clock.advance(UIConstants::kMinimumDisplayLong * 0.1);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations > 0; }));
  EXPECT_EQ(delegate.navigations, 1);
  feed(progress(tokens.first(), kPhaseSucceeded, 1.0));
  ostrel::test::runQueuedWork();  // past the minimum, a second hand-over would come at once
  EXPECT_EQ(delegate.navigations, 1);
  ASSERT_EQ(env.telemetry().events.size(), 2);
  EXPECT_EQ(env.telemetry().events.at(1).second.value(QStringLiteral("update_finish")), QStringLiteral("True"));
}

TEST_F(SoftwarePageTest, RestartBarrierIsHandedOverOnce) {
  for (bool restartStep : {true, false}) {
    SCOPED_TRACE(restartStep ? "the wizard has a restart step" : "a restart page is inserted");
    delegate.navigations = 0;
    delegate.inserted.clear();
    auto queue = start(softwareRequest(), device(), restartStep);
    page(queue);
    feed(progress(tokens.first(), kPhaseCopying, 0.5, SoftwareUpdateViewController::kRestartBarrier));
    feed(progress(tokens.first(), kPhaseCopying, 0.6, SoftwareUpdateViewController::kRestartBarrier));
    passTheMinimum();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations + delegate.inserted.size() > 0; }));
    ostrel::test::runQueuedWork();
    EXPECT_EQ(delegate.navigations, restartStep ? 1 : 0);
    ASSERT_EQ(delegate.inserted.size(), restartStep ? 0 : 1);
    if (!restartStep) {
      EXPECT_EQ(pageName(delegate.inserted.first()), QStringLiteral("RestartViewController"));
    }
  }
}

TEST_F(SoftwarePageTest, FailuresRouteByTheirError) {
  struct Case {
    const char* name;
    Error error;
    QString insertedPage;
    bool hidden;
    int cancels;
  } cases[] = {
      {"no room on the device", vastelError(kVastelDeviceSpaceError, QStringLiteral("full")), "NoOptionsViewController",
       true, 0},
      {"no room on the computer", vastelError(kVastelDiskFullError, QStringLiteral("disk")),
       "ComputerDiskFullViewController", false, 0},
      {"any other", vastelError(kVastelDownloadFailedError, QStringLiteral("other")), QString(), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    auto queue = start(softwareRequest());
    page(queue);
    feed(progress(tokens.first(), kPhaseFailed, 0.1, 0, c.error));
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "the failure banner";
    ASSERT_EQ(delegate.inserted.size(), c.insertedPage.isEmpty() ? 0 : 1);
    if (!c.insertedPage.isEmpty()) {
      EXPECT_EQ(pageName(delegate.inserted.first()), c.insertedPage);
    }
    EXPECT_EQ(delegate.hidden, c.hidden);
    // The wizard cancels after the page's minimum display time, which has passed by the page's clock
    // here: a cancel is waited for, and none comes at once when there is none to come.
    passTheMinimum();
    if (c.cancels > 0) (void)ostrel::test::waitUntil([&] { return delegate.cancels >= c.cancels; });
    else ostrel::test::runQueuedWork();
    EXPECT_EQ(delegate.cancels, c.cancels);
  }
}

TEST_F(SoftwarePageTest, ALostServiceEndsTheRunWithTheFailureBanner) {
  auto queue = start(softwareRequest());
  auto* p = page(queue);
  feed(progress(tokens.first(), kPhaseCopying, 0.4));
  fake.loseConnection();
  EXPECT_TRUE(p->isPageComplete()) << "the page no longer waits for progress that never comes";
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "the failure banner";
  banners.setFilterUnitID(kUnit);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("InstallFailed")));
  passTheMinimum();
  (void)ostrel::test::waitUntil([&] { return delegate.cancels > 0; });
  EXPECT_EQ(delegate.cancels, 1);
  fake.loseConnection();
  ostrel::test::runQueuedWork();
  EXPECT_EQ(delegate.cancels, 1) << "once";
}

TEST_F(SoftwarePageTest, AFailedConnectionCancelsTheWizard) {
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  page(start(softwareRequest()));
  passTheMinimum();
  (void)ostrel::test::waitUntil([&] { return delegate.cancels > 0; });
  EXPECT_EQ(delegate.cancels, 1);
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

// ---- The intro page's Continue.

ClientDevice describedDevice(qint64 createdMs, qint32 mountType = kMountTypeMassStorage) {
  ClientDevice::Fields f = device(1, mountType).fields();
  f.dodozeDeviceXML = QStringLiteral(
                          "<Device><Extensions><OEMDeviceExtension><CreationTimeUTC>%1</CreationTimeUTC>"
                          "</OEMDeviceExtension></Extensions></Device>")
                          .arg(createdMs);
  return ClientDevice(f);
}

TEST_F(UpdateWizardTest, IntroContinueChecksBeforeStartingTheRun) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
  const qint64 nowMs = now.toMSecsSinceEpoch();
  UpdateRequest computerOnly;
  computerOnly.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  struct Case {
    const char* name;
    ClientDevice device;
    UpdateRequest request;
    qint32 antHostStatus;
    int connectAnswer;
    bool started;
    int connectWindows;
  } cases[] = {
      {"plain run", device(), softwareRequest(), 2, 1, true, 1},
      {"ANT stick held by another program", device(1, 3), softwareRequest(), 1, 1, false, 0},
      {"connect window cancelled", device(), softwareRequest(), 2, 0, false, 1},
      {"computer-only run needs no device", device(), computerOnly, 2, 0, true, 0},
      {"description exactly a day old", describedDevice(nowMs - 86'400'000), softwareRequest(), 2, 1, true, 1},
      {"description a day and a second old", describedDevice(nowMs - 86'401'000), softwareRequest(), 2, 1, false, 1},
  };
  UpdateIntroViewController::setTimeSource([now](auto answer) { answer(now); });
  qsizetype expiredWindows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int windows = 0;
    ConnectDeviceWindowController::setModalOverride(
        [&](quint32, ServiceClient&) { return ++windows, c.connectAnswer; });
    Coder antHost;
    antHost.encodeInt(c.antHostStatus);
    fake.setReply("antHostStatus", antHost.data());
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(c.device));
    auto* intro = new UpdateIntroViewController(main, fake, c.request, banners, OAuthUtil::sharedInstance(), false,
                                                std::make_shared<const ClientDevice>(c.device));
    main.setViewControllers({intro}, false);
    fake.clearCalls();
    intro->continueRun();
    QCoreApplication::processEvents();
    int starts = 0;
    for (const auto& sel : fake.selectors()) starts += sel.startsWith("start");
    EXPECT_EQ(starts > 0, c.started);
    EXPECT_EQ(windows, c.connectWindows);
    EXPECT_EQ(qobject_cast<UpdateWizardViewController*>(main.topViewController()) != nullptr, c.started);
    EXPECT_FALSE(intro->isContinuing());
    EXPECT_EQ(dialogs.modalNames().count(QStringLiteral("DeviceXMLExpiredViewController")) - expiredWindows,
              QByteArray(c.name).contains("second") ? 1 : 0);
    expiredWindows = dialogs.modalNames().count(QStringLiteral("DeviceXMLExpiredViewController"));
  }
  UpdateIntroViewController::setTimeSource(nullptr);
  main.setViewControllers({}, false);
}

// Once the ready page has started its run, a Return more (its default button may keep the focus
// after the page has gone) or a click starts no second one.
TEST_F(UpdateWizardTest, IntroStartsItsRunOnce) {
  UpdateIntroViewController::setTimeSource([](auto answer) { answer(std::nullopt); });
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device()));
  auto* intro = new UpdateIntroViewController(main, fake, softwareRequest(), banners, OAuthUtil::sharedInstance(),
                                              false, std::make_shared<const ClientDevice>(device()));
  main.setViewControllers({intro}, false);
  fake.clearCalls();
  intro->continueRun();
  QCoreApplication::processEvents();
  ASSERT_TRUE(intro->hasStartedItsRun());
  auto* run = main.topViewController();
  ASSERT_NE(qobject_cast<UpdateWizardViewController*>(run), nullptr);
  intro->continueRun();
  QCoreApplication::processEvents();
  int starts = 0;
  for (const auto& sel : fake.selectors()) starts += sel.startsWith("start");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(main.topViewController(), run);
  UpdateIntroViewController::setTimeSource(nullptr);
  main.setViewControllers({}, false);
}

TEST_F(UpdateWizardTest, IntroCompletionBlockRunsAfterTheChecksAndStartsNothing) {
  UpdateIntroViewController::setTimeSource([](auto answer) { answer(std::nullopt); });
  auto* intro = new UpdateIntroViewController(main, fake, softwareRequest(), banners, OAuthUtil::sharedInstance(),
                                              false, std::make_shared<const ClientDevice>(device()));
  main.setViewControllers({intro}, false);
  int called = 0;
  intro->setUpdateIntroCompletionBlock([&] { ++called; });
  fake.clearCalls();
  intro->continueRun();
  EXPECT_EQ(called, 1);
  for (const auto& sel : fake.selectors()) EXPECT_FALSE(sel.startsWith("start")) << sel.constData();
  ostrel::uitest::saveSnapshot(intro, QStringLiteral("UpdateIntroViewController"));
  UpdateIntroViewController::setTimeSource(nullptr);
}

// ---- The update-complete page.

TEST_F(UpdateWizardTest, VozaruvoHeadUnitsEndWithTheCompletePage) {
  UpdateRequest r = softwareRequest();
  auto* w = wizard(start(r, device(27)), r, device(27));
  EXPECT_EQ(w->stepKeys().last(), QStringLiteral("UpdateComplete"));
  auto* other = wizard(start(r), r);
  EXPECT_NE(other->stepKeys().last(), QStringLiteral("UpdateComplete"));
}

TEST_F(UpdateWizardTest, CompletePageRowsComeFromTheInstructionFile) {
  FakeWizardDelegate delegate;
  delegate.step = 2;
  delegate.total = 3;
  {
    SCOPED_TRACE("the shipped instructions");
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    EXPECT_EQ(page.rows().size(), 5);
    EXPECT_TRUE(page.titleField()->text().contains(QStringLiteral("3")));
    EXPECT_EQ(delegate.navigations, 0);
    ostrel::uitest::saveSnapshot(&page, QStringLiteral("UpdateCompleteViewController"));
  }
  QTemporaryDir folder;
  const auto write = [&](const QByteArray& json) {
    QFile file(folder.filePath(QStringLiteral("VozaruvoMarketSegment.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
  };
  UpdateCompleteViewController::setResourceFolder(folder.path());
  write(
      R"([{"Text":"A","IsNumbered":true},{"Text":"B","IsNumbered":"yes"},{"Text":"C","IsNumbered":1,"Uri":"https://x.example/c"}])");
  {
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    ASSERT_EQ(page.rows().size(), 3);
    EXPECT_EQ(page.rows().at(0).text, QStringLiteral("1. A"));
    EXPECT_EQ(page.rows().at(1).text, QStringLiteral("B")) << "a string is not a flag";
    EXPECT_EQ(page.rows().at(2).text, QStringLiteral("2. C"));
    EXPECT_EQ(page.rows().at(2).uri, QStringLiteral("https://x.example/c"));
  }
  for (const QByteArray& bad : {QByteArray("[{\"Text\": "), QByteArray("{\"Text\":\"A\"}"), QByteArray("[]")}) {
    SCOPED_TRACE(bad.constData());
    write(bad);
    delegate.reset();
    banners.dismissAllNotificationsForDevice(kUnit);
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    EXPECT_TRUE(page.rows().isEmpty());
    EXPECT_EQ(delegate.navigations, 1) << "the wizard ends";
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "with an error banner";
  }
  UpdateCompleteViewController::setResourceFolder({});
}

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
    if (pending) p.setUserInfo({{QStringLiteral("progress_has_pending_software_updates"), *pending}});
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
// ends it as not applied; with the service there, only the operation ends it.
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
  };
  const QList<Case> cases{
      {"back with the new software", softwareRequest(), true, true, updated, Back::Connected, 1, 0, 0},
      {"restarted while no service listened", softwareRequest(), true, true, updated, Back::FoundAtTheStart, 1, 0, 0},
      {"back with its old software", softwareRequest(), true, true, old, Back::Connected, 0, 1, 0},
      {"found again before its restart", softwareRequest(), true, false, old, Back::FoundAtTheStart, 0, 0, 0},
      {"maps follow the new software", withMaps, true, true, updated, Back::Connected, 0, 0, 1},
      {"the service still there: its operation decides", softwareRequest(), false, true, updated, Back::Connected, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    auto queue = start(c.request, old);
    auto* p = restartPage(queue, c.request, old);
    p->viewDidAppear(false);
    fake.clearCalls();
    if (c.serviceLost) {
      fake.loseConnection();
      // The service started again.
      fake.setListening(true);
      ASSERT_TRUE(fake.setupConnection());
    }
    EXPECT_FALSE(p->isPageComplete()) << "the software written may still install";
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

// ---- The device-action-required and vehicle-information windows.

TEST_F(UpdateWizardTest, DeviceActionRequiredWaitsForTheDeviceWithoutPendingSoftware) {
  const auto pending = [this](bool value) {
    Coder coder;
    coder.encodeBool(value);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", coder.data());
  };
  pending(false);
  std::optional<int> answer;
  DeviceActionRequiredWindowController::showModalForDevice(kUnit, fake, nullptr, [&](int code) { answer = code; });
  EXPECT_EQ(answer, 1) << "at once";
  EXPECT_TRUE(dialogs.modalNames().isEmpty()) << "no window without pending software";

  pending(true);
  DeviceActionRequiredWindowController window(kUnit, fake);
  window.setResult(-1);
  fake.fire([](IPCClientListener& l) { l.deviceConnected(device()); });
  EXPECT_EQ(window.result(), -1) << "still holding the software";
  pending(false);
  ClientDevice::Fields other = device().fields();
  other.unitID = 7;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(other)); });
  EXPECT_EQ(window.result(), -1) << "another device";
  fake.fire([](IPCClientListener& l) { l.deviceConnected(device()); });
  EXPECT_EQ(window.result(), 1);
  EXPECT_EQ(fake.listenerCount(), 0) << "closing stops listening";
  DeviceActionRequiredWindowController shown(kUnit, fake);
  ostrel::uitest::saveSnapshot(&shown, QStringLiteral("DeviceActionRequiredWindowController"));
  DeviceXMLExpiredViewController expired;
  ostrel::uitest::saveSnapshot(&expired, QStringLiteral("DeviceXMLExpiredViewController"));
}

TEST_F(UpdateWizardTest, ADeviceThatComesWhileTheConnectWindowOpensNeedsNoWindow) {
  // The device attaches right after the first look, before the window listens: its news is gone,
  // and only asking the service again (its answer changes from the second call on) tells the
  // window that it need not wait.
  ConnectDeviceWindowController::setModalOverride(nullptr);
  ClientDevice::Fields away = device().fields();
  away.connected = false;
  fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(ClientDevice(away)));
  int looks = 0;
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector == "getFullDevice:" && ++looks == 2)
      fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(device()));
  });
  std::optional<int> answer;
  ConnectDeviceWindowController::showModalForDevice(kUnit, fake, nullptr, [&](int code) { answer = code; });
  EXPECT_EQ(answer, ConnectDeviceWindowController::kConnected) << "at once";
  EXPECT_TRUE(dialogs.modalNames().isEmpty()) << "no window for a device that is there";
  EXPECT_EQ(fake.listenerCount(), 0);
}

// ---- Small pages.

TEST(DecimalByteCountTest, WritesSizesInDecimalUnits) {
  const std::pair<quint64, const char*> cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {12'345, "12 KB"},
      {1'500'000, "1.5 MB"},
      {2'000'000, "2 MB"},
      {2'500'000'000, "2.5 GB"},
      {2'512'000'000, "2.51 GB"},
      {1'250'000'000'000, "1.25 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decimalByteCount(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(UpdateWizardTest, ComputerDiskFullAndComputerOnlyPagesAnswerTheWizard) {
  env.useStrings({{QStringLiteral("InterrogatorNotEnoughSpaceOnComputerBody"), QStringLiteral("Free %@")}});
  FakeWizardDelegate delegate;
  ComputerDiskFullViewController full(&delegate, &banners, 2'500'000'000,
                                      std::make_shared<const ClientDevice>(device()));
  EXPECT_EQ(full.subtitleField()->text(), QStringLiteral("Free 2.5 GB"));
  full.viewDidAppear(false);
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
  full.tryAgainButtonPressed();
  EXPECT_EQ(delegate.retries, 1);
  full.cancelButtonPressed();
  EXPECT_EQ(delegate.cancels, 1);
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
  ostrel::uitest::saveSnapshot(&full, QStringLiteral("ComputerDiskFullViewController"));
  ComputerOnlyViewController only(&delegate);
  only.continueRun();
  only.cancel();
  EXPECT_EQ(delegate.navigations, 1);
  EXPECT_EQ(delegate.cancels, 2);
  ostrel::uitest::saveSnapshot(&only, QStringLiteral("ComputerOnlyViewController"));
}

// Every page of a running operation has a way out: the run's Cancel under the page (and Escape)
// while the page keeps Home disabled; it asks the leave question, and a yes cancels the run's
// operations and goes back to the dashboard. A page with a Cancel of its own keeps that one.
TEST_F(UpdateWizardTest, ARunningOperationsPageOffersCancelAndEscape) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  main.setViewControllers({new QWidget}, false);
  auto* w = wizard(start(r), r);
  QWidget* window = main.view();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QCoreApplication::processEvents();
  auto* cancel = w->findChild<QPushButton*>(QStringLiteral("runCancelButton"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(pageName(w->wizardNavigationController()->visibleViewController()),
            QStringLiteral("PrepareUpdateViewController"));
  EXPECT_TRUE(cancel->isVisibleTo(w)) << "the preparing page has no way out";
  EXPECT_EQ(cancel->text(), localizedString(QStringLiteral("CancelUpdate")));
  // Escape asks; "stay" keeps the run.
  dialogs.answerAlerts({0, 1});
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, QStringLiteral("LeavePageTitle"));
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 0);
  EXPECT_EQ(main.topViewController(), w);
  // The button asks again; "leave" cancels the run and goes back.
  cancel->click();
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1) << "the run's operation is not cancelled";
  EXPECT_FALSE(cancel->isVisibleTo(w));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(dialogs.alerts().size(), 2) << "an ended run asks again";
  main.popToRootViewControllerAnimated(false);

  // The restart page has its own Cancel: the run's stays hidden.
  UpdateRequest restart;
  restart.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true, true)});
  auto* second = wizard(start(restart, device(), true), restart);
  second->navigateToNextStep();
  QCoreApplication::processEvents();
  ASSERT_EQ(pageName(second->wizardNavigationController()->visibleViewController()),
            QStringLiteral("RestartViewController"));
  EXPECT_FALSE(second->findChild<QPushButton*>(QStringLiteral("runCancelButton"))->isVisibleTo(second));
}

// A question never outlives what asked it. The leave question of a running update (asked by the
// run's Cancel and by Home) is left open while something ends the run or the wizard: the run
// finishes (QuestionOpenAtTheEnd), the service cancels it, the wizard is taken off the stack, the
// device leaves for good, the service is killed (ServiceKilled). Each time the question closes
// unanswered, nothing of the wizard runs after it, and the wizard is left; with the scripted
// runner holding the question open, and with the program's own runner showing its message box.
TEST_F(UpdateWizardTest, QuestionOutlivesNoPage) {
  struct Asker {
    const char* name;
    // Asks; `decided` is set when an answer reaches the wizard.
    std::function<void(UpdateWizardViewController&, std::optional<bool>& decided)> ask;
  };
  struct Event {
    const char* name;
    std::function<void(UpdateWizardViewController&)> happen;
  };
  const Asker askers[] = {
      {"CancelUpdate",
       [](UpdateWizardViewController& w, std::optional<bool>&) {
         w.findChild<QPushButton*>(QStringLiteral("runCancelButton"))->click();
       }},
      {"Home",
       [](UpdateWizardViewController& w, std::optional<bool>& decided) {
         w.shouldReturnHomeDisplayingAlert([&decided](bool home) { decided = home; });
       }},
  };
  const Event events[] = {
      {"QuestionOpenAtTheEnd",
       [](UpdateWizardViewController& w) {
         for (int step = 0; step <= w.totalSteps(); ++step) w.navigateToNextStep();
       }},
      {"TheServiceCancelsTheRun", [](UpdateWizardViewController& w) { w.cancelWizard(); }},
      {"TheWizardIsTakenOff", [this](UpdateWizardViewController&) { main.popToRootViewControllerAnimated(false); }},
      {"TheDeviceLeaves",
       [this](UpdateWizardViewController&) {
         ConnectDeviceWindowController::setModalOverride(
             [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kCancelled; });
         fake.fire([](IPCClientListener& l) { l.deviceDisconnected(device()); });
       }},
      {"ServiceKilled", [this](UpdateWizardViewController&) { fake.loseConnection(); }},
  };
  const auto shownBoxes = [] {
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) boxes += qobject_cast<QMessageBox*>(top) && top->isVisible();
    return boxes;
  };
  UpdateRequest r = softwareRequest();
  for (const bool ownRunner : {false, true}) {
    for (const Asker& asker : askers) {
      for (const Event& event : events) {
        SCOPED_TRACE(std::string(ownRunner ? "the program's runner, " : "held, ") + asker.name + ", " + event.name);
        ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
        fake.setListening(true);
        fake.setupConnection();
        main.setViewControllers({new QWidget}, false);
        auto queue = start(r);
        QPointer<UpdateWizardViewController> w = wizard(queue, r);
        // The preparing page follows the run once the service has said something of it.
        const int listeners = fake.listenerCount();
        queue->saveProgress(progress(queue->preMapTokens().first(), kPhasePreparing));
        ASSERT_TRUE(ostrel::test::waitUntil([&] { return fake.listenerCount() > listeners; }));
        if (ownRunner) DialogRunner::setShared(nullptr);
        dialogs.holdQuestions();
        const int unanswered = dialogs.closedUnanswered();

        std::optional<bool> decided;
        asker.ask(*w, decided);
        if (ownRunner) EXPECT_EQ(shownBoxes(), 1) << "the question is not shown";
        else ASSERT_EQ(dialogs.openAlertMessages(), QStringList{QStringLiteral("LeavePageTitle")});
        event.happen(*w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (ownRunner) EXPECT_EQ(shownBoxes(), 0) << "the question outlived the run";
        else {
          EXPECT_TRUE(dialogs.openQuestions().isEmpty()) << "the question outlived the run";
          EXPECT_EQ(dialogs.closedUnanswered(), unanswered + 1);
        }
        EXPECT_FALSE(decided) << "an answer reached a wizard that had ended";
        EXPECT_TRUE(!w || w->hasEnded()) << "the run goes on";

        dialogs.holdQuestions(false);
        DialogRunner::setShared(&dialogs);
        main.setViewControllers({}, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
    }
  }
}

TEST_F(UpdateWizardTest, RetryRebuildsTheStepsAndKeepsThePlace) {
  UpdateRequest r = softwareRequest();
  auto* w = wizard(start(r), r);
  w->navigateToNextStep();
  QPointer<QWidget> oldSoftware = w->steps().at(1).pages.first();
  auto* asking = new QWidget;
  w->insertAndNavigateToPage(asking);
  QPointer<QWidget> askingGuard(asking);
  w->retrySetupSteps();
  EXPECT_EQ(w->stepKeys(), (QStringList{"PrepareSoftware", "Software"}));
  EXPECT_EQ(w->currentStep(), 1);
  QWidget* shown = w->wizardNavigationController()->visibleViewController();
  EXPECT_EQ(pageName(shown), QStringLiteral("SoftwareUpdateViewController"));
  EXPECT_NE(shown, oldSoftware.data()) << "a new page over the same operations";
  EXPECT_TRUE(askingGuard) << "the asking page lives until it has returned";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(askingGuard);
}

}  // namespace
