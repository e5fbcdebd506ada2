#pragma once
// Tells which garage items of a list are on a device: a single item counts when its file is on
// the device's internal storage (in the folder of the data type its content type names, under
// the last part of its download address); a collection counts when all its members do (one
// without members never does). The installed items, in the given order, come back as a
// PrepareGarageResponse under "progress_response". The operation waits for the device.

#include "core/updates/Garage.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class PrepareGarageOperation : public DeviceFileOperation {
 public:
  PrepareGarageOperation(XMLDevicePtr device, DeviceFileServices services, PrepareGarageRequest request);

  QList<GarageItem> getInstalledItems(const QList<GarageItem>& items, const XMLDevice& device,
                                      DeviceAgent& agent) const;
  // The device path of a single item's file; empty when the device has no such data type.
  static QString getFilePath(const GarageItem& item, const XMLDevice& device);
  // The same path for the item's removal, only when the last part of its download address is a
  // plain file name that stays in that folder; nothing otherwise.
  static std::optional<QString> removalPath(const GarageItem& item, const XMLDevice& device);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("PrepareGarageOperation"); }

 private:
  const PrepareGarageRequest mRequest;
};
