#pragma once
// What device detection and the device I/O facade use of the MTP and ANT modules. Those
// modules install their own managers; until then the stand-ins here see no MTP device and no
// ANT stick, and answer searches with "not supported".

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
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

class AntManager {
 public:
  virtual ~AntManager() = default;
  static std::shared_ptr<AntManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<AntManager> manager);

  // A device over the ANT stick; nothing with an error when none is found.
  virtual std::optional<DodozeMountedDevice> searchForDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                          const QList<quint32>& blacklist, qint32 modes,
                                                                          Error* error);
  virtual void setKnownAntDevices(const QVariantList& devices) { (void)devices; }
  virtual void enablePingWithTimeout(double timeout) { (void)timeout; }
  virtual void disablePing() {}
};
