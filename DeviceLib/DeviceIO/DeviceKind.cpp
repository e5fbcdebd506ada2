#include "DeviceLib/DeviceIO/DeviceKind.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"

#include <array>
#include <mutex>

DeviceKind::~DeviceKind() = default;

namespace {

// Devices that show up as volumes: the mass-storage agent over the volume, the description file
// on it.
class VolumeKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error*) override {
    return std::make_shared<MassStorageDeviceAgent>(mountPoint);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData, Error*) override {
    return describeVolume(mountPoint, fitData);
  }
};

// Updatable map cards mounted on their own: the mass-storage agent over the card's volume, the
// card reader.
class SdCardKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error*) override {
    return std::make_shared<MassStorageDeviceAgent>(mountPoint);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>&, Error*) override {
    return std::make_shared<DodozeSdCardReader>(mountPoint);
  }
};

// A kind whose devices this program cannot reach yet: "not supported" both ways. MTP devices
// are still described through the MTP device manager.
class UnsupportedKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    if (error) *error = unsupportedMountTypeError(mountPoint->mountType());
    return nullptr;
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                           Error* error) override {
    if (mountPoint->mountType() == kMountTypeMTP) return describeMtpDevice(mountPoint, fitData, error);
    if (error) *error = unsupportedMountTypeError(mountPoint->mountType());
    return nullptr;
  }
};

constexpr size_t kMountTypes = 6;

DeviceKindPtr builtInKind(qint32 mountType) {
  static const DeviceKindPtr volume = std::make_shared<VolumeKind>();
  static const DeviceKindPtr card = std::make_shared<SdCardKind>();
  static const DeviceKindPtr unsupported = std::make_shared<UnsupportedKind>();
  switch (mountType) {
    case kMountTypeMassStorage: return volume;
    case kMountTypeSDCard: return card;
    default: return unsupported;
  }
}

std::mutex gKindsMutex;
std::array<DeviceKindPtr, kMountTypes> gInstalled{};

}  // namespace

void DeviceKinds::registerKind(qint32 mountType, DeviceKindPtr kind) {
  if (mountType < 0 || size_t(mountType) >= kMountTypes) return;
  std::lock_guard lock(gKindsMutex);
  gInstalled[size_t(mountType)] = std::move(kind);
}

DeviceKindPtr DeviceKinds::kindFor(qint32 mountType) {
  if (mountType < 0 || size_t(mountType) >= kMountTypes) return nullptr;
  {
    std::lock_guard lock(gKindsMutex);
    if (const DeviceKindPtr& installed = gInstalled[size_t(mountType)]) return installed;
  }
  return builtInKind(mountType);
}
