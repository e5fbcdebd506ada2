#pragma once
// The agent of a device paired over ANT-FS (mount type 3). The device has no folders: a path names
// a file by the directory index in its last component ("12" is file 12), and the virtual paths
// "FIT_TYPE_<n>" and "FIRMWARE_<region>" name kinds of files for listing and uploading. Only the
// internal storage (location 1) exists. All work goes through the shared ANT manager.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"

#include <QVariantMap>

class AntManager;

class AntFSDeviceAgent : public DeviceAgent {
 public:
  explicit AntFSDeviceAgent(std::shared_ptr<ANTFSMountPoint> mountPoint, std::shared_ptr<AntManager> manager = nullptr);

  // The small interface. The device cannot be ejected.
  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool eject() override { return false; }

  // The directory entry of a path; pairing; the command pipe for the factory reset and the
  // Wi-Fi settings (read, verify and write as protobuf messages).
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override;
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override;
  bool authenticate(Error* error) override;
  bool factoryReset(Error* error) override;
  std::optional<QByteArray> readWifi(const QString& path, Error* error) override;
  std::optional<QByteArray> verifyWifi(const QString& path, Error* error) override;
  bool writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error) override;

  static DeviceAgentPtr make(const MountPointPtr& mountPoint, Error* error);

 private:
  AntManager& manager() const;
  quint32 unitID() const { return mMountPoint->deviceID(); }
  const std::optional<QList<QVariantMap>>& directory(Error* error);
  std::optional<QVariantMap> entryForPath(const QString& path, Error* error);
  std::optional<QByteArray> requestProto(quint32 protobufId, const char* action, Error* error);

  std::shared_ptr<ANTFSMountPoint> mMountPoint;
  std::shared_ptr<AntManager> mManager;
  std::optional<QList<QVariantMap>> mDirectory;
};
