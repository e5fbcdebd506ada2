#include "service/pellamService/updates/schedule/UpdateDownloadManager.h"

#include "core/updates/UpdateGroup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/check/UpdateClock.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

std::shared_ptr<BackgroundDownload> BackgroundDownloadFactory::downloadForUpdate(const std::shared_ptr<XMLDevice>&,
                                                                                 const AnyUpdateKey& key,
                                                                                 const QVariant&, Error* error) {
  vastelError(kVastelFeatureNotAvailableError,
              QStringLiteral("Background downloads of %1 are not available").arg(key.identifier()))
      .assignTo(error);
  return nullptr;
}

UpdateDownloadManager::Options UpdateDownloadManager::optionsFor(
    const std::shared_ptr<CheckUpdatesScheduler>& scheduler, const std::shared_ptr<DeviceManager>& deviceManager) {
  Options options;
  std::weak_ptr<DeviceManager> manager = deviceManager;
  options.devices = [manager] {
    auto strong = manager.lock();
    return strong ? strong->getAllDevices() : QList<XMLDevicePtr>{};
  };
  std::weak_ptr<CheckUpdatesScheduler> weak = scheduler;
  options.updatesForDevice = [weak](quint32 unitID) -> std::optional<UpdateGroup> {
    auto strong = weak.lock();
    return strong ? strong->updatesForDevice(unitID).group : std::nullopt;
  };
  return options;
}

std::shared_ptr<UpdateDownloadManager> UpdateDownloadManager::create(Options options) {
  std::shared_ptr<UpdateDownloadManager> manager(new UpdateDownloadManager(std::move(options)));
  std::weak_ptr<UpdateDownloadManager> weak = manager;
  // The next full hour plus 30 seconds, then every hour.
  const QDateTime now = manager->mOptions.clock->now().toLocalTime();
  const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(kBackgroundDownloadInterval + 30);
  manager->mScheduleTimer = manager->mOptions.clock->schedule(first, kBackgroundDownloadInterval, [weak] {
    if (auto self = weak.lock()) self->timerTick();
  });
  return manager;
}

UpdateDownloadManager::UpdateDownloadManager(Options options) : mOptions(std::move(options)) {
  if (!mOptions.clock) mOptions.clock = UpdateClock::system();
  if (!mOptions.factory) mOptions.factory = std::make_shared<BackgroundDownloadFactory>();
  if (!mOptions.schedule) mOptions.schedule = DownloadSchedule::fromClientSettings;
}

UpdateDownloadManager::~UpdateDownloadManager() {
  mScheduleTimer.reset();
  if (mCurrentOperation) mCurrentOperation->cancel();
}

void UpdateDownloadManager::timerTick() {
  if (mOptions.isClientConnected && mOptions.isClientConnected()) return;
  if (mUpdatesQueue.isEmpty() && mState != kRunning) {
    if (!loadUpdates()) return;
  }
  checkUpdateSchedule();
}

bool UpdateDownloadManager::loadUpdates() {
  int total = 0;
  const auto devices = mOptions.devices ? mOptions.devices() : QList<XMLDevicePtr>{};
  for (const auto& device : devices) {
    const auto group = mOptions.updatesForDevice ? mOptions.updatesForDevice(device->unitID()) : std::nullopt;
    if (!group) continue;
    Entry entry{device, {}};
    for (auto it = group->mapUpdates().cbegin(); it != group->mapUpdates().cend(); ++it)
      entry.updates.append({it.key(), it.value()});
    for (auto it = group->recommendedFirmware().cbegin(); it != group->recommendedFirmware().cend(); ++it) {
      entry.updates.append({AnyUpdateKey(it.key()), QVariant::fromValue(it.value())});
    }
    if (entry.updates.isEmpty()) continue;
    total += int(entry.updates.size());
    mUpdatesQueue.append(entry);
  }
  DLOG_VERBOSE("UpdateDownloadManager: Loaded {} updates for {} devices", total, devices.size());
  return !mUpdatesQueue.isEmpty();
}

bool UpdateDownloadManager::checkUpdateSchedule() {
  switch (mOptions.schedule().evaluate(mOptions.clock->now())) {
    case DownloadSchedule::Decision::Resume: resume(); return true;
    case DownloadSchedule::Decision::Stop: stop(); return false;
    case DownloadSchedule::Decision::Leave: return false;
  }
  return false;
}

