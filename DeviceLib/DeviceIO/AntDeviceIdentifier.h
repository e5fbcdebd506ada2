#pragma once
// The identity of one ANT device as an ANT-FS search found it.

#include "core/device/DeviceRecords.h"
#include "software/ANTFS/AntfsTypes.h"

#include <QString>
#include <optional>

class Coder;
class Decoder;

class AntDeviceIdentifier {
 public:
  static constexpr char kClassName[] = "AntDeviceIdentifier";

  AntDeviceIdentifier() = default;
  // From the found device's parameters, its friendly name (may be empty) and pairing status.
  AntDeviceIdentifier(const ANTFS_DEVICE_PARAMETERS& parameters, const QString& friendlyName, qint32 pairingStatus);
  AntDeviceIdentifier(quint32 unitID, quint16 manufacturerID, qint32 pairingStatus);

  quint32 unitID() const { return mUnitID; }
  quint16 manufacturerID() const { return mManufacturerID; }
  quint16 deviceType() const { return mDeviceType; }
  const QString& model() const { return mModel; }
  quint8 authenticationType() const { return mAuthenticationType; }
  void setAuthenticationType(quint8 type) { mAuthenticationType = type; }
  bool hasNewData() const { return mHasNewData; }
  void setHasNewData(bool value) { mHasNewData = value; }
  qint32 pairingStatus() const { return mPairingStatus; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  // None for ANT devices unless an identifier coded with one was read back.
  const std::optional<DeviceNetwork>& deviceNetwork() const { return mDeviceNetwork; }
  QString description() const;

  // Plain, order-dependent coding: every field in a fixed order, the device network included.
  void encodeWithCoder(Coder& coder) const;
  static AntDeviceIdentifier initWithCoder(Decoder& decoder);

  // The maker's part number of an ANT device of this type: "006-B" + 4 digits + "-00".
  static QString partNumberForDeviceType(quint16 deviceType);

 private:
  quint32 mUnitID = 0;
  quint16 mManufacturerID = 0;
  quint16 mDeviceType = 0;
  QString mModel;
  quint8 mAuthenticationType = 0;
  bool mHasNewData = false;
  qint32 mPairingStatus = 0;
  QString mSoftwarePartNumber;
  std::optional<DeviceNetwork> mDeviceNetwork;
};
