#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"

#include "core/updates/UpdateGroup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/updates/universalmap/UniversalMapQueries.h"

#include <algorithm>

namespace {

constexpr qint32 kInstalledState = 1;

bool hasCardSlot(const XMLDevice& device) {
  return device.externalMediaType() == kExternalMediaSD || device.externalMediaType() == kExternalMediaMicroSD;
}

std::optional<DeliverableOption> sizedDeliverable(const Content& file) {
  for (const DeliverableOption& option : file.deliverableOptions()) {
    if (option.type() == DeliverableOption::kSizedType) return option;
  }
  return std::nullopt;
}

// The size of a file on the device when it is there; nothing without an agent (a device the
// service does not know) and for a path that would leave the storage, which is never asked about.
std::optional<qint64> presentSize(DeviceAgent* agent, quint64 location, const QString& path) {
  if (!agent || !isSafeDevicePath(path) || !agent->fileExistsAtStorageLocation(location, path)) return std::nullopt;
  return qint64(agent->fileSizeAtStorageLocation(location, path, nullptr));
}

}  // namespace

std::shared_ptr<UniversalMapHelper> UniversalMapHelper::sharedInstance() {
  static const std::shared_ptr<UniversalMapHelper> helper = std::make_shared<UniversalMapHelper>();
  return helper;
}

UniversalMapHelper::UniversalMapHelper(DeviceAgentSource agents, DeviceLookup devices)
    : mAgents(agents ? std::move(agents) : DeviceIO::agentSource()), mDevices(std::move(devices)) {}

void UniversalMapHelper::setDeviceLookup(DeviceLookup devices) {
  std::lock_guard lock(mMutex);
  mDevices = std::move(devices);
}

DeviceAgentPtr UniversalMapHelper::agentOf(const XMLDevice& device) const { return mAgents(device.mountPoint()); }

std::pair<quint64, QString> UniversalMapHelper::countingLocation(const Content& file, qint32 installationLocation) {
  if (installationLocation == kStorageLocationSD && !file.externalFileName().isEmpty()) {
    return {kStorageLocationSD, file.externalFileName()};
  }
  return {kStorageLocationInternal, file.fileName()};
}

void UniversalMapHelper::requestWithDevice(const std::shared_ptr<const XMLDevice>& device,
                                           const std::weak_ptr<ClientProxy>& client) {
  // The answer names its device: the user-interface program may show several devices' maps.
  const quint32 unitID = device ? device->unitID() : 0;
  getUniversalMapsForDevice(device, true, [client, unitID](const std::optional<GetUpdatesResponse>& response) {
    if (auto proxy = client.lock()) proxy->universalMapsAvailable(response, unitID);
  });
}

void UniversalMapHelper::getUniversalMapsForDevice(const std::shared_ptr<const XMLDevice>& device, bool grouping,
                                                   MapsBlock block) {
  if (!device) {
    platform::dispatchMain([block = std::move(block)] { block(std::nullopt); });
    return;
  }
  auto query = std::make_shared<GetUniversalMapsDelegate>(
      device->dodozeDeviceXML(),
      grouping ? GetUniversalMapsDelegate::kGroupedMapsMode : GetUniversalMapsDelegate::kDefaultGroupingMode);
  performTypedRequest(std::move(query),
                      [weak = weak_from_this(), device, block = std::move(block)](
                          const std::optional<GetUpdatesResponse>& answer, const std::optional<Error>&) {
                        std::optional<GetUpdatesResponse> marked = answer;
                        const auto self = weak.lock();
                        if (marked && self) self->markInstallationLocations(*marked, *device);
                        block(marked);
                      });
}

void UniversalMapHelper::markInstallationLocations(GetUpdatesResponse& response, const XMLDevice& device) const {
  if (!response.maps()) return;
  const bool cardSlot = hasCardSlot(device);
  const DeviceAgentPtr agent = agentOf(device);
  QList<UniversalMap> maps = *response.maps();
  for (UniversalMap& map : maps) {
    if (map.installationState() != kInstalledState || map.filesToRemove().isEmpty()) continue;
    const FileToRemove largest = *std::max_element(
        map.filesToRemove().cbegin(), map.filesToRemove().cend(),
        [](const FileToRemove& a, const FileToRemove& b) { return a.sizeInBytes() < b.sizeInBytes(); });
    if (!largest.hasSafeFileName()) continue;
    if (agent->fileExistsInternal(largest.fileName())) map.setInstallationLocation(kStorageLocationInternal);
    if (cardSlot && agent->fileExistsSD(largest.fileName())) map.setInstallationLocation(kStorageLocationSD);
  }
  response = GetUpdatesResponse(maps, response.filesToRemove());
}