void UpdateDownloadManager::stop() {
  if (mState != kRunning) return;
  DLOG_VERBOSE("UpdateDownloadManager: Auto Download Stoped");
  mState = kIdle;
  if (auto operation = std::exchange(mCurrentOperation, nullptr)) operation->cancel();
}

void UpdateDownloadManager::resume() {
  if (mState == kRunning) return;
  mState = kRunning;
  const bool started = startUpdate();
  mState = started ? kRunning : kIdle;
  if (!started) {
    if (!mUpdatesQueue.isEmpty()) DLOG_VERBOSE("UpdateDownloadManager: Auto Downloads Failed to Start");
    else DLOG_VERBOSE("UpdateDownloadManager: Auto Downloads Done");
  }
}

bool UpdateDownloadManager::advance() {
  if (mCurrentUpdate && mCurrentUpdateIndex + 1 < mCurrentUpdate->updates.size()) {
    ++mCurrentUpdateIndex;
    return true;
  }
  mCurrentUpdateIndex = 0;
  if (mUpdatesQueue.isEmpty()) {
    mCurrentUpdate.reset();
    return false;
  }
  mCurrentUpdate = mUpdatesQueue.takeFirst();
  return true;
}

bool UpdateDownloadManager::startUpdate() {
  bool first = true;
  for (;; first = false) {
    // A pending retry stays on the update that failed.
    if (!(first && mRetryIndex == 1 && mCurrentUpdate)) {
      if (!advance()) return false;
    }
    const auto& device = mCurrentUpdate->device;
    const quint32 unitID = device->unitID();
    const Update update = mCurrentUpdate->updates.at(mCurrentUpdateIndex);
    if (mUpdatesCompleted.contains(update.key)) {
      DLOG_VERBOSE("UpdateDownloadManager: Update [{}] already Downloaded for device [{}]", update.key.identifier(),
                   unitID);
      mRetryIndex = 0;
      continue;
    }
    if (update.key.updateType() == kUpdateTypeDeviceMap &&
        update.value.metaType() == QMetaType::fromType<MapUpdateEx>() &&
        !update.value.value<MapUpdateEx>().isAutoStartAllowed()) {
      DLOG_VERBOSE("UpdateDownloadManager: Auto Download of [{}] not allowed for device [{}]", update.key.identifier(),
                   unitID);
      mRetryIndex = 0;
      continue;
    }
    Error error;
    auto operation = mOptions.factory->downloadForUpdate(device, update.key, update.value, &error);
    if (!operation) {
      DLOG_VERBOSE("UpdateDownloadManager: No download for [{}] of device [{}]: {}", update.key.identifier(), unitID,
                   error.domain().isEmpty() ? QStringLiteral("none") : error.localizedDescription());
      mRetryIndex = 0;
      continue;
    }
    mCurrentOperation = operation;
    std::weak_ptr<UpdateDownloadManager> weak = weak_from_this();
    std::weak_ptr<BackgroundDownload> started = mCurrentOperation;
    const AnyUpdateKey key = update.key;
    mCurrentOperation->start([weak, started, key, unitID](bool succeeded, const std::optional<Error>&) {
      platform::dispatchMain([weak, started, key, unitID, succeeded] {
        auto self = weak.lock();
        auto operation = started.lock();
        // Only the end of the current operation counts; a stopped one was dropped.
        if (!self || !operation || operation != self->mCurrentOperation) return;
        self->downloadEnded(key, unitID, succeeded);
      });
    });
    DLOG_VERBOSE("UpdateDownloadManager: Auto Download of [{}] started for device [{}]", key.identifier(), unitID);
    return true;
  }
}

void UpdateDownloadManager::downloadEnded(const AnyUpdateKey& key, quint32 unitID, bool succeeded) {
  if (mState != kRunning) return;
  mState = kIdle;
  mCurrentOperation.reset();
  if (succeeded) {
    DLOG_VERBOSE("UpdateDownloadManager: Auto download of [{}] complete for device [{}]", key.identifier(), unitID);
    if (auto delegate = mDelegate.lock()) delegate->updateDownloadCompleteForDevice(unitID);
    mUpdatesCompleted.insert(key);
  } else {
    DLOG_VERBOSE("UpdateDownloadManager: Auto download of [{}] (Try: {}) failed for  device [{}]", key.identifier(),
                 mRetryIndex, unitID);
    mRetryIndex = mRetryIndex == 0 ? 1 : 0;
  }
  checkUpdateSchedule();
}
