// The device manager's delegates and device events.
#include "DeviceLib/DeviceErrors.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"

// ---- Delegates.

void DeviceManager::addDeviceManagerDelegate(DeviceManagerDelegate* delegate) {
  if (delegate) mDelegates.add(delegate);
}

void DeviceManager::removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) { mDelegates.remove(delegate); }

qsizetype DeviceManager::delegateCount() const { return qsizetype(mDelegates.size()); }

void DeviceManager::forEachDelegate(const std::function<void(DeviceManagerDelegate&)>& call) const {
  mDelegates.forEach([&](DeviceManagerDelegate* delegate) { call(*delegate); });
}

void DeviceManager::onMain(std::function<void()> work) {
  if (platform::isMainThread()) work();
  else platform::dispatchMain(std::move(work));
}

void DeviceManager::notifyDelegatesOnMain(std::function<void(DeviceManagerDelegate&)> call,
                                          std::function<void(DeviceManager&)> first) {
  auto weak = weak_from_this();
  onMain([weak, call = std::move(call), first = std::move(first)] {
    auto self = weak.lock();
    if (!self) return;
    if (first) first(*self);
    self->forEachDelegate(call);
  });
}

// ---- Waiting for the library.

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

// ---- The device list's events.

void DeviceManager::ListEvents::deviceAdded(const DetectedDevicePtr& device) {
  if (auto self = mManager.weak_from_this().lock()) self->onDeviceConnected(device->identity(), device->description());
}

void DeviceManager::ListEvents::deviceRemoved(const DetectedDevicePtr& device) {
  if (!device->mountPoint()) {
    DLOG_INFO("DeviceDisconnected event: the mount point was not specified");
    return;
  }
  if (auto self = mManager.weak_from_this().lock()) self->onDeviceDisconnected(device->mountPoint());
}

void DeviceManager::ListEvents::deviceChanged(const DetectedDevicePtr& device) {
  if (auto self = mManager.weak_from_this().lock()) self->onAntDeviceDetected(device->identity());
}

void DeviceManager::ListEvents::antHostStatusChanged(qint32 status) {
  if (auto self = mManager.weak_from_this().lock()) self->onAntStickConnectionChanged(status == 2);
}

void DeviceManager::ListEvents::unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) {
  auto self = mManager.weak_from_this().lock();
  if (!self) return;
  if (connected) self->onUnsupportedDeviceConnected(device);
  else self->onUnsupportedDeviceDisconnected(device);
}

void DeviceManager::ListEvents::sdCardChanged(const DodozeMountedSdCard& card, bool connected) {
  if (connected) DodozeSdCardManager::sharedManager()->sdCardConnected(card);
  else DodozeSdCardManager::sharedManager()->sdCardDisconnected(card);
}

// ---- Event handlers.

void DeviceManager::whenReadyForDevice(const DodozeMountedDevice& device,
                                       std::function<void(DeviceLibrary&, const XMLDevicePtr&)> handle) {
  auto self = shared_from_this();
  whenLibraryReady([self, device, handle = std::move(handle)] {
    const auto library = self->deviceLibrary();
    if (library->ignored(device.unitID())) {
      DLOG_VERBOSE("Ignoring ignored device {}.", device.unitID());
      return;
    }
    handle(*library, library->managedDeviceForUnitID(device.unitID()));
  });
}

void DeviceManager::onDeviceConnected(const DodozeMountedDevice& device, const DodozeDevicePtr& description) {
  // A device found off the main thread (a refresh, an ANT search) is handled there like a
  // notified one: in order with the other device events and with the user's ignores and
  // deletes, so the ignored check and adding the device cannot fall on either side of one.
  if (!platform::isMainThread()) {
    auto weak = weak_from_this();
    platform::dispatchMain([weak, device, description] {
      if (auto self = weak.lock()) self->onDeviceConnected(device, description);
    });
    return;
  }
  whenReadyForDevice(device, [this, device, description](DeviceLibrary& library, const XMLDevicePtr& record) {
    if (record) {
      connectManagedDevice(record, device, description, library);
    } else {
      connectNewDevice(device, library);
      sdCardStep(device);
    }
  });
}

