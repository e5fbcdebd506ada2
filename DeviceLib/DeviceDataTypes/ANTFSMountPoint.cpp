#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"

#include "DeviceLib/DeviceIO/AntDeviceIdentifier.h"
#include "ipc-coder/IPCCoder.h"

template <class Self, qint32 Type>
AntIdentityMountPoint<Self, Type>::AntIdentityMountPoint(const AntDeviceIdentifier& identifier)
    : mDeviceID(identifier.unitID()),
      mDeviceType(quint8(identifier.deviceType() & 0xFF)),
      mManufacturerID(quint8(identifier.manufacturerID() & 0xFF)),
      mModel(identifier.model()) {}

template <class Self, qint32 Type>
void AntIdentityMountPoint<Self, Type>::encodeObject(Coder& coder) const {
  coder.encodeRecord(static_cast<const Self&>(*this));
}

template <class Self, qint32 Type>
void AntIdentityMountPoint<Self, Type>::encodeWithCoder(Coder& coder) const {
  coder.encodeUInt32(mDeviceID);
  coder.encodeUInt16(mDeviceType);
  coder.encodeUInt16(mManufacturerID);
  coder.encodeString(mModel);
}

template <class Self, qint32 Type>
Self AntIdentityMountPoint<Self, Type>::initWithCoder(Decoder& decoder) {
  Self out;
  out.mDeviceID = decoder.decodeUInt32();
  out.mDeviceType = quint8(decoder.decodeUInt16() & 0xFF);
  out.mManufacturerID = quint8(decoder.decodeUInt16() & 0xFF);
  out.mModel = decoder.decodeString();
  return out;
}

template class AntIdentityMountPoint<ANTFSMountPoint, kMountTypeAntFS>;
template class AntIdentityMountPoint<AntDodozeModeMountPoint, kMountTypeDodozeModeANT>;
