#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/device/SoftwareVersion.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/ThirdPartyEndpoint.h"
#include "service/pellamService/updates/check/UpdateClock.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString keyOf(quint32 unitID) { return QString::number(unitID); }

QString defaultCountryCode() { return ServerUtil::storedCountryCode(); }

// The versions of its software the device reports: its update files' (the highest of a part),
// and its model's for a part no update file names.
AvailableUpdates::ReportedVersions reportedVersions(const XMLDevice& device) {
  AvailableUpdates::ReportedVersions versions;
  const UpdateFilesByPart files = device.partToUpdateFiles();
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    for (const UpdateFile& file : it.value()) {
      const double version = double(file.versionMajor() * 100 + file.versionMinor());
      if (!versions.contains(it.key()) || versions.value(it.key()) < version) versions.insert(it.key(), version);
    }
  }
  const QString part = device.softwarePartNumber();
  if (!part.isEmpty() && !versions.contains(part) && !device.softwareVersion().isEmpty())
    versions.insert(part, software_version::hundredths(device.softwareVersion()));
  return versions;
}

// Records that cross as their shared base classes are looked up under either class.
std::optional<MapUpdateEx> mapUpdateOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<MapUpdateEx>()) return value.value<MapUpdateEx>();
  return std::nullopt;
}

}  // namespace

std::shared_ptr<CheckUpdatesScheduler> CheckUpdatesScheduler::create(Options options) {
  std::shared_ptr<CheckUpdatesScheduler> scheduler(new CheckUpdatesScheduler(std::move(options)));
  scheduler->start();
  return scheduler;
}

CheckUpdatesScheduler::CheckUpdatesScheduler(Options options)
    : mOptions(std::move(options)), mDeviceManager(mOptions.deviceManager), mClock(mOptions.clock) {
  if (!mClock) mClock = UpdateClock::system();
  if (mOptions.appSupportPath.isEmpty()) mOptions.appSupportPath = NonVol::appSupportPath();
  if (mOptions.mapCachePath.isEmpty()) mOptions.mapCachePath = NonVol::mapCachePath();
  if (!mOptions.deviceHasKinexaAccount) {
    mOptions.deviceHasKinexaAccount = [](quint32 unitID) {
      return OAuthUtil::sharedInstance().deviceHasKinexaAccount(unitID);
    };
  }
  if (!mOptions.countryCode) mOptions.countryCode = defaultCountryCode;
  mAvailableUpdates = std::make_unique<AvailableUpdates>(mOptions.appSupportPath);
}

void CheckUpdatesScheduler::start() {
  loadUpdatesToRestore();
  if (mDeviceManager) mDeviceManager->addDeviceManagerDelegate(this);
  std::weak_ptr<CheckUpdatesScheduler> weak = weak_from_this();
  const qint64 first = mClock->random(quint32(kDailyCheckInterval));
  mTimer = mClock->schedule(mClock->now().addSecs(first), kDailyCheckInterval, [weak] {
    if (auto self = weak.lock()) self->timerTick();
  });
  const qint64 extra = mClock->random(quint32(kExtraCheckWindow));
  mExtraTick = mClock->schedule(mClock->now().addSecs(extra), 0, [weak] {
    if (auto self = weak.lock()) self->timerTick();
  });
}

CheckUpdatesScheduler::~CheckUpdatesScheduler() {
  mTimer.reset();
  mExtraTick.reset();
  if (mDeviceManager) mDeviceManager->removeDeviceManagerDelegate(this);
  if (mCacheCleanerCancelled) mCacheCleanerCancelled->store(true);
  for (const auto& check : std::as_const(mChecks)) check->cancel();
}

QString CheckUpdatesScheduler::mapUpdatesPlistPath() const {
  return QDir(mOptions.appSupportPath).filePath(QStringLiteral(".updates/mapUpdates.plist"));
}

// ---- Delegates

