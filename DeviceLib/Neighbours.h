#pragma once
// What device detection and the device I/O facade use of the MTP module, which installs its own
// manager; until then the stand-in here sees no MTP device. The ANT manager is AntManager.h.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QVariantList>
#include <memory>
#include <optional>

// One open connection to an MTP device.
class MtpConnection {
 public:
  virtual ~MtpConnection() = default;
  // The description file "Dodoze/DodozeDevice.xml" of the internal storage.
  virtual std::optional<QByteArray> readDodozeDeviceXml(Error* error) = 0;
  virtual std::optional<QByteArray> readFile(const QString& path, quint64 location, Error* error) = 0;
  virtual MountPointPtr mountPoint() const = 0;
};

class MtpDeviceManager {
 public:
  virtual ~MtpDeviceManager() = default;
  static std::shared_ptr<MtpDeviceManager> sharedManager();
  static void setSharedManager(std::shared_ptr<MtpDeviceManager> manager);

  virtual QList<std::shared_ptr<MtpMountPoint>> getMtpMountPoints() { return {}; }
  virtual std::optional<DodozeMountedDevice> getMountedDevice(const QString& serialNumber) {
    (void)serialNumber;
    return std::nullopt;
  }
  virtual std::shared_ptr<MtpConnection> openDeviceWithSerialNumber(const QString& serialNumber) {
    (void)serialNumber;
    return nullptr;
  }
};
