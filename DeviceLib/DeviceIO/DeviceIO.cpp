#include "DeviceLib/DeviceIO/DeviceIO.h"

#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"
#include "DeviceLib/DeviceNotifications.h"
#include "DeviceLib/Neighbours.h"
#include "platform/Log.h"

#include <array>
#include <atomic>

DeviceAgent::~DeviceAgent() = default;
MediaIO::~MediaIO() = default;

// Factory

namespace {
std::array<std::atomic<DeviceAgentFactory::Maker>, 6> gAgentMakers{};
}

Error unsupportedMountTypeError(qint32 mountType) {
  return Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotSupported,
                                QStringLiteral("Devices of mount type %1 are not supported").arg(mountType));
}

void DeviceAgentFactory::registerAgentMaker(qint32 mountType, Maker maker) {
  if (mountType >= 0 && mountType < qint32(gAgentMakers.size())) gAgentMakers[size_t(mountType)].store(maker);
}

DeviceAgentPtr DeviceAgentFactory::deviceAgentForMountPoint(const MountPointPtr& mountPoint, Error* error) {
  if (!mountPoint) return nullptr;
  const qint32 type = mountPoint->mountType();
  switch (type) {
    case kMountTypeMassStorage:
    case kMountTypeSDCard: return std::make_shared<MassStorageDeviceAgent>(mountPoint);
    case kMountTypeDodozeModeUSB:
    case kMountTypeDodozeModeANT:
    case kMountTypeAntFS:
    case kMountTypeMTP:
      if (auto maker = gAgentMakers[size_t(type)].load()) return maker(mountPoint, error);
      if (error) *error = unsupportedMountTypeError(type);
      return nullptr;
    default: return nullptr;
  }
}

// Error translation

void DeviceAgentUtils::translateError(Error* error) {
  if (!error) return;
  const Error original = *error;
  qint64 code = original.code();
  if (original.domain() == QLatin1String(kPOSIXErrorDomain)) {
    switch (code) {
      case 2: code = 4; break;
      case 9: code = 259; break;
      case 13: code = 513; break;
      case 28: code = 640; break;
      default: code = 512; break;
    }
  } else if (code == 4 || code == 260) {
    code = 4;
  } else if (code == 257 || code == 513) {
    code = 513;
  }
  Error translated(QString::fromLatin1(kDeviceErrorDomain), code, original.userInfo());
  translated.setUnderlyingError(original);
  *error = translated;
}

// Facade

DeviceIO& DeviceIO::sharedInstance() {
  static DeviceIO* instance = new DeviceIO();
  return *instance;
}

DeviceIO::DeviceIO() {
  mDisconnectObserver = platform::NotificationCenter::defaultCenter().addObserver(
      device_notifications::deviceDisconnected(), [this](const platform::Notification& n) {
        const QVariant value = n.userInfo.value(device_notifications::mountPointKey());
        if (!value.canConvert<MountPointPtr>() || !value.value<MountPointPtr>()) {
          DLOG_INFO("Mount point not specified in device connected call. Ignoring...");
          return;
        }
        deviceDisconnected(value.value<MountPointPtr>());
      });
}

DeviceAgentPtr DeviceIO::agentWithMountPoint(const MountPointPtr& mountPoint, Error* error) {
  if (!mountPoint) return nullptr;
  std::lock_guard lock(mLock);
  auto it = std::find_if(mAgents.begin(), mAgents.end(),
                         [&](const auto& entry) { return sameMountPoint(entry.first, mountPoint); });
  DeviceAgentPtr stored = it != mAgents.end() ? it->second : nullptr;
  const MountPointPtr storedMountPoint = stored ? stored->mountPoint() : nullptr;
  const quint64 storedIdentifier = storedMountPoint ? storedMountPoint->identifier() : 0;
  if (storedIdentifier < mountPoint->identifier()) {
    if (it != mAgents.end()) mAgents.erase(it);
    DeviceAgentPtr agent = DeviceAgentFactory::deviceAgentForMountPoint(mountPoint, error);
    // A mount point without a volume equals no other, not even itself: its agent is not kept.
    if (agent && mountPoint->isEqual(*mountPoint)) mAgents.emplace_back(mountPoint, agent);
    return agent;
  }
  if (!stored) {
    if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
    return nullptr;
  }
  return stored;
}

