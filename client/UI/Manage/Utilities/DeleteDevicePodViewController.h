#pragma once
// The remove-device pod: after the hub's warning sheet (with the backups option where the
// device has backups) it removes the device from the service, deletes the device's fitness and
// sign-in service tokens from the keychain and returns to the first page. Cancelling changes
// nothing.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <memory>

class QPushButton;

class DeleteDevicePodViewController : public UtilityPod {
  Q_OBJECT

 public:
  explicit DeleteDevicePodViewController(DeviceTabParts parts, QWidget* parent = nullptr);

  QPushButton* deleteButton() const { return mDeleteButton; }
  void deletePressed();

 private:
  DeviceTabParts mParts;
  QPushButton* mDeleteButton = nullptr;
};
