#pragma once
// The watch apps of a watch: which apps it carries, in which order, which are switched off or
// favourites (the read), the new order and states (the write), and removing one app (the
// delete). Both configuration files belong to the watch's "ZantrioAppsConfiguration" data type
// on its internal storage and hold one ZKP.Proto.Smart.Smart message: the input file (direction
// 2, written by the computer) an UpdateInstalledAppsRequest, the output file (direction 3,
// written by the watch) a GetInstalledAppsResponse.
//
// The read prefers what the computer last wrote: the input file with the records of the app-info
// list (ZantrioAppInfo.h); when that gives nothing it reads the output file and rewrites the list
// from it. The write puts the input file on the watch and the records in the list. A store watch
// face keeps the switched-off state the watch's current settings give it (read by a child first
// when not given), and is written switched off when they lack it. The delete removes the app's
// file and, once that succeeded or when the watch declares no folder for the app's type, runs a
// write with the remaining apps.
//
// App ids are the upper-case text form of the 16 id bytes; entries whose id is not 16 bytes are
// passed by.

#include "core/Zantrio/ZantrioRecords.h"
#include "service/pellamService/devices/DeviceFileLookups.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

namespace zantrio_apps {

// The app type of a record for a wire AppType, and back; 0 for values without a kind.
qint32 protoAppTypeToZantrioAppType(qint32 wire);
qint32 zantrioAppTypeToProtoAppType(qint32 type);
// The data type that holds the files of apps of a type ("Undefined" for other types).
QString dataTypeNameForAppType(qint32 type);
// The serialized input file for these apps (ZantrioApp or StoreApp values), each with its
// disabled flag.
QByteArray inputFile(const QList<std::pair<QVariant, bool>>& apps);

}  // namespace zantrio_apps

class ReadAppSettingsOperation : public DeviceFileOperation {
 public:
  ReadAppSettingsOperation(XMLDevicePtr device, DeviceFileServices services, Presence presence = Presence::Wait);

  // The response, once the read succeeded.
  std::optional<ReadAppSettingsResponse> response() const;
  // Empty lists, the free space, no favourites.
  ReadAppSettingsResponse getEmptyResponse() const;
  std::optional<ReadAppSettingsResponse> readZantrioInputFile(const XMLDevicePtr& device);
  std::optional<ReadAppSettingsResponse> readZantrioOutputFile(const XMLDevicePtr& device, Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadAppSettingsOperation"); }

 private:
  quint64 mDeviceFreeSpace = 0;
  mutable std::mutex mResponseMutex;
  std::optional<ReadAppSettingsResponse> mResponse;
};

class WriteAppSettingsOperation : public DeviceFileOperation {
 public:
  WriteAppSettingsOperation(XMLDevicePtr device, DeviceFileServices services, WriteAppSettingsRequest request,
                            Presence presence = Presence::Wait);

  std::optional<ReadAppSettingsResponse> currentZantrioAppSettings() const;
  void setCurrentZantrioAppSettings(const ReadAppSettingsResponse& settings);
  // The disabled flag written for one app (a ZantrioApp or StoreApp value).
  bool getIsDisabledForApp(const QVariant& app) const;

 protected:
  void work(const XMLDevicePtr& device) override;
  void onCancel() override;
  QString operationClassName() const override { return QStringLiteral("WriteAppSettingsOperation"); }

 private:
  void writeAppSettingsForDevice(const XMLDevicePtr& device);

  const WriteAppSettingsRequest mRequest;
  mutable std::mutex mMutex;
  std::optional<ReadAppSettingsResponse> mCurrent;
  std::shared_ptr<ReadAppSettingsOperation> mChild;
};

class DeleteZantrioAppOperation : public DeviceFileOperation {
 public:
  DeleteZantrioAppOperation(XMLDevicePtr device, DeviceFileServices services, ZantrioApp app,
                            WriteAppSettingsRequest writeRequest);

  // The device path of the app's file; nothing when the watch declares no folder for its type.
  std::optional<QString> getPath(const XMLDevice& device) const;

 protected:
  void work(const XMLDevicePtr& device) override;
  void onCancel() override;
  QString operationClassName() const override { return QStringLiteral("DeleteZantrioAppOperation"); }

 private:
  const ZantrioApp mApp;
  const WriteAppSettingsRequest mWriteRequest;
  mutable std::mutex mMutex;
  std::shared_ptr<WriteAppSettingsOperation> mChild;
};
