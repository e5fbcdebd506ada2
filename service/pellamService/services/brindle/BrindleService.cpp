#include "service/pellamService/services/brindle/BrindleService.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/services/brindle/BrindleUpdatesQuery.h"
#include "service/pellamService/updates/map/MapQueries.h"

namespace {

const QString kGroupName = QStringLiteral("ProductGroupName");
const QString kGroupCode = QStringLiteral("ProductGroupCode");
const QString kMajor = QStringLiteral("MajorVersion");
const QString kMinor = QStringLiteral("MinorVersion");

QVariantMap releaseToPlist(const BrindleRelease& release) {
  return {{kGroupName, release.productGroupName()},
          {kGroupCode, release.productGroupCode()},
          {kMajor, release.majorVersion()},
          {kMinor, release.minorVersion()}};
}

std::optional<BrindleRelease> releaseFromPlist(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  const QVariantMap map = value.toMap();
  bool major = false;
  bool minor = false;
  const quint64 majorVersion = map.value(kMajor).toULongLong(&major);
  const quint64 minorVersion = map.value(kMinor).toULongLong(&minor);
  if (!major || !minor || map.value(kGroupName).metaType() != QMetaType::fromType<QString>() ||
      map.value(kGroupCode).metaType() != QMetaType::fromType<QString>())
    return std::nullopt;
  return BrindleRelease(map.value(kGroupName).toString(), map.value(kGroupCode).toString(), majorVersion, minorVersion);
}

BrindleMapUpdate asReinstall(const BrindleMapUpdate& update, const QHash<QString, BrindleRelease>& installed) {
  QList<BrindleMapSection> sections;
  for (const BrindleMapSection& section : update.sections()) {
    const auto recorded = installed.constFind(section.regionPartNumber());
    const bool same = recorded != installed.cend() && recorded->majorVersion() == section.mapRelease().majorVersion() &&
                      recorded->minorVersion() == section.mapRelease().minorVersion();
    sections.append(same ? section.asReinstall() : section);
  }
  return BrindleMapUpdate(update.mapRelease(), update.releaseVersion(), update.displayName(),
                          update.displayDescription(), sections, update.partNumbersToRemove(), update.filesToRemove(),
                          update.updateKey(), update.downloadHosts(), update.eulaUrl(), true);
}

}  // namespace

std::shared_ptr<BrindleService> BrindleService::create(Options options) {
  std::shared_ptr<BrindleService> service(new BrindleService(std::move(options)));
  service->loadStore();
  std::weak_ptr<BrindleService> weak = service;
  service->mCompletions = platform::NotificationCenter::defaultCenter().addObserver(
      kOperationCompletedNotification, [weak](const platform::Notification& notification) {
        if (const auto me = weak.lock()) me->operationCompleted(notification);
      });
  return service;
}

BrindleService::BrindleService(Options options)
    : mOptions(std::move(options)),
      mStorePath(mOptions.storePath.isEmpty()
                     ? NonVol::appSupportPath() + QStringLiteral("/.updates/completed_brindle.plist")
                     : mOptions.storePath) {}

BrindleService::~BrindleService() { mCompletions.remove(); }

void BrindleService::addBrindleServiceDelegate(const std::shared_ptr<ipc::BrindleCallbacks>& delegate) {
  if (!delegate) return;
  std::lock_guard lock(mMutex);
  mDelegate = delegate;
}

void BrindleService::removeBrindleServiceDelegate() {
  std::lock_guard lock(mMutex);
  mDelegate.reset();
}

void BrindleService::tell(const std::optional<BrindleUpdatesResponse>& response, quint32 unitID,
                          const std::optional<Error>& error) {
  std::shared_ptr<ipc::BrindleCallbacks> delegate;
  {
    std::lock_guard lock(mMutex);
    delegate = mDelegate.lock();
  }
  if (delegate) delegate->getBrindleUpdatesComplete(response, unitID, error);
}

// ---- The offers

