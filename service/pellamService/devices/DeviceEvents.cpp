// The device manager's delegates and device events.
#include "service/pellamService/devices/DeviceEvents.h"

#include "DeviceLib/DeviceErrors.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"

// ---- Delegates.

void DeviceEvents::addDelegate(DeviceManagerDelegate* delegate) {
  if (delegate) mDelegates.add(delegate);
}

void DeviceEvents::removeDelegate(DeviceManagerDelegate* delegate) { mDelegates.remove(delegate); }

qsizetype DeviceEvents::delegateCount() const { return qsizetype(mDelegates.size()); }

void DeviceEvents::forEachDelegate(const std::function<void(DeviceManagerDelegate&)>& call) const {
  mDelegates.forEach([&](DeviceManagerDelegate* delegate) { call(*delegate); });
}

void DeviceEvents::onMain(std::function<void()> work) {
  if (platform::isMainThread()) work();
  else platform::dispatchMain(std::move(work));
}

void DeviceEvents::notifyDelegatesOnMain(std::function<void(DeviceManagerDelegate&)> call,
                                         std::function<void(DeviceManager&)> first) {
  auto weak = mManager.weak_from_this();
  onMain([weak, call = std::move(call), first = std::move(first)] {
    auto self = weak.lock();
    if (!self) return;
    if (first) first(*self);
    self->events().forEachDelegate(call);
  });
}

// ---- Waiting for the library.

// ---- The device list's events.

void DeviceEvents::ListEvents::deviceAdded(const DetectedDevicePtr& device) {
  if (auto self = mEvents.mManager.weak_from_this().lock())
    self->events().onDeviceConnected(device->identity(), device->description());
}

void DeviceEvents::ListEvents::deviceRemoved(const DetectedDevicePtr& device) {
  if (!device->mountPoint()) {
    DLOG_INFO("DeviceDisconnected event: the mount point was not specified");
    return;
  }
  if (auto self = mEvents.mManager.weak_from_this().lock()) self->events().onDeviceDisconnected(device->mountPoint());
}

void DeviceEvents::ListEvents::deviceChanged(const DetectedDevicePtr& device) {
  if (auto self = mEvents.mManager.weak_from_this().lock()) self->events().onAntDeviceDetected(device->identity());
}

void DeviceEvents::ListEvents::antHostStatusChanged(qint32 status) {
  if (auto self = mEvents.mManager.weak_from_this().lock()) self->events().onAntStickConnectionChanged(status == 2);
}

void DeviceEvents::ListEvents::unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) {
  auto self = mEvents.mManager.weak_from_this().lock();
  if (!self) return;
  if (connected) self->events().onUnsupportedDeviceConnected(device);
  else self->events().onUnsupportedDeviceDisconnected(device);
}

void DeviceEvents::ListEvents::sdCardChanged(const DodozeMountedSdCard& card, bool connected) {
  if (connected) SdCardManagerHooks::shared()->sdCardConnected(card);
  else SdCardManagerHooks::shared()->sdCardDisconnected(card);
}

// ---- Event handlers.

void DeviceEvents::whenReadyForDevice(const DodozeMountedDevice& device,
                                      std::function<void(DeviceLibrary&, const XMLDevicePtr&)> handle) {
  // Held weakly: an event still waiting for the library at shutdown must not keep the manager.
  mManager.whenLibraryReady([weak = mManager.weak_from_this(), device, handle = std::move(handle)] {
    const auto self = weak.lock();
    if (!self) return;
    const auto library = self->deviceLibrary();
    if (library->ignored(device.unitID())) {
      DLOG_VERBOSE("Ignoring ignored device {}.", device.unitID());
      return;
    }
    handle(*library, library->managedDeviceForUnitID(device.unitID()));
  });
}

void DeviceEvents::onDeviceConnected(const DodozeMountedDevice& device, const DodozeDevicePtr& description) {
  // A device found off the main thread (a refresh, an ANT search) is handled there like a
  // notified one: in order with the other device events and with the user's ignores and
  // deletes, so the ignored check and adding the device cannot fall on either side of one.
  if (!platform::isMainThread()) {
    auto weak = mManager.weak_from_this();
    platform::dispatchMain([weak, device, description] {
      if (auto self = weak.lock()) self->events().onDeviceConnected(device, description);
    });
    return;
  }
  whenReadyForDevice(device, [this, device, description](DeviceLibrary& library, const XMLDevicePtr& record) {
    if (record) {
      connectManagedDevice(record, device, description, library);
    } else {
      connectNewDevice(device, library);
      mManager.sdCardStep(device);
    }
  });
}

