#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"

bool UpdatableSdCardRecord::isInMtpDevice() const { return mMountPoint && mMountPoint->mountType() == kMountTypeMTP; }

quint64 UpdatableSdCardRecord::storageLocation() const {
  return isInMtpDevice() ? kStorageLocationSD : kStorageLocationInternal;
}
