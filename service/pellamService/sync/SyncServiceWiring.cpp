#include "service/pellamService/sync/SyncServiceWiring.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/util/NonVol.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/query/sync/UploadSettings.h"
#include "service/pellamService/reporting/ReportingNeighbours.h"
#include "service/pellamService/services/consent/ConsentService.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

#include <QDesktopServices>

namespace sync_wiring {

namespace {

std::optional<OperationToken> tokenOf(const OperationService::TokenResult& result, Error* error) {
  if (result) return result.value();
  if (error) *error = result.error();
  return std::nullopt;
}

class ServiceOperations : public SyncOperations {
 public:
  explicit ServiceOperations(std::shared_ptr<OperationService> service) : mService(std::move(service)) {}
  std::optional<OperationToken> queueSyncUploadForDevice(const XMLDevicePtr& device, bool autoUpdate,
                                                         Error* error) override {
    return tokenOf(mService->queueSyncUploadForDevice(device, autoUpdate), error);
  }
  std::optional<OperationToken> queueSyncTrueUp(const TrueUpRequest& request, const XMLDevicePtr& device,
                                                const OperationToken& upload, Error* error) override {
    return tokenOf(mService->queueSyncTrueUp(QVariant::fromValue(request), device, upload), error);
  }
  std::optional<OperationToken> queueSyncDownloadForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                                           Error* error) override {
    return tokenOf(mService->queueSyncDownloadForDevice(device, oauth), error);
  }
  std::optional<OperationToken> queueDeviceAttached(const XMLDevicePtr& device, Error* error) override {
    return tokenOf(mService->queueDeviceAttached(device), error);
  }
  std::optional<OperationToken> queueEphemerisForDevice(const XMLDevicePtr& device, Error* error) override {
    return tokenOf(mService->queueEphemerisForDevice(device), error);
  }
  std::optional<OperationToken> queueSoftware(const UpdateSoftwareRequest& request, const XMLDevicePtr& device,
                                              Error* error) override {
    return tokenOf(mService->queueSoftware(request, device), error);
  }
  std::optional<DeviceOpProgress> progressOfOperation(const OperationToken& token, quint32 unitID) override {
    return mService->progressOfOperation(token, unitID);
  }
  quint64 runningOperationTypesForDevice(quint32 unitID) override {
    return mService->runningOperationTypesForDevice(unitID);
  }

 private:
  std::shared_ptr<OperationService> mService;
};

class SharedConsents : public SyncConsents {
 public:
  void checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completion) override {
    ConsentService::sharedInstance().checkConsents(request, std::move(completion));
  }
  void getConsent(const GetConsentRequest& request, GetConsentBlock completion) override {
    ConsentService::sharedInstance().getConsent(request, std::move(completion));
  }
  void recheckConsents(const CheckConsentsRequest& request) override {
    ConsentService::sharedInstance().checkConsents(request);
  }
};

class ManagerDevices : public SyncDevices {
 public:
  explicit ManagerDevices(std::shared_ptr<DeviceManager> manager) : mManager(std::move(manager)) {}
  XMLDevicePtr getDevice(quint32 unitID) override { return mManager->getManagedDevice(unitID); }
  QList<XMLDevicePtr> getAllDevices() override { return mManager->getAllDevices(); }
  void setHasSeenLowBatteryAlert(bool seen, quint32 unitID) override {
    mManager->settings().setHasSeenLowBatteryAlert(seen, unitID);
  }
  void setLastKinexaSync(const QDateTime& date, quint32 unitID) override {
    mManager->settings().setLastKinexaSync(date, unitID);
  }
  void updateKessetProxyDevice(quint32 unitID) override { mManager->actions().updateKessetProxyDevice(unitID); }
  void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) override {
    mManager->addDeviceManagerDelegate(delegate);
  }
  void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) override {
    mManager->removeDeviceManagerDelegate(delegate);
  }
  quint64 freeInternalSpace(const XMLDevicePtr& device) override {
    return DeviceIO::sharedInstance().agentFor(device->mountPoint())->freeInternalSpace(nullptr);
  }

 private:
  std::shared_ptr<DeviceManager> mManager;
};

