#include "service/pellamService/app/FirmwareWiring.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceIOUtilities.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

bool deviceHoldsSoftwareToInstall(const XMLDevice& device) {
  const std::optional<DeviceDataType> software = device.getDataTypeWithName(kFirmwareUpdateDataType);
  const MountPointPtr mountPoint = device.mountPoint();
  if (!software || !mountPoint) return false;
  const std::optional<QStringList> files = getInternalFilesMatchingDataTypes(
      *DeviceIO::sharedInstance().agentFor(mountPoint), {*software}, device.unitID(), nullptr);
  return files && !files->isEmpty();
}

void SchedulerFirmwareRecorder::recordInstalledFirmware(quint32 unitID, const FirmwareUpdate& update) {
  const auto scheduler = mScheduler.lock();
  if (!scheduler) {
    DLOG_WARN("No update store to record {} installed on unit {}", update.updateKey().identifier(), unitID);
    return;
  }
  const FirmwareUpdateKey key = update.updateKey();
  scheduler->setUpdated(AnyUpdateKey(key), key.partNumber(), unitID);
}

bool SchedulerCachedUpdates::hasCachedMapUpdates(quint32 unitID) const {
  const auto scheduler = mScheduler.lock();
  if (!scheduler) return false;
  const std::optional<UpdateGroup> group = scheduler->cachedUpdatesForDevice(unitID);
  return group && !group->mapUpdates().isEmpty();
}

std::optional<QList<MapUpdateEx>> SchedulerGolfMaps::currentMapUpdates(quint32 unitID) const {
  const auto scheduler = mScheduler.lock();
  if (!scheduler) return std::nullopt;
  const CheckUpdatesScheduler::DeviceUpdates updates = scheduler->updatesForDevice(unitID);
  if (!updates.group) return std::nullopt;
  QList<MapUpdateEx> out;
  for (const auto* list : {&updates.group->mapUpdates(), &updates.group->mapReinstalls()}) {
    for (const QVariant& value : *list) {
      if (value.metaType() == QMetaType::fromType<MapUpdateEx>()) out.append(value.value<MapUpdateEx>());
    }
  }
  return out;
}

std::optional<MapUpdateEx> SchedulerGolfMaps::mapUpdate(const MapUpdateKey& key, quint32 unitID) const {
  const auto scheduler = mScheduler.lock();
  if (!scheduler) return std::nullopt;
  return scheduler->mapUpdate(key, unitID);
}

void SchedulerGolfMaps::setRejectedMaps(const QList<MapUpdateKey>& keys, quint32 unitID) {
  if (const auto scheduler = mScheduler.lock()) scheduler->setRejectedMaps(keys, unitID);
}

OperationBackgroundDownload::OperationBackgroundDownload(std::shared_ptr<DeviceOperation> operation)
    : mOperation(std::move(operation)) {}

SoftwareBackgroundDownload::SoftwareBackgroundDownload(std::shared_ptr<SoftwareOperation> operation)
    : OperationBackgroundDownload(std::move(operation)) {}

std::shared_ptr<SoftwareOperation> SoftwareBackgroundDownload::operation() const {
  return std::static_pointer_cast<SoftwareOperation>(deviceOperation());
}

void OperationBackgroundDownload::start(std::function<void(bool succeeded, const std::optional<Error>& error)> done) {
  mOperation->startWithCompletionHandler(
      [cancelled = mCancelled, done = std::move(done)](qint32 phase, const std::optional<Error>& error) {
        if (cancelled->load() || !done) return;
        done(phase == kPhaseSucceeded, error);
      });
}

void OperationBackgroundDownload::cancel() {
  mCancelled->store(true);
  mOperation->cancel();
}

std::shared_ptr<BackgroundDownload> FirmwareBackgroundDownloads::downloadForUpdate(
    const std::shared_ptr<XMLDevice>& device, const AnyUpdateKey& key, const QVariant& update, Error* error) {
  if (device && key.updateType() == kUpdateTypeDeviceMap && update.metaType() == QMetaType::fromType<MapUpdateEx>()) {
    MapUpdateOperation::Services services;
    services.deviceIO = mServices.agents;
    return std::make_shared<OperationBackgroundDownload>(MapUpdateOperation::createDownloadOnlyOperationWithRequest(
        MapOperationRequest(device, update.value<MapUpdateEx>()), std::move(services)));
  }
  if (!device || !key.as<FirmwareUpdateKey>() || update.metaType() != QMetaType::fromType<FirmwareUpdate>()) {
    return BackgroundDownloadFactory::downloadForUpdate(device, key, update, error);
  }
  return std::make_shared<SoftwareBackgroundDownload>(
      SoftwareOperation::downloadOnly(update.value<FirmwareUpdate>(), device, mServices));
}

FirmwareServices firmwareServicesFor(const std::shared_ptr<CheckUpdatesScheduler>& scheduler) {
  FirmwareServices services = FirmwareServices::standard();
  services.recorder = std::make_shared<SchedulerFirmwareRecorder>(scheduler);
  services.updates = std::make_shared<SchedulerCachedUpdates>(scheduler);
  services.golfMaps = std::make_shared<SchedulerGolfMaps>(scheduler);
  return services;
}
