#include "DeviceLib/DeviceIO/DeviceIO.h"

#include "DeviceLib/DeviceErrors.h"
#include "platform/Log.h"

#include <algorithm>

namespace {

// Stands in for the agent of a mount point that has none: every operation fails as the lookup
// did. Calls with an error out-parameter get the lookup's error (none for a mount type without
// a kind); the others log which call failed.
class UnreachableAgent : public DeviceAgent {
 public:
  UnreachableAgent(MountPointPtr mountPoint, Error lookupError)
      : mMountPoint(std::move(mountPoint)), mError(std::move(lookupError)) {}

  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64, const QString&, bool, const ProgressPtr&,
                                                      Error* error) override {
    return fail(error, std::optional<QStringList>());
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64, const QString&, Error* error) override {
    return fail(error, std::optional<QByteArray>());
  }
  bool transferFiles(const QList<TransferObject>&, const ProgressPtr&, Error* error) override {
    return fail(error, false);
  }
  bool deleteFileAtStorageLocation(quint64, const QString&, Error* error) override { return fail(error, false); }
  bool eject() override { return quiet("eject", false); }

  bool authenticate(Error* error) override { return fail(error, false); }
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64, const QString&, bool,
                                                                   Error* error) override {
    return fail(error, std::optional<QStringList>());
  }
  bool fileExistsAtStorageLocation(quint64 location, const QString&) override {
    return quiet(byLocation(location, "fileExists"), false);
  }
  bool directoryExistsAtStorageLocation(quint64 location, const QString&) override {
    return quiet(byLocation(location, "directoryExists"), false);
  }
  bool deleteDirectoryAtStorageLocation(quint64, const QString&, Error* error) override { return fail(error, false); }
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64, const QString&, Error* error) override {
    return fail(error, std::optional<QVariantMap>());
  }
  quint64 fileSizeAtStorageLocation(quint64, const QString&, Error* error) override { return fail(error, quint64(0)); }
  quint64 totalCapacityOfStorageLocation(quint64, Error* error) override { return fail(error, quint64(0)); }
  quint64 freeSpaceOfStorageLocation(quint64, Error* error) override { return fail(error, quint64(0)); }
  void refreshSD() override { quiet("refreshSD", 0); }
  bool isSDWritable() override { return quiet("isSDWritable", false); }
  std::optional<QByteArray> readWifi(const QString&, Error* error) override {
    return fail(error, std::optional<QByteArray>());
  }
  std::optional<QByteArray> verifyWifi(const QString&, Error* error) override {
    return fail(error, std::optional<QByteArray>());
  }
  bool writeWifi(const QString&, const QByteArray&, const ProgressPtr&, Error* error) override {
    return fail(error, false);
  }
  bool factoryReset(Error* error) override { return fail(error, false); }
  bool remountToMassStorage(Error* error) override { return fail(error, false); }
  bool supportsRemountToMassStorage() override { return quiet("supportsRemountToMassStorage", false); }
  bool supportsSetTime() override { return quiet("supportsSetTime", false); }
  bool setTime(const QDateTime&, Error* error) override { return fail(error, false); }
  QString getMtpVersion() override {
    DLOG_WARN("MTP version check failed.");
    return {};
  }
  std::optional<QString> md5Internal(const QString&, Error* error) override {
    return fail(error, std::optional<QString>());
  }
  std::optional<QString> md5AtStorageLocation(quint64, const QString&, Error* error) override {
    return fail(error, std::optional<QString>());
  }

 private:
  template <typename R>
  R fail(Error* error, R fallback) const {
    if (error && !mError.domain().isEmpty()) *error = mError;
    return fallback;
  }
  template <typename R>
  R quiet(const QString& call, R fallback) const {
    DLOG_WARN("{} failed: {}", call, mError.localizedDescription());
    return fallback;
  }
  // The name of the storage-location call in its Internal or SD form.
  static QString byLocation(quint64 location, const char* call) {
    const QString name = QString::fromLatin1(call);
    if (location == kStorageLocationInternal) return name + QStringLiteral("Internal");
    if (location == kStorageLocationSD) return name + QStringLiteral("SD");
    return name + QStringLiteral("AtStorageLocation");
  }

  const MountPointPtr mMountPoint;
  const Error mError;
};

}  // namespace

DeviceIO& DeviceIO::sharedInstance() {
  static DeviceIO* instance = new DeviceIO();
  return *instance;
}

DeviceAgentPtr DeviceIO::agentWithMountPoint(const MountPointPtr& mountPoint, Error* error) {
  if (!mountPoint) return nullptr;
  std::lock_guard lock(mLock);
  auto it = std::find_if(mAgents.begin(), mAgents.end(),
                         [&](const auto& entry) { return sameMountPoint(entry.first, mountPoint); });
  DeviceAgentPtr stored = it != mAgents.end() ? it->second : nullptr;
  const MountPointPtr storedMountPoint = stored ? stored->mountPoint() : nullptr;
  const quint64 storedIdentifier = storedMountPoint ? storedMountPoint->identifier() : 0;
  // A stored agent of an earlier mount of the same volume that has left (made by a late call for
  // the old mount point) gives way to the new mount point's.
  const bool storedLeft = stored && storedMountPoint != mountPoint && !stored->stillConnected();
  if (storedIdentifier < mountPoint->identifier() || storedLeft) {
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

DeviceAgentPtr DeviceIO::agentFor(const MountPointPtr& mountPoint) {
  Error lookupError;
  if (DeviceAgentPtr agent = agentWithMountPoint(mountPoint, &lookupError)) return agent;
  return std::make_shared<UnreachableAgent>(mountPoint, lookupError);
}

DeviceAgentSource DeviceIO::agentSource() {
  return [](const MountPointPtr& mountPoint) { return sharedInstance().agentFor(mountPoint); };
}
