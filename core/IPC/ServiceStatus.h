#pragma once
// Whether the service is still loading its device library and whether an operation runs.

#include "ipc-coder/IPCCoder.h"

class ServiceStatus {
 public:
  static constexpr char kClassName[] = "ServiceStatus";

  ServiceStatus() = default;
  ServiceStatus(bool isLoadingDevices, qint32 updateStatus)
      : mIsLoadingDevices(isLoadingDevices), mUpdateStatus(updateStatus) {}

  bool isLoadingDevices() const { return mIsLoadingDevices; }
  void setIsLoadingDevices(bool value) { mIsLoadingDevices = value; }
  // 1 while any operation queue runs an operation, else 0.
  qint32 updateStatus() const { return mUpdateStatus; }
  void setUpdateStatus(qint32 value) { mUpdateStatus = value; }

  bool operator==(const ServiceStatus&) const = default;

  void encodeWithCoder(Coder& coder) const {
    coder.encodeBool(mIsLoadingDevices);
    coder.encodeInt(mUpdateStatus);
  }
  static ServiceStatus initWithCoder(Decoder& decoder) {
    ServiceStatus status;
    status.setIsLoadingDevices(decoder.decodeBool());
    status.setUpdateStatus(decoder.decodeInt());
    return status;
  }

 private:
  bool mIsLoadingDevices = false;
  qint32 mUpdateStatus = 0;
};

// The service's working form; written as a ServiceStatus.
class MutableServiceStatus : public ServiceStatus {
 public:
  MutableServiceStatus() = default;
};