// The upload settings as the reports read them.
QList<AssetUploadSetting> asAssetSettings(const QList<UploadSettingsDataType>& types) {
  QList<AssetUploadSetting> out;
  for (const UploadSettingsDataType& type : types) {
    AssetUploadSetting setting{type.dataTypeName(), {}, type.expectedSources(), type.shouldDelete()};
    for (const UploadSettingsUploadLocation& location : type.uploadLocations())
      setting.uploadLocations.append(AssetUploadLocation{location.url(), location.requiresAuthentication()});
    out.append(setting);
  }
  return out;
}

class ManagerUploadSettings : public UploadSettingsSource {
 public:
  explicit ManagerUploadSettings(std::weak_ptr<SyncManager> manager) : mManager(std::move(manager)) {}
  void getConsentedUnitUploadSettings(quint32 unitId, bool isSync, Block completionBlock) override {
    const auto manager = mManager.lock();
    if (!manager) {
      completionBlock({}, vastelError(kVastelFeatureNotAvailableError, QStringLiteral("No sync manager runs.")));
      return;
    }
    manager->getConsentedUnitUploadSettings(
        unitId, isSync,
        [completionBlock](const std::optional<QList<UploadSettingsDataType>>& types,
                          const std::optional<Error>& error) {
          completionBlock(asAssetSettings(types.value_or(QList<UploadSettingsDataType>())), error);
        });
  }

 private:
  std::weak_ptr<SyncManager> mManager;
};

}  // namespace

std::shared_ptr<UploadSettingsSource> reportingSettingsOver(std::weak_ptr<SyncManager> manager) {
  return std::make_shared<ManagerUploadSettings>(std::move(manager));
}

std::shared_ptr<SyncOperations> operationsOver(std::shared_ptr<OperationService> service) {
  return std::make_shared<ServiceOperations>(std::move(service));
}

std::shared_ptr<SyncConsents> sharedConsents() { return std::make_shared<SharedConsents>(); }

std::shared_ptr<SyncDevices> devicesOver(std::shared_ptr<DeviceManager> manager) {
  return std::make_shared<ManagerDevices>(std::move(manager));
}

QVariantList consentTypeList(const QSet<ConsentType>& consentTypes) {
  QList<ConsentType> sorted = consentTypes.values();
  std::sort(sorted.begin(), sorted.end());
  QVariantList types;
  for (const ConsentType type : sorted) types.append(QVariant::fromValue(quint64(type)));
  return types;
}

std::shared_ptr<SyncManager> makeSyncManager(const Components& components) {
  SyncManagerEnvironment environment;
  environment.operations = operationsOver(components.operations);
  environment.consents = sharedConsents();
  environment.devices = devicesOver(components.devices);
  environment.notify =
      components.notify
          ? components.notify
          : [](const QString& title, const QString& message, quint32 action, quint32 unit) {
              DodozeNotificationCenter::sharedNotificationCenter().notifyWithTitle(title, message, action, unit);
            };
  environment.animateStatusIcon = components.animateStatusIcon;
  environment.antHostStatus = [devices = std::weak_ptr(components.devices)] {
    const auto manager = devices.lock();
    return manager ? manager->antHostStatus() : 0;
  };
  CheckUpdatesScheduler* scheduler = components.updateScheduler;
  environment.cachedUpdates = [scheduler](quint32 unitID) -> std::optional<UpdateGroup> {
    return scheduler ? scheduler->cachedUpdatesForDevice(unitID) : std::nullopt;
  };
  environment.openUrl =
      components.openUrl ? components.openUrl : [](const QUrl& url) { QDesktopServices::openUrl(url); };

  environment.proxyRoot = NonVol::kessetAppDevicePath();
  auto manager = SyncManager::create(environment);
  if (components.delegate) manager->setDelegate(components.delegate);

  SyncUploadEnvironment upload;
  upload.host = manager;
  upload.setLastKinexaSync = [devices = environment.devices](const QDateTime& date, quint32 unitID) {
    devices->setLastKinexaSync(date, unitID);
  };
  upload.notify = environment.notify;
  upload.recheckConsents = [consents = environment.consents](const CheckConsentsRequest& request) {
    consents->recheckConsents(request);
  };
  components.operations->setSyncUploadEnvironment(upload);

  SyncDownloadEnvironment download;
  download.setLastKinexaSync = upload.setLastKinexaSync;
  components.operations->setSyncDownloadEnvironment(download);
  return manager;
}

}  // namespace sync_wiring
