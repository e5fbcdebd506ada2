// The software page of the update wizard on its own with a fake wizard: the minimum display, the
// restart hand-over, failure routing and telemetry.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

// ---- The software page with a fake wizard.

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
  dialogs.answerAlerts({1});  // leave
  p->cancelButton()->click();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("LeavePageTitle")});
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
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("UpdateEndedWithTheService")));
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

// Escape on the software page asks before it cancels the update, as the other wizards' Cancel and
// Home ask: "stay" keeps the run going on the page, "leave" cancels it; a question still open
// when the run moves on closes unanswered, and the run goes on to its next step.
TEST_F(SoftwarePageTest, EscapeAsksBeforeTheUpdateIsCancelled) {
  button_keys::install();
  QMainWindow window;
  ASSERT_TRUE(showInMainWindow(window, main.view()));
  auto* p = page(start(softwareRequest()));
  feed(progress(tokens.first(), kPhaseCopying, 0.3));
  QCoreApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  ASSERT_TRUE(p->isAncestorOf(focus));

  dialogs.answerAlerts({0, 1});  // stay, then leave
  QTest::keyClick(focus, Qt::Key_Escape);
  ASSERT_EQ(dialogs.alertMessages(), QStringList{QStringLiteral("LeavePageTitle")});
  EXPECT_EQ(delegate.cancels, 0) << "Escape ended the update without asking";
  feed(progress(tokens.first(), kPhaseCopying, 0.5));
  EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(50.0)) << "the page stopped";
  QTest::keyClick(focus, Qt::Key_Escape);
  EXPECT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(delegate.cancels, 1);
  EXPECT_TRUE(p->isPageComplete());

  auto* second = page(start(softwareRequest()));
  QCoreApplication::processEvents();
  dialogs.holdQuestions();
  second->cancelButton()->click();
  ASSERT_EQ(dialogs.openAlertMessages(), QStringList{QStringLiteral("LeavePageTitle")});
  feed(progress(tokens.first(), kPhaseSucceeded, 1.0));
  EXPECT_TRUE(dialogs.openQuestions().isEmpty()) << "the question outlived the run it asked about";
  passTheMinimum();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations > 0; })) << "the run did not go on";
  EXPECT_EQ(delegate.cancels, 1);
  main.setViewControllers({}, false);
  main.view()->setParent(nullptr);
}

}  // namespace
