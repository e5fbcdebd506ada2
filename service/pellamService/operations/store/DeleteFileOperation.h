#pragma once
// Deletes one file of a device's internal storage (the user interface removes watch apps and
// garage items this way). The path comes from the user interface: it must be relative and free
// of ".." before it reaches the device (514 otherwise). The delete waits for the device and
// fails with the device's error.

#include "service/pellamService/operations/DeviceFileOperation.h"

class DeleteFileOperation : public DeviceFileOperation {
 public:
  DeleteFileOperation(XMLDevicePtr device, DeviceFileServices services, QString path);

  const QString& path() const { return mPath; }

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("DeleteFileOperation"); }

 private:
  const QString mPath;
};
