#include "service/pellamService/operations/DeviceFileServices.h"

#include "UtilLib/SafeMethods.h"
#include "core/Media/AlbumArtHelper.h"
#include "core/util/NonVol.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/operations/OperationEnvironment.h"

DeviceAgentPtr DeviceFileServices::agentFor(const MountPointPtr& mountPoint) const {
  if (agents) {
    if (DeviceAgentPtr agent = agents(mountPoint)) return agent;
  }
  return DeviceIO::sharedInstance().agentFor(mountPoint);
}

MountPointPtr DeviceFileServices::attachedMountPointOf(quint32 unitID) const {
  if (attachedMountPoint) return attachedMountPoint(unitID);
  const auto manager = std::dynamic_pointer_cast<DeviceManager>(OperationEnvironment::deviceManager());
  if (!manager) return nullptr;
  for (const DodozeMountedDevice& attached : manager->attachedDevices()) {
    if (attached.unitID() == unitID) return attached.mountPoint();
  }
  return nullptr;
}

double DeviceFileServices::remountReturnTimeout() const {
  if (remountReturnTimeoutSeconds > 0) return remountReturnTimeoutSeconds;
  const double configured =
      platform::UserDefaults::standard().doubleForKey(QString::fromLatin1(kRemountReturnTimeoutKey));
  return configured > 0 ? configured : kDefaultRemountReturnTimeout;
}

QString DeviceFileServices::contentCache() const {
  return contentCacheRoot.isEmpty() ? NonVol::contentCachePath() : contentCacheRoot;
}

QString DeviceFileServices::garageCache() const {
  return garageRoot.isEmpty() ? NonVol::appSupportPath() + QStringLiteral("/Garage") : garageRoot;
}

AlbumArtHelper& DeviceFileServices::albumArtCache() const {
  return albumArt ? *albumArt : AlbumArtHelper::sharedInstance();
}

std::optional<quint64> DeviceFileServices::freeSpaceOnComputer(const QString& path) const {
  if (computerFreeSpace) return computerFreeSpace(path);
  Error error;
  const quint64 free = freeSpaceOnVolumeContainingPath(path, &error);
  if (!error.domain().isEmpty()) return std::nullopt;
  return free;
}