void DeviceManager::connectManagedDevice(const XMLDevicePtr& record, const DodozeMountedDevice& device,
                                         const DodozeDevicePtr& description, DeviceLibrary& library) {
  const auto caps = record->capabilities();
  const qint32 segment = caps ? caps->marketSegment() : 0;
  const bool brindle = caps && caps->isBrindle();
  // The description read at the plug; a device found otherwise is read now.
  Error error;
  const DodozeDevicePtr model = description ? repairedDescription(description, segment, brindle)
                                            : loadDeviceAtMountPoint(device.mountPoint(), segment, brindle, &error);
  if (!model) {
    handleLoadFailure(record->unitID(), error, "Error loading device");
    onDeviceConnectionFailed(record->unitID());
    return;
  }
  record->update(model);
  DeviceUtilities::archiveMountPoint(*record);
  DeviceUtilities::saveSettingsMenu(*record);
  checkServerForAdditionalInfo(record, true);
  DeviceUtilities::copyDeviceFIT(*record);
  const bool changed = DeviceUtilities::copyDeviceXML(*record);
  if (record->name().isEmpty()) {
    record->setName(DeviceUtilities::findUnusedFriendlyName(device.model(), record.get(), library));
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  library.addManagedDevice(record);
  onDeviceMounted(record, changed);
  startDeviceAttachedOperation(record);
  if (changed) onDeviceXMLChanged(record);
  sdCardStep(device);
}

void DeviceManager::connectNewDevice(const DodozeMountedDevice& device, DeviceLibrary& library) {
  const ServiceDeviceInfoPtr info = ServiceDeviceInfo::initWithMountedDevice(device);
  library.addUnmanagedDevice(info);
  checkServerForAdditionalInfo(info, true);
  onNewDeviceMounted(info);
}

void DeviceManager::handleLoadFailure(quint32 unitID, const Error& error, const char* context) {
  if (error.domain().isEmpty()) {
    DLOG_ERROR("Unknown {} {}", QString::fromLatin1(context).toLower(), unitID);
    return;
  }
  DLOG_ERROR("{} {}: {}", context, unitID, error.localizedDescription());
  if (error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired))
    setNeedsAntAuthentication(true, unitID, true);
}

void DeviceManager::onDeviceDisconnected(const MountPointPtr& mountPoint) {
  auto self = shared_from_this();
  whenLibraryReady([self, mountPoint] {
    const auto library = self->deviceLibrary();
    const bool mtp = mountPoint->mountType() == kMountTypeMTP;
    if (const XMLDevicePtr record = library->managedDeviceForMountPoint(mountPoint)) {
      DLOG_INFO("Dodoze Device {} disconnected from {}", record->unitID(), mountPoint->description());
      record->setDetached();
      library->dissociateManagedDevice(mountPoint);
      self->onDeviceUnmounted(record);
      if (mtp) DodozeSdCardManager::sharedManager()->handleMtpDisconnect(record->unitID());
    }
    if (const ServiceDeviceInfoPtr info = library->unmanagedDeviceForMountPoint(mountPoint)) {
      library->removeUnmanagedDevice(info->unitID());
      self->onNewDeviceUnmounted(info);
      if (mtp) DodozeSdCardManager::sharedManager()->handleMtpDisconnect(info->unitID());
    }
  });
}

void DeviceManager::onAntDeviceDetected(const DodozeMountedDevice& device) {
  whenReadyForDevice(device, [this](DeviceLibrary&, const XMLDevicePtr& record) {
    if (record) onAntDeviceSeenWithNewData(record);
  });
}

void DeviceManager::onMtpDevicesConnected(const QList<DodozeMountedDevice>& devices) {
  auto self = shared_from_this();
  whenLibraryReady([self, devices] {
    const auto library = self->deviceLibrary();
    for (const DodozeMountedDevice& device : devices) {
      const auto known = library->anyDeviceForUnitID(device.unitID());
      if (known && known->isMountPointConnected()) continue;
      self->onDeviceConnected(device);
    }
  });
}

void DeviceManager::onMtpDeviceDisconnected(const QString& serialNumber) {
  auto self = shared_from_this();
  whenLibraryReady([self, serialNumber] {
    const auto library = self->deviceLibrary();
    QList<MountPointPtr> gone;
    auto consider = [&](const MountPointPtr& mp) {
      const auto* mtp = dynamic_cast<const MtpMountPoint*>(mp.get());
      if (mtp && mtp->serialNumber() == serialNumber) gone.append(mp);
    };
    for (const XMLDevicePtr& record : library->allManagedDevices()) consider(record->mountPoint());
    for (const ServiceDeviceInfoPtr& info : library->allUnmanagedDevices()) consider(info->mountPoint());
    for (const MountPointPtr& mp : gone) self->onDeviceDisconnected(mp);
  });
}

