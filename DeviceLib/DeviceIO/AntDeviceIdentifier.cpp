#include "DeviceLib/DeviceIO/AntDeviceIdentifier.h"

#include "ipc-coder/IPCCoder.h"

AntDeviceIdentifier::AntDeviceIdentifier(const ANTFS_DEVICE_PARAMETERS& parameters, const QString& friendlyName,
                                         qint32 pairingStatus)
    : mUnitID(parameters.ulDeviceID),
      mManufacturerID(parameters.usManufacturerID),
      mDeviceType(parameters.usDeviceType),
      mModel(friendlyName.isEmpty() ? QStringLiteral("Unknown ANT Device") : friendlyName),
      mAuthenticationType(parameters.ucAuthenticationType),
      mHasNewData((parameters.ucStatusByte1 & 0x20) != 0),
      mPairingStatus(pairingStatus),
      mSoftwarePartNumber(partNumberForDeviceType(parameters.usDeviceType)) {}

AntDeviceIdentifier::AntDeviceIdentifier(quint32 unitID, quint16 manufacturerID, qint32 pairingStatus)
    : mUnitID(unitID), mManufacturerID(manufacturerID), mPairingStatus(pairingStatus) {}

QString AntDeviceIdentifier::partNumberForDeviceType(quint16 deviceType) {
  return QStringLiteral("006-B%1-00").arg(deviceType, 4, 10, QLatin1Char('0'));
}

QString AntDeviceIdentifier::description() const {
  return QStringLiteral(
             "ANTDeviceIdentifier{ unitID:%1, model:%2, manufacturerID:%3, deviceType:%4, authenticationType:%5, "
             "hasNewData:%6, pairingStatus:%7, softwarePartNumber:%8 }")
      .arg(mUnitID)
      .arg(mModel)
      .arg(mManufacturerID)
      .arg(mDeviceType)
      .arg(mAuthenticationType)
      .arg(mHasNewData ? 1 : 0)
      .arg(quint32(mPairingStatus))
      .arg(mSoftwarePartNumber);
}

void AntDeviceIdentifier::encodeWithCoder(Coder& coder) const {
  coder.encodeUInt32(mUnitID);
  coder.encodeUInt16(mManufacturerID);
  coder.encodeUInt16(mDeviceType);
  coder.encodeString(mModel);
  coder.encodeUInt8(mAuthenticationType);
  coder.encodeBool(mHasNewData);
  coder.encodeString(mSoftwarePartNumber);
  coder.encodeOptionalRecord(mDeviceNetwork);
  coder.encodeInt(mPairingStatus);
}

AntDeviceIdentifier AntDeviceIdentifier::initWithCoder(Decoder& decoder) {
  AntDeviceIdentifier out;
  out.mUnitID = decoder.decodeUInt32();
  out.mManufacturerID = decoder.decodeUInt16();
  out.mDeviceType = decoder.decodeUInt16();
  out.mModel = decoder.decodeString();
  out.mAuthenticationType = decoder.decodeUInt8();
  out.mHasNewData = decoder.decodeBool();
  out.mSoftwarePartNumber = decoder.decodeString();
  out.mDeviceNetwork = decoder.decodeOptionalRecord<DeviceNetwork>();
  out.mPairingStatus = decoder.decodeInt();
  return out;
}
