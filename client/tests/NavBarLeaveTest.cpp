// The navigation bar's Home over the add-device wizard on the main stack: the wizard asks before
// the user leaves a device not yet added, as the program's own bar asks it.

#include "client/UI/AddDevice/tests/AddDeviceWizardFixture.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace adddevicetest;

namespace {

constexpr quint32 kUnit = 3200001;

using WizardTest = WizardFixture;

// Home, and Alt+Home, before the device is added ask first: Stay keeps the wizard where it was,
// Leave leaves it. The question goes with the wizard; once the device is added nothing is asked.
TEST_F(WizardTest, LeavingBeforeTheAddAsksFirst) {
  auto* bar = new NavBarViewController(fake, stack, banners, ActiveItem::sharedInstance(),
                                       PendingItem::sharedInstance(), {}, window());
  static_cast<QVBoxLayout*>(window()->layout())->insertWidget(0, bar);
  window()->show();
  QApplication::setActiveWindow(window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  auto* home = bar->findChild<QToolButton*>(QStringLiteral("homeButton"));
  ASSERT_TRUE(home);
  dialogs.holdQuestions();
  const struct {
    const char* way;
    std::function<void()> press;
  } ways[] = {
      {"Home", [&] { home->click(); }},
      {"Alt+Home", [&] { QTest::keyClick(window(), Qt::Key_Home, Qt::AltModifier); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return home->isEnabled() && home->isVisible(); }));
    QApplication::setActiveWindow(window());  // the keys go to it, not to the last row's alert
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    way.press();
    settle();
    EXPECT_EQ(dialogs.openAlertMessages(), QStringList{"LeaveAddingDeviceTitle"});
    if (QLatin1String(way.way) == QLatin1String("Home")) {
      EXPECT_FALSE(snapshot(QStringLiteral("add-device-wizard-home")).isEmpty());
      const AlertBox box = QtDialogRunner::alertBox(dialogs.alerts().last(), window());
      box.box->show();
      EXPECT_EQ(static_cast<QAbstractButton*>(box.box->defaultButton()), box.buttons.value(0)) << "Stay is the default";
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(box.box.get(), QStringLiteral("question-LeaveAddingDevice")).isEmpty());
    }
    ASSERT_TRUE(dialogs.answerOpen(0));  // Stay
    settle();
    EXPECT_EQ(stack.topViewController(), w);
    way.press();
    settle();
    ASSERT_TRUE(dialogs.answerOpen(1));  // Leave
    stack.finishAnimation();
    settle();
    EXPECT_EQ(stack.viewControllers().size(), 1);
    EXPECT_TRUE(dialogs.openQuestions().isEmpty());
  }
  // The wizard taken off while it asks: its question goes with it.
  AddDeviceWizardViewController* w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return home->isEnabled() && home->isVisible(); }));
  home->click();
  settle();
  ASSERT_EQ(dialogs.openQuestions().size(), 1);
  const int unanswered = dialogs.closedUnanswered();
  stack.popViewControllerAnimated(false);
  settle();
  EXPECT_TRUE(dialogs.openQuestions().isEmpty());
  EXPECT_EQ(dialogs.closedUnanswered(), unanswered + 1);
  // Added: Home asks nothing.
  w = wizard({.unit = kUnit, .segment = kMarketSegmentKidSmartwatch});
  w->navigateToNextStep();
  ASSERT_TRUE(w->deviceAdded());
  home->click();
  stack.finishAnimation();
  settle();
  EXPECT_TRUE(dialogs.openQuestions().isEmpty());
  EXPECT_EQ(stack.viewControllers().size(), 1);
  delete bar;
}

}  // namespace
