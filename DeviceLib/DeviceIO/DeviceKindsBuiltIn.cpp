// The built-in kinds as whole kinds, with their readers (DeviceKind.h); connecting alone goes
// through DeviceKinds::connect and needs none of this.

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"

namespace {

// Devices that show up as volumes: the mass-storage agent over the volume, the description file
// on it.
class VolumeKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    return DeviceKinds::connectBuiltIn(mountPoint, error);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData, Error*) override {
    return describeVolume(mountPoint, fitData);
  }
};

// Updatable map cards mounted on their own: the mass-storage agent over the card's volume, the
// card reader.
class SdCardKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    return DeviceKinds::connectBuiltIn(mountPoint, error);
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
    return DeviceKinds::connectBuiltIn(mountPoint, error);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                           Error* error) override {
    if (mountPoint->mountType() == kMountTypeMTP) return describeMtpDevice(mountPoint, fitData, error);
    if (error) *error = unsupportedMountTypeError(mountPoint->mountType());
    return nullptr;
  }
};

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

constexpr qint32 kMountTypes = 6;

}  // namespace

DeviceKindPtr DeviceKinds::kindFor(qint32 mountType) {
  if (mountType < 0 || mountType >= kMountTypes) return nullptr;
  if (DeviceKindPtr installed = installedKind(mountType)) return installed;
  return builtInKind(mountType);
}
