// The step indicator: geometry of columns and line in both layout directions, advancing by key,
// ending, state images; drawn both ways for the reviewer.

#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

QList<StepDescriptor*> threeSteps() {
  return {new StepDescriptor(QStringLiteral("Choose"), QStringLiteral("choose")),
          new StepDescriptor(QStringLiteral("Download"), QStringLiteral("download")),
          new StepDescriptor(QStringLiteral("Install"), QStringLiteral("install"))};
}

QList<int> logicalStates(const StepIndicatorViewController& indicator) {
  QList<int> states;
  for (const StepDescriptor* step : indicator.steps()) states << step->state();
  if (indicator.isRightToLeft()) std::reverse(states.begin(), states.end());
  return states;
}

class StepIndicatorTest : public ::testing::TestWithParam<bool> {
 protected:
  ostrel::uitest::UiTestEnvironment env{0.05};
};

TEST_P(StepIndicatorTest, AdvancesFromTheLogicalFirstStep) {
  const bool rtl = GetParam();
  StepIndicatorViewController indicator(threeSteps(), nullptr, rtl);
  indicator.resize(300, 62);
  indicator.setWidth(300);
  EXPECT_FLOAT_EQ(indicator.columnWidth(), 100.0f);
  EXPECT_DOUBLE_EQ(indicator.lineLeading(), 51.0);
  EXPECT_EQ(indicator.steps().first()->stepKey(), rtl ? "install" : "choose") << "display order";

  // A step that starts moving does so on the next turn, with an animation.
  const auto moving = [&] { return !indicator.findChildren<QPropertyAnimation*>().isEmpty(); };
  indicator.advanceToStepWithKey(QStringLiteral("choose"));
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(moving());
  EXPECT_EQ(logicalStates(indicator), (QList<int>{0, 0, 0})) << "the first step: nothing";
  indicator.begin();
  EXPECT_EQ(logicalStates(indicator), (QList<int>{1, 0, 0}));

  indicator.advanceToStepWithKey(QStringLiteral("download"));
  ASSERT_TRUE(waitUntil([&] { return logicalStates(indicator) == QList<int>{2, 1, 0}; }));
  EXPECT_DOUBLE_EQ(indicator.lineWidth(), 100.0);
  EXPECT_TRUE(indicator.isLineVisible());
  indicator.advanceToStepWithKey(QStringLiteral("download"));
  indicator.advanceToStepWithKey(QStringLiteral("nowhere"));
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(moving());
  EXPECT_EQ(logicalStates(indicator), (QList<int>{2, 1, 0})) << "again, or an unknown key: nothing";

  indicator.advanceToStepWithKey(QStringLiteral("install"));
  ASSERT_TRUE(waitUntil([&] { return logicalStates(indicator) == QList<int>{2, 2, 1}; }));
  EXPECT_DOUBLE_EQ(indicator.lineWidth(), 200.0);
  const QRect line = indicator.findChild<QWidget*>(QStringLiteral("horizontalLine"))->geometry();
  EXPECT_EQ(rtl ? 300 - line.right() - 1 : line.left(), 51) << "the line grows from the leading edge";
  ostrel::uitest::saveSnapshot(&indicator,
                               rtl ? QStringLiteral("step-indicator-rtl") : QStringLiteral("step-indicator"));

  indicator.end();
  EXPECT_EQ(logicalStates(indicator), (QList<int>{2, 2, 2}));
}

// A step the user skipped shows as skipped once left, and stays so at the end; a step already
// done is not made skipped afterwards.
TEST_P(StepIndicatorTest, ASkippedStepIsNeverDrawnDone) {
  StepIndicatorViewController indicator(threeSteps(), nullptr, GetParam());
  indicator.resize(300, 62);
  indicator.setWidth(300);
  indicator.begin();
  indicator.skipStepWithKey(QStringLiteral("choose"));
  indicator.advanceToStepWithKey(QStringLiteral("download"));
  ASSERT_TRUE(waitUntil([&] { return logicalStates(indicator) == QList<int>{3, 1, 0}; }));
  indicator.skipStepWithKey(QStringLiteral("nowhere"));
  indicator.advanceToStepWithKey(QStringLiteral("install"));
  ASSERT_TRUE(waitUntil([&] { return logicalStates(indicator) == QList<int>{3, 2, 1}; }));
  indicator.skipStepWithKey(QStringLiteral("download"));
  indicator.end();
  EXPECT_EQ(logicalStates(indicator), (QList<int>{3, 2, 2}));
  QStringList drawn;
  for (const QLabel* image : indicator.findChildren<QLabel*>(QStringLiteral("stepImage")))
    drawn << image->property("imageName").toString();
  EXPECT_EQ(drawn.count(QStringLiteral("Ostrel_Progress_Grey_Skipped")), 1);
  EXPECT_EQ(drawn.count(QStringLiteral("Ostrel_Progress_Green_Check")), 2);
  ostrel::uitest::saveSnapshot(
      &indicator, GetParam() ? QStringLiteral("step-indicator-skipped-rtl") : QStringLiteral("step-indicator-skipped"));
}

INSTANTIATE_TEST_SUITE_P(Directions, StepIndicatorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RightToLeft" : "LeftToRight"; });

TEST(StepIndicatorStates, ImagesByState) {
  EXPECT_EQ(stepStateImageName(0), "Ostrel_Progress_Grey_Circle");
  EXPECT_EQ(stepStateImageName(1), "Ostrel_Progress_Blue_Circle");
  EXPECT_EQ(stepStateImageName(2), "Ostrel_Progress_Green_Check");
  EXPECT_EQ(stepStateImageName(3), "Ostrel_Progress_Grey_Skipped");
  EXPECT_EQ(stepStateImageName(4), "");
  EXPECT_EQ(stepStateImageName(QStringLiteral("x")), "");
  for (int state : {0, 1, 2, 3}) EXPECT_TRUE(ostrel_images::hasImage(stepStateImageName(state)));
  EXPECT_EQ(ostrel_images::family(QStringLiteral("Ostrel_Home_Normal")),
            (QStringList{"Ostrel_Home_Normal", "Ostrel_Home_Highlight", "Ostrel_Home_Disabled"}));
  for (const QString& name : ostrel_images::family(QStringLiteral("Ostrel_Home_Normal")))
    EXPECT_FALSE(ostrel_images::image(name).isNull()) << name.toStdString();
}

TEST(StepIndicatorEmpty, BuildsNothingAndBeginDoesNothing) {
  ostrel::uitest::UiTestEnvironment env{0.05};
  StepIndicatorViewController indicator;
  indicator.begin();
  EXPECT_TRUE(indicator.steps().isEmpty());
  EXPECT_TRUE(indicator.findChildren<QWidget*>(QStringLiteral("StepCell")).isEmpty());
}

}  // namespace
