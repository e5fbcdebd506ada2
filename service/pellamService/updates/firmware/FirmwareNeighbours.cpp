#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/util/NonVol.h"

bool FacadeFirmwareDeviceIO::transferFile(const MountPointPtr& mp, const TransferObject& object,
                                          const ProgressPtr& progress, Error* error) {
  return mFacade.transferFile(mp, object, progress, error);
}
bool FacadeFirmwareDeviceIO::eject(const MountPointPtr& mp) { return mFacade.eject(mp); }
bool FacadeFirmwareDeviceIO::fileExistsInternal(const MountPointPtr& mp, const QString& path) {
  return mFacade.fileExistsInternal(mp, path);
}
quint64 FacadeFirmwareDeviceIO::fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.fileSizeInternal(mp, path, error);
}
std::optional<QVariantMap> FacadeFirmwareDeviceIO::fileAttributesInternal(const MountPointPtr& mp, const QString& path,
                                                                          Error* error) {
  return mFacade.fileAttributesInternal(mp, path, error);
}
std::optional<QStringList> FacadeFirmwareDeviceIO::enumerateInternal(const MountPointPtr& mp, const QString& path,
                                                                     bool recursive, Error* error) {
  return mFacade.enumerateInternal(mp, path, recursive, error);
}
quint64 FacadeFirmwareDeviceIO::freeInternalSpace(const MountPointPtr& mp, Error* error) {
  return mFacade.freeInternalSpace(mp, error);
}
bool FacadeFirmwareDeviceIO::deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return mFacade.deleteFileInternal(mp, path, error);
}

FirmwareServices FirmwareServices::standard() {
  FirmwareServices services;
  services.deviceIO = std::make_shared<FacadeFirmwareDeviceIO>(DeviceIO::sharedInstance());
  return services;
}

QString FirmwareServices::firmwareCacheRoot() const {
  return cacheRoot.isEmpty() ? NonVol::firmwareCachePath() : cacheRoot;
}