MediaIO* DeviceIO::getMediaIO(const MountPointPtr& mountPoint) {
  const DeviceAgentPtr agent = agentWithMountPoint(mountPoint, nullptr);
  return dynamic_cast<MediaIO*>(agent.get());
}

void DeviceIO::deviceDisconnected(const MountPointPtr& mountPoint) {
  DeviceAgentPtr agent;
  {
    std::lock_guard lock(mLock);
    auto it = std::find_if(mAgents.begin(), mAgents.end(),
                           [&](const auto& entry) { return sameMountPoint(entry.first, mountPoint); });
    if (it == mAgents.end()) return;
    agent = it->second;
    mAgents.erase(it);
  }
  agent->close();
}

size_t DeviceIO::agentCount() const {
  std::lock_guard lock(mLock);
  return mAgents.size();
}

template <typename R, typename Fn>
R DeviceIO::forward(const MountPointPtr& mp, Error* error, R fallback, Fn&& fn) {
  const DeviceAgentPtr agent = agentWithMountPoint(mp, error);
  if (!agent) return fallback;
  return fn(*agent);
}

template <typename R, typename Fn>
R DeviceIO::forwardQuiet(const MountPointPtr& mp, const char* failure, R fallback, Fn&& fn) {
  Error lookupError;
  const DeviceAgentPtr agent = agentWithMountPoint(mp, &lookupError);
  if (!agent) {
    if (failure) DLOG_WARN("{} failed: {}", failure, lookupError.localizedDescription());
    else DLOG_WARN("MTP version check failed.");
    return fallback;
  }
  return fn(*agent);
}

using Names = std::optional<QStringList>;
using Bytes = std::optional<QByteArray>;
using Attributes = std::optional<QVariantMap>;

Names DeviceIO::enumerateStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path, bool recursive,
                                         const ProgressPtr& progress, Error* error) {
  return forward(mp, error, Names(), [&](DeviceAgent& a) {
    return a.enumerateStorageLocation(location, path, recursive, progress, error);
  });
}
Names DeviceIO::enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive, Error* error) {
  return enumerateStorageLocation(kStorageLocationInternal, mp, path, recursive, nullptr, error);
}
Names DeviceIO::enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                  const ProgressPtr& progress, Error* error) {
  return enumerateStorageLocation(kStorageLocationInternal, mp, path, recursive, progress, error);
}
Names DeviceIO::enumerateSD(const MountPointPtr& mp, const QString& path, bool recursive, Error* error) {
  return enumerateStorageLocation(kStorageLocationSD, mp, path, recursive, nullptr, error);
}
Names DeviceIO::enumerateDirectorysAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                                     bool recursive, Error* error) {
  return forward(mp, error, Names(), [&](DeviceAgent& a) {
    return a.enumerateDirectoriesAtStorageLocation(location, path, recursive, error);
  });
}
Names DeviceIO::enumerateDirectoriesInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                             Error* error) {
  return enumerateDirectorysAtStorageLocation(kStorageLocationInternal, mp, path, recursive, error);
}
Names DeviceIO::enumerateDirectoriesSD(const MountPointPtr& mp, const QString& path, bool recursive, Error* error) {
  return enumerateDirectorysAtStorageLocation(kStorageLocationSD, mp, path, recursive, error);
}

