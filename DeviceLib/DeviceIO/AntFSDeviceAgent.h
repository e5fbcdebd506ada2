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

  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override;
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64, const QString&, bool, Error*) override {
    return std::nullopt;
  }
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool directoryExistsAtStorageLocation(quint64, const QString&) override { return false; }
  void refreshSD() override {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool deleteDirectoryAtStorageLocation(quint64, const QString&, Error*) override { return false; }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  std::optional<QByteArray> readWifi(const QString& path, Error* error) override;
  std::optional<QByteArray> verifyWifi(const QString& path, Error* error) override;
  bool writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error) override;
  quint64 totalCapacityOfStorageLocation(quint64, Error*) override { return 0; }
  quint64 freeSpaceOfStorageLocation(quint64, Error*) override { return 0; }
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override;
  bool authenticate(Error* error) override;
  bool factoryReset(Error* error) override;
  bool isSDWritable() override { return false; }
  bool eject() override { return false; }
  bool remountToMassStorage(Error*) override { return false; }
  bool supportsRemountToMassStorage() override { return false; }
  bool supportsSetTime() override { return false; }
  bool setTime(const QDateTime&, Error*) override { return false; }
  QString getMtpVersion() override { return {}; }
  MountPointPtr mountPoint() const override { return mMountPoint; }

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