void CheckUpdatesScheduler::registerUpdatesDelegate(const std::shared_ptr<CheckForUpdatesDelegate>& delegate) {
  std::lock_guard lock(mMonitor);
  if (delegate && !mDelegates.contains(delegate)) mDelegates.append(delegate);
}

void CheckUpdatesScheduler::unRegisterUpdatesDelegate(const std::shared_ptr<CheckForUpdatesDelegate>& delegate) {
  std::lock_guard lock(mMonitor);
  mDelegates.removeAll(delegate);
}

QList<std::shared_ptr<CheckForUpdatesDelegate>> CheckUpdatesScheduler::delegates() const {
  std::lock_guard lock(mMonitor);
  return mDelegates;
}

std::shared_ptr<XMLDevice> CheckUpdatesScheduler::managedDevice(quint32 unitID) const {
  return mDeviceManager ? mDeviceManager->getManagedDevice(unitID) : nullptr;
}

UpdateCheck::Environment CheckUpdatesScheduler::checkEnvironment() const {
  UpdateCheck::Environment environment;
  environment.sources = mOptions.sources;
  environment.deviceManager = mDeviceManager;
  environment.clock = mClock;
  environment.countryCode = mOptions.countryCode();
  return environment;
}

// ---- The saved map lists

void CheckUpdatesScheduler::loadUpdatesToRestore() {
  const QString path = mapUpdatesPlistPath();
  if (!QFileInfo::exists(path)) return;
  const auto plist = platform::PropertyList::readDictionary(path);
  if (!plist) {
    DLOG_INFO("Deserializing the updates to restore failed. Removing.");
    QFile::remove(path);
    return;
  }
  for (auto it = plist->cbegin(); it != plist->cend(); ++it) {
    if (!AvailableUpdates::unitIdForDeviceKey(it.key()) || it.value().typeId() != QMetaType::QByteArray) {
      DLOG_INFO("mapUpdates.plist: the entry {} is no device's map list; it is not restored", it.key());
      continue;
    }
    auto response = decodedRecord<MapUpdateResponse>(it.value().toByteArray());
    if (!response) {
      DLOG_WARN("mapUpdates.plist: the map list of device {} does not decode ({}); it is not restored", it.key(),
                response.error().localizedDescription());
      continue;
    }
    mUpdatesToRestore.insert(it.key(), *response);
  }
}

std::optional<MapUpdateResponse> CheckUpdatesScheduler::updatesToRestore(quint32 unitID) const {
  std::lock_guard lock(mMonitor);
  const auto it = mUpdatesToRestore.constFind(keyOf(unitID));
  if (it == mUpdatesToRestore.cend()) return std::nullopt;
  return *it;
}

void CheckUpdatesScheduler::updatePersisted(const QList<QVariant>& mapUpdates, quint32 unitID) {
  std::lock_guard lock(mPersistLock);
  const QString path = mapUpdatesPlistPath();
  QVariantMap plist;
  if (QFileInfo::exists(path)) plist = platform::PropertyList::readDictionaryOrEmpty(path);
  plist.remove(keyOf(unitID));
  QList<GeneralMapUpdateInfo> infos;
  for (const QVariant& value : mapUpdates) {
    if (const auto update = mapUpdateOf(value)) infos.append(GeneralMapUpdateInfo::fromMapUpdate(*update));
  }
  if (!infos.isEmpty()) plist.insert(keyOf(unitID), encodedRecord(MapUpdateResponse::withMapUpdates(infos)));
  if (!platform::PropertyList::write(path, plist)) DLOG_INFO("Unable to persist map updates.");
}

// ---- Choosing and queuing checks