bool DeviceIO::fileExistsAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "fileExistsAtStorageLocation", false,
                      [&](DeviceAgent& a) { return a.fileExistsAtStorageLocation(location, path); });
}
bool DeviceIO::fileExistsInternal(const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "fileExistsInternal", false, [&](DeviceAgent& a) { return a.fileExistsInternal(path); });
}
bool DeviceIO::fileExistsSD(const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "fileExistsSD", false, [&](DeviceAgent& a) { return a.fileExistsSD(path); });
}
bool DeviceIO::directoryExistsAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "directoryExistsAtStorageLocation", false,
                      [&](DeviceAgent& a) { return a.directoryExistsAtStorageLocation(location, path); });
}
bool DeviceIO::directoryExistsInternal(const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "directoryExistsInternal", false,
                      [&](DeviceAgent& a) { return a.directoryExistsInternal(path); });
}
bool DeviceIO::directoryExistsSD(const MountPointPtr& mp, const QString& path) {
  return forwardQuiet(mp, "directoryExistsSD", false, [&](DeviceAgent& a) { return a.directoryExistsSD(path); });
}

bool DeviceIO::deleteFileAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                           Error* error) {
  return forward(mp, error, false,
                 [&](DeviceAgent& a) { return a.deleteFileAtStorageLocation(location, path, error); });
}
bool DeviceIO::deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return deleteFileAtStorageLocation(kStorageLocationInternal, mp, path, error);
}
bool DeviceIO::deleteFileSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return deleteFileAtStorageLocation(kStorageLocationSD, mp, path, error);
}
bool DeviceIO::deleteDirectoryAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                                Error* error) {
  return forward(mp, error, false,
                 [&](DeviceAgent& a) { return a.deleteDirectoryAtStorageLocation(location, path, error); });
}
bool DeviceIO::deleteDirectoryInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return deleteDirectoryAtStorageLocation(kStorageLocationInternal, mp, path, error);
}
bool DeviceIO::deleteDirectorySD(const MountPointPtr& mp, const QString& path, Error* error) {
  return deleteDirectoryAtStorageLocation(kStorageLocationSD, mp, path, error);
}

Bytes DeviceIO::readFileAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                          Error* error) {
  return forward(mp, error, Bytes(),
                 [&](DeviceAgent& a) { return a.readFileAtStorageLocation(location, path, error); });
}
Bytes DeviceIO::readFileInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return readFileAtStorageLocation(kStorageLocationInternal, mp, path, error);
}
Bytes DeviceIO::readFileSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return readFileAtStorageLocation(kStorageLocationSD, mp, path, error);
}
Bytes DeviceIO::readWifi(const MountPointPtr& mp, const QString& path, Error* error) {
  return forward(mp, error, Bytes(), [&](DeviceAgent& a) { return a.readWifi(path, error); });
}
Bytes DeviceIO::verifyWifi(const MountPointPtr& mp, const QString& path, Error* error) {
  return forward(mp, error, Bytes(), [&](DeviceAgent& a) { return a.verifyWifi(path, error); });
}
bool DeviceIO::writeWifi(const MountPointPtr& mp, const QString& path, const QByteArray& data,
                         const ProgressPtr& progress, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.writeWifi(path, data, progress, error); });
}

