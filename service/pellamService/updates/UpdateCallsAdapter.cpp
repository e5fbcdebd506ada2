#include "service/pellamService/updates/UpdateCallsAdapter.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/InstallRecords.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/store/GarageManager.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"

UpdateCallsAdapter::UpdateCallsAdapter(std::weak_ptr<ClientProxy> proxy,
                                       std::shared_ptr<CheckUpdatesScheduler> scheduler, DeviceLookup devices,
                                       std::shared_ptr<GarageManager> garage,
                                       std::shared_ptr<UniversalMapHelper> universalMaps)
    : mProxy(std::move(proxy)),
      mScheduler(std::move(scheduler)),
      mDevices(std::move(devices)),
      mGarage(std::move(garage)),
      mUniversalMaps(universalMaps ? std::move(universalMaps) : UniversalMapHelper::sharedInstance()) {}

DeviceStatus UpdateCallsAdapter::statusOfDevice(quint32 unitID) {
  MutableDeviceStatus status;
  if (!mScheduler) {
    status.setState(kDeviceStatusNoUpdateGroup);
    return status;
  }
  const auto updates = mScheduler->updatesForDevice(unitID);
  if (updates.isChecking) {
    status.setState(kDeviceStatusChecking);
  } else if (updates.error) {
    status.setState(kDeviceStatusCheckFailed);
    status.setCheckError(updates.error);
  } else {
    status.setState(updates.group ? kDeviceStatusUpdatesKnown : kDeviceStatusNoUpdateGroup);
  }
  return status;
}

std::optional<UpdateGroup> UpdateCallsAdapter::updatesForDevice(quint32 unitID) {
  return mScheduler ? mScheduler->updatesForDevice(unitID).group : std::nullopt;
}

bool UpdateCallsAdapter::checkThirdPartyUpdatesWithManifest(const WebInstallManifestDetails& manifest, quint32 device) {
  return mScheduler && mScheduler->checkThirdPartyUpdatesWithManifest(manifest, device);
}

bool UpdateCallsAdapter::checkUpdatesForDevice(quint32 unitID) {
  return mScheduler && mScheduler->checkUpdatesForDevice(unitID, ServerUtil::composeLocaleForServer());
}

bool UpdateCallsAdapter::checkUpdatesForDevice(quint32 unitID, const QString& locale) {
  return mScheduler &&
         mScheduler->checkUpdatesForDevice(unitID, locale.isEmpty() ? ServerUtil::composeLocaleForServer() : locale);
}

bool UpdateCallsAdapter::hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) {
  return mScheduler && mScheduler->hasUnappliedPrimaryFirmwareUpdate(unitID);
}

std::optional<GarageItem::ItemsByIdentifier> UpdateCallsAdapter::getGarageItemsForceCheck(bool forceCheck) {
  const auto byIdentifier = [](const std::optional<GarageItem::ItemsByKey>& items) {
    return items ? std::optional(GarageItem::byIdentifier(*items)) : std::nullopt;
  };
  if (mGarage) {
    const std::weak_ptr<ClientProxy> proxy = mProxy;
    const auto kept = mGarage->getGarageItemsForceCheck(
        forceCheck,
        [proxy, byIdentifier](const std::optional<GarageItem::ItemsByKey>& items, const std::optional<Error>& error) {
          if (auto client = proxy.lock()) client->garageItemsAvailable(byIdentifier(items), error);
        });
    return byIdentifier(kept);
  }
  if (auto client = mProxy.lock()) {
    client->garageItemsAvailable(
        std::nullopt, vastelError(kVastelFeatureNotAvailableError, QStringLiteral("Garage content is not available")));
  }
  return std::nullopt;
}

double UpdateCallsAdapter::historicalDownloadRate() { return ProgressMetrics::sharedMetrics().downloadRateKB(); }

bool UpdateCallsAdapter::checkUniversalMapsForDevice(quint32 unitID) {
  const auto device = mDevices ? mDevices(unitID) : nullptr;
  if (!device) return false;
  mUniversalMaps->requestWithDevice(device, mProxy);
  return true;
}

bool UpdateCallsAdapter::canStartUniversalMapUpdateForDevice(quint32 unitID) {
  const auto device = mDevices ? mDevices(unitID) : nullptr;
  return device && mUniversalMaps->canStartUniversalMapUpdate(*device);
}

quint64 UpdateCallsAdapter::getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) {
  return mUniversalMaps->getFreeSpaceByInstallationLocation(location, device);
}

bool UpdateCallsAdapter::enoughSpaceCheck(const UpdateGroup& updateGroup, const ClientDevice& device) {
  return mUniversalMaps->enoughSpaceCheck(updateGroup, device);
}