quint64 CheckUpdatesScheduler::backgroundChecksForDevice(const XMLDevice& device) const {
  const QDateTime now = mClock->now();
  quint64 kinds = 0;
  const QDateTime dontCheckBefore = device.dontCheckBeforeDate();
  const QDateTime lastMapCheck = device.lastMapUpdateCheck();
  const bool mapsDue =
      (!dontCheckBefore.isValid() || now > dontCheckBefore) && device.allowMapAutocheck() &&
      (!lastMapCheck.isValid() || now > lastMapCheck.addMSecs(qint64(device.mapCheckInterval() * 1000)));
  const QDateTime lastFirmwareCheck = device.lastFirmwareUpdateCheck();
  const bool firmwareDue = !lastFirmwareCheck.isValid() || now > lastFirmwareCheck.addSecs(kFirmwareCheckInterval);
  if (firmwareDue) kinds |= kUpdateCheckFirmware;
  if (mapsDue) kinds |= kUpdateCheckMaps;
  return kinds;
}

void CheckUpdatesScheduler::timerTick() {
  if (!mDeviceManager) return;
  for (const auto& device : mDeviceManager->getAllDevices()) {
    const quint64 kinds = backgroundChecksForDevice(*device);
    if (kinds != 0) requestUpdatesForDevice(device->unitID(), kinds, false);
  }
}

bool CheckUpdatesScheduler::requestUpdatesForDevice(quint32 unitID, quint64 types, bool userInitiated) {
  if (!mDevicesAreLoaded) return false;
  const quint64 running = mOptions.runningOperationTypes ? mOptions.runningOperationTypes(unitID) : 0;
  if (running & kUpdateCheckGateMask) {
    DLOG_INFO("Update check request for device {} dropped: an update operation is running", unitID);
    return false;
  }
  return checkUpdatesForDevice(unitID, types, userInitiated, std::nullopt);
}

bool CheckUpdatesScheduler::checkUpdatesForDevice(quint32 unitID, const std::optional<QString>& locale) {
  return checkUpdatesForDevice(unitID, kUpdateCheckMaps | kUpdateCheckFirmware | kUpdateCheckUniversalMaps, true,
                               locale);
}

bool CheckUpdatesScheduler::checkUpdatesForDevice(quint32 unitID, quint64 types, bool userInitiated,
                                                  const std::optional<QString>& locale) {
  const auto device = managedDevice(unitID);
  if (!device) return false;
  const auto capabilities = device->capabilities();
  if (capabilities && capabilities->isBrindle()) return false;

  if (capabilities && capabilities->supportsOptionalMaps(*device)) {
    types &= ~kUpdateCheckMaps;
  } else if (capabilities && capabilities->supportsFirmwareOnlyUpdates()) {
    types &= ~(kUpdateCheckMaps | kUpdateCheckUniversalMaps);
  } else {
    types &= ~kUpdateCheckUniversalMaps;
  }
  const bool kinexaOptional = capabilities && capabilities->isKinexaOptional();
  if (!kinexaOptional || ((capabilities->supportsFennickUpdates() || device->isSupportedByKinexa()) &&
                          mOptions.deviceHasKinexaAccount(unitID))) {
    types |= kUpdateCheckKinexaQueue;
  }
  if (device->supportsZantrioApps()) types |= kUpdateCheckZantrioApps;
  if (device->nameToDataTypes().contains(kSafetyCameraDataType)) types |= kUpdateCheckContent;

  bool beingChecked = false;
  std::optional<UpdateGroup> previous;
  {
    std::lock_guard lock(mMonitor);
    beingChecked = mDevicesBeingChecked.contains(unitID);
    previous = mAvailableUpdates->updatesForDevice(unitID);
  }
  if (types != 0 && beingChecked) {
    std::shared_ptr<UpdateCheck> running;
    {
      std::lock_guard lock(mMonitor);
      running = mChecks.value(unitID);
    }
    const quint64 runningTypes = running ? running->requestedTypes() : 0;
    const bool runningFlag = running ? running->userInitiated() : false;
    types |= runningTypes;
    if (types & kUpdateCheckMaps) types &= ~kUpdateCheckSavedMaps;
    // A check made before the device was read again (plugged in with other software than its
    // record held) asks about software the device no longer runs: it is replaced, not joined.
    const bool sameDescription = running && running->deviceDescription() == device->dodozeDeviceXML();
    if (running && runningFlag == userInitiated && runningTypes == types && sameDescription) return false;
    if (running) running->cancel();
    if (runningFlag != userInitiated) userInitiated = true;
  }
  return runCheckForDevice(device, types, previous, userInitiated, locale);
}

