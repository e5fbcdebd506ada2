// The progress aggregator (overall percentage, time left, completion, phases, a late-added
// operation) and the update display utilities: install-time estimates, hours-and-minutes,
// size, rate and percent texts, and the five value transformers found by name. Texts are
// checked against a small strings table of the test's own.

#include "client/Util/SimpleProgressAggregator.h"
#include "client/Util/UpdateUtilities.h"
#include "client/tests/support/UiTestSupport.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const OperationToken kA(QStringLiteral("a"), kOperationTypeSoftwareUpdate);
const OperationToken kB(QStringLiteral("b"), kOperationTypeDeviceMapUpdate);

DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent, double timeLeft = 0.0) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setTimeRemaining(timeLeft);
  return p;
}

TEST(ProgressAggregatorTest, PercentTimeAndCompletionOverTheFollowedOperations) {
  struct Step {
    DeviceOpProgress progress;
    double percent;
    double time;
    bool complete;
  };
  struct Case {
    const char* name;
    QList<Step> steps;
  } cases[] = {
      {"one of two half done; the other's time unknown", {{progress(kA, kPhaseDownloading, 0.5, 40), 25, 0, false}}},
      {"first finished, second half done",
       {{progress(kA, kPhaseSucceeded, 1.0, 5), 50, 0, false}, {progress(kB, kPhaseCopying, 0.5, 30), 75, 35, false}}},
      {"both finished, one failed",
       {{progress(kA, kPhaseFailed, 0.1), 50, 0, false}, {progress(kB, kPhaseSucceeded, 1.0), 100, 0, true}}},
      {"the shown value never falls",
       {{progress(kA, kPhaseDownloading, 0.6), 30, 0, false}, {progress(kA, kPhaseDownloading, 0.4), 30, 0, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleProgressAggregator aggregator({kA, kB});
    EXPECT_TRUE(aggregator.isIndeterminate());
    for (const auto& step : c.steps) {
      EXPECT_TRUE(aggregator.updateProgress(step.progress));
      EXPECT_DOUBLE_EQ(aggregator.percentComplete(), step.percent);
      EXPECT_DOUBLE_EQ(aggregator.timeRemaining(), step.time);
      EXPECT_EQ(aggregator.isComplete(), step.complete);
    }
    EXPECT_FALSE(aggregator.isIndeterminate());
  }
}

TEST(ProgressAggregatorTest, InitialProgressCountsOnlyWorkStillToCome) {
  auto aggregator = SimpleProgressAggregator::aggregatorWithInitialProgress({progress(kA, kPhaseDownloading, 0.5)});
  EXPECT_DOUBLE_EQ(aggregator->initialPercent(), 0.5);
  EXPECT_DOUBLE_EQ(aggregator->maxPercent(), 0.5);
  aggregator->updateProgress(progress(kA, kPhaseDownloading, 0.75));
  EXPECT_DOUBLE_EQ(aggregator->percentComplete(), 50);
  aggregator->updateProgress(progress(kA, kPhaseSucceeded, 1.0));
  EXPECT_DOUBLE_EQ(aggregator->percentComplete(), 100);
  EXPECT_TRUE(aggregator->isComplete());
}

TEST(ProgressAggregatorTest, ForeignTokensPhasesFailuresAndOverride) {
  SimpleProgressAggregator aggregator({kA, kB});
  EXPECT_TRUE(aggregator.allInPhase(kPhasePreparing)) << "no progress yet";
  EXPECT_TRUE(aggregator.noneInPhase(kPhasePreparing));
  const OperationToken stranger(QStringLiteral("x"), 1);
  QSignalSpy changes(&aggregator, &SimpleProgressAggregator::percentCompleteChanged);
  EXPECT_FALSE(aggregator.updateProgress(progress(stranger, kPhaseFailed, 1.0)));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(aggregator.firstFailure().has_value());

  aggregator.updateProgress(progress(kA, kPhasePreparing, 0.0));
  EXPECT_TRUE(aggregator.anyInPhase(kPhasePreparing));
  EXPECT_TRUE(aggregator.allInPhase(kPhasePreparing)) << "only the token with a progress counts";
  aggregator.updateProgress(progress(kB, kPhaseFailed, 0.0));
  EXPECT_EQ(aggregator.firstFailure()->token(), kB);
  EXPECT_FALSE(aggregator.allInPhase(kPhasePreparing));

  SimpleProgressAggregator forced({kA});
  QSignalSpy indeterminate(&forced, &SimpleProgressAggregator::isIndeterminateChanged);
  forced.setIsIndeterminate(false);
  EXPECT_FALSE(forced.isIndeterminate());
  EXPECT_EQ(indeterminate.count(), 1);
}

TEST(ProgressAggregatorTest, AddedProgressIsFollowedOnce) {
  SimpleProgressAggregator aggregator({kA});
  aggregator.updateProgress(progress(kA, kPhaseSucceeded, 1.0));
  EXPECT_DOUBLE_EQ(aggregator.percentComplete(), 100);
  aggregator.addProgress(progress(kB, kPhaseDownloading, 0.0));
  EXPECT_DOUBLE_EQ(aggregator.minPercent(), 100);
  EXPECT_DOUBLE_EQ(aggregator.maxPercent(), 2);
  EXPECT_FALSE(aggregator.isComplete());
  aggregator.addProgress(progress(kB, kPhaseSucceeded, 1.0));  // already followed: nothing
  EXPECT_FALSE(aggregator.isComplete());
  EXPECT_DOUBLE_EQ(aggregator.maxPercent(), 2);
  aggregator.updateProgress(progress(kB, kPhaseSucceeded, 1.0));
  EXPECT_TRUE(aggregator.isComplete());
  EXPECT_DOUBLE_EQ(aggregator.percentComplete(), 100);
}

class UpdateUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.useStrings({{"Hour", "%d hr"},
                    {"Hours", "%d hrs"},
                    {"Min", "1 min"},
                    {"Mins", "%d mins"},
                    {"Minute", "1 minute"},
                    {"Minutes", "%d minutes"},
                    {"AndFormat", "%@ and %@"},
                    {"CommaFormat", "%@, %@"},
                    {"Bytes", "B"},
                    {"Kilobyte", "KB"},
                    {"Megabyte", "MB"},
                    {"Gigabyte", "GB"},
                    {"Terabyte", "TB"},
                    {"KBpersecond", "KB/s"},
                    {"MBpersecond", "MB/s"},
                    {"Rate", "at %@"},
                    {"PercentComplete", "%@ percent"},
                    {"Unknown", "unknown"},
                    {"UpdateViewFileSizeFormat", "size %@"},
                    {"MoreTimeRemaining", "long"},
                    {"HoursRemaining", "%@ h left"},
                    {"MinuteRemaining", "%@ min left"},
                    {"MinutesRemaining", "%d min left"}});
  }
  ostrel::uitest::UiTestEnvironment env;
};

TEST_F(UpdateUtilitiesTest, InstallTimeEstimates) {
  EXPECT_DOUBLE_EQ(UpdateUtilities::calculateInstallTimeForSize(1048576, 512, 256, false), 6.0);
  EXPECT_DOUBLE_EQ(UpdateUtilities::calculateInstallTimeForSize(1048576, 512, 256, true), 306.0);
  EXPECT_DOUBLE_EQ(UpdateUtilities::calculateInstallTimeForSize(1048576, 0, 256, false), -1.0);
  EXPECT_DOUBLE_EQ(UpdateUtilities::calculateInstallTimeForSize(1048576, 512, std::nan(""), false), -1.0);
  EXPECT_DOUBLE_EQ(UpdateUtilities::calculateInstallTimeForSize(1023, 512, 256, false), 0.0) << "whole kilobytes";
}

TEST_F(UpdateUtilitiesTest, SizeTimeAndRateTexts) {
  struct Case {
    QString got;
    QString expected;
  } cases[] = {
      {UpdateUtilities::stringForTimeInterval(3600, false), "1 hr"},
      {UpdateUtilities::stringForTimeInterval(3601, false), "1 hr and 1 minute"},
      {UpdateUtilities::stringForTimeInterval(0, false), "1 minute"},
      {UpdateUtilities::stringForTimeInterval(59, true), "1 min"},
      {UpdateUtilities::stringForTimeInterval(61, false), "2 minutes"},
      {UpdateUtilities::stringForTimeInterval(7 * 3600 + 600, true), "7 hrs and 10 mins"},
      {UpdateUtilities::commaStringForTimeInterval(3 * 3600 + 120), "3 hrs, 2 minutes"},
      {UpdateUtilities::getFriendlyUpdateSize(1024), "1024 B"},
      {UpdateUtilities::getFriendlyUpdateSize(1025), "1.0 KB"},
      {UpdateUtilities::getFriendlyUpdateSize(1572864), "1.5 MB"},
      {UpdateUtilities::getFriendlyUpdateSize(quint64(5) << 40), "5.0 TB"},
      {UpdateUtilities::getFriendlyBase10UpdateSize(1500000), "2 MB"},
      {UpdateUtilities::getFriendlyTransferRate(2048.0), "at 2.0 MB/s"},
      {UpdateUtilities::getFriendlyTransferRate(1024.0), "at 1024.0 KB/s"},
      {UpdateUtilities::getFriendlyPercentComplete(42.26), "42.3 percent"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(UpdateUtilitiesTest, TransformersByName) {
  EXPECT_EQ(valueTransformerNames().size(), 5);
  EXPECT_FALSE(valueTransformerForName(QStringLiteral("NoSuchTransformer")));
  struct Case {
    const char* transformer;
    QVariant value;
    QString expected;
  } cases[] = {
      {"FileSizeTransformer", 0, "unknown"},
      {"FileSizeTransformer", QVariant(), "unknown"},
      {"FileSizeTransformer", 1536.0, "1.5 MB"},
      {"UpdateSizeTransformer", -3, "size unknown"},
      {"UpdateSizeTransformer", 2, "2.0 KB"},
      {"UpdateEstimatedTimeTransformer", -1, "unknown"},
      {"UpdateEstimatedTimeTransformer", 3601, "1 hr and 1 minute"},
      {"UpdateTimeRemainingTransformer", 30, "<1 min left"},
      {"UpdateTimeRemainingTransformer", 90, "2 min left"},
      {"UpdateTimeRemainingTransformer", 3700, "2 h left"},
      {"UpdateTimeRemainingTransformer", 10900, "long"},
      {"UpdateTimeRemainingTransformer", -5, ""},
      {"UpdateRateTransformer", 512.0, "at 512.0 KB/s"},
      {"UpdateRateTransformer", QVariant(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.transformer) + " " + c.value.toString().toStdString());
    const auto transform = valueTransformerForName(QString::fromLatin1(c.transformer));
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform(c.value), c.expected);
  }
}

}  // namespace
