#pragma once
// Turns a mount point into the reader that tells what the device is (the "describe" half of its
// device kind): the description-file reader for volumes and MTP devices, the card reader for
// updatable map cards, and the reader of the kinds other modules install.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"

// The description file on a device's internal volume, and the card file of a map card.
inline const QString kDeviceDescriptionFile = QStringLiteral("Dodoze/DodozeDevice.xml");
inline const QString kSdCardDescriptionFile = QStringLiteral("DodozeDevice.bin");
// The largest device FIT file read: a real one describes the device's capabilities in a few
// kilobytes to some hundred.
inline constexpr qint64 kMaximumDeviceFitSize = 16 * 1024 * 1024;

class DeviceReaderFactory {
 public:
  virtual ~DeviceReaderFactory() = default;
  virtual DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, Error* error) = 0;
  virtual DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                              Error* error) = 0;
};

// The reader of the kind of the mount point's type (DeviceKind.h): a known kind without devices
// here answers nothing with kDeviceErrorNotSupported, an unknown type nothing.
class StandardReaderFactory : public DeviceReaderFactory {
 public:
  DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, Error* error) override;
  // FIT data given here replaces the device's own FIT file (mass storage and MTP).
  DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                      Error* error) override;
};

// The descriptions of the built-in kinds: the description file on a volume (with the device FIT
// file it declares), and the one an MTP device holds, read through the MTP device manager.
DeviceReaderPtr describeVolume(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData);
DeviceReaderPtr describeMtpDevice(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                  Error* error);

// The path of the device FIT file a description declares ("FITBinary": folder/base.extension).
QString deviceFitRelativePath(const DataTypesByName& dataTypes);

// The reader of an updatable map card (mount type 5, or the card of an MTP device).
class DodozeSdCardReader : public DeviceReader {
 public:
  explicit DodozeSdCardReader(MountPointPtr mountPoint) : mMountPoint(std::move(mountPoint)) {}

  bool getDodozeSdCardType(quint64* type, Error* error);
  bool getDodozeSdCardDictKey(QString* key, Error* error) override;
  // The card file's bytes (the key, presence and bytes depend on the mount point's kind).
  std::optional<QByteArray> cardBytes() const;

  // A card tells no device identity: unit 0, manufacturer and type 0xFFFF, empty texts.
  bool getUnitID(quint32* v, Error*) override { return set(v, quint32(0)); }
  bool getManufacturerID(quint16* v, Error*) override { return set(v, quint16(0xFFFF)); }
  bool getDeviceType(quint16* v, Error*) override { return set(v, quint16(0xFFFF)); }
  bool getModel(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getSoftwarePartNumber(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getSoftwareVersion(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getDodozeDeviceXML(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getDeviceFIT(std::optional<QByteArray>*, Error*) override { return true; }
  // Found and answered with 0 or NO.
  bool getMaxInstallApps(quint32* v, Error*) override { return !set(v, quint32(0)); }
  bool getAppsDiskSpace(quint64* v, Error*) override { return !set(v, quint64(0)); }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return !set(v, false); }
  bool getBatteryStatus(qint64* v, Error*) override { return !set(v, qint64(0)); }
  bool getWifiVerificationSupported(bool* v, Error*) override { return !set(v, false); }

 private:
  bool cardPresent() const;

  MountPointPtr mMountPoint;
};