bool CheckUpdatesScheduler::runCheckForDevice(const std::shared_ptr<XMLDevice>& device, quint64 types,
                                              const std::optional<UpdateGroup>& previous, bool userInitiated,
                                              const std::optional<QString>& locale) {
  const quint32 unitID = device->unitID();
  std::optional<MapUpdateResponse> saved;
  if (types & kUpdateCheckSavedMaps) {
    saved = updatesToRestore(unitID);
    if (!saved) types &= ~kUpdateCheckSavedMaps;
  }
  if (types == 0) return false;
  DLOG_INFO("Update Check started for device {}", unitID);

  UpdateCheck::Options options;
  options.device = device;
  options.types = types;
  options.previousUpdates = previous;
  options.partialMaps = saved;
  options.userInitiated = userInitiated;
  options.locale = locale.value_or(ServerUtil::composeLocaleForServer());
  auto check = UpdateCheck::create(std::move(options), checkEnvironment());

  std::weak_ptr<CheckUpdatesScheduler> weakSelf = weak_from_this();
  std::weak_ptr<UpdateCheck> weakCheck = check;
  check->setCompletionBlock([weakSelf, weakCheck] {
    auto self = weakSelf.lock();
    auto finished = weakCheck.lock();
    if (self && finished) self->checkCompleted(finished);
  });
  {
    std::lock_guard lock(mMonitor);
    if (mCacheCleanerCancelled) mCacheCleanerCancelled->store(true);
    mErrors.remove(unitID);
    mDevicesBeingChecked.insert(unitID);
    mChecks.insert(unitID, check);
  }
  // Queued: the check starts after its started callback has gone out.
  platform::dispatchMain([check] { check->start(); });
  for (const auto& delegate : delegates()) delegate->updateCheckStartedForDevice(unitID);
  return true;
}

void CheckUpdatesScheduler::checkCompleted(const std::shared_ptr<UpdateCheck>& check) {
  // A cancelled check leaves the device's state to the check that replaced it.
  if (check->isCancelled()) return;
  const quint32 unitID = check->unitID();
  const auto& updates = check->updates();
  const auto& error = check->error();
  {
    std::lock_guard lock(mMonitor);
    mDevicesBeingChecked.remove(unitID);
    if (mChecks.value(unitID) == check) mChecks.remove(unitID);
    mAvailableUpdates->removeUpdatesForDevice(unitID);
    if (error) {
      mErrors.insert(unitID, *error);
    } else if (updates) {
      mAvailableUpdates->setUpdateSource(updates->copy(), unitID);
      if (check->requestedTypes() & kUpdateCheckMaps) updatePersisted(updates->mapUpdates().values(), unitID);
      if (check->requestedTypes() & (kUpdateCheckMaps | kUpdateCheckSavedMaps)) mUpdatesToRestore.remove(keyOf(unitID));
      DLOG_INFO("Update Check Complete: [{}]", updates->description());
    }
    if (mDevicesBeingChecked.isEmpty()) queueCacheCleaner();
  }
  const auto group = mAvailableUpdates->updatesForDevice(unitID);
  for (const auto& delegate : delegates()) {
    if (group) delegate->updatesAvailable(*group);
    else delegate->updateCheckForDeviceFailed(unitID, error);
  }
}

