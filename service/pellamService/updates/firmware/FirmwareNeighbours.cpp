#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include "core/util/NonVol.h"

FirmwareServices FirmwareServices::standard() {
  FirmwareServices services;
  services.agents = DeviceIO::agentSource();
  return services;
}

QString FirmwareServices::firmwareCacheRoot() const {
  return cacheRoot.isEmpty() ? NonVol::firmwareCachePath() : cacheRoot;
}

DeviceAgentPtr FirmwareServices::agentFor(const MountPointPtr& mountPoint) const {
  DeviceAgentPtr agent = agents ? agents(mountPoint) : nullptr;
  return agent ? agent : DeviceIO::sharedInstance().agentFor(mountPoint);
}
