#pragma once
// Fetches satellite ephemeris data for the device's GPS chip family from the maker's ephemeris
// web service and writes it into the device's ephemeris file (the first input location of the
// data type whose name begins with "Ephemeris": path/base.extension on internal storage).
// Devices that list "EphemerisSony" get the Sony query with the location's file identifier
// as its coverage; every other device the MTK query with 28 segments.
//
// The fetch starts with the operation, also while another operation holds the device; the
// data is held in memory until the operation gets the device.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"

#include <QByteArray>
#include <mutex>

class GetEphemerisOperation : public AbstractDeviceOperation {
 public:
  GetEphemerisOperation(std::shared_ptr<XMLDevice> device, SyncDownloadEnvironment environment);
  ~GetEphemerisOperation() override;

  // "Ephemeris-<unit id>", operation type 4096.
  static OperationToken tokenFor(quint32 unitID);
  // The device path of the ephemeris file; nothing when the device has no input location for it.
  static std::optional<QString> ephemerisPath(const XMLDevice& device);

  QByteArray ephemerisData() const;
  void setEphemerisData(const QByteArray& data);

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override {}
  void onUpdateEnded() override {}

 private:
  std::shared_ptr<GetEphemerisOperation> self();
  void fetch(const std::optional<ServicesOAuthInfo>& token);
  void write();

  const std::shared_ptr<XMLDevice> mDevice;
  const SyncDownloadEnvironment mEnvironment;
  mutable std::mutex mMutex;
  QByteArray mEphemerisData;  // guarded by mMutex
};