bool CheckUpdatesScheduler::checkThirdPartyUpdatesWithManifest(const WebInstallManifestDetails& manifest,
                                                               quint32 unitID) {
  DLOG_INFO("3rd party Update Check started for device {}", unitID);
  if (!manifest.hasMapEndpoints() && !manifest.hasDLCEndpoint()) return false;
  const auto device = mDeviceManager ? mDeviceManager->actions().getFullDevice(unitID) : nullptr;
  if (!device) return false;
  // Addresses from a web page: only those the endpoint rule allows are ever asked.
  const bool maps = manifest.hasMapEndpoints();
  if (maps ? !ThirdPartyEndpoint::isAllowed(*manifest.mapUpdateEndpoint(), "third-party map updates")
           : !ThirdPartyEndpoint::isAllowed(*manifest.dlcEndpoint(), "third-party content updates")) {
    return false;
  }
  UpdateCheck::Options options;
  options.device = device;
  options.types = maps ? kUpdateCheckMaps : kUpdateCheckContent;
  options.userInitiated = true;
  if (maps) options.mapUpdateURL = manifest.mapUpdateEndpoint();
  else options.dlcUpdatesURL = manifest.dlcEndpoint();
  options.locale = ServerUtil::composeLocaleForServer();
  auto check = UpdateCheck::create(std::move(options), checkEnvironment());
  std::weak_ptr<CheckUpdatesScheduler> weakSelf = weak_from_this();
  std::weak_ptr<UpdateCheck> weakCheck = check;
  check->setCompletionBlock([weakSelf, weakCheck, unitID] {
    auto self = weakSelf.lock();
    auto finished = weakCheck.lock();
    if (!self || !finished || finished->isCancelled()) return;
    std::optional<UpdateGroup> group;
    if (const auto& updates = finished->updates()) {
      group = updates->copy();
      if (!updates->mapUpdates().isEmpty()) {
        std::lock_guard lock(self->mMonitor);
        const auto first = updates->mapUpdates().cbegin();
        self->mExternalPartyMapUpdates.insert(first.key(), first.value());
      }
      DLOG_INFO("Update Check Complete: [{}]", updates->description());
    }
    for (const auto& delegate : self->delegates())
      delegate->updatesAvailableForThirdParty(group, unitID, finished->error());
  });
  platform::dispatchMain([check] { check->start(); });
  return true;
}

// ---- Questions and forwards

CheckUpdatesScheduler::DeviceUpdates CheckUpdatesScheduler::updatesForDevice(quint32 unitID) const {
  std::lock_guard lock(mMonitor);
  DeviceUpdates answer;
  if (mDevicesBeingChecked.contains(unitID)) {
    answer.isChecking = true;
    return answer;
  }
  const auto error = mErrors.constFind(unitID);
  if (error != mErrors.cend()) {
    answer.error = *error;
    return answer;
  }
  answer.group = mAvailableUpdates->updatesForDevice(unitID);
  return answer;
}

std::optional<UpdateGroup> CheckUpdatesScheduler::cachedUpdatesForDevice(quint32 unitID) const {
  return mAvailableUpdates->updatesForDevice(unitID);
}

std::optional<UpdateGroup> CheckUpdatesScheduler::lockedUpdatesForDevice(quint32 unitID) const {
  std::lock_guard lock(mMonitor);
  return mAvailableUpdates->updatesForDevice(unitID);
}

namespace {

// The record under `key` in the first of `collections` that holds the key, when it is a T.
template <typename T>
std::optional<T> heldUpdate(const AnyUpdateKey& key,
                            std::initializer_list<const UpdateGroup::ObjectsByKey*> collections) {
  for (const UpdateGroup::ObjectsByKey* collection : collections) {
    const auto held = collection->constFind(key);
    if (held == collection->constEnd()) continue;
    if (held->metaType() != QMetaType::fromType<T>()) return std::nullopt;
    // The record itself, of the type just checked (a computer map update has no default
    // constructor for QVariant::value to fall back on).
    return *static_cast<const T*>(held->constData());
  }
  return std::nullopt;
}

}  // namespace

std::optional<MapUpdateEx> CheckUpdatesScheduler::mapUpdate(const MapUpdateKey& key, quint32 unitID) const {
  const std::optional<UpdateGroup> group = lockedUpdatesForDevice(unitID);
  if (!group) return std::nullopt;
  return heldUpdate<MapUpdateEx>(AnyUpdateKey(key),
                                 {&group->mapUpdates(), &group->mapReinstalls(), &group->rejectedMaps()});
}

