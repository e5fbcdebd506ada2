#pragma once
// The firmware installation's ties to the update pipeline, each a small adapter over the update
// check scheduler: a finished install is recorded in the scheduler's update store (so the next
// check no longer offers it), the required-software operations read the device's cached update
// group through it, and the background downloads make download-only software operations for the
// recommended firmware they find (map updates stay not available). The store also learns whether
// a device that comes back still holds software it has not installed.

#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "service/pellamService/updates/schedule/UpdateDownloadManager.h"

#include <atomic>
#include <memory>

class CheckUpdatesScheduler;
class SoftwareOperation;
class XMLDevice;

// Whether the device holds a file of its software-update data type in its internal storage:
// software written to it that it installs, and removes, when it restarts.
bool deviceHoldsSoftwareToInstall(const XMLDevice& device);

// Records an install in the scheduler's store: the update's key with its part number.
class SchedulerFirmwareRecorder : public FirmwareInstallRecorder {
 public:
  explicit SchedulerFirmwareRecorder(std::weak_ptr<CheckUpdatesScheduler> scheduler)
      : mScheduler(std::move(scheduler)) {}
  void recordInstalledFirmware(quint32 unitID, const FirmwareUpdate& update) override;

 private:
  std::weak_ptr<CheckUpdatesScheduler> mScheduler;
};

// The device's update group as the scheduler's store holds it.
class SchedulerCachedUpdates : public CachedUpdateLookup {
 public:
  explicit SchedulerCachedUpdates(std::weak_ptr<CheckUpdatesScheduler> scheduler) : mScheduler(std::move(scheduler)) {}
  bool hasCachedMapUpdates(quint32 unitID) const override;

 private:
  std::weak_ptr<CheckUpdatesScheduler> mScheduler;
};

// The device's map updates for the golf preparation, from the scheduler's current update group.
class SchedulerGolfMaps : public GolfMapStore {
 public:
  explicit SchedulerGolfMaps(std::weak_ptr<CheckUpdatesScheduler> scheduler) : mScheduler(std::move(scheduler)) {}
  std::optional<QList<MapUpdateEx>> currentMapUpdates(quint32 unitID) const override;
  std::optional<MapUpdateEx> mapUpdate(const MapUpdateKey& key, quint32 unitID) const override;
  void setRejectedMaps(const QList<MapUpdateKey>& keys, quint32 unitID) override;

 private:
  std::weak_ptr<CheckUpdatesScheduler> mScheduler;
};

// A download-only operation (software or map update) run by itself: it never asks for the
// device. A cancelled one reports nothing.
class OperationBackgroundDownload : public BackgroundDownload {
 public:
  explicit OperationBackgroundDownload(std::shared_ptr<DeviceOperation> operation);
  void start(std::function<void(bool succeeded, const std::optional<Error>& error)> done) override;
  void cancel() override;
  const std::shared_ptr<DeviceOperation>& deviceOperation() const { return mOperation; }

 private:
  std::shared_ptr<DeviceOperation> mOperation;
  std::shared_ptr<std::atomic<bool>> mCancelled = std::make_shared<std::atomic<bool>>(false);
};

class SoftwareBackgroundDownload : public OperationBackgroundDownload {
 public:
  explicit SoftwareBackgroundDownload(std::shared_ptr<SoftwareOperation> operation);
  std::shared_ptr<SoftwareOperation> operation() const;
};

// Firmware updates become download-only software operations with the given services, map
// updates download-only map update operations; anything else is answered as by the plain factory.
class FirmwareBackgroundDownloads : public BackgroundDownloadFactory {
 public:
  explicit FirmwareBackgroundDownloads(FirmwareServices services) : mServices(std::move(services)) {}
  std::shared_ptr<BackgroundDownload> downloadForUpdate(const std::shared_ptr<XMLDevice>& device,
                                                        const AnyUpdateKey& key, const QVariant& update,
                                                        Error* error = nullptr) override;

 private:
  const FirmwareServices mServices;
};

// The process's firmware services tied to the scheduler: the facade, the store as recorder and
// the store's groups as the cached updates.
FirmwareServices firmwareServicesFor(const std::shared_ptr<CheckUpdatesScheduler>& scheduler);
