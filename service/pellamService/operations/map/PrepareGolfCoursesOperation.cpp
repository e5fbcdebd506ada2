#include "service/pellamService/operations/map/PrepareGolfCoursesOperation.h"

#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/updates/map/FreeSpaceLedger.h"
#include "service/pellamService/updates/map/MapRemovals.h"

#include <QHash>
#include <mutex>

namespace {

constexpr char kAlwaysShowChangeRegionKey[] = "always_show_change_region";

}  // namespace

OperationToken PrepareGolfCoursesOperation::tokenFor(quint32 unitID) { return operation_tokens::prepareGolf(unitID); }

bool PrepareGolfCoursesOperation::alwaysShowChangeRegion() {
  static bool always = false;
  static std::once_flag once;
  std::call_once(once, [] {
    const QVariant value =
        platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath()).value(kAlwaysShowChangeRegionKey);
    always = value.typeId() == QMetaType::Bool && value.toBool();
  });
  return always;
}

PrepareGolfCoursesOperation::PrepareGolfCoursesOperation(const QList<MapUpdate>& updates,
                                                         std::shared_ptr<XMLDevice> device, Services services)
    : AbstractDeviceOperation(device, tokenFor(device->unitID())),
      mDevice(std::move(device)),
      mServices(std::move(services)) {
  for (const MapUpdate& update : updates) {
    const auto stored = mServices.store ? mServices.store->mapUpdate(update.updateKey(), unitID()) : std::nullopt;
    if (!stored) {
      DLOG_WARN("{} - No update {} in the device's updates; it is not counted", logPrefix(),
                update.updateKey().identifier());
      continue;
    }
    mUpdates.append(*stored);
  }
}

std::shared_ptr<PrepareGolfCoursesOperation> PrepareGolfCoursesOperation::self() {
  return std::static_pointer_cast<PrepareGolfCoursesOperation>(shared_from_this());
}

QList<ImmutableInstallOption> PrepareGolfCoursesOperation::computeInstallOptions(
    const QList<MapUpdateEx>& updates, const std::shared_ptr<XMLDevice>& device) const {
  quint64 total = 0;
  // Additions by part number: one that several courses share counts once.
  QHash<QString, quint64> extra;
  for (const MapUpdateEx& update : updates) {
    const auto content = update.recommendedContentEx();
    if (!content) continue;
    total += content->sizePadding() + content->fileSize();
    for (const auto& item : content->additionalContentEx()) {
      if (item->isReinstallOnly() && !update.isReinstall() && content->isRecommended()) continue;
      extra.insert(item->partNumber(), item->fileSize());
    }
  }
  for (const quint64 size : std::as_const(extra)) total += size;
  DLOG_INFO("[{}] Total size of maps: {} bytes", logPrefix(), total);

  FreeSpaceLedger ledger(device, mServices.agents);
  for (const MapUpdateEx& update : updates) {
    const auto content = update.recommendedContentEx();
    if (!content) continue;
    for (const DeviceFile& file : MapRemovals::removalsForMapContent(update, *content, *device, mServices.agents))
      ledger.incrementAllForDeviceFile(file);
  }
  const quint64 internalFree = ledger.internalFree();
  DLOG_INFO("[{}] Expected internal free space: {} bytes", logPrefix(), internalFree);
  if (ledger.sdFree() != 0) DLOG_INFO("[{}] Expected SD free space: {} bytes", logPrefix(), ledger.sdFree());

  const bool always = mServices.alwaysShowChangeRegion ? mServices.alwaysShowChangeRegion() : alwaysShowChangeRegion();
  qint32 type = kInstallTypeChooseSmallerRegion;
  if (always) {
    DLOG_INFO("[{}] Forced to change region by override.", logPrefix());
  } else if (total < internalFree) {
    DLOG_INFO("[{}] Updates will fit internally ({} < {})", logPrefix(), total, internalFree);
    type = kInstallTypeInternalOnly;
  }
  return {ImmutableInstallOption(type, internalFree, 0)};
}

void PrepareGolfCoursesOperation::onAllowDeviceAccess() {
  auto op = self();
  platform::dispatchGlobal([op] { op->check(); });
}

void PrepareGolfCoursesOperation::check() {
  changePhase(kPhasePreparing);
  bool complete = false;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete) return;
  const QList<ImmutableInstallOption> options = computeInstallOptions(mUpdates, device ? device : mDevice);
  const qint32 type = options.first().installType();
  if (type != kInstallTypeInternalOnly && type != kInstallTypeInternalWithSD) {
    ProgressInfo info = progress().info();
    info.installOptions = options;
    requestAndWaitForInstallOptions(info, &complete);
    if (complete) return;
  }
  changePhase(kPhaseSucceeded);
}

void PrepareGolfCoursesOperation::continueWithRejectedCourses(const QList<MapUpdateKey>& rejected) {
  auto op = self();
  platform::dispatchGlobal([op, rejected] { op->deleteRejected(rejected); });
}

void PrepareGolfCoursesOperation::deleteRejected(const QList<MapUpdateKey>& rejected) {
  bool complete = false;
  const auto current = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete) return;
  const std::shared_ptr<XMLDevice> device = current ? current : mDevice;
  QList<MapUpdateKey> given;
  for (const MapUpdateKey& key : rejected) {
    const auto update = mServices.store ? mServices.store->mapUpdate(key, unitID()) : std::nullopt;
    if (!update) {
      DLOG_ERROR("{} - Unable to find rejected update {}", logPrefix(), key.identifier());
      operationFailed(std::nullopt);
      return;
    }
    given.append(key);
    changePhase(kPhasePreparing);
    Error error;
    if (!MapRemovals::deleteRemovalsForMapUpdate(*update, *device, mServices.agents, &error)) {
      operationFailed(error.domain().isEmpty() ? std::nullopt : std::optional<Error>(error));
      return;
    }
  }
  if (mServices.store) mServices.store->setRejectedMaps(given, unitID());
  removeBarrier(kBarrierInstallOptionsRequested);
}
