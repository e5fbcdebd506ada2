// Remembered rates: floors and fall-backs of the download and build rates, and per-device
// transfer rates by mount type and storage location.

#include "core/device/Capabilities.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/tests/OperationTestSupport.h"

using namespace ostrel::test;

namespace {

class MetricsTest : public OperationTest {
 protected:
  platform::UserDefaults& defaults = platform::UserDefaults::forDomain(QStringLiteral("test.progress.metrics"));
};

}  // namespace

TEST_F(MetricsTest, DownloadAndBuildRatesHaveTheirFloorAndDefault) {
  ProgressMetrics metrics(defaults);
  EXPECT_DOUBLE_EQ(metrics.downloadRateKB(), 7000.0);
  EXPECT_DOUBLE_EQ(metrics.buildRateKB(), 30000.0);

  metrics.setDownloadRateKB(9000.0);
  EXPECT_DOUBLE_EQ(metrics.downloadRateKB(), 9000.0);
  metrics.setDownloadRateKB(2000.0);
  EXPECT_DOUBLE_EQ(metrics.downloadRateKB(), 7000.0);
  EXPECT_DOUBLE_EQ(defaults.doubleForKey(kProgressMetricDownloadRateKey), 2000.0);  // stored as given
  metrics.setBuildRateKB(12345.5);

  ProgressMetrics reloaded(defaults);
  EXPECT_DOUBLE_EQ(reloaded.downloadRateKB(), 7000.0);
  EXPECT_DOUBLE_EQ(reloaded.buildRateKB(), 12345.5);
}

TEST_F(MetricsTest, InstallRateComesFromTheDeviceOrTheDefaultOfItsMountType) {
  const auto add = [this](quint32 unit, qint32 mountType, double rate, double mediaRate) {
    auto device = std::make_shared<FakeDevice>(unit, true, mountType);
    device->transferRate = rate;
    device->mediaRate = mediaRate;
    deviceManager->devices.insert(unit, device);
  };
  add(1, kMountTypeDodozeModeANT, 0, 0);
  add(2, kMountTypeMTP, 0, 0);
  add(3, kMountTypeDodozeModeUSB, 0, 0);
  add(4, kMountTypeAntFS, 0, 0);
  add(5, kMountTypeMassStorage, 2500, 7200);
  struct Case {
    quint32 unit;
    qint32 location;
    double rate;
    bool hasRate;
    bool hasMediaRate;
  };
  const Case cases[] = {
      {1, 1, 1.0, false, false},     {2, 1, 1500.0, false, false}, {3, 1, 13.5, false, false},
      {4, 1, 1.0, false, false},     {2, 4, 5000.0, false, false}, {2, 2, 5000.0, false, false},
      {5, 1, 2500.0, true, true},    {5, 4, 7200.0, true, true},   {5, 2, 7200.0, true, true},
      {99, 1, 1500.0, false, false},  // not in the library
  };
  ProgressMetrics metrics(defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " location " << c.location);
    EXPECT_DOUBLE_EQ(metrics.installRateKBForDevice(c.unit, c.location), c.rate);
    EXPECT_EQ(metrics.hasInstallRateForDevice(c.unit), c.hasRate);
    EXPECT_EQ(metrics.hasMediaInstallRateForDevice(c.unit), c.hasMediaRate);
  }
}

TEST_F(MetricsTest, MeasuredRatesAreStoredWithTheirFloors) {
  struct Case {
    const char* name;
    std::function<void(ProgressMetrics&)> store;
    std::optional<double> transferRate;
    std::optional<double> mediaRate;
  };
  const Case cases[] = {
      {"slow device transfer", [](ProgressMetrics& m) { m.setInstallRateKB(800.0, 7); }, 1500.0, std::nullopt},
      {"fast device transfer", [](ProgressMetrics& m) { m.setInstallRateKB(2600.0, 7, 1); }, 2600.0, std::nullopt},
      {"slow media transfer", [](ProgressMetrics& m) { m.setInstallRateKB(800.0, 7, 4); }, std::nullopt, 5000.0},
      {"fast media transfer", [](ProgressMetrics& m) { m.setInstallRateKB(6400.0, 7, 4); }, std::nullopt, 6400.0},
      {"SD card", [](ProgressMetrics& m) { m.setInstallRateKB(800.0, 7, 2); }, std::nullopt, std::nullopt},
  };
  ProgressMetrics metrics(defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deviceManager->transferRates.clear();
    deviceManager->mediaRates.clear();
    c.store(metrics);
    EXPECT_EQ(deviceManager->transferRates.contains(7), c.transferRate.has_value());
    EXPECT_EQ(deviceManager->mediaRates.contains(7), c.mediaRate.has_value());
    if (c.transferRate) {
      EXPECT_DOUBLE_EQ(deviceManager->transferRates.value(7), *c.transferRate);
    }
    if (c.mediaRate) {
      EXPECT_DOUBLE_EQ(deviceManager->mediaRates.value(7), *c.mediaRate);
    }
  }
}