std::optional<ComputerMapUpdateEx> CheckUpdatesScheduler::computerMapUpdate(const MapUpdateKey& key,
                                                                            quint32 unitID) const {
  const std::optional<UpdateGroup> group = lockedUpdatesForDevice(unitID);
  if (!group) return std::nullopt;
  return heldUpdate<ComputerMapUpdateEx>(
      AnyUpdateKey(key),
      {&group->computerOnlyUpdates(), &group->computerAndDeviceUpdates(), &group->computerOnlyReinstalls()});
}

std::optional<LanguagePackUpdate> CheckUpdatesScheduler::languagePack(const LanguagePackUpdateKey& key,
                                                                      quint32 unitID) const {
  const std::optional<UpdateGroup> group = lockedUpdatesForDevice(unitID);
  if (!group) return std::nullopt;
  const auto held = group->languagePacks().constFind(key);
  if (held == group->languagePacks().constEnd()) return std::nullopt;
  return *held;
}

std::shared_ptr<UpdateCheck> CheckUpdatesScheduler::checkForDevice(quint32 unitID) const {
  std::lock_guard lock(mMonitor);
  return mChecks.value(unitID);
}

QVariant CheckUpdatesScheduler::getExternalMapUpdate(const AnyUpdateKey& key) const {
  std::lock_guard lock(mMonitor);
  return mExternalPartyMapUpdates.value(key);
}

void CheckUpdatesScheduler::setUpdated(const AnyUpdateKey& key, const QString& installedPartNumber, quint32 unitID) {
  std::lock_guard lock(mMonitor);
  mAvailableUpdates->setUpdated(key, installedPartNumber, unitID);
}

void CheckUpdatesScheduler::syncDownloadComplete(const DeviceFileMessage& message, quint32 unitID) {
  std::lock_guard lock(mMonitor);
  mAvailableUpdates->syncDownloadComplete(message, unitID);
}

bool CheckUpdatesScheduler::hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) const {
  std::lock_guard lock(mMonitor);
  return mAvailableUpdates->hasUnappliedPrimaryFirmwareUpdate(unitID);
}

void CheckUpdatesScheduler::setRejectedMaps(const QList<MapUpdateKey>& mapKeys, quint32 unitID) {
  mAvailableUpdates->setRejectedMaps(mapKeys, unitID);
}

// ---- Device events and the user-interface program

void CheckUpdatesScheduler::devicesLoadedWithChanges(const QSet<quint32>& changed) {
  if (!platform::isMainThread()) {
    platform::dispatchMain([weak = weak_from_this(), changed] {
      if (auto self = weak.lock()) self->devicesLoadedWithChanges(changed);
    });
    return;
  }
  mDevicesAreLoaded = true;
  if (!mDeviceManager) return;
  for (const auto& device : mDeviceManager->getAllDevices()) {
    const quint32 unitID = device->unitID();
    if (mClientIsConnected) {
      mAvailableUpdates->removeXmlRecordsForDevice(unitID);
      checkUpdatesForDevice(unitID, kUpdateCheckMaps | kUpdateCheckFirmware, true, std::nullopt);
      continue;
    }
    if (changed.contains(unitID)) mAvailableUpdates->removeXmlRecordsForDevice(unitID);
    if (!device->allowMapAutocheck()) continue;
    const quint64 due = backgroundChecksForDevice(*device);
    checkUpdatesForDevice(unitID, due != 0 ? due : kUpdateCheckSavedMaps, false, std::nullopt);
  }
}

void CheckUpdatesScheduler::deviceXMLChanged(const std::shared_ptr<DeviceRecord>& device) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  platform::dispatchMain([weak = weak_from_this(), unitID] {
    auto self = weak.lock();
    if (!self) return;
    self->mAvailableUpdates->removeXmlRecordsForDevice(unitID);
    self->requestUpdatesForDevice(unitID, kUpdateCheckMaps | kUpdateCheckFirmware, true);
  });
}