void DeviceManager::onDeviceXMLChanged(const XMLDevicePtr& device) {
  updateKessetProxyDevice(device->unitID());
  forEachDelegate([&](DeviceManagerDelegate& d) { d.deviceXMLChanged(device); });
  if (!OAuthUtil::sharedInstance().deviceHasKinexaAccount(device->unitID())) return;
  const QString xml = device->dodozeDeviceXML();
  const quint32 unitID = device->unitID();
  platform::dispatchMain([xml, unitID] {
    DeviceWebQueries::shared()->uploadDeviceXML(xml, unitID, [](const std::optional<Error>& error) {
      if (error) DLOG_WARN("DeviceXMLUploadDelegate Failed (Code: {})", error->code());
      else DLOG_INFO("DeviceXMLUploadDelegate Success");
    });
  });
}

// ---- Fan-out.

void DeviceManager::logAttachment(const MountPointPtr& mountPoint, bool attached, bool newDevice) const {
  if (!mountPoint) return;
  switch (mountPoint->mountType()) {
    case kMountTypeMassStorage:
      if (attached) DLOG_INFO("MassStorage Device attached at: {}", mountPoint->volumePath());
      else DLOG_INFO("MassStorage Device detached from: {}", mountPoint->volumePath());
      break;
    case kMountTypeDodozeModeUSB: DLOG_INFO("DodozeModeUSB Device {}", attached ? "attached" : "detached"); break;
    case kMountTypeDodozeModeANT: DLOG_INFO("DodozeModeAnt Device {}", attached ? "attached" : "detached"); break;
    case kMountTypeAntFS: DLOG_INFO("AntFS Device {}", attached ? "attached" : "detached"); break;
    case kMountTypeMTP: DLOG_INFO("MTP Device {}", attached ? "attached" : "detached"); break;
    case kMountTypeSDCard:
      if (!attached && newDevice) DLOG_INFO("Dodoze SD Card detached");
      break;
    default: break;
  }
}

void DeviceManager::onDevicesLoadedWithChanges(const QSet<quint32>& changed) {
  notifyDelegatesOnMain([changed](DeviceManagerDelegate& d) { d.devicesLoadedWithChanges(changed); });
}

void DeviceManager::onNewDeviceMounted(const ServiceDeviceInfoPtr& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.newDeviceConnected(device); });
}

void DeviceManager::onNewDeviceUnmounted(const ServiceDeviceInfoPtr& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.newDeviceDisconnected(device); },
                        [device](DeviceManager& self) { self.logAttachment(device->mountPoint(), false, true); });
}

void DeviceManager::onAntDeviceSeenWithNewData(const XMLDevicePtr& device) {
  DLOG_INFO("ANT device {} seen with new data", device->unitID());
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.antDeviceSeenWithNewData(device); });
}

void DeviceManager::onDeviceMounted(const XMLDevicePtr& device, bool changed) {
  notifyDelegatesOnMain([device, changed](DeviceManagerDelegate& d) { d.deviceConnected(device, changed); },
                        [device](DeviceManager& self) { self.logAttachment(device->mountPoint(), true, false); });
}

void DeviceManager::onDeviceConnectionFailed(quint32 unitID) {
  notifyDelegatesOnMain([unitID](DeviceManagerDelegate& d) { d.deviceConnectionFailed(unitID); });
}

void DeviceManager::onDeviceUnmounted(const XMLDevicePtr& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.deviceDisconnected(device); },
                        [device](DeviceManager& self) { self.logAttachment(device->mountPoint(), false, false); });
}

void DeviceManager::onDeviceUpdated(const std::shared_ptr<MutableDownloadedData>& device, qint32 reason) {
  if (!device) return;
  DLOG_INFO("Device [{}] update with reason: {}", device->unitID(), getFriendlyDeviceUpdateReason(reason));
  auto weak = weak_from_this();
  onMain([weak, device, reason] {
    auto self = weak.lock();
    if (!self) return;
    const auto library = self->deviceLibrary();
    const XMLDevicePtr managed = library ? library->managedDeviceForUnitID(device->unitID()) : nullptr;
    if (managed) {
      self->forEachDelegate([&](DeviceManagerDelegate& d) { d.deviceUpdated(managed, reason); });
    } else if (const auto info = std::dynamic_pointer_cast<ServiceDeviceInfo>(device)) {
      self->forEachDelegate([&](DeviceManagerDelegate& d) { d.newDeviceUpdated(info, reason); });
    }
  });
}

void DeviceManager::onAntDeviceSearchComplete(bool found, const std::optional<Error>& error) {
  notifyDelegatesOnMain([found, error](DeviceManagerDelegate& d) { d.antDeviceSearchComplete(found, error); });
}

void DeviceManager::onAntStickConnectionChanged(bool connected) {
  notifyDelegatesOnMain([connected](DeviceManagerDelegate& d) { d.antStickConnectionChanged(connected); });
}

