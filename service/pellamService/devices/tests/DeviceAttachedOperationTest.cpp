// The operation queued each time a device is attached, on the operation engine, over the
// sample device volume.
#include "DeviceManagerTestSupport.h"
#include "platform/PropertyList.h"
#include "service/pellamService/operations/DeviceAttachedOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QFileInfo>

namespace {

using namespace devmgrtest;
constexpr quint32 kUnit = sample_device::kUnitId;

TEST(DeviceAttachedOperationSize, TestSizeFollowsTheDeviceKindAndItsSpace) {
  struct Case {
    bool slower;
    quint64 total;
    quint64 free;
    quint64 size;
  };
  const Case cases[] = {
      {false, 64'000'000, 8'000'000, 4'000'000},
      {false, 64'000'000, 20'000'000, 5'242'880},
      {false, 64'000'000, 150'000, 75'000},
      {false, 64'000'000, 0, 5'242'880},
      {true, 100'000'000, 100'000'000, 1'048'576},
      {true, 100'000'000, 20'000'000, 153'600},
      {true, 150'000, 150'000, 0},
      {true, 150'000, 0, 5'242'880},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceAttachedOperation::testSize(c.slower, c.total, c.free), c.size) << c.slower << " " << c.free;
  }
  EXPECT_LT(DeviceAttachedOperation::testSize(false, 64'000'000, 150'000), DeviceAttachedOperation::kMinimumTestSize);
  const OperationToken token = DeviceAttachedOperation::tokenForDevice(42);
  EXPECT_EQ(token.identifier(), QStringLiteral("DeviceAttached-42"));
  EXPECT_EQ(token.operationType(), kOperationTypeDeviceAttached);
}

class DeviceAttachedOperationTest : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    progress = std::make_shared<ostrel::test::RecordingProgressDelegate>();
    service = std::make_shared<OperationService>(progress, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (service) service->cancelAllOperations();
    ManagerFixture::TearDown();
    service.reset();
  }
  void startWithService() {
    startManager();
    manager->setDeviceAttachedStarter([weak = std::weak_ptr(service)](const XMLDevicePtr& device) {
      if (const auto operations = weak.lock()) (void)operations->queueDeviceAttached(device);
    });
  }
  void forgetStatuses() {
    std::lock_guard lock(progress->mutex);
    progress->statuses.clear();
  }
  bool completedWith(qint32 phase) const {
    return progress->sawPhase(DeviceAttachedOperation::tokenForDevice(kUnit), phase);
  }
  double storedRate(const QString& key) const {
    return platform::PropertyList::readDictionaryOrEmpty(DeviceUtilities::pathToAdditionalInfo(kUnit))
        .value(key)
        .toDouble();
  }

  std::shared_ptr<ostrel::test::RecordingProgressDelegate> progress;
  std::shared_ptr<OperationService> service;
};

TEST_F(DeviceAttachedOperationTest, AnAddedVolumeIsClearedAndMeasuredOnce) {
  QDir().mkpath(volume + "/Demo/Clips");
  QDir().mkpath(volume + "/Tutorials");
  startWithService();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded); }, std::chrono::seconds(30)));

  EXPECT_FALSE(QFileInfo::exists(volume + "/Demo"));
  EXPECT_FALSE(QFileInfo::exists(volume + "/Tutorials"));
  EXPECT_FALSE(QFileInfo::exists(volume + "/spdtest"));
  EXPECT_GE(record->historicalTransferRate(), 1500.0);
  EXPECT_GE(storedRate(kDeviceHistoricalTransferRate), 1500.0);
  // A volume has no media storage: nothing is measured and nothing stored for it.
  EXPECT_EQ(record->historicalMediaTransferRate(), 0.0);
  EXPECT_TRUE(delegate.has("updated", kDeviceUpdateHistoricalTransferRate));
  EXPECT_FALSE(delegate.has("updated", kDeviceUpdateHistoricalMediaTransferRate));
  // The operation is hidden and stays out of the device's queue once done.
  EXPECT_TRUE(service->getRunningOperations(kOperationTypeDeviceAttached, kUnit).isEmpty());
}

