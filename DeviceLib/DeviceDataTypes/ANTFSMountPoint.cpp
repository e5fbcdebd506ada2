#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"

#include "DeviceLib/DeviceIO/AntDeviceIdentifier.h"

template <class Self, qint32 Type>
AntIdentityMountPoint<Self, Type>::AntIdentityMountPoint(const AntDeviceIdentifier& identifier)
    : mDeviceID(identifier.unitID()),
      mDeviceType(quint8(identifier.deviceType() & 0xFF)),
      mManufacturerID(quint8(identifier.manufacturerID() & 0xFF)),
      mModel(identifier.model()) {}

template class AntIdentityMountPoint<ANTFSMountPoint, kMountTypeAntFS>;
template class AntIdentityMountPoint<AntDodozeModeMountPoint, kMountTypeDodozeModeANT>;
