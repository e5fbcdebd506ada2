#pragma once
// One file write planned for a device: the device's record, the facade that performs the write
// and what to write. The record and the transfer are shared values; the facade is the process's
// single instance and is only referred to.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "service/pellamService/devices/XMLDevice.h"

class WriteFileRequest {
 public:
  WriteFileRequest() = default;
  WriteFileRequest(XMLDevicePtr device, DeviceIO* deviceIO, TransferObject transferObject)
      : mDevice(std::move(device)), mDeviceIO(deviceIO), mTransferObject(std::move(transferObject)) {}

  const XMLDevicePtr& device() const { return mDevice; }
  void setDevice(XMLDevicePtr device) { mDevice = std::move(device); }
  DeviceIO* deviceIO() const { return mDeviceIO; }
  void setDeviceIO(DeviceIO* deviceIO) { mDeviceIO = deviceIO; }
  const std::optional<TransferObject>& transferObject() const { return mTransferObject; }
  void setTransferObject(std::optional<TransferObject> transferObject) { mTransferObject = std::move(transferObject); }

 private:
  XMLDevicePtr mDevice;
  DeviceIO* mDeviceIO = nullptr;
  std::optional<TransferObject> mTransferObject;
};
