#pragma once
// Brings the universal maps the user chose onto a device, and removes the ones the user chose
// to remove.
//
// With device access the operation adds up the sizes of the files it installs, prunes the
// universal map cache and sets up one promise chain per map: download its files into the cache
// (one file at a time on the download queue, each checked against its size and MD5), then on
// the transfer queue check that the map fits and delete the files it replaces, then copy its
// files to internal storage or to the card in one transfer. One map is copied while the next
// downloads. A map arrives or fails on its own; the operation ends in phase 8 when every map
// arrived, else in 9 with "AllMaps", "FailedMaps" and "SuccessfulMaps" in its user info. A
// device that got at least one map is blocked against further universal map updates until it
// is disconnected. A request without maps ends in phase 8 at once.
//
// A device that leaves: the downloads go on, the work on the device waits for it (the base's
// leave limit). A step on the device that lost it (the delete, the copy) runs again on the new
// record once the device is back in time, the copy from its start; a device that stays away ends
// the operation in phase 9 with "The device was disconnected." and every map that had not arrived
// among the failed ones.
//
// What the service's answer names is checked before anything happens to the device: file names
// must be safe relative paths, and a download address (resolved against the map's foreground
// host) must be https, or http to this computer, on one of the map's download hosts; a map
// that breaks either fails before anything of it is deleted. Old files go only once the map's
// files are in the cache and fit their storage with what the removals free.
//
// Progress weighs downloading and copying half each against the bytes of the maps installed
// (removals add nothing); the time left is -1 (unknown) until it can be told.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Promise.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/map/MapCache.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DownloadManager;
class UniversalMapHelper;
class XMLDevice;

class UniversalMapUpdateOperation : public AbstractDeviceOperation {
 public:
  static constexpr double kEstimatedTransferRate = 5'242'880;  // bytes per second before the first copied byte

  struct Services {
    DeviceAgentSource agents;                    // null: the device I/O facade
    std::shared_ptr<UniversalMapHelper> helper;  // null: the service's
    std::shared_ptr<DownloadManager> downloads;  // null: the map download queue
    std::shared_ptr<UsageTelemetryClient> telemetry;
  };

  UniversalMapUpdateOperation(UniversalMapUpdateRequest request, std::shared_ptr<XMLDevice> device,
                              Services services = {});
  ~UniversalMapUpdateOperation() override;

  const UniversalMapUpdateRequest& request() const { return mRequest; }

  struct Figures {
    double percent = 0;
    double rate = 0;
    double timeRemaining = -1;
  };
  // The progress of `downloaded` and `transferred` of `total` bytes, the two halves begun
  // `downloadSeconds` and `transferSeconds` ago (none: not begun).
  static Figures progressFigures(qint64 total, qint64 downloaded, qint64 transferred,
                                 std::optional<double> downloadSeconds, std::optional<double> transferSeconds);

  // The progress record of those counts, the two halves begun at those times (none: not begun).
  static MutableDeviceOpProgress progressRecord(const OperationToken& token, qint64 total, qint64 downloaded,
                                                qint64 transferred, const std::optional<QDateTime>& downloadStart,
                                                const std::optional<QDateTime>& transferStart);

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override;
  void onCancel() override { mIsCancelled = true; }
  void onUpdateEnded() override {}
  // The device stayed away past the limit: the downloads stop, the maps not yet arrived are the
  // failed ones, and the operation fails with the device's reason.
  void onDeviceLeft() override;

 private:
  struct MapData {
    UniversalMap map;
    MapInstallOption option;
    bool isUninstall = false;
    qint32 storageLocation = 0;
  };
  using MapDataPtr = std::shared_ptr<const MapData>;

  std::shared_ptr<UniversalMapUpdateOperation> self();
  // The work of device access, on the shared pool.
  void setUp();
  std::shared_ptr<XMLDevice> currentDevice() const;
  DeviceAgentPtr agent() const;

  platform::Promise<void> downloadMaps(const MapDataPtr& data);
  platform::Promise<void> downloadFile(const Content& file, const UniversalMap& map);
  platform::Promise<void> deleteOldMaps(const MapDataPtr& data);
  platform::Promise<void> transferMaps(const MapDataPtr& data);
  using DeviceStep = platform::Promise<void> (UniversalMapUpdateOperation::*)(const MapDataPtr&);
  // Runs a step on the device, once the device is there; when the device went away during it,
  // waits for it as the leave rule says and runs the step again. Fails with the step's error, or
  // once the operation has ended meanwhile (cancelled, or the device stayed away).
  platform::Promise<void> onDevice(const MapDataPtr& data, DeviceStep step);
  void mapArrived(const MapDataPtr& data);
  void mapFailed(const MapDataPtr& data, const Error& error);
  void mapDone();
  void sendArrivedEvent(const MapData& data);
  // The three lists in the user info; `unarrivedFailed`: every map that has not arrived counts
  // among the failed ones (the operation ends before they have all settled).
  void setOpUserInfo(bool unarrivedFailed = false);
  void updateDownloadProgress(qint64 bytes);
  void updateProgress();

  const UniversalMapUpdateRequest mRequest;
  const Services mServices;
  MapCache& mCache;
  std::unique_ptr<MapCache::Lease> mLease;
  std::shared_ptr<platform::DispatchQueue> mDownloadQueue;
  std::shared_ptr<platform::DispatchQueue> mTransferQueue;

  std::atomic<bool> mIsCancelled{false};
  std::atomic<qint64> mTotalBytes{0};
  std::atomic<qint64> mDownloadedBytes{0};
  std::atomic<qint64> mTransferredBytes{0};

  mutable std::mutex mMapsMutex;  // the lists, the start times and the end check
  std::optional<QDateTime> mDownloadStartTime;
  std::optional<QDateTime> mTransferStartTime;
  QList<MapDataPtr> mAllMaps;
  QList<MapDataPtr> mSuccessfulMaps;
  QList<MapDataPtr> mFailedMaps;
  bool mEnded = false;
  bool mBlockedDevice = false;
};
