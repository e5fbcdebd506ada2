#pragma once
// The service's record of a connected device that the user has not added yet (a new device):
// its identity, its mount point and what the device-information service says about it. The
// user interface receives a ClientDeviceInfo made from it.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "service/pellamService/devices/MutableDownloadedData.h"

class ServiceDeviceInfo : public MutableDownloadedData {
 public:
  // From a mounted device: its mount point, identity and model name.
  static std::shared_ptr<ServiceDeviceInfo> initWithMountedDevice(const DodozeMountedDevice& device);
  // From a mounted map card: its mount point only (unit id 0, no model or part number).
  static std::shared_ptr<ServiceDeviceInfo> initWithMountedDevice(const DodozeMountedSdCard& card);
  ServiceDeviceInfo() = default;

  quint32 unitID() const override { return mUnitID; }
  quint16 deviceType() const override { return mDeviceType; }
  quint16 manufacturerID() const override { return mManufacturerID; }
  qint32 pairingStatus() const override { return mPairingStatus; }
  QString softwarePartNumber() const override { return mSoftwarePartNumber; }
  std::optional<DeviceNetwork> deviceNetwork() const override { return mDeviceNetwork; }
  MountPointPtr mountPoint() const override { return mMountPoint; }
  bool isManagedRecord() const override { return false; }

  // NO for market segment 33; otherwise as for every record.
  bool isSupportedByKinexa() const override;

  // What the user interface receives in place of the record.
  ClientDeviceInfo clientDeviceInfo() const;

 private:
  quint32 mUnitID = 0;
  quint16 mDeviceType = 0;
  quint16 mManufacturerID = 0;
  qint32 mPairingStatus = 0;
  QString mSoftwarePartNumber;
  std::optional<DeviceNetwork> mDeviceNetwork;
  MountPointPtr mMountPoint;
};

using ServiceDeviceInfoPtr = std::shared_ptr<ServiceDeviceInfo>;