void DeviceManager::onDeviceAuthComplete(const std::shared_ptr<MutableDownloadedData>& device,
                                         const std::optional<Error>& error) {
  if (device) {
    if (!error) setNeedsAntAuthentication(false, device->unitID(), true);
    else if (error->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired))
      setNeedsAntAuthentication(true, device->unitID(), true);
  }
  notifyDelegatesOnMain([device, error](DeviceManagerDelegate& d) { d.deviceAuthenticationComplete(device, error); });
}

void DeviceManager::onGetNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& devices) {
  notifyDelegatesOnMain(
      [unitID, devices](DeviceManagerDelegate& d) { d.getNetworkDeviceInfosFromServerComplete(unitID, devices); });
}

void DeviceManager::onUnsupportedDeviceConnected(const UnsupportedDevice& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.unsupportedDeviceConnected(device); });
}

void DeviceManager::onUnsupportedDeviceDisconnected(const UnsupportedDevice& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.unsupportedDeviceDisconnected(device); });
}

void DeviceManager::onSdCardMounted(const std::shared_ptr<SdCardRecord>& card) {
  notifyDelegatesOnMain([card](DeviceManagerDelegate& d) { d.updatableSdCardConnected(card); });
}

void DeviceManager::updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) {
  notifyDelegatesOnMain([card](DeviceManagerDelegate& d) { d.updatableSdCardDisconnected(card); });
}

// ---- Remount decision and reason names.

bool DeviceManager::shouldRemountDevice(quint32 unitID) {
  if (mRemountDodozeModeToMassStorage.load()) return true;
  const auto library = deviceLibrary();
  return library && library->managedDeviceForUnitID(unitID) != nullptr;
}

QString DeviceManager::getFriendlyDeviceUpdateReason(qint32 reason) {
  switch (reason) {
    case kDeviceUpdateName: return QStringLiteral("DeviceUpdateName");
    case kDeviceUpdateSDVolume: return QStringLiteral("DeviceUpdateSDVolume");
    case kDeviceUpdateInstallLocation: return QStringLiteral("DeviceUpdateInstallLocation");
    case kDeviceUpdateSerialNumber: return QStringLiteral("DeviceUpdateSerialNumber");
    case kDeviceUpdateImagePath: return QStringLiteral("DeviceUpdateImagePath");
    case kDeviceUpdateManuals: return QStringLiteral("DeviceUpdateManuals");
    case kDeviceUpdateFaq: return QStringLiteral("DeviceUpdateFaq");
    case kDeviceUpdateExternalMediaType: return QStringLiteral("DeviceUpdateExternalMediaType");
    case kDeviceUpdateRegistration: return QStringLiteral("DeviceUpdateRegistration");
    case kDeviceUpdateMarketSegment: return QStringLiteral("DeviceUpdateMarketSegment");
    case kDeviceUpdateMapStorageLocation: return QStringLiteral("DeviceMapStorageLocation");
    case kDeviceUpdateAutoBackup: return QStringLiteral("DeviceUpdateAutoBackup");
    case kDeviceUpdateLastKinexaSync: return QStringLiteral("DeviceUpdateLastKinexaSync");
    case kDeviceUpdateKinexaProfile: return QStringLiteral("DeviceUpdateKinexaProfile");
    case kDeviceUpdateDeleteFitnessFiles: return QStringLiteral("DeviceUpdateDeleteFitnessFiles");
    case kDeviceInfoError: return QStringLiteral("DeviceInfoError");
    case kDeviceUpdateHistoricalTransferRate: return QStringLiteral("DeviceUpdateHistoricalTransferRate");
    case kDeviceUpdateHistoricalMediaTransferRate: return QStringLiteral("DeviceUpdateHistoricalMediaTransferRate");
    case kDeviceUpdateIsSupportedByKinexa: return QStringLiteral("DeviceUpdateIsSupportedByKinexa");
    case kDeviceUpdateNeedsAntAuthentication: return QStringLiteral("DeviceUpdateNeedsAntAuthentication");
    case kDeviceUpdateModel: return QStringLiteral("DeviceUpdateModel");
    case kDeviceWifiPromptForKinexaAccount: return QStringLiteral("DeviceWifiPromptForKinexaAccount");
    case kDeviceCapabilities: return QStringLiteral("DeviceCapabilities");
    case kDeviceUpdateDisplayInfoExpiration: return QStringLiteral("DeviceUpdateDisplayInfoExpiration");
    case kDeviceUpdateSdUniqueId: return QStringLiteral("DeviceUpdateSdUniqueId");
    default: return QStringLiteral("Unknown value:%1").arg(quint32(reason));
  }
}