void CheckUpdatesScheduler::deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  // Before its check: what the device took of the software written to it shows in the versions
  // it reports now.
  if (const auto xmlDevice = std::dynamic_pointer_cast<XMLDevice>(device)) {
    const bool holdsSoftware = mOptions.holdsSoftwareToInstall && mOptions.holdsSoftwareToInstall(*xmlDevice);
    mAvailableUpdates->deviceCameBack(unitID, reportedVersions(*xmlDevice), holdsSoftware);
  }
  if (!platform::isMainThread()) {
    platform::dispatchMain([weak = weak_from_this(), unitID] {
      if (auto self = weak.lock()) self->checkUpdatesForDevice(unitID);
    });
    return;
  }
  checkUpdatesForDevice(unitID);
}

void CheckUpdatesScheduler::deviceDeleted(const std::shared_ptr<DeviceRecord>& device) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  platform::dispatchMain([weak = weak_from_this(), unitID] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<UpdateCheck> running;
    {
      std::lock_guard lock(self->mMonitor);
      self->mAvailableUpdates->removeUpdatesForDevice(unitID);
      self->mAvailableUpdates->removeRecordsForDevice(unitID);
      if (self->mDevicesBeingChecked.remove(unitID)) running = self->mChecks.take(unitID);
    }
    if (running) running->cancel();
    self->updatePersisted({}, unitID);
  });
}

void CheckUpdatesScheduler::clientConnected() {
  mClientIsConnected = true;
  if (!mDevicesAreLoaded || !mDeviceManager) return;
  for (const auto& device : mDeviceManager->getAllDevices()) {
    requestUpdatesForDevice(device->unitID(), kUpdateCheckMaps | kUpdateCheckFirmware, true);
  }
}

// ---- The map download cache

void CheckUpdatesScheduler::queueCacheCleaner() {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  mCacheCleanerCancelled = cancelled;
  std::weak_ptr<CheckUpdatesScheduler> weak = weak_from_this();
  platform::dispatchGlobal([weak, cancelled] {
    if (cancelled->load()) return;
    if (auto self = weak.lock()) self->cleanCache();
  });
}

int CheckUpdatesScheduler::cleanCache() {
  std::shared_ptr<std::atomic<bool>> cancelled;
  {
    std::lock_guard lock(mMonitor);
    cancelled = mCacheCleanerCancelled;
  }
  QSet<QString> inUse;
  const auto devices = mDeviceManager ? mDeviceManager->getAllDevices() : QList<XMLDevicePtr>{};
  for (const auto& device : devices) {
    const DeviceUpdates updates = updatesForDevice(device->unitID());
    if (updates.isChecking) {
      DLOG_INFO("Could not clean map cache. Update check in progress");
      return 0;
    }
    if (updates.error) {
      DLOG_INFO("Could not clean map cache. Error getting available updates: {}",
                updates.error->localizedDescription());
      return 0;
    }
    if (!updates.group) continue;
    for (const AnyUpdateKey& key : updates.group->allMaps().keys()) inUse.insert(key.identifier());
  }
  int count = 0;
  const QDir cache(mOptions.mapCachePath);
  if (cache.exists()) {
    for (const QString& name : cache.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      if (inUse.contains(name) || name == QLatin1String(".DS_Store")) continue;
      if (cancelled && cancelled->load()) {
        DLOG_INFO("Cache cleaner cancelled.");
        return count;
      }
      const QString path = cache.filePath(name);
      Error error;
      if (safelyRemoveItemAtPath(path, &error)) ++count;
      else DLOG_WARN("Could not clean cached map at {}. Error: {}", path, error.localizedDescription());
    }
  }
  DLOG_INFO("Cleaned map cache of {} item(s).", count);
  return count;
}
