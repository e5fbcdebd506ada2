#include "service/pellamService/devices/ServiceDeviceInfo.h"

std::shared_ptr<ServiceDeviceInfo> ServiceDeviceInfo::initWithMountedDevice(const DodozeMountedDevice& device) {
  auto info = std::make_shared<ServiceDeviceInfo>();
  info->mMountPoint = device.mountPoint();
  info->mUnitID = device.unitID();
  info->mDeviceType = device.deviceType();
  info->mManufacturerID = device.manufacturerID();
  info->mPairingStatus = device.pairingStatus();
  info->mSoftwarePartNumber = device.softwarePartNumber();
  info->mDeviceNetwork = device.deviceNetwork();
  info->mDownloaded.model = device.model();
  return info;
}

std::shared_ptr<ServiceDeviceInfo> ServiceDeviceInfo::initWithMountedDevice(const DodozeMountedSdCard& card) {
  auto info = std::make_shared<ServiceDeviceInfo>();
  info->mMountPoint = card.mountPoint();
  return info;
}

bool ServiceDeviceInfo::isSupportedByKinexa() const {
  const auto caps = capabilities();
  if (caps && caps->marketSegment() == kMarketSegmentKidSmartwatch) return false;
  return MutableDownloadedData::isSupportedByKinexa();
}

ClientDeviceInfo ServiceDeviceInfo::clientDeviceInfo() const {
  const MountPointPtr mp = mountPoint();
  return ClientDeviceInfo::fromDeviceInfo(*this, mp ? mp->mountType() : kMountTypeMassStorage, mp && mp->connected());
}
