// The small pages of the update wizard: sizes, the full disk and computer-only pages, the running
// operations page, questions and retry.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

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
  env.useShippedStrings();
  FakeWizardDelegate delegate;
  ComputerDiskFullViewController full(&delegate, &banners, 2'500'000'000,
                                      std::make_shared<const ClientDevice>(device()));
  EXPECT_EQ(full.subtitleField()->text(), QStringLiteral("Free up 2.5 GB on your computer, then try again."));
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