quint64 DeviceIO::totalCapacityOfStorageLocation(quint64 location, const MountPointPtr& mp, Error* error) {
  return forward(mp, error, quint64(0),
                 [&](DeviceAgent& a) { return a.totalCapacityOfStorageLocation(location, error); });
}
quint64 DeviceIO::totalInternalCapacity(const MountPointPtr& mp, Error* error) {
  return totalCapacityOfStorageLocation(kStorageLocationInternal, mp, error);
}
quint64 DeviceIO::totalSDCapacity(const MountPointPtr& mp, Error* error) {
  return totalCapacityOfStorageLocation(kStorageLocationSD, mp, error);
}
quint64 DeviceIO::freeSpaceOfStorageLocation(quint64 location, const MountPointPtr& mp, Error* error) {
  return forward(mp, error, quint64(0), [&](DeviceAgent& a) { return a.freeSpaceOfStorageLocation(location, error); });
}
quint64 DeviceIO::freeInternalSpace(const MountPointPtr& mp, Error* error) {
  return freeSpaceOfStorageLocation(kStorageLocationInternal, mp, error);
}
quint64 DeviceIO::freeSDSpace(const MountPointPtr& mp, Error* error) {
  return freeSpaceOfStorageLocation(kStorageLocationSD, mp, error);
}
quint64 DeviceIO::fileSizeAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                            Error* error) {
  return forward(mp, error, quint64(0),
                 [&](DeviceAgent& a) { return a.fileSizeAtStorageLocation(location, path, error); });
}
quint64 DeviceIO::fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return fileSizeAtStorageLocation(kStorageLocationInternal, mp, path, error);
}
quint64 DeviceIO::fileSizeSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return fileSizeAtStorageLocation(kStorageLocationSD, mp, path, error);
}
Attributes DeviceIO::fileAttributesAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                                     Error* error) {
  return forward(mp, error, Attributes(),
                 [&](DeviceAgent& a) { return a.fileAttributesAtStorageLocation(location, path, error); });
}
Attributes DeviceIO::fileAttributesInternal(const MountPointPtr& mp, const QString& path, Error* error) {
  return fileAttributesAtStorageLocation(kStorageLocationInternal, mp, path, error);
}
Attributes DeviceIO::fileAttributesSD(const MountPointPtr& mp, const QString& path, Error* error) {
  return fileAttributesAtStorageLocation(kStorageLocationSD, mp, path, error);
}

void DeviceIO::refreshSD(const MountPointPtr& mp) {
  forwardQuiet(mp, "refreshSD", 0, [&](DeviceAgent& a) {
    a.refreshSD();
    return 0;
  });
}
bool DeviceIO::transferFile(const MountPointPtr& mp, const std::optional<TransferObject>& transObj,
                            const ProgressPtr& progress, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.transferFile(transObj, progress, error); });
}
bool DeviceIO::transferFiles(const MountPointPtr& mp, const QList<TransferObject>& transObjs,
                             const ProgressPtr& progress, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.transferFiles(transObjs, progress, error); });
}
bool DeviceIO::authenticate(const MountPointPtr& mp, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.authenticate(error); });
}
bool DeviceIO::factoryReset(const MountPointPtr& mp, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.factoryReset(error); });
}
bool DeviceIO::isSDWritable(const MountPointPtr& mp) {
  return forwardQuiet(mp, "isSDWritable", false, [&](DeviceAgent& a) { return a.isSDWritable(); });
}
bool DeviceIO::eject(const MountPointPtr& mp) {
  return forwardQuiet(mp, "eject", false, [&](DeviceAgent& a) { return a.eject(); });
}
bool DeviceIO::supportsRemountToMassStorage(const MountPointPtr& mp) {
  return forwardQuiet(mp, "supportsRemountToMassStorage", false,
                      [&](DeviceAgent& a) { return a.supportsRemountToMassStorage(); });
}
bool DeviceIO::remountToMassStorage(const MountPointPtr& mp, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.remountToMassStorage(error); });
}
bool DeviceIO::supportsSetTime(const MountPointPtr& mp) {
  return forwardQuiet(mp, "supportsSetTime", false, [&](DeviceAgent& a) { return a.supportsSetTime(); });
}
bool DeviceIO::setTime(const MountPointPtr& mp, const QDateTime& time, Error* error) {
  return forward(mp, error, false, [&](DeviceAgent& a) { return a.setTime(time, error); });
}
QString DeviceIO::getMtpVersion(const MountPointPtr& mp) {
  return forwardQuiet(mp, nullptr, QString(), [&](DeviceAgent& a) { return a.getMtpVersion(); });
}

void DeviceIO::keepAlive(double timeout) { AntManager::sharedInstance()->enablePingWithTimeout(timeout); }
void DeviceIO::disableKeepAlive() { AntManager::sharedInstance()->disablePing(); }
