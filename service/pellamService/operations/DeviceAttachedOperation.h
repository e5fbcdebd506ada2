#pragma once
// The hidden operation that runs once each time a device is attached. For devices reached over
// ANT or the packet protocol it re-reads the device's files. For volumes and MTP devices it
// clears demonstration content, measures once how fast files can be written to the device's
// storage (and its media storage, where it has one) and starts the collection of the device's
// asset files.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/devices/DeviceManagerNeighbours.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"

class DeviceManager;

// The file the transfer rate is measured with, at the root of the tested storage.
inline const QString kRateTestFileName = QStringLiteral("spdtest");

class DeviceAttachedOperation : public AbstractDeviceOperation, public ProgressDelegate {
 public:
  static constexpr quint64 kMinimumTestSize = 102400;
  static constexpr quint64 kMaximumTestSize = 5242880;

  // `deviceIO`: the facade to use (the shared one when null).
  DeviceAttachedOperation(XMLDevicePtr device, std::weak_ptr<DeviceManager> manager, DeviceIO* deviceIO = nullptr);

  // "DeviceAttached-<unit id>", operation type 64.
  static OperationToken tokenForDevice(quint32 unitID);
  // The number of bytes the rate test writes for a device of the kind, given the location's
  // total capacity and free space; below kMinimumTestSize no test is made.
  static quint64 testSize(bool slowerTransferEstimations, quint64 totalCapacity, quint64 freeSpace);

  bool isHidden() const { return true; }
  const XMLDevicePtr& xmlDevice() const { return mDevice; }

  // NO only when the test transfer failed (the operation has then failed). A location the
  // device does not have (media storage of a volume) is not tested; a rate is stored only for
  // a transfer that succeeded.
  bool startTransferRateCalculation(quint64 location);
  void prepareAntDevice();
  void prepareDodozeModeDevice();

  // ProgressDelegate
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  void work();
  void rereadDeviceFiles();

  const XMLDevicePtr mDevice;
  const std::weak_ptr<DeviceManager> mManager;
  DeviceIO& mDeviceIO;
  const std::shared_ptr<DeviceAssetCollector> mAssetCollector;
};
