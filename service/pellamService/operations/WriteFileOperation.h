#pragma once
// Copies one file from the computer to a device, with byte progress, once the device has more
// free space in the file's storage location than the file's size (else "VastelErrorDomain" 103
// and nothing is copied). It has no request of its own: the media write runs one as a child and
// gives it the device directly, so it works with the device record it was made with and never
// waits. On success the measured rate becomes the device's rate for the location.

#include "service/pellamService/operations/DeviceFileOperation.h"

class WriteFileOperation : public DeviceFileOperation {
 public:
  WriteFileOperation(XMLDevicePtr device, DeviceFileServices services, TransferObject transferObject);

  const TransferObject& transferObject() const { return mTransferObject; }
  // The source file's size when the operation was made (0 when it could not be read).
  quint64 transferSize() const { return mTransferSize; }

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("WriteFileOperation"); }

 private:
  const TransferObject mTransferObject;
  const quint64 mTransferSize;
};
