// One fraction and one time left for download, build and transfer: weights from the estimated
// durations, stage reports, the build countdown, sample buffers and stage progress.

#include "core/device/Capabilities.h"
#include "core/util/FileMover.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <cmath>

using namespace ostrel::test;

namespace {

class CountingCalculatorDelegate : public ProgressCalculatorDelegate {
 public:
  void progressChanged(ProcessorProgressCalculator&) override { ++reports; }
  std::atomic<int> reports{0};
};

class EstimationTest : public OperationTest {
 protected:
  std::shared_ptr<ProcessorProgressCalculator> sized(quint64 download, quint64 build, quint64 transfer,
                                                     double transferRate = 1500) {
    return ProcessorProgressCalculator::createWithSizes(download, build, transfer, transferRate, &delegate, &metrics);
  }
  ProgressMetrics metrics{platform::UserDefaults::forDomain(QStringLiteral("test.estimation"))};
  CountingCalculatorDelegate delegate;
};

}  // namespace

TEST_F(EstimationTest, StagesAreWeighedByTheirShareOfTheEstimatedTime) {
  struct Case {
    quint64 download, build, transfer;
    double estimates[3];
    double weights[3];
    double total;
  };
  const Case cases[] = {
      {1000,
       0,
       3000,
       {1000.0 / 7000, 0, 2},
       {(1000.0 / 7000) / (1000.0 / 7000 + 2), 0, 2 / (1000.0 / 7000 + 2)},
       1000.0 / 7000 + 2},
      {7000, 30000, 0, {1, 1, 0}, {0.5, 0.5, 0}, 2},
      {0, 0, 0, {-1, -1, -1}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.download << "/" << c.build << "/" << c.transfer);
    delegate.reports = 0;
    auto calc = sized(c.download, c.build, c.transfer);
    EXPECT_EQ(delegate.reports.load(), 1);
    EXPECT_NEAR(calc->downloadTimeRemaining(), c.estimates[0], 1e-9);
    EXPECT_NEAR(calc->buildTimeRemaining(), c.estimates[1], 1e-9);
    EXPECT_NEAR(calc->installTimeRemaining(), c.estimates[2], 1e-9);
    EXPECT_NEAR(calc->downloadWeight(), c.weights[0], 1e-9);
    EXPECT_NEAR(calc->buildWeight(), c.weights[1], 1e-9);
    EXPECT_NEAR(calc->transferWeight(), c.weights[2], 1e-9);
    EXPECT_NEAR(calc->weight(), c.total, 1e-9);
    EXPECT_DOUBLE_EQ(calc->downloadSpeed(), 7000);
    EXPECT_DOUBLE_EQ(calc->installSpeed(), 1500);
  }
  auto example = sized(1000, 0, 3000);
  EXPECT_NEAR(example->downloadWeight(), 0.067, 0.0005);
  EXPECT_NEAR(example->transferWeight(), 0.933, 0.0005);
}

TEST_F(EstimationTest, WithoutSizesTheTimeStaysUnknownUntilBuildAndTransferHaveOne) {
  auto calc = sized(0, 0, 0);
  EXPECT_EQ(calc->timeRemaining(), -1);
  calc->onDownloadEnded();
  calc->onBuildEnded();
  EXPECT_EQ(calc->timeRemaining(), -1);
  calc->onTransferEnded();
  EXPECT_EQ(calc->timeRemaining(), 0);
  EXPECT_NEAR(calc->percentComplete(), 1.0, 1e-12);
}

