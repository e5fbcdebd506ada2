#include "DeviceLib/Neighbours.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<MtpDeviceManager> gMtp;
}  // namespace

std::shared_ptr<MtpDeviceManager> MtpDeviceManager::sharedManager() {
  std::lock_guard lock(gMutex);
  if (!gMtp) gMtp = std::make_shared<MtpDeviceManager>();
  return gMtp;
}

void MtpDeviceManager::setSharedManager(std::shared_ptr<MtpDeviceManager> manager) {
  std::lock_guard lock(gMutex);
  gMtp = std::move(manager);
}
