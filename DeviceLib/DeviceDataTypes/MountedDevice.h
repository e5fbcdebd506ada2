#pragma once
// The identity of a device on a mount point, as the detector announces and lists it
// (DodozeMountedDevice), and of an updatable map card (DodozeMountedSdCard).

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"

#include <QMetaType>

class DodozeMountedDevice {
 public:
  static constexpr char kClassName[] = "DodozeMountedDevice";

  DodozeMountedDevice() = default;
  DodozeMountedDevice(quint32 unitID, quint16 manufacturerID, quint16 deviceType, QString model, qint32 pairingStatus,
                      MountPointPtr mountPoint, QString softwarePartNumber, std::optional<DeviceNetwork> deviceNetwork);
  // From a reader; nothing when the unit id, manufacturer id, device type, model or part
  // number cannot be read.
  static std::optional<DodozeMountedDevice> initWithReader(DeviceReader& reader, const MountPointPtr& mountPoint);
  // Another identity at another mount point.
  static DodozeMountedDevice initWithIdentifier(const DodozeMountedDevice& identity, const MountPointPtr& mountPoint);
  // The form the MTP manager builds: manufacturer and device type 0, pairing status 2.
  static DodozeMountedDevice initWithUnitId(quint32 unitID, const QString& model, const MountPointPtr& mountPoint,
                                            const QString& softwarePartNumber);

  quint32 unitID() const { return mUnitID; }
  quint16 manufacturerID() const { return mManufacturerID; }
  quint16 deviceType() const { return mDeviceType; }
  const QString& model() const { return mModel; }
  qint32 pairingStatus() const { return mPairingStatus; }
  const MountPointPtr& mountPoint() const { return mMountPoint; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  const std::optional<DeviceNetwork>& deviceNetwork() const { return mDeviceNetwork; }
  QString description() const;

  void encodeWithCoder(Coder& coder) const;
  static DodozeMountedDevice initWithCoder(Decoder& decoder);

 private:
  quint32 mUnitID = 0;
  quint16 mManufacturerID = 0;
  quint16 mDeviceType = 0;
  QString mModel;
  qint32 mPairingStatus = 0;
  MountPointPtr mMountPoint;
  QString mSoftwarePartNumber;
  std::optional<DeviceNetwork> mDeviceNetwork;
};

class DodozeMountedSdCard {
 public:
  static constexpr char kClassName[] = "DodozeMountedSdCard";
  static constexpr quint64 kTypeUpdatableCard = 1;

  DodozeMountedSdCard() = default;
  // Nothing when the reader finds no card description file.
  static std::optional<DodozeMountedSdCard> initWithReader(DeviceReader& reader, const MountPointPtr& mountPoint);

  quint64 sdCardType() const { return mSdCardType; }
  const QString& sdCardDictKey() const { return mSdCardDictKey; }
  const MountPointPtr& mountPoint() const { return mMountPoint; }
  // The card description file's bytes, handed on as they are; nothing when unreadable.
  std::optional<QByteArray> getUpdatableSdCardBytes() const;

  void encodeWithCoder(Coder& coder) const;
  static DodozeMountedSdCard initWithCoder(Decoder& decoder);

 private:
  MountPointPtr mMountPoint;
  quint64 mSdCardType = 0;
  QString mSdCardDictKey;
};

Q_DECLARE_METATYPE(DodozeMountedDevice)
Q_DECLARE_METATYPE(DodozeMountedSdCard)
