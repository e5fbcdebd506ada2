#pragma once
// Asks a device in the maker's packet-protocol mode to come back as a mass-storage volume, after
// setting its clock to the computer's time where it takes the command. The answer, in every
// outcome, is a RemountDeviceResponse (success, supports remount, attached) under
// "progress_response"; a failure ends in phase 9 without an error, the three values telling what
// failed:
//
//   not attached (NO, NO, NO) · the device cannot remount (NO, NO, YES) · the command failed, or
//   the device was not seen to leave and come back within the setting "remount_return_timeout"
//   (120 seconds) (NO, YES, YES) · back as a volume (YES, YES, YES)
//
// The device is found among the attached devices by its unit id. The operation waits on a thread
// of its own until the device manager has reported the device gone and back.

#include "service/pellamService/operations/DeviceFileOperation.h"

#include <atomic>

class RemountDeviceResponse;

class RemountToMassStorageOperation : public DeviceFileOperation {
 public:
  RemountToMassStorageOperation(XMLDevicePtr device, DeviceFileServices services);

  // The mount point of the attached device with the operation's unit id, or null.
  MountPointPtr dodozeModeDevice() const;

  // DeviceManagerDelegate: the return counts only after the device was seen to leave.
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  void deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) override;

 protected:
  void work(const XMLDevicePtr& device) override;
  bool mayWait() const override { return true; }
  QString operationClassName() const override { return QStringLiteral("RemountToMassStorageOperation"); }

 private:
  // Phase 9 with the response and no error.
  void onFailed(const RemountDeviceResponse& response);
  // Waits until the device left and came back, or the limit ended the operation; true when back.
  bool waitForReturn();

  std::atomic<bool> mAwaitingReturn{false};
  std::atomic<bool> mLeft{false};
  std::atomic<int> mGeneration{0};
};