UniversalMapHelper::MapUpdateSize UniversalMapHelper::getMapUpdateSize(const UniversalMap& map,
                                                                       const XMLDevice& device) const {
  return mapUpdateSize(map, agentOf(device).get());
}

UniversalMapHelper::MapUpdateSize UniversalMapHelper::mapUpdateSize(const UniversalMap& map, DeviceAgent* agent) {
  MapUpdateSize size;
  auto total = [&size](quint64 location) -> qint64& {
    return location == kStorageLocationInternal ? size.internal : size.sd;
  };
  if (const auto option = UniversalMap::getPreferredInstallOption(map)) {
    for (const Content& file : option->files()) {
      const auto [location, path] = countingLocation(file, map.installationLocation());
      if (const auto present = presentSize(agent, location, path)) total(location) -= *present;
      if (const auto deliverable = sizedDeliverable(file)) total(location) += qint64(deliverable->sizeInBytes());
    }
  }
  const quint64 mapLocation =
      map.installationLocation() == kStorageLocationSD ? kStorageLocationSD : kStorageLocationInternal;
  for (const FileToRemove& file : map.filesToRemove()) {
    if (const auto present = presentSize(agent, mapLocation, file.fileName())) total(mapLocation) -= *present;
  }
  return size;
}

quint64 UniversalMapHelper::freeSpace(qint32 location, const std::shared_ptr<XMLDevice>& device) const {
  if (!device || !device->mountPoint()) return 0;
  const DeviceAgentPtr agent = agentOf(*device);
  if (location == kStorageLocationInternal) {
    const quint64 free = agent->freeSpaceOfStorageLocation(kStorageLocationInternal, nullptr);
    const quint64 reserve = device->reservedSpace();
    return free > reserve ? free - reserve : 0;
  }
  if (location == kStorageLocationSD) return agent->freeSpaceOfStorageLocation(kStorageLocationSD, nullptr);
  return 0;
}

std::shared_ptr<XMLDevice> UniversalMapHelper::deviceOf(quint32 unitID) const {
  DeviceLookup devices;
  {
    std::lock_guard lock(mMutex);
    devices = mDevices;
  }
  return devices ? devices(unitID) : nullptr;
}

quint64 UniversalMapHelper::getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) const {
  return freeSpace(location, deviceOf(device.unitID()));
}

bool UniversalMapHelper::enoughSpaceCheck(const UpdateGroup& group, const ClientDevice& device) const {
  const std::shared_ptr<XMLDevice> record = deviceOf(device.unitID());
  const DeviceAgentPtr agent = record && record->mountPoint() ? agentOf(*record) : nullptr;
  const qint64 freeInternal = qint64(freeSpace(kStorageLocationInternal, record));
  const qint64 freeSD = qint64(freeSpace(kStorageLocationSD, record));
  qint64 neededInternal = qint64(UpdateGroup::calculateSoftwareUpdateSize(group));
  qint64 neededSD = 0;
  for (const UniversalMap& map : group.universalMapUpdates()) {
    const MapUpdateSize size = mapUpdateSize(map, agent.get());
    neededInternal += size.internal;
    neededSD += size.sd;
  }
  return freeInternal >= neededInternal && freeSD >= neededSD;
}

bool UniversalMapHelper::canStartUniversalMapUpdate(const XMLDevice& device) const {
  std::lock_guard lock(mMutex);
  return !mBlocked.contains(device.unitID());
}

void UniversalMapHelper::blockDevice(const XMLDevice& device) {
  std::lock_guard lock(mMutex);
  mBlocked.insert(device.unitID());
}

void UniversalMapHelper::deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) {
  // The device is known by its unit: its mount point may be gone by the time its departure is
  // heard, and it comes back at another one.
  if (!device) return;
  std::lock_guard lock(mMutex);
  mBlocked.remove(device->unitID());
}
