#pragma once
// Reads one file of a device's internal storage into memory and hands its bytes to the user
// interface under "progress_response". The path comes from the user interface: it must be
// relative and free of ".." before it reaches the device (514 otherwise). The read waits for the
// device; a file that is not there, or cannot be read, fails with an error (the device's, or
// "VastelErrorDomain" 230).

#include "service/pellamService/operations/DeviceFileOperation.h"

class ReadFileOperation : public DeviceFileOperation {
 public:
  ReadFileOperation(XMLDevicePtr device, DeviceFileServices services, QString path);

  const QString& path() const { return mPath; }
  // The file's bytes, or nothing with the reason.
  std::optional<QByteArray> readInputFile(const XMLDevicePtr& device, Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadFileOperation"); }

 private:
  const QString mPath;
};
