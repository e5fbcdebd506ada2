#include "service/pellamService/operations/ProgressMetrics.h"

#include "platform/UserDefaults.h"
#include "service/pellamService/operations/OperationEnvironment.h"

#include <algorithm>

ProgressMetrics& ProgressMetrics::sharedMetrics() {
  static ProgressMetrics metrics(platform::UserDefaults::standard());
  return metrics;
}

ProgressMetrics::ProgressMetrics(platform::UserDefaults& defaults)
    : mDefaults(defaults),
      mDownloadRateKB(defaults.doubleForKey(kProgressMetricDownloadRateKey)),
      mBuildRateKB(defaults.doubleForKey(kProgressMetricBuildRateKey)) {}

double ProgressMetrics::downloadRateKB() const { return std::max(mDownloadRateKB.load(), kMinimumDownloadRateKB); }

void ProgressMetrics::setDownloadRateKB(double rate) {
  mDownloadRateKB.store(rate);
  mDefaults.setObject(rate, kProgressMetricDownloadRateKey);
}

double ProgressMetrics::buildRateKB() const {
  const double rate = mBuildRateKB.load();
  return rate == 0.0 ? kDefaultBuildRateKB : rate;
}

void ProgressMetrics::setBuildRateKB(double rate) {
  mBuildRateKB.store(rate);
  mDefaults.setObject(rate, kProgressMetricBuildRateKey);
}

bool ProgressMetrics::hasInstallRateForDevice(quint32 unitID) const {
  const auto device = OperationEnvironment::deviceManager()->getDevice(unitID);
  return device && device->historicalTransferRate() > 0;
}

bool ProgressMetrics::hasMediaInstallRateForDevice(quint32 unitID) const {
  const auto device = OperationEnvironment::deviceManager()->getDevice(unitID);
  return device && device->historicalMediaTransferRate() > 0;
}

double ProgressMetrics::installRateKBForDevice(quint32 unitID, qint32 location) const {
  const auto device = OperationEnvironment::deviceManager()->getDevice(unitID);
  if (location == qint32(kStorageLocationInternal)) {
    if (device && device->historicalTransferRate() > 0) return device->historicalTransferRate();
    return defaultTransferRateKBForMountType(device ? device->mountType() : -1);
  }
  if (device && device->historicalMediaTransferRate() > 0) return device->historicalMediaTransferRate();
  return kDefaultMediaTransferRateKB;
}

void ProgressMetrics::setInstallRateKB(double rate, quint32 unitID) {
  setInstallRateKB(std::max(rate, kMinimumInstallRateKB), unitID, kStorageLocationInternal);
}

void ProgressMetrics::setInstallRateKB(double rate, quint32 unitID, qint32 location) {
  const auto manager = OperationEnvironment::deviceManager();
  if (location == qint32(kStorageLocationMedia)) {
    manager->setHistoricalMediaTransferRate(std::max(rate, kDefaultMediaTransferRateKB), unitID);
  } else if (location == qint32(kStorageLocationInternal)) {
    manager->setHistoricalTransferRate(std::max(rate, kMinimumInstallRateKB), unitID);
  }
}