void BrindleService::getBrindleMapUpdates(const BrindleUpdatesRequest& request) {
  DLOG_INFO("BrindleService - getBrindleMapUpdates:");
  auto me = shared_from_this();
  platform::dispatchGlobal([me, request] {
    const quint32 unit = request.unitId();
    if (request.cache()) {
      std::optional<BrindleUpdatesResponse> cached;
      {
        std::lock_guard lock(me->mCacheMutex);
        if (const auto it = me->mResponseCache.constFind(unit); it != me->mResponseCache.cend()) cached = *it;
      }
      if (cached) {
        me->tell(me->applyInstalledUpdates(*cached, unit), unit, std::nullopt);
        return;
      }
    }
    const auto device = me->mOptions.devices ? me->mOptions.devices(unit) : nullptr;
    auto query = std::make_shared<BrindleUpdatesDelegate>(unit, device ? device->unitDescription() : UnitDescription{});
    performTypedRequest(
        query,
        TypedRequestBlock<BrindleUpdatesResponse>(
            [me, unit, device](const std::optional<BrindleUpdatesResponse>& answer, const std::optional<Error>& error) {
              if (!answer) {
                me->tell(std::nullopt, unit, error);
                return;
              }
              auto response = std::make_shared<BrindleUpdatesResponse>(me->applyInstalledUpdates(*answer, unit));
              const auto finish = [me, unit, response, error] {
                {
                  std::lock_guard lock(me->mCacheMutex);
                  me->mResponseCache.insert(unit, *response);
                }
                me->tell(*response, unit, error);
              };
              // The subscription's end, when the unit has one; without it the offers go on alone.
              performTypedRequest(std::make_shared<GetSubscriptionInfoDelegate>(device),
                                  TypedRequestBlock<VireloSubscription>(
                                      [response, finish](const std::optional<VireloSubscription>& subscription,
                                                         const std::optional<Error>&) {
                                        if (subscription && subscription->expirationDate())
                                          response->setExpirationDate(*subscription->expirationDate());
                                        finish();
                                      }),
                                  true);
            }),
        true);
  });
}

BrindleUpdatesResponse BrindleService::applyInstalledUpdates(const BrindleUpdatesResponse& response,
                                                             quint32 unitID) const {
  QHash<QString, BrindleRelease> installed;
  {
    std::lock_guard lock(mStoreMutex);
    installed = mInstalledSections.value(unitID);
  }
  if (installed.isEmpty()) return response;
  QList<BrindleMapUpdate> reinstalls = response.reinstalls();
  for (const BrindleMapUpdate& update : response.mapUpdates()) reinstalls.append(asReinstall(update, installed));
  BrindleUpdatesResponse marked({}, reinstalls, response.purchasableUpdates());
  return marked;
}

// ---- Installs

std::optional<OperationToken> BrindleService::startBrindleMapUpdate(const BrindleMapInstallRequest& request) {
  const auto device = mOptions.devices ? mOptions.devices(request.unitID()) : nullptr;
  if (!device || !mOptions.operations) return std::nullopt;
  BrindleMapUpdateOperation::Services services = mOptions.operationServices;
  services.precedingOperations = mOptions.operations->getRunningOperations(0xFFFFFFFFull, device->unitID());
  if (!services.downloadUtil) {
    std::weak_ptr<OperationService> operations = mOptions.operations;
    services.downloadUtil = std::make_shared<DownloadUtil>([operations](quint64 mask) {
      const auto service = operations.lock();
      return service ? quint64(service->getRunningOperationsCount(mask)) : quint64(0);
    });
  }
  if (!services.telemetry) services.telemetry = mOptions.telemetry;
  auto operation = std::make_shared<BrindleMapUpdateOperation>(device, request, std::move(services));
  {
    std::lock_guard lock(mMutex);
    mWatched.insert(operation->token(), request.update().sections());
  }
  const auto queued = mOptions.operations->enqueueOperation(operation, device->unitID());
  if (!queued) {
    DLOG_WARN("BrindleService: the install is not queued: {}", queued.error().localizedDescription());
    std::lock_guard lock(mMutex);
    mWatched.remove(operation->token());
    return std::nullopt;
  }
  return queued.value();
}