void DeviceEvents::connectManagedDevice(const XMLDevicePtr& record, const DodozeMountedDevice& device,
                                        const DodozeDevicePtr& description, DeviceLibrary& library) {
  const auto caps = record->capabilities();
  const qint32 segment = caps ? caps->marketSegment() : 0;
  const bool brindle = caps && caps->isBrindle();
  // The description read at the plug; a device found otherwise is read now.
  Error error;
  const DodozeDevicePtr model = description
                                    ? mManager.repairedDescription(description, segment, brindle)
                                    : mManager.loadDeviceAtMountPoint(device.mountPoint(), segment, brindle, &error);
  if (!model) {
    handleLoadFailure(record->unitID(), error, "Error loading device");
    onDeviceConnectionFailed(record->unitID());
    return;
  }
  record->update(model);
  DeviceUtilities::archiveMountPoint(*record);
  DeviceUtilities::saveSettingsMenu(*record);
  mManager.serverInfo().checkServerForAdditionalInfo(record, true);
  DeviceUtilities::copyDeviceFIT(*record);
  const bool changed = DeviceUtilities::copyDeviceXML(*record);
  if (record->name().isEmpty()) {
    record->setName(DeviceUtilities::findUnusedFriendlyName(device.model(), record.get(), library));
    DeviceUtilities::saveAdditionalInfo(*record);
  }
  library.addManagedDevice(record);
  onDeviceMounted(record, changed);
  mManager.startDeviceAttachedOperation(record);
  if (changed) onDeviceXMLChanged(record);
  mManager.sdCardStep(device);
}

void DeviceEvents::connectNewDevice(const DodozeMountedDevice& device, DeviceLibrary& library) {
  const ServiceDeviceInfoPtr info = ServiceDeviceInfo::initWithMountedDevice(device);
  library.addUnmanagedDevice(info);
  mManager.serverInfo().checkServerForAdditionalInfo(info, true);
  onNewDeviceMounted(info);
}

void DeviceEvents::handleLoadFailure(quint32 unitID, const Error& error, const char* context) {
  if (error.domain().isEmpty()) {
    DLOG_ERROR("Unknown {} {}", QString::fromLatin1(context).toLower(), unitID);
    return;
  }
  DLOG_ERROR("{} {}: {}", context, unitID, error.localizedDescription());
  if (error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired))
    mManager.settings().setNeedsAntAuthentication(true, unitID, true);
}

void DeviceEvents::onDeviceDisconnected(const MountPointPtr& mountPoint) {
  // Held weakly: an event still waiting for the library at shutdown must not keep the manager.
  mManager.whenLibraryReady([weak = mManager.weak_from_this(), mountPoint] {
    const auto self = weak.lock();
    if (!self) return;
    const auto library = self->deviceLibrary();
    const bool mtp = mountPoint->mountType() == kMountTypeMTP;
    if (const XMLDevicePtr record = library->managedDeviceForMountPoint(mountPoint)) {
      DLOG_INFO("Dodoze Device {} disconnected from {}", record->unitID(), mountPoint->description());
      record->setDetached();
      library->dissociateManagedDevice(mountPoint);
      self->events().onDeviceUnmounted(record);
      if (mtp) SdCardManagerHooks::shared()->handleMtpDisconnect(record->unitID());
    }
    if (const ServiceDeviceInfoPtr info = library->unmanagedDeviceForMountPoint(mountPoint)) {
      library->removeUnmanagedDevice(info->unitID());
      self->events().onNewDeviceUnmounted(info);
      if (mtp) SdCardManagerHooks::shared()->handleMtpDisconnect(info->unitID());
    }
  });
}

void DeviceEvents::onAntDeviceDetected(const DodozeMountedDevice& device) {
  whenReadyForDevice(device, [this](DeviceLibrary&, const XMLDevicePtr& record) {
    if (record) onAntDeviceSeenWithNewData(record);
  });
}

void DeviceEvents::onDeviceXMLChanged(const XMLDevicePtr& device) {
  mManager.actions().updateKessetProxyDevice(device->unitID());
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

void DeviceEvents::logAttachment(const MountPointPtr& mountPoint, bool attached, bool newDevice) const {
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

void DeviceEvents::onDevicesLoadedWithChanges(const QSet<quint32>& changed) {
  notifyDelegatesOnMain([changed](DeviceManagerDelegate& d) { d.devicesLoadedWithChanges(changed); });
}

void DeviceEvents::onNewDeviceMounted(const ServiceDeviceInfoPtr& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.newDeviceConnected(device); });
}

