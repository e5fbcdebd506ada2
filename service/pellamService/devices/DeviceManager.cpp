// The device manager's start-up, the library load and the building blocks for one device.
#include "service/pellamService/devices/DeviceManager.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "DeviceLib/Neighbours.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/SharedDescriptionReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <libxml/parser.h>
#include <thread>

namespace {

// Runs fn(0) ... fn(count - 1) on a few threads at once and returns when all are done. One
// processor is left to the main thread, which meanwhile finishes the start-up and answers the
// first client.
template <typename Fn>
void forEachInParallel(qsizetype count, Fn fn) {
  const int threads =
      int(std::clamp<qsizetype>(std::min(QThread::idealThreadCount() - 1, 8), 1, std::max<qsizetype>(count, 1)));
  std::atomic<qsizetype> next{0};
  auto worker = [&] {
    for (qsizetype i = next++; i < count; i = next++) fn(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

std::optional<DodozeMountedDevice> connectedWithUnit(const QList<DodozeMountedDevice>& devices, quint32 unitID) {
  for (const DodozeMountedDevice& device : devices) {
    if (device.unitID() == unitID) return device;
  }
  return std::nullopt;
}

std::pair<qint32, bool> segmentOf(const MutableDownloadedData& record) {
  const auto caps = record.capabilities();
  return {caps ? caps->marketSegment() : 0, caps && caps->isBrindle()};
}

}  // namespace

std::shared_ptr<DeviceManager> DeviceManager::sharedManager() {
  static const std::shared_ptr<DeviceManager> manager = create();
  return manager;
}

std::shared_ptr<DeviceManager> DeviceManager::create(Options options) {
  std::shared_ptr<DeviceManager> manager(new DeviceManager(std::move(options)));
  manager->start();
  return manager;
}

DeviceManager::DeviceManager(Options options) : mOptions(std::move(options)) {}

DeviceManager::~DeviceManager() {
  if (mDetector) mDetector->devices().removeListener(&mEvents.listListener());
  mDetector.reset();
}

void DeviceManager::start() {
  mDetector = DeviceDetector::create(std::weak_ptr<DeviceDetectorDelegate>(shared_from_this()), mOptions.workspace);
  AntManager::sharedInstance()->setPairingString(QStringLiteral("Dodoze Ostrel"));
  mDetector->devices().addListener(&mEvents.listListener());
  // With no saved device (an installation's first start in a new home) there is no keychain
  // entry to renew: the note is made here, on the starting thread, so that it goes out with the
  // settings the start writes rather than in a write of its own once the load has run.
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (!defaults.boolForKey(kClientKeychainUpdatedKey) && QDir(NonVol::deviceCachePath()).isEmpty())
    defaults.setBool(true, kClientKeychainUpdatedKey);
  auto self = shared_from_this();
  platform::dispatchGlobal([self] { self->initLibrary(); });
}

// ---- Neighbours.

void DeviceManager::setDeviceAttachedStarter(DeviceAttachedStarter starter) {
  std::lock_guard lock(mNeighboursMutex);
  mDeviceAttachedStarter = std::move(starter);
}

void DeviceManager::setAntHostStatusSource(std::function<qint32()> source) {
  std::lock_guard lock(mNeighboursMutex);
  mAntHostStatusSource = std::move(source);
}

void DeviceManager::setBackupsSource(std::function<QList<ImmutableBackup>(quint32)> source) {
  std::lock_guard lock(mNeighboursMutex);
  mBackupsSource = std::move(source);
}

std::shared_ptr<DeviceLibrary> DeviceManager::deviceLibrary() const {
  std::lock_guard lock(mLibraryMutex);
  return mLibrary;
}

// ---- The library load.

void DeviceManager::initLibrary() {
  mLoading = true;
  DLOG_INFO("Loading devices");
  auto library = std::make_shared<DeviceLibrary>();

  // One look at the connected devices serves every folder of the load.
  loadSavedDevices(mDetector->getConnectedDevices(), *library);

  refreshLibrary(*library);
  updateKeychainEntries(*library);

  bool kinexaDeviceConnected = false;
  QSet<quint32> changed;
  for (const XMLDevicePtr& record : library->allManagedDevices()) {
    if (!record->isMountPointConnected()) continue;
    const auto caps = record->capabilities();
    if (caps && caps->supportsKinexa()) kinexaDeviceConnected = true;
    DeviceUtilities::copyDeviceFIT(*record);
    if (DeviceUtilities::copyDeviceXML(*record)) {
      record->setLastFirmwareUpdateCheck({});
      record->setLastMapUpdateCheck({});
      DeviceUtilities::saveAdditionalInfo(*record);
      changed.insert(record->unitID());
    }
  }

  for (const DodozeMountedDevice& device : mDetector->getConnectedDevices()) {
    if (library->managedDeviceForUnitID(device.unitID()) || library->ignored(device.unitID())) continue;
    library->addUnmanagedDevice(ServiceDeviceInfo::initWithMountedDevice(device));
  }

  {
    std::lock_guard lock(mLibraryMutex);
    mLibrary = library;
  }
  auto self = shared_from_this();
  platform::dispatchMain([self] { self->drainPendingEvents(); });

  // The country lookup may still be under way at shutdown: it must not keep the manager.
  ServerUtil::updateGeolocationCountryCode([weak = weak_from_this(), kinexaDeviceConnected, changed](bool known) {
    if (const auto manager = weak.lock()) manager->completeLoad(known, kinexaDeviceConnected, changed);
  });
}

void DeviceManager::loadSavedDevices(const QList<DodozeMountedDevice>& connected, DeviceLibrary& library) {
  QList<QPair<quint32, QString>> folders;
  for (const DeviceUtilities::DeviceDirectory& directory : DeviceUtilities::deviceDirectories()) {
    if (directory.key.typeId() == QMetaType::QString) continue;
    const quint64 number = directory.key.toULongLong();
    if (number > 0xFFFFFFFFull || library.ignored(quint32(number))) continue;
    folders.append({quint32(number), directory.path});
  }

  // The folders are read side by side; naming and adding then go in folder order.
  std::vector<std::optional<SavedDevice>> saved(size_t(folders.size()));
  xmlInitParser();
  forEachInParallel(folders.size(), [&](qsizetype i) {
    DeviceUtilities::removeStrayTemporaryFiles(folders[i].second);
    saved[size_t(i)] = readSavedDevice(folders[i].first, folders[i].second, connected);
  });
  QList<XMLDevicePtr> loaded;
  for (const std::optional<SavedDevice>& device : saved) {
    if (!device) continue;
    const XMLDevicePtr& record = device->record;
    if (library.managedDeviceForUnitID(record->unitID())) continue;
    if (device->connected) sdCardStep(*device->connected);
    if (record->name().isEmpty()) {
      record->setName(DeviceUtilities::findUnusedFriendlyName(record->description()->model(), record.get(), library));
      DLOG_VERBOSE("Device [{}] does not have a friendly name. Assigning \"{}\".", record->unitID(), record->name());
    }
    library.addManagedDevice(record);
    loaded.append(record);
    DLOG_VERBOSE("Loaded saved device [{}] from {}.", record->unitID(), device->descriptionPath);
  }
  forEachInParallel(loaded.size(), [&](qsizetype i) { DeviceUtilities::saveAdditionalInfo(*loaded[i]); });
}

std::optional<DeviceManager::SavedDevice> DeviceManager::readSavedDevice(
    quint32 unitID, const QString& folder, const QList<DodozeMountedDevice>& connected) const {
  const QString xmlPath = folder + QLatin1Char('/') + kDeviceXMLFileName;
  if (!QFileInfo::exists(xmlPath)) return std::nullopt;
  const QString infoPath = DeviceUtilities::pathToAdditionalInfo(unitID);
  if (!QFileInfo(infoPath).isFile()) {
    DLOG_INFO("Could not load mount point from local disk for device [{}]. Could not find {}.", unitID,
              kAdditionalInfoFileName);
    return std::nullopt;
  }

  SavedDevice out;
  out.descriptionPath = xmlPath;
  out.connected = connectedWithUnit(connected, unitID);
  const QVariantMap info = platform::PropertyList::readDictionaryOrEmpty(infoPath);
  MountPointPtr mountPoint;
  std::optional<FitMenuGroup> menu;
  std::optional<SupportedSettings> settings;
  if (out.connected) {
    mountPoint = out.connected->mountPoint();
  } else {
    if (info.contains(kDeviceMountPoint))
      mountPoint = DeviceUtilities::unarchiveMountPoint(info.value(kDeviceMountPoint).toByteArray());
    if (!mountPoint) {
      DLOG_INFO(
          "Could not load mount point for device [{}] from {}. For legacy support purposes, assuming this is a mass "
          "storage device.",
          unitID, infoPath);
      mountPoint = std::make_shared<MassStorageMountPoint>();
    }
    if (info.contains(kDeviceSettingsMenu))
      menu = DeviceUtilities::unarchiveSettingsMenu(info.value(kDeviceSettingsMenu).toByteArray());
    if (info.contains(kDeviceSupportedSettings)) {
      settings = DeviceUtilities::unarchiveSupportedSettings(info.value(kDeviceSupportedSettings).toByteArray());
    }
  }

  const auto document = DeviceXmlDocument::parseFile(xmlPath);
  if (!document) {
    DLOG_WARN("Could not load DodozeDevice.xml from local disk for device [{}].", unitID);
    return std::nullopt;
  }
  // The copy of the device's FIT file, within the size read from the device itself.
  const std::optional<QByteArray> fit =
      readBoundedFile(folder + QLatin1Char('/') + kDeviceFITFileName, kMaximumDeviceFitSize, nullptr);
  const auto xmlReader = XMLReader::readerWithXML(document, fit, mountPoint->mountType());
  if (xmlReader && menu && settings) xmlReader->updateSettingsInfoWithMenu(menu, settings);
  SharedDescriptionReader reader(xmlReader);
  const DodozeDevicePtr model = xmlReader ? DodozeDevice::initWithReader(reader, mountPoint) : nullptr;
  if (!model) {
    DLOG_WARN("Could not parse DodozeDevice.xml from local disk for device [{}].", unitID);
    return std::nullopt;
  }
  if (model->unitID() != unitID) {
    DLOG_WARN("The DodozeDevice.xml of device folder [{}] describes device [{}]; not loaded.", unitID, model->unitID());
    return std::nullopt;
  }
  out.record = XMLDevice::initWithDevice(model);
  const auto lock = DeviceUtilities::lockDevice(unitID);
  DeviceUtilities::applyAdditionalInfo(*out.record, info);
  return out;
}

void DeviceManager::refreshLibrary(DeviceLibrary& library) {
  for (const DodozeMountedDevice& device : mDetector->getConnectedDevices()) {
    const XMLDevicePtr record = library.managedDeviceForUnitID(device.unitID());
    if (!record) continue;
    const auto [segment, brindle] = segmentOf(*record);
    Error error;
    const DodozeDevicePtr model = loadDeviceAtMountPoint(device.mountPoint(), segment, brindle, &error);
    if (model) {
      record->update(model);
      DeviceUtilities::loadAdditionalInfo(*record);
      if (record->name().isEmpty()) {
        record->setName(DeviceUtilities::findUnusedFriendlyName(device.model(), record.get(), library));
      }
      DeviceUtilities::archiveMountPoint(*record);
      DeviceUtilities::saveSettingsMenu(*record);
      continue;
    }
    if (!error.domain().isEmpty()) {
      DLOG_ERROR("Error loading device {}: {}", record->unitID(), error.localizedDescription());
      if (error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired)) {
        // The library is not published yet: the flag goes on the record itself.
        record->setNeedsAntAuthentication(true);
        DeviceUtilities::saveAdditionalInfo(*record);
        events().onDeviceUpdated(record, kDeviceUpdateNeedsAntAuthentication);
      }
    } else {
      DLOG_ERROR("Unknown error loading device {}", record->unitID());
    }
    const auto caps = record->capabilities();
    if (caps && (caps->isAoem() || caps->marketSegment() == kMarketSegmentAutomotiveWorldWide)) {
      const MountPointPtr mp = record->mountPoint();
      if (mp) record->setMountPoint(mp->disconnectedRepresentation());
      DeviceUtilities::archiveMountPoint(*record);
    }
  }
}

void DeviceManager::updateKeychainEntries(const DeviceLibrary& library) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  if (defaults.boolForKey(kClientKeychainUpdatedKey)) return;
  DLOG_INFO("Updating keychain access");
  for (const XMLDevicePtr& record : library.allManagedDevices()) {
    Error error;
    if (!OAuthUtil::sharedInstance().updateKeychainEntryForDevice(record->unitID(), &error)) {
      if (error.domain().isEmpty()) DLOG_ERROR("Failed to update keychain for device {}: (null)", record->unitID());
      else DLOG_ERROR("Failed to update keychain for device {}: {}", record->unitID(), error);
    }
  }
  defaults.setBool(true, kClientKeychainUpdatedKey);
  DLOG_INFO("Finished updating keychain");
}

void DeviceManager::completeLoad(bool countryKnown, bool kinexaDeviceConnected, const QSet<quint32>& changed) {
  if (countryKnown && !kinexaDeviceConnected) {
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setBool(true, ServerUtil::kGeolocationValidKey);
  }
  events().onDevicesLoadedWithChanges(changed);
  notifyAntDevicesChanged();
  mLoading = false;

  const auto library = deviceLibrary();
  auto weak = weak_from_this();
  for (const XMLDevicePtr& record : library->allManagedDevices()) {
    serverInfo().checkServerForAdditionalInfo(record, true);
    serverInfo().checkServerForNickname(record);
    if (!record->isSupportedByKinexaSet()) {
      const auto caps = record->capabilities();
      if (OAuthUtil::sharedInstance().deviceHasKinexaAccount(record->unitID()) || (caps && caps->supportsKinexa())) {
        record->setIsSupportedByKinexa(true);
      } else {
        const quint32 unitID = record->unitID();
        const QString partNumber = record->softwarePartNumber();
        platform::dispatchMain([weak, unitID, partNumber] {
          if (auto self = weak.lock()) self->serverInfo().askKinexaSupport(unitID, partNumber);
        });
      }
    }
    if (record->isMountPointConnected() && !record->isAnt()) {
      startDeviceAttachedOperation(record);
      events().onDeviceMounted(record, changed.contains(record->unitID()));
    }
    if (record->isAnt()) actions().updateKessetProxyDevice(record->unitID());
  }
  for (const ServiceDeviceInfoPtr& info : library->allUnmanagedDevices())
    serverInfo().checkServerForAdditionalInfo(info, false);
  (void)mDetector->getConnectedDevices();
  mLoaded = true;
}

// ---- One device.

DodozeDevicePtr DeviceManager::loadDeviceAtMountPoint(const MountPointPtr& mountPoint, qint32 marketSegment,
                                                      bool isBrindle, Error* error) {
  const DodozeDevicePtr loaded = mDetector->loadDeviceAtMountPoint(mountPoint, error);
  if (!loaded) {
    DLOG_WARN("Failed to load device.");
    return nullptr;
  }
  return repairedDescription(loaded, marketSegment, isBrindle);
}

DodozeDevicePtr DeviceManager::repairedDescription(const DodozeDevicePtr& loaded, qint32 marketSegment,
                                                   bool isBrindle) {
  const MountPointPtr mountPoint = loaded->mountPoint();
  const Capabilities capabilities(marketSegment, isBrindle,
                                  mountPoint ? mountPoint->mountType() : kMountTypeMassStorage);
  if (!capabilities.supportsXmlRepair(*loaded)) {
    DLOG_INFO("XML repair disabled");
    return loaded;
  }

  auto promise = std::make_shared<std::promise<DodozeDevicePtr>>();
  std::future<DodozeDevicePtr> repaired = promise->get_future();
  const MountPointPtr loadedMountPoint = loaded->mountPoint();
  performTypedRequest(
      std::make_shared<RepairDeviceXmlDelegate>(loaded->dodozeDeviceXML()),
      [promise, loadedMountPoint](const std::optional<QString>& result, const std::optional<Error>& failure) {
        DodozeDevicePtr device;
        try {
          if (!failure && result) {
            const auto document = DeviceXmlDocument::parse(result->toUtf8());
            if (document) {
              const qint32 mountType = loadedMountPoint ? loadedMountPoint->mountType() : kMountTypeMassStorage;
              if (const auto reader = XMLReader::readerWithXML(document, std::nullopt, mountType)) {
                device = DodozeDevice::initWithReader(*reader, loadedMountPoint);
              }
            }
          }
        } catch (const std::exception& exception) {
          DLOG_WARN("XML Repair Exception: {}", exception.what());
          device.reset();
        }
        promise->set_value(device);
      },
      true);
  const DodozeDevicePtr fixed = repaired.get();
  return fixed ? fixed : loaded;
}

bool DeviceManager::addDeviceToLibrary(const XMLDevicePtr& device) {
  const auto library = deviceLibrary();
  if (!device || !library) return false;
  // The description is written whatever the stored copy holds; the old copy is replaced only
  // once the new one is complete.
  DeviceUtilities::copyDeviceFIT(*device);
  if (!DeviceUtilities::copyDeviceXML(*device, true)) {
    DLOG_WARN("Failed to add device [{}]. Could not save the DodozeDevice.xml property to disk.", device->unitID());
    return false;
  }
  platform::dispatchMainAfter(15000,
                              [] { platform::dispatchGlobal([] { DeviceIO::sharedInstance().disableKeepAlive(); }); });
  device->setName(DeviceUtilities::findUnusedFriendlyName(device->model(), device.get(), *library));
  DeviceUtilities::saveAdditionalInfo(*device);
  DeviceUtilities::archiveMountPoint(*device);
  library->addManagedDevice(device);

  events().onDeviceMounted(device, true);
  startDeviceAttachedOperation(device);
  actions().updateKessetProxyDevice(device->unitID());
  notifyAntDevicesChanged();
  return true;
}

QList<XMLDevicePtr> DeviceManager::managedAntDevices() const {
  QList<XMLDevicePtr> out;
  const auto library = deviceLibrary();
  if (!library) return out;
  for (const XMLDevicePtr& record : library->allManagedDevices()) {
    const qint32 type = record->mountType();
    if (type == kMountTypeAntFS || type == kMountTypeDodozeModeANT) out.append(record);
  }
  return out;
}

void DeviceManager::notifyAntDevicesChanged() {
  QVariantList unitIDs;
  for (const XMLDevicePtr& record : managedAntDevices()) unitIDs.append(record->unitID());
  mDetector->setKnownAntDevices(unitIDs);
}

void DeviceManager::startDeviceAttachedOperation(const XMLDevicePtr& device) {
  if (!device || device->isAnt()) return;
  DeviceAttachedStarter starter;
  {
    std::lock_guard lock(mNeighboursMutex);
    starter = mDeviceAttachedStarter;
  }
  if (starter) starter(device);
  DLOG_INFO("Starting DeviceAttachedOperation for {}.", device->unitID());
}

QString DeviceManager::findSdCardVolume(const MountPointPtr& mountPoint) {
  const auto* massStorage = dynamic_cast<const MassStorageMountPoint*>(mountPoint.get());
  if (!massStorage || !massStorage->volume()) return {};
  const Workspace& workspace = *mDetector->workspace();
  const auto disk = DeviceFinderUtils::createDiskForVolume(workspace, *massStorage->volume());
  if (!disk) return {};
  const QString location = DeviceFinderUtils::getUSBLocationIDFromDisk(*disk);
  if (location.isEmpty()) return {};
  const auto storageSlots = massStorage->externalStorageLocations();
  const bool severalSlots = storageSlots && storageSlots->size() >= 2;
  for (const VolumeInfo& candidate : DeviceFinderUtils::createRemovableMediaList(workspace)) {
    if (DeviceFinderUtils::getUSBLocationIDFromDisk(candidate) != location) continue;
    if (!severalSlots) return candidate.path;
    if (!candidate.hasUdevEntry) return {};
    const auto map = storageSlots->constFind(QStringLiteral("Map"));
    if (map != storageSlots->constEnd() && map->massStorageId() == candidate.identity.model) return candidate.path;
  }
  return {};
}

void DeviceManager::sdCardStep(const DodozeMountedDevice& device) {
  const MountPointPtr& mountPoint = device.mountPoint();
  if (!mountPoint) return;
  if (mountPoint->mountType() == kMountTypeMassStorage) {
    SdCardManagerHooks::shared()->setSdCardParent(device.unitID(), findSdCardVolume(mountPoint));
  } else if (const auto mtp = std::dynamic_pointer_cast<MtpMountPoint>(mountPoint)) {
    SdCardManagerHooks::shared()->handleUpdatableSdCard(mtp, device.unitID());
  }
}

// ---- Getters.

std::shared_ptr<DeviceRecord> DeviceManager::getDevice(quint32 unitID) const { return getManagedDevice(unitID); }

XMLDevicePtr DeviceManager::getManagedDevice(quint32 unitID) const {
  const auto library = deviceLibrary();
  return library ? library->managedDeviceForUnitID(unitID) : nullptr;
}

ServiceDeviceInfoPtr DeviceManager::getUnmanagedDevice(quint32 unitID) const {
  const auto library = deviceLibrary();
  return library ? library->unmanagedDeviceForUnitID(unitID) : nullptr;
}

std::shared_ptr<MutableDownloadedData> DeviceManager::getAnyDevice(quint32 unitID) const {
  const auto library = deviceLibrary();
  return library ? library->anyDeviceForUnitID(unitID) : nullptr;
}

QList<XMLDevicePtr> DeviceManager::getAllDevices() const {
  const auto library = deviceLibrary();
  return library ? library->allManagedDevices() : QList<XMLDevicePtr>();
}

QList<ServiceDeviceInfoPtr> DeviceManager::getNewDevices() const {
  const auto library = deviceLibrary();
  return library ? library->allUnmanagedDevices() : QList<ServiceDeviceInfoPtr>();
}

void DeviceManager::clearNewDevices() {
  if (const auto library = deviceLibrary()) library->clearUnmanagedDevices();
}

QList<XMLDevicePtr> DeviceManager::getManagedDevicesOfMountType(qint32 mountType) const {
  const auto library = deviceLibrary();
  return library ? library->getManagedDevicesOfMountType(mountType) : QList<XMLDevicePtr>();
}

QList<DodozeMountedDevice> DeviceManager::attachedDevices() { return mDetector->getConnectedDevices(true); }

QList<UnsupportedDevice> DeviceManager::attachedUnsupportedDevices() {
  return mDetector->getUnsupportedDevicesConnected();
}

// ---- Neighbours' answers, the library's readiness and the remount decision.

QList<ImmutableBackup> DeviceManager::backupsForDevice(quint32 unitID) const {
  std::function<QList<ImmutableBackup>(quint32)> source;
  {
    std::lock_guard lock(mNeighboursMutex);
    source = mBackupsSource;
  }
  return source ? source(unitID) : QList<ImmutableBackup>();
}

qint32 DeviceManager::antHostStatus() const {
  std::function<qint32()> source;
  {
    std::lock_guard lock(mNeighboursMutex);
    source = mAntHostStatusSource;
  }
  return source ? source() : 0;
}

void DeviceManager::whenLibraryReady(std::function<void()> event) {
  {
    std::lock_guard lock(mLibraryMutex);
    if (!mEventsReady) {
      mPendingEvents.push_back(std::move(event));
      return;
    }
  }
  event();
}

void DeviceManager::drainPendingEvents() {
  for (;;) {
    std::deque<std::function<void()>> pending;
    {
      std::lock_guard lock(mLibraryMutex);
      if (mPendingEvents.empty()) {
        mEventsReady = true;
        return;
      }
      pending.swap(mPendingEvents);
    }
    for (auto& event : pending) event();
  }
}

bool DeviceManager::shouldRemountDevice(quint32 unitID) {
  if (mRemountDodozeModeToMassStorage.load()) return true;
  const auto library = deviceLibrary();
  return library && library->managedDeviceForUnitID(unitID) != nullptr;
}

void DeviceManager::setNeedsAntAuthentication(bool needs, quint32 unitID) {
  mSettings.setNeedsAntAuthentication(needs, unitID, true);
}

void DeviceManager::setHistoricalTransferRate(double rate, quint32 unitID) {
  mSettings.setHistoricalTransferRate(rate, unitID, true);
}

void DeviceManager::setHistoricalMediaTransferRate(double rate, quint32 unitID) {
  mSettings.setHistoricalMediaTransferRate(rate, unitID, true);
}