void BrindleService::operationCompleted(const platform::Notification& notification) {
  const auto token = notification.userInfo.value(kCompletedOperationTokenKey).value<OperationToken>();
  QList<BrindleMapSection> sections;
  {
    std::lock_guard lock(mMutex);
    const auto it = mWatched.find(token);
    if (it == mWatched.end()) return;
    sections = *it;
    mWatched.erase(it);
  }
  if (notification.userInfo.value(kCompletedOperationStatusKey).toUInt() != kCompletedOperationStatusSucceeded) return;
  // The token names the unit last: "BrindleMapUpdate-<key>-<unit id>".
  bool ok = false;
  const quint32 unit = token.identifier().section(QLatin1Char('-'), -1).toUInt(&ok);
  if (ok) setInstalledSections(sections, unit);
}

void BrindleService::cancelBrindleMapUpdate(const OperationToken& token, quint32 device) {
  if (mOptions.operations) mOptions.operations->cancelOperation(token, device);
}

bool BrindleService::checkVolumeRoot(const BrindleContinueInstallRequest& request, Error* error) const {
  const auto workspace = mOptions.workspace ? mOptions.workspace : Workspace::shared();
  if (workspace && isDetectedVolumeRoot(request.volumeRoot(), *workspace)) return true;
  DLOG_ERROR("BrindleService: refused to go on with {} on \"{}\": it is no detected volume",
             request.token().identifier(), request.volumeRoot());
  vastelError(kVastelRequestRefusedError, QStringLiteral("The chosen folder is not the root of a connected volume."))
      .assignTo(error);
  return false;
}

void BrindleService::continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) {
  if (!checkVolumeRoot(request) || !mOptions.operations) return;
  const auto operation = std::dynamic_pointer_cast<BrindleMapUpdateOperation>(
      mOptions.operations->getOperation(request.token(), request.unitID()));
  if (!operation) {
    DLOG_INFO("BrindleService: no regional map install {} for unit {}", request.token().identifier(), request.unitID());
    return;
  }
  operation->continueWithVolume(request.volumeRoot());
}

// ---- The store of installed sections

void BrindleService::setInstalledSections(const QList<BrindleMapSection>& sections, quint32 unitID) {
  QHash<QString, BrindleRelease> releases;
  for (const BrindleMapSection& section : sections) releases.insert(section.regionPartNumber(), section.mapRelease());
  std::lock_guard lock(mStoreMutex);
  mInstalledSections.insert(unitID, releases);
  writeStoreLocked();
}

void BrindleService::loadStore() {
  const QVariantMap stored = platform::PropertyList::readDictionaryForRewrite(mStorePath);
  std::lock_guard lock(mStoreMutex);
  for (auto unit = stored.cbegin(); unit != stored.cend(); ++unit) {
    bool ok = false;
    const quint32 unitID = unit.key().toUInt(&ok);
    if (!ok || unit.value().metaType() != QMetaType::fromType<QVariantMap>()) continue;
    QHash<QString, BrindleRelease> releases;
    const QVariantMap regions = unit.value().toMap();
    for (auto region = regions.cbegin(); region != regions.cend(); ++region)
      if (const auto release = releaseFromPlist(region.value())) releases.insert(region.key(), *release);
    if (!releases.isEmpty()) mInstalledSections.insert(unitID, releases);
  }
}

void BrindleService::writeStoreLocked() const {
  QVariantMap units;
  for (auto unit = mInstalledSections.cbegin(); unit != mInstalledSections.cend(); ++unit) {
    QVariantMap regions;
    for (auto region = unit->cbegin(); region != unit->cend(); ++region)
      regions.insert(region.key(), releaseToPlist(region.value()));
    units.insert(QString::number(unit.key()), regions);
  }
  Error error;
  if (!platform::PropertyList::write(mStorePath, units, true, &error))
    DLOG_WARN("Could not write completed Brindle update cache. Cache may now be out-of-date: {}", error);
}

void BrindleService::forgetUnit(const std::shared_ptr<DeviceRecord>& device) {
  if (!device) return;
  const quint32 unit = device->unitID();
  {
    std::lock_guard lock(mStoreMutex);
    if (mInstalledSections.remove(unit)) writeStoreLocked();
  }
  std::lock_guard lock(mCacheMutex);
  mResponseCache.remove(unit);
}

void BrindleService::deviceXMLChanged(const std::shared_ptr<DeviceRecord>& device) { forgetUnit(device); }

void BrindleService::deviceDeleted(const std::shared_ptr<DeviceRecord>& device) { forgetUnit(device); }
