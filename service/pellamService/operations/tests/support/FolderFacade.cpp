#include "service/pellamService/operations/tests/support/FolderFacade.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>

namespace devicefiles {

namespace {

// The same copy on the internal storage of the SD card's own agent.
TransferObject onInternal(const TransferObject& object) {
  TransferObject moved = object.type() == TransferObject::kTypeDataWrite
                             ? TransferObject::transferObjectWithData(object.sourceData(), object.destinationPath(),
                                                                      kStorageLocationInternal)
                             : TransferObject::transferObjectWithSource(object.sourcePath(), object.destinationPath(),
                                                                        kStorageLocationInternal, object.direction());
  moved.setSourceOffset(object.sourceOffset());
  moved.setExtendedInformation(object.extendedInformation());
  moved.setCheck(object.check());
  return moved;
}

QString devicePathOf(const TransferObject& object) {
  return object.direction() == TransferObject::kDirectionToDevice ? object.destinationPath() : object.sourcePath();
}

}  // namespace

class FolderFacade::Agent : public DeviceAgent {
 public:
  explicit Agent(std::shared_ptr<FolderFacade> facade) : mFacade(std::move(facade)) {}

  MountPointPtr mountPoint() const override { return mFacade->mInternal->mountPoint(); }

  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override {
    if (refused("enumerate", location, {path}, error)) return std::nullopt;
    return agent(location)->enumerateInternal(path, recursive, progress, error);
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (refused("readFile", location, {path}, error)) return std::nullopt;
    return agent(location)->readFileInternal(path, error);
  }
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    QStringList paths;
    for (const TransferObject& object : objects) paths.append(devicePathOf(object));
    {
      std::lock_guard lock(mFacade->mMutex);
      mFacade->mTransfers.append(objects);
    }
    if (refused("transferFiles", objects.isEmpty() ? 0 : objects.first().location(), paths, error)) return false;
    if (mFacade->beforeTransfer) mFacade->beforeTransfer(objects);
    // Runs of one location at a time, each through that location's agent.
    for (qsizetype start = 0; start < objects.size();) {
      const quint64 location = objects[start].location();
      QList<TransferObject> run;
      qsizetype end = start;
      for (; end < objects.size() && objects[end].location() == location; ++end) run.append(onInternal(objects[end]));
      if (!agent(location)->transferFiles(run, progress, error)) return false;
      start = end;
    }
    return true;
  }
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (refused("deleteFile", location, {path}, error)) return false;
    return agent(location)->deleteFileInternal(path, error);
  }
  bool eject() override {
    mFacade->record({QStringLiteral("eject"), 0, {}});
    return true;
  }

  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override {
    if (refused("enumerateDirectories", location, {path}, error)) return std::nullopt;
    return agent(location)->enumerateDirectoriesInternal(path, recursive, error);
  }
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override {
    if (refused("fileExists", location, {path}, nullptr)) return false;
    return agent(location)->fileExistsInternal(path);
  }
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override {
    if (refused("directoryExists", location, {path}, nullptr)) return false;
    return agent(location)->directoryExistsInternal(path);
  }
  bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (refused("deleteDirectory", location, {path}, error)) return false;
    return agent(location)->deleteDirectoryInternal(path, error);
  }
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override {
    if (refused("fileAttributes", location, {path}, error)) return std::nullopt;
    return agent(location)->fileAttributesInternal(path, error);
  }
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (refused("fileSize", location, {path}, error)) return 0;
    return agent(location)->fileSizeInternal(path, error);
  }
  quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) override {
    if (refused("totalCapacity", location, {}, error)) return 0;
    return agent(location)->totalInternalCapacity(error);
  }
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override {
    if (refused("freeSpace", location, {}, error)) return 0;
    if (const auto fixed = mFacade->fixedFreeSpace(location)) return *fixed;
    return agent(location)->freeInternalSpace(error);
  }
  bool isSDWritable() override { return true; }

  bool remountToMassStorage(Error* error) override {
    if (refused("remountToMassStorage", 0, {}, error)) return false;
    if (!mFacade->remountSucceeds) {
      if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
      return false;
    }
    if (mFacade->onRemount) mFacade->onRemount();
    return true;
  }
  bool supportsRemountToMassStorage() override {
    mFacade->record({QStringLiteral("supportsRemount"), 0, {}});
    return mFacade->supportsRemount;
  }
  bool supportsSetTime() override {
    mFacade->record({QStringLiteral("supportsSetTime"), 0, {}});
    return mFacade->supportsSetTime;
  }
  bool setTime(const QDateTime& time, Error* error) override {
    if (refused("setTime", 0, {}, error)) return false;
    if (!mFacade->setTimeSucceeds) {
      if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
      return false;
    }
    std::lock_guard lock(mFacade->mMutex);
    mFacade->mTimeSet = time;
    return true;
  }

 private:
  // Logs the call; true (with the error) when the script makes it fail.
  bool refused(const char* call, quint64 location, const QStringList& paths, Error* error) {
    const QString name = QString::fromLatin1(call);
    mFacade->record({name, location, paths});
    return mFacade->scriptedFailure(name, paths, error);
  }
  const std::shared_ptr<MassStorageDeviceAgent>& agent(quint64 location) const {
    return location == kStorageLocationSD ? mFacade->mSd : mFacade->mInternal;
  }

  const std::shared_ptr<FolderFacade> mFacade;
};

