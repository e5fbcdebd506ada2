#include "DeviceLib/DeviceIO/DeviceKind.h"

#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"

#include <array>
#include <mutex>

DeviceKind::~DeviceKind() = default;

namespace {

constexpr size_t kMountTypes = 6;

std::mutex gKindsMutex;
std::array<DeviceKindPtr, kMountTypes> gInstalled{};

}  // namespace

void DeviceKinds::registerKind(qint32 mountType, DeviceKindPtr kind) {
  if (mountType < 0 || size_t(mountType) >= kMountTypes) return;
  std::lock_guard lock(gKindsMutex);
  gInstalled[size_t(mountType)] = std::move(kind);
}

DeviceKindPtr DeviceKinds::installedKind(qint32 mountType) {
  if (mountType < 0 || size_t(mountType) >= kMountTypes) return nullptr;
  std::lock_guard lock(gKindsMutex);
  return gInstalled[size_t(mountType)];
}

DeviceAgentPtr DeviceKinds::connectBuiltIn(const MountPointPtr& mountPoint, Error* error) {
  switch (mountPoint->mountType()) {
    // Devices that show up as volumes, and updatable map cards mounted on their own.
    case kMountTypeMassStorage:
    case kMountTypeSDCard: return std::make_shared<MassStorageDeviceAgent>(mountPoint);
    default:
      if (error) *error = unsupportedMountTypeError(mountPoint->mountType());
      return nullptr;
  }
}

DeviceAgentPtr DeviceKinds::connect(const MountPointPtr& mountPoint, Error* error) {
  const qint32 mountType = mountPoint->mountType();
  if (mountType < 0 || size_t(mountType) >= kMountTypes) return nullptr;
  if (const DeviceKindPtr installed = installedKind(mountType)) return installed->connect(mountPoint, error);
  return connectBuiltIn(mountPoint, error);
}