void DeviceEvents::onNewDeviceUnmounted(const ServiceDeviceInfoPtr& device) {
  notifyDelegatesOnMain(
      [device](DeviceManagerDelegate& d) { d.newDeviceDisconnected(device); },
      [device](DeviceManager& self) { self.events().logAttachment(device->mountPoint(), false, true); });
}

void DeviceEvents::onAntDeviceSeenWithNewData(const XMLDevicePtr& device) {
  DLOG_INFO("ANT device {} seen with new data", device->unitID());
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.antDeviceSeenWithNewData(device); });
}

void DeviceEvents::onDeviceMounted(const XMLDevicePtr& device, bool changed) {
  notifyDelegatesOnMain(
      [device, changed](DeviceManagerDelegate& d) { d.deviceConnected(device, changed); },
      [device](DeviceManager& self) { self.events().logAttachment(device->mountPoint(), true, false); });
}

void DeviceEvents::onDeviceConnectionFailed(quint32 unitID) {
  notifyDelegatesOnMain([unitID](DeviceManagerDelegate& d) { d.deviceConnectionFailed(unitID); });
}

void DeviceEvents::onDeviceUnmounted(const XMLDevicePtr& device) {
  notifyDelegatesOnMain(
      [device](DeviceManagerDelegate& d) { d.deviceDisconnected(device); },
      [device](DeviceManager& self) { self.events().logAttachment(device->mountPoint(), false, false); });
}

void DeviceEvents::onDeviceUpdated(const std::shared_ptr<MutableDownloadedData>& device, qint32 reason) {
  if (!device) return;
  DLOG_INFO("Device [{}] update with reason: {}", device->unitID(), getFriendlyDeviceUpdateReason(reason));
  auto weak = mManager.weak_from_this();
  onMain([weak, device, reason] {
    auto self = weak.lock();
    if (!self) return;
    const auto library = self->deviceLibrary();
    const XMLDevicePtr managed = library ? library->managedDeviceForUnitID(device->unitID()) : nullptr;
    if (managed) {
      self->events().forEachDelegate([&](DeviceManagerDelegate& d) { d.deviceUpdated(managed, reason); });
    } else if (const auto info = std::dynamic_pointer_cast<ServiceDeviceInfo>(device)) {
      self->events().forEachDelegate([&](DeviceManagerDelegate& d) { d.newDeviceUpdated(info, reason); });
    }
  });
}

void DeviceEvents::onAntDeviceSearchComplete(bool found, const std::optional<Error>& error) {
  notifyDelegatesOnMain([found, error](DeviceManagerDelegate& d) { d.antDeviceSearchComplete(found, error); });
}

void DeviceEvents::onAntStickConnectionChanged(bool connected) {
  notifyDelegatesOnMain([connected](DeviceManagerDelegate& d) { d.antStickConnectionChanged(connected); });
}

void DeviceEvents::onDeviceAuthComplete(const std::shared_ptr<MutableDownloadedData>& device,
                                        const std::optional<Error>& error) {
  if (device) {
    if (!error) mManager.settings().setNeedsAntAuthentication(false, device->unitID(), true);
    else if (error->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired))
      mManager.settings().setNeedsAntAuthentication(true, device->unitID(), true);
  }
  notifyDelegatesOnMain([device, error](DeviceManagerDelegate& d) { d.deviceAuthenticationComplete(device, error); });
}

void DeviceEvents::onGetNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& devices) {
  notifyDelegatesOnMain(
      [unitID, devices](DeviceManagerDelegate& d) { d.getNetworkDeviceInfosFromServerComplete(unitID, devices); });
}

void DeviceEvents::onUnsupportedDeviceConnected(const UnsupportedDevice& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.unsupportedDeviceConnected(device); });
}

void DeviceEvents::onUnsupportedDeviceDisconnected(const UnsupportedDevice& device) {
  notifyDelegatesOnMain([device](DeviceManagerDelegate& d) { d.unsupportedDeviceDisconnected(device); });
}

void DeviceEvents::onSdCardMounted(const std::shared_ptr<SdCardRecord>& card) {
  notifyDelegatesOnMain([card](DeviceManagerDelegate& d) { d.updatableSdCardConnected(card); });
}

void DeviceEvents::updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) {
  notifyDelegatesOnMain([card](DeviceManagerDelegate& d) { d.updatableSdCardDisconnected(card); });
}

// ---- Remount decision and reason names.

QString DeviceEvents::getFriendlyDeviceUpdateReason(qint32 reason) {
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
