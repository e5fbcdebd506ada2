#include "DeviceLib/DeviceDataTypes/MountedDevice.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

DodozeMountedDevice::DodozeMountedDevice(quint32 unitID, quint16 manufacturerID, quint16 deviceType, QString model,
                                         qint32 pairingStatus, MountPointPtr mountPoint, QString softwarePartNumber,
                                         std::optional<DeviceNetwork> deviceNetwork)
    : mUnitID(unitID),
      mManufacturerID(manufacturerID),
      mDeviceType(deviceType),
      mModel(std::move(model)),
      mPairingStatus(pairingStatus),
      mMountPoint(std::move(mountPoint)),
      mSoftwarePartNumber(std::move(softwarePartNumber)),
      mDeviceNetwork(std::move(deviceNetwork)) {}

std::optional<DodozeMountedDevice> DodozeMountedDevice::initWithReader(DeviceReader& reader,
                                                                       const MountPointPtr& mountPoint) {
  DodozeMountedDevice out;
  if (!reader.getUnitID(&out.mUnitID, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedDevice. Failed to read unit ID.");
    return std::nullopt;
  }
  if (!reader.getManufacturerID(&out.mManufacturerID, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedDevice. Failed to read manufacturer ID.");
    return std::nullopt;
  }
  if (!reader.getDeviceType(&out.mDeviceType, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedDevice. Failed to read device type.");
    return std::nullopt;
  }
  if (!reader.getModel(&out.mModel, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedDevice. Failed to read model.");
    return std::nullopt;
  }
  if (!reader.getSoftwarePartNumber(&out.mSoftwarePartNumber, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedDevice. Failed to read softwarePartNumber.");
    return std::nullopt;
  }
  out.mDeviceNetwork = reader.getDeviceNetwork(nullptr);
  if (!out.mDeviceNetwork) DLOG_INFO("Network devices not detected");
  out.mMountPoint = mountPoint;
  return out;
}

DodozeMountedDevice DodozeMountedDevice::initWithIdentifier(const DodozeMountedDevice& identity,
                                                            const MountPointPtr& mountPoint) {
  DodozeMountedDevice out = identity;
  out.mMountPoint = mountPoint;
  return out;
}

DodozeMountedDevice DodozeMountedDevice::initWithUnitId(quint32 unitID, const QString& model,
                                                        const MountPointPtr& mountPoint,
                                                        const QString& softwarePartNumber) {
  return DodozeMountedDevice(unitID, 0, 0, model, 2, mountPoint, softwarePartNumber, std::nullopt);
}

QString DodozeMountedDevice::description() const {
  return QStringLiteral("DodozeMountedDevice %1 (%2, %3) at %4")
      .arg(mUnitID)
      .arg(mModel, mSoftwarePartNumber, mMountPoint ? mMountPoint->description() : QStringLiteral("nothing"));
}

void DodozeMountedDevice::encodeWithCoder(Coder& coder) const {
  coder.encodeUInt32(mUnitID);
  coder.encodeUInt16(mManufacturerID);
  coder.encodeUInt16(mDeviceType);
  coder.encodeString(mModel);
  encodeMountPoint(coder, mMountPoint);
  coder.encodeString(mSoftwarePartNumber);
  coder.encodeInt(mPairingStatus);
}

DodozeMountedDevice DodozeMountedDevice::initWithCoder(Decoder& decoder) {
  DodozeMountedDevice out;
  out.mUnitID = decoder.decodeUInt32();
  out.mManufacturerID = decoder.decodeUInt16();
  out.mDeviceType = decoder.decodeUInt16();
  out.mModel = decoder.decodeString();
  out.mMountPoint = decodeMountPoint(decoder);
  out.mSoftwarePartNumber = decoder.decodeString();
  out.mPairingStatus = decoder.decodeInt();
  return out;
}

std::optional<DodozeMountedSdCard> DodozeMountedSdCard::initWithReader(DeviceReader& reader,
                                                                       const MountPointPtr& mountPoint) {
  auto* cardReader = dynamic_cast<DodozeSdCardReader*>(&reader);
  DodozeMountedSdCard out;
  out.mMountPoint = mountPoint;
  if (!cardReader || !cardReader->getDodozeSdCardType(&out.mSdCardType, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedSdCard. Failed to read Sd Card Type.");
    return std::nullopt;
  }
  if (!cardReader->getDodozeSdCardDictKey(&out.mSdCardDictKey, nullptr)) {
    DLOG_WARN("Failed to create DodozeMountedSdCard. Failed to read Sd Card Dict Key.");
    return std::nullopt;
  }
  return out;
}

std::optional<QByteArray> DodozeMountedSdCard::getUpdatableSdCardBytes() const {
  return DodozeSdCardReader(mMountPoint).cardBytes();
}

void DodozeMountedSdCard::encodeWithCoder(Coder& coder) const {
  encodeMountPoint(coder, mMountPoint);
  coder.encodeUInt16(quint16(mSdCardType));
  coder.encodeString(mSdCardDictKey);
}

DodozeMountedSdCard DodozeMountedSdCard::initWithCoder(Decoder& decoder) {
  DodozeMountedSdCard out;
  out.mMountPoint = decodeMountPoint(decoder);
  out.mSdCardType = decoder.decodeUInt16();
  out.mSdCardDictKey = decoder.decodeString();
  return out;
}