TEST_F(EstimationTest, StageOnlyCalculatorsShareTheWholeEqually) {
  struct Case {
    bool download, build, transfer;
    double weights[3];
  };
  const Case cases[] = {
      {true, false, true, {0.5, 0, 0.5}},
      {true, true, true, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {false, true, false, {0, 1, 0}},
      {false, false, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto calc = ProcessorProgressCalculator::createWithStages(1, c.download, c.build, c.transfer, &delegate);
    EXPECT_DOUBLE_EQ(calc->downloadWeight(), c.weights[0]);
    EXPECT_DOUBLE_EQ(calc->buildWeight(), c.weights[1]);
    EXPECT_DOUBLE_EQ(calc->transferWeight(), c.weights[2]);
    EXPECT_EQ(calc->timeRemaining(), -1);
    EXPECT_DOUBLE_EQ(calc->weight(), 100);
  }
  EXPECT_EQ(delegate.reports.load(), 0);
}

TEST_F(EstimationTest, DownloadReportsSetFractionTimeAndSpeed) {
  auto calc = sized(1000, 0, 3000);
  calc->onDownloadStarted();
  EXPECT_TRUE(std::isnan(calc->downloadTimeRemaining()));
  calc->onDownloadProgress(50, 100, 500);
  EXPECT_DOUBLE_EQ(calc->downloadPercentComplete(), 0.5);
  EXPECT_DOUBLE_EQ(calc->downloadTimeRemaining(), 0.1);
  EXPECT_DOUBLE_EQ(calc->downloadSpeed(), 500);
  calc->onDownloadProgress(150, 100, 900);  // more than the total: done, speed and time kept
  EXPECT_DOUBLE_EQ(calc->downloadPercentComplete(), 1.0);
  EXPECT_DOUBLE_EQ(calc->downloadSpeed(), 500);
  EXPECT_DOUBLE_EQ(calc->downloadTimeRemaining(), 0.1);
  EXPECT_EQ(calc->downloadKBComplete(), 150u);
}

TEST_F(EstimationTest, ByteReportsAverageTheNewestSpeedSamples) {
  auto calc = sized(1000, 0, 3000);
  calc->onDownloadStarted();
  clock = clock + 1;
  calc->onDownloadProgress(2048);
  EXPECT_DOUBLE_EQ(calc->downloadSpeed(), 2.0);
  clock = clock + 1;
  calc->onDownloadProgress(4096);
  EXPECT_DOUBLE_EQ(calc->downloadSpeed(), 3.0);
  EXPECT_EQ(calc->downloadKBComplete(), 4u);
  EXPECT_DOUBLE_EQ(calc->downloadPercentComplete(), 0.0);

  auto stages = ProcessorProgressCalculator::createWithStages(1, true, false, false, &delegate);
  stages->onDownloadStarted();
  clock = clock + 1;
  stages->onDownloadProgress(2048);
  EXPECT_DOUBLE_EQ(stages->downloadSpeed(), 0.0);  // no speed samples kept
}

TEST_F(EstimationTest, TransferWithUnknownSpeedHasNoTimeLeft) {
  auto calc = sized(0, 0, 3000);
  calc->onTransferProgress(1024, 4096, ProcessorProgressCalculator::kUnknownSpeed);
  EXPECT_DOUBLE_EQ(calc->installPercentComplete(), 0.25);
  EXPECT_EQ(calc->installTimeRemaining(), -1);
  EXPECT_EQ(calc->timeRemaining(), -1);
  EXPECT_DOUBLE_EQ(calc->installSpeed(), 1500);
  EXPECT_EQ(calc->installKBComplete(), 1u);
  calc->onTransferProgress(1024, 4096, 1.0);
  EXPECT_DOUBLE_EQ(calc->installTimeRemaining(), 3.0);
  EXPECT_DOUBLE_EQ(calc->timeRemaining(), 3.0);

  auto mover = FileMover::create({}, true);
  mover->setTotalBytesTransferred(2048);
  mover->setTotalBytesToMove(8192);
  calc->onTransferProgress(*mover);
  EXPECT_DOUBLE_EQ(calc->installPercentComplete(), 0.25);
  EXPECT_EQ(calc->installKBComplete(), 2u);
}

TEST_F(EstimationTest, BuildCountdownApproachesZeroWithoutReachingIt) {
  auto calc = sized(0, 150 * 30000, 0);  // 150 s of building
  calc->onBuildStarted();
  clock = clock + 1;
  calc->buildProgressTimerElapsed();
  EXPECT_DOUBLE_EQ(calc->buildTimeRemaining(), 149);
  EXPECT_NEAR(calc->buildPercentComplete(), 1.0 / 150, 1e-12);
  clock = clock + 69;
  calc->buildProgressTimerElapsed();
  EXPECT_DOUBLE_EQ(calc->buildTimeRemaining(), 80);
  clock = clock + 1;
  calc->buildProgressTimerElapsed();
  EXPECT_DOUBLE_EQ(calc->buildTimeRemaining(), 79.2);
  for (int i = 0; i < 2000; ++i) calc->buildProgressTimerElapsed();
  EXPECT_GT(calc->buildTimeRemaining(), 0);
  EXPECT_LT(calc->buildPercentComplete(), 1.0);
  calc->onBuildEnded();
  EXPECT_EQ(calc->buildTimeRemaining(), 0);
  EXPECT_EQ(calc->buildPercentComplete(), 1.0);
}

TEST_F(EstimationTest, BuildTimerTicksOnTheMainLoopUntilTheBuildEnds) {
  auto calc = sized(0, 150 * 30000, 0);
  delegate.reports = 0;
  calc->onBuildStarted();
  ASSERT_TRUE(waitUntil([&] { return delegate.reports.load() >= 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(calc->isBuildTimerRunning());
  calc->onBuildEnded();
  EXPECT_FALSE(calc->isBuildTimerRunning());
}

TEST_F(EstimationTest, UnitCalculatorsUseTheDevicesTransferRate) {
  auto device = std::make_shared<FakeDevice>(3, true, kMountTypeDodozeModeANT);
  deviceManager->devices.insert(3, device);
  auto calc = ProcessorProgressCalculator::createWithUnitID(3, 0, 0, 10, &delegate, 1, &metrics);
  EXPECT_DOUBLE_EQ(calc->initialTotalTimeEstimate(), 10.0);  // 10 KB at 1 KB/s over ANT
  auto media = ProcessorProgressCalculator::createWithUnitID(3, 0, 0, 10000, &delegate, 4, &metrics);
  EXPECT_DOUBLE_EQ(media->initialTotalTimeEstimate(), 2.0);  // the media default, 5000 KB/s
}

TEST(SampleBuffer, KeepsTheNewestSamplesAndTheirMean) {
  SampleBuffer buffer(3);
  EXPECT_EQ(buffer.average(), 0.0);
  for (double s : {1.0, 2.0, 3.0, 4.0}) buffer.addSample(s);
  EXPECT_EQ(buffer.samples(), (QList<double>{4, 3, 2}));
  EXPECT_DOUBLE_EQ(buffer.average(), 3.0);
  buffer.clear();
  EXPECT_TRUE(buffer.samples().isEmpty());
  EXPECT_EQ(buffer.average(), 0.0);

  SampleBuffer tiny(0);  // at least one sample is kept
  tiny.addSample(5);
  tiny.addSample(7);
  EXPECT_EQ(tiny.samples(), QList<double>{7});
}

TEST(PhaseProgress, FractionDependsOnTheUnits) {
  struct Case {
    qint32 units;
    double complete, total, fraction;
  };
  const Case cases[] = {{2, 0.4, 0, 0.4}, {1, 3, 4, 0.75}, {1, 3, 0, 0}, {7, 3, 4, 0}};
  for (const Case& c : cases) {
    MutablePhaseProgress progress(c.units);
    progress.setComplete(c.complete);
    progress.setTotal(c.total);
    EXPECT_DOUBLE_EQ(progress.percentComplete(), c.fraction) << c.units;
  }
}
