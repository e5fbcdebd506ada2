#include "service/pellamService/operations/DeviceAttachedOperation.h"

#include "core/oauth/OAuthUtil.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/UnfinishedCopies.h"
#include "service/pellamService/operations/DeviceTokens.h"
#include "service/pellamService/operations/ProgressMetrics.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

constexpr quint64 kSlowerLargeThreshold = 26214400;
constexpr quint64 kSlowerLargeSize = 1048576;
constexpr quint64 kSlowerSmallThreshold = 154624;
constexpr quint64 kSlowerSmallSize = 153600;

DeviceOperationOptions attachedOptions() {
  DeviceOperationOptions options;
  options.userInitiated = false;
  return options;
}

}  // namespace

DeviceAttachedOperation::DeviceAttachedOperation(XMLDevicePtr device, std::weak_ptr<DeviceManager> manager,
                                                 DeviceIO* deviceIO)
    : AbstractDeviceOperation(device, tokenForDevice(device ? device->unitID() : 0), attachedOptions()),
      mDevice(std::move(device)),
      mManager(std::move(manager)),
      mDeviceIO(deviceIO ? *deviceIO : DeviceIO::sharedInstance()),
      mAssetCollector(DeviceAssetCollector::createForDevice(mDevice)) {}

OperationToken DeviceAttachedOperation::tokenForDevice(quint32 unitID) {
  return operation_tokens::deviceAttached(unitID);
}

quint64 DeviceAttachedOperation::testSize(bool slower, quint64 totalCapacity, quint64 freeSpace) {
  if (freeSpace == 0) return kMaximumTestSize;
  if (slower) {
    if (totalCapacity > kSlowerLargeThreshold && freeSpace > kSlowerLargeThreshold) return kSlowerLargeSize;
    if (totalCapacity > kSlowerSmallThreshold) return kSlowerSmallSize;
    return 0;
  }
  const quint64 half = freeSpace / 2;
  return half >= kMaximumTestSize ? kMaximumTestSize : half;
}

void DeviceAttachedOperation::onAllowDeviceAccess() {
  auto self = std::static_pointer_cast<DeviceAttachedOperation>(shared_from_this());
  platform::dispatchGlobal([self] { self->work(); });
}

void DeviceAttachedOperation::onCancel() { mAssetCollector->cancel(); }

void DeviceAttachedOperation::work() {
  const qint32 mountType = mDevice->mountType();
  if (mountType == kMountTypeDodozeModeANT || mountType == kMountTypeAntFS) {
    prepareAntDevice();
    return;
  }
  if (mountType == kMountTypeDodozeModeUSB) {
    prepareDodozeModeDevice();
    return;
  }
  const MountPointPtr mountPoint = mDevice->mountPoint();
  if (!mountPoint || !mountPoint->connected()) {
    changePhase(kPhaseCanceled);
    return;
  }
  // What copies cut short left goes before anything is copied to the device again.
  unfinished_copies::remove(*mDeviceIO.agentFor(mountPoint), *mDevice);
  (void)mDeviceIO.agentFor(mountPoint)->deleteDirectoryInternal(QStringLiteral("Demo"), nullptr);
  (void)mDeviceIO.agentFor(mountPoint)->deleteDirectoryInternal(QStringLiteral("Tutorials"), nullptr);

  ProgressMetrics& metrics = ProgressMetrics::sharedMetrics();
  const quint32 unitID = mDevice->unitID();
  if (!metrics.hasInstallRateForDevice(unitID) && !startTransferRateCalculation(kStorageLocationInternal)) return;
  // Only an MTP device has a media storage: a volume asked for one logs that it is disconnected.
  if (mountType == kMountTypeMTP && !metrics.hasMediaInstallRateForDevice(unitID) &&
      !startTransferRateCalculation(kStorageLocationMedia))
    return;
  // A device with a fitness-service account sends its assets through that service: nothing is
  // left to do here, and the attach itself went well.
  if (OAuthUtil::sharedInstance().deviceHasKinexaAccount(unitID)) {
    DLOG_INFO("DeviceAttachedOperation: device {} has a fitness-service account; no assets to collect", unitID);
    changePhase(kPhaseSucceeded);
    return;
  }
  changePhase(kPhaseCopying);
  mAssetCollector->collectAssets();
  changePhase(kPhaseSucceeded);
}

void DeviceAttachedOperation::rereadDeviceFiles() {
  if (const auto manager = mManager.lock()) (void)manager->actions().updateDeviceFiles(mDevice->unitID());
}

void DeviceAttachedOperation::prepareAntDevice() {
  const qint32 mountType = mDevice->mountType();
  if (mountType == kMountTypeDodozeModeANT || mountType == kMountTypeAntFS) rereadDeviceFiles();
  changePhase(kPhaseSucceeded);
}

void DeviceAttachedOperation::prepareDodozeModeDevice() {
  if (mDevice->mountType() == kMountTypeDodozeModeUSB) rereadDeviceFiles();
  changePhase(kPhaseSucceeded);
}

bool DeviceAttachedOperation::startTransferRateCalculation(quint64 location) {
  const MountPointPtr mountPoint = mDevice->mountPoint();
  const quint64 total = mDeviceIO.agentFor(mountPoint)->totalCapacityOfStorageLocation(location, nullptr);
  const auto caps = mDevice->capabilities().value_or(
      Capabilities(kMarketSegmentUnspecified, false, std::max(mDevice->mountType(), qint32(kMountTypeMassStorage))));
  if (!caps.supportsTransferCalculation()) return true;
  if (location == kStorageLocationMedia && total == 0) {
    // No media storage on this device (volumes have none): nothing to measure.
    return true;
  }
  const quint64 freeSpace = mDeviceIO.agentFor(mountPoint)->freeSpaceOfStorageLocation(location, nullptr);
  const quint64 size = testSize(caps.hasSlowerTransferEstimations(), total, freeSpace);
  if (size < kMinimumTestSize) return true;

  QByteArray data(qsizetype(size / 4 * 4), Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
  const TransferObject object = TransferObject::transferObjectWithData(data, kRateTestFileName, location);

  QElapsedTimer timer;
  timer.start();
  Error error;
  const bool transferred = mDeviceIO.agentFor(mountPoint)->transferFile(object, nullptr, &error);
  const double seconds = std::max(double(timer.nsecsElapsed()) / 1e9, 1e-6);
  const quint64 written =
      mDeviceIO.agentFor(mountPoint)->fileSizeAtStorageLocation(location, kRateTestFileName, nullptr);
  const double rate = double(written) / seconds / 1024.0;
  DLOG_VERBOSE("Transfer rate calculation: {}/{} ({:1.2f} KBs)", written, size, rate);
  if (transferred) ProgressMetrics::sharedMetrics().setInstallRateKB(rate, mDevice->unitID(), qint32(location));
  (void)mDeviceIO.agentFor(mountPoint)->deleteFileAtStorageLocation(location, kRateTestFileName, nullptr);
  if (!transferred) {
    operationFailed(error.domain().isEmpty() ? std::optional<Error>() : std::optional<Error>(error));
    return false;
  }
  return true;
}

void DeviceAttachedOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  DLOG_VERBOSE("Transfer rate calculation: {}/{} ({:1.2f} KBs)", sent, total, speedKB);
  ProgressMetrics::sharedMetrics().setInstallRateKB(speedKB, mDevice->unitID());
}