// What copies cut short left (their program killed, their device pulled) goes when the device is
// seen again, before its transfer test copies anything: the writer's temporary name only, in the
// folders the program writes (its software folder, its data types' folders, the root); the same
// name elsewhere, and names like it, stay.
TEST_F(DeviceAttachedOperationTest, WhatCutCopiesLeftGoesBeforeAnyCopy) {
  const QStringList left = {"Dodoze/RemoteSW/.GUPDATE.GCD.c1cb524c626a69e2.part",
                            "Dodoze/Activity/.a.fit.0123456789abcdef.part", ".spdtest.fedcba9876543210.part"};
  const QStringList kept = {"DCIM/.IMG_0001.JPG.c1cb524c626a69e2.part", "Dodoze/RemoteSW/GUPDATE.GCD.part",
                            "Dodoze/RemoteSW/.GUPDATE.GCD.part", "Dodoze/Activity/.a.fit.0123456789ABCDEF.part"};
  for (const QString& path : left + kept) ostrel::test::writeFile(volume + "/" + path, QByteArray(2048, 'p'));
  ostrel::test::LogCapture log;
  startWithService();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded); }, std::chrono::seconds(30)));
  for (const QString& path : left) EXPECT_FALSE(QFileInfo::exists(volume + "/" + path)) << path.toStdString();
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(volume + "/" + path)) << path.toStdString();
  const std::string text = log.text();
  EXPECT_NE(text.find("Removed the unfinished copy [Dodoze/RemoteSW/.GUPDATE.GCD.c1cb524c626a69e2.part]"),
            std::string::npos)
      << text;
  // Before the transfer test's copy.
  EXPECT_LT(text.find("Removed the unfinished copy"), text.find("Starting transfer to [spdtest]")) << text;
}

// A volume signed in to the fitness service, as the demo's devices are: the attach went well, so
// it ends as succeeded (not cancelled), and a volume, which has no media storage, is never asked
// for one (the agent logged each plug as a disconnected volume).
TEST_F(DeviceAttachedOperationTest, AVolumeWithAFitnessAccountEndsAsSucceededWithoutAskingForMedia) {
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("plug-token"), QStringLiteral("plug-secret"), QStringLiteral("runner")), kUnit,
      nullptr));
  const ostrel::test::LogCapture log;
  startWithService();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded) || completedWith(kPhaseCanceled); },
                                      std::chrono::seconds(30)));
  EXPECT_TRUE(completedWith(kPhaseSucceeded));
  EXPECT_FALSE(completedWith(kPhaseCanceled));
  EXPECT_FALSE(completedWith(kPhaseCopying)) << "no assets are collected for a device with an account";
  EXPECT_GE(record->historicalTransferRate(), 1500.0);
  EXPECT_EQ(log.text().find("Error getting volume path"), std::string::npos) << log.text();
}

TEST_F(DeviceAttachedOperationTest, AFailedTestTransferFailsTheOperationAndStoresNoRate) {
  // A folder where the test file goes makes the transfer fail.
  QDir().mkpath(volume + "/spdtest/inside");
  startWithService();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseFailed); }, std::chrono::seconds(30)));
  EXPECT_EQ(record->historicalTransferRate(), 0.0);
  EXPECT_FALSE(delegate.has("updated", kDeviceUpdateHistoricalTransferRate));

  // The next attach tries again.
  QDir(volume + "/spdtest").removeRecursively();
  forgetStatuses();
  manager->startDeviceAttachedOperation(record);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded); }, std::chrono::seconds(30)));
  EXPECT_GE(record->historicalTransferRate(), 1500.0);
}

TEST_F(DeviceAttachedOperationTest, ADeviceThatIsGoneOrAlreadyMeasuredNeedsNoTest) {
  startWithService();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded); }, std::chrono::seconds(30)));
  const double measured = record->historicalTransferRate();

  // Measured already: straight on to the assets.
  forgetStatuses();
  manager->startDeviceAttachedOperation(record);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completedWith(kPhaseSucceeded); }, std::chrono::seconds(30)));
  EXPECT_DOUBLE_EQ(record->historicalTransferRate(), measured);
  EXPECT_TRUE(completedWith(kPhaseCopying));

  // Detached before it got the device: canceled without touching it.
  auto detached = std::make_shared<DeviceAttachedOperation>(record, manager);
  unmount();
  ASSERT_TRUE(delegate.waitFor("disconnected"));
  auto recording = std::make_shared<ostrel::test::RecordingOpDelegate>();
  detached->setDelegate(recording);
  detached->startWithCompletionHandler([](qint32, const std::optional<Error>&) {});
  detached->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return detached->isComplete(); }));
  EXPECT_EQ(detached->progress().phase(), kPhaseCanceled);
}

}  // namespace
