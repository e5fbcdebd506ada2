#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"

#include "DeviceLib/DeviceIO/AntDeviceIdentifier.h"

ANTFSMountPoint::ANTFSMountPoint(const AntDeviceIdentifier& identifier)
    : mDeviceID(identifier.unitID()),
      mDeviceType(quint8(identifier.deviceType() & 0xFF)),
      mManufacturerID(quint8(identifier.manufacturerID() & 0xFF)),
      mModel(identifier.model()) {}

bool ANTFSMountPoint::isEqual(const MountPoint& other) const {
  const auto* o = dynamic_cast<const ANTFSMountPoint*>(&other);
  return o && o->mountType() == mountType() && o->mDeviceID == mDeviceID;
}

QString ANTFSMountPoint::description() const {
  return QStringLiteral("ANTFSMountPoint %1 (%2)").arg(mDeviceID).arg(mModel);
}

void ANTFSMountPoint::encodeWithCoder(Coder& coder) const {
  coder.encodeUInt32(mDeviceID);
  coder.encodeUInt16(mDeviceType);
  coder.encodeUInt16(mManufacturerID);
  coder.encodeString(mModel);
}

ANTFSMountPoint ANTFSMountPoint::initWithCoder(Decoder& decoder) {
  ANTFSMountPoint out;
  out.mDeviceID = decoder.decodeUInt32();
  out.mDeviceType = quint8(decoder.decodeUInt16() & 0xFF);
  out.mManufacturerID = quint8(decoder.decodeUInt16() & 0xFF);
  out.mModel = decoder.decodeString();
  return out;
}