std::shared_ptr<FolderFacade> FolderFacade::create(const QString& root) {
  return std::shared_ptr<FolderFacade>(new FolderFacade(root));
}

FolderFacade::FolderFacade(const QString& root)
    : mInternalRoot(root + QStringLiteral("/internal")), mSdRoot(root + QStringLiteral("/sd")) {
  QDir().mkpath(mInternalRoot);
  QDir().mkpath(mSdRoot);
  mInternal = std::make_shared<MassStorageDeviceAgent>(MassStorageMountPoint::create(volumeUrlForPath(mInternalRoot)));
  mSd = std::make_shared<MassStorageDeviceAgent>(MassStorageMountPoint::create(volumeUrlForPath(mSdRoot)));
}

void FolderFacade::put(const QString& devicePath, const QByteArray& bytes, quint64 location) const {
  ostrel::test::writeFile((location == kStorageLocationSD ? mSdRoot : mInternalRoot) + QLatin1Char('/') + devicePath,
                          bytes);
}

QByteArray FolderFacade::contents(const QString& devicePath, quint64 location) const {
  return ostrel::test::readFile((location == kStorageLocationSD ? mSdRoot : mInternalRoot) + QLatin1Char('/') +
                                devicePath);
}

bool FolderFacade::exists(const QString& devicePath, quint64 location) const {
  return QFileInfo::exists((location == kStorageLocationSD ? mSdRoot : mInternalRoot) + QLatin1Char('/') + devicePath);
}

DeviceAgentSource FolderFacade::agents() {
  auto agent = std::make_shared<Agent>(shared_from_this());
  return [agent](const MountPointPtr&) -> DeviceAgentPtr { return agent; };
}

void FolderFacade::setFreeSpace(quint64 location, quint64 bytes) {
  std::lock_guard lock(mMutex);
  mFreeSpace.insert(location, bytes);
}

void FolderFacade::fail(const QString& call, const Error& error, const QString& pathContains, int times) {
  std::lock_guard lock(mMutex);
  mFailures.append({call, error, pathContains, times});
}

void FolderFacade::record(const FacadeCall& call) {
  std::lock_guard lock(mMutex);
  mCalls.append(call);
}

bool FolderFacade::scriptedFailure(const QString& call, const QStringList& paths, Error* error) {
  std::lock_guard lock(mMutex);
  for (qsizetype i = 0; i < mFailures.size(); ++i) {
    Failure& f = mFailures[i];
    if (f.call != call) continue;
    if (!f.pathContains.isEmpty() &&
        std::none_of(paths.begin(), paths.end(), [&](const QString& p) { return p.contains(f.pathContains); }))
      continue;
    f.error.assignTo(error);
    if (f.remaining > 0 && --f.remaining == 0) mFailures.removeAt(i);
    return true;
  }
  return false;
}

std::optional<quint64> FolderFacade::fixedFreeSpace(quint64 location) const {
  std::lock_guard lock(mMutex);
  const auto it = mFreeSpace.constFind(location);
  if (it == mFreeSpace.constEnd()) return std::nullopt;
  return *it;
}

QList<FacadeCall> FolderFacade::calls() const {
  std::lock_guard lock(mMutex);
  return mCalls;
}

QStringList FolderFacade::callNames() const {
  QStringList names;
  for (const FacadeCall& call : calls()) names.append(call.name);
  return names;
}

QList<TransferObject> FolderFacade::transfers() const {
  std::lock_guard lock(mMutex);
  return mTransfers;
}

std::optional<QDateTime> FolderFacade::timeSet() const {
  std::lock_guard lock(mMutex);
  return mTimeSet;
}

void FolderFacade::clearCalls() {
  std::lock_guard lock(mMutex);
  mCalls.clear();
  mTransfers.clear();
}

}  // namespace devicefiles
