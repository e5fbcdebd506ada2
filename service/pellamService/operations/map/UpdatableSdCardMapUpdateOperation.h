#pragma once
// Installs one map on one updatable SD card.
//
// With access to the card the operation adds up the sizes of the map's files, prunes the SD-card
// map cache and runs one promise chain: download the files into the cache (one at a time, a file
// already cached with its MD5 is kept), delete the files the map replaces on the card (or clear
// the card of all but its card file), copy the files to the card in one transfer (a file the card
// already holds with its MD5 is left out, the list may be empty), then ask the map web service
// for the card's display information anew and put the new record into the SD-card manager. It
// ends in phase 8, or in 9 with the map under "FailedMap"; a cancel ends it in 10.
//
// The card is storage location 2 of the MTP device it sits in, else location 1, the root of its
// own volume. What the service's answer names is checked before anything happens to the card:
// file names must be safe relative paths and download addresses https (or http to this computer)
// on the map's hosts. A clear needs a card volume the detection knows (or the MTP device's card
// storage) whose card file still holds the card's bytes; paths that hold "DodozeDevice.bin" in
// any letter case stay. MD5s of files on the card are read streamed through the facade.
//
// The refresh always settles: it is skipped for a card that is no card volume, and a display
// information request that fails or has no answer within the setting "sdcard_refresh_timeout"
// (seconds, 30 by default) ends it with a warning.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/Promise.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/map/MapCache.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DodozeSdCardManager;
class DownloadManager;

class UpdatableSdCardMapUpdateOperation : public AbstractDeviceOperation {
 public:
  static constexpr double kEstimatedTransferRate = 5'242'880;  // bytes per second before the first copied byte
  static constexpr int kDefaultRefreshTimeoutSeconds = 30;

  struct Services {
    DeviceAgentSource agents;                      // null: the device I/O facade
    std::shared_ptr<DodozeSdCardManager> manager;  // null: the service's
    std::shared_ptr<DownloadManager> downloads;    // null: the map download queue
    std::shared_ptr<UsageTelemetryClient> telemetry;
    std::optional<int> refreshTimeoutMs;  // none: the setting
  };

  UpdatableSdCardMapUpdateOperation(UpdatableSdCardMapUpdateRequest request, UpdatableSdCardPtr card,
                                    Services services = {});
  ~UpdatableSdCardMapUpdateOperation() override;

  const UpdatableSdCardMapUpdateRequest& request() const { return mRequest; }

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override;
  void onCancel() override { mIsCancelled = true; }
  void onUpdateEnded() override {}
  // A card removed before its files were all copied ends the update with the card's reason; one
  // removed after that keeps the update, which ends as its refresh settles.
  void onDeviceLeft() override;
  Error deviceLeftError() const override;

 private:
  struct MapData {
    SdCardMap map;
    SdCardMapIdentifier identifier;
  };
  using MapDataPtr = std::shared_ptr<const MapData>;

  std::shared_ptr<UpdatableSdCardMapUpdateOperation> self();
  void setUp();
  DeviceAgentPtr agent() const;
  quint64 storageLocation() const { return mSdCard->storageLocation(); }

  platform::Promise<void> downloadMap(const MapDataPtr& data);
  platform::Promise<void> downloadFile(const UpdatableSdCardFiles& file, const UpdatableSdCardDownloadHosts& hosts);
  platform::Promise<void> deleteOldMap(const MapDataPtr& data);
  platform::Promise<void> clearCard();
  platform::Promise<void> transferMap(const MapDataPtr& data);
  platform::Promise<void> refreshSdCard(const MapDataPtr& data);
  bool compareMd5WithFileOnDevice(quint64 location, const QString& path, const QString& md5);
  void sendSuccessTelemetry(const MapData& data);
  void mapFailed(const Error& error);
  void finish();
  void setOpUserInfo();
  void updateDownloadProgress(qint64 bytes);
  void updateProgress();
  int refreshTimeoutMs() const;

  const UpdatableSdCardMapUpdateRequest mRequest;
  const UpdatableSdCardPtr mSdCard;
  const Services mServices;
  MapCache& mCache;
  std::unique_ptr<MapCache::Lease> mLease;
  std::shared_ptr<platform::DispatchQueue> mDownloadQueue;
  std::shared_ptr<platform::DispatchQueue> mTransferQueue;
  std::shared_ptr<platform::DispatchQueue> mRefreshQueue;

  std::atomic<bool> mIsCancelled{false};
  std::atomic<bool> mFilesCopied{false};
  std::atomic<qint64> mTotalBytes{0};
  std::atomic<qint64> mDownloadedBytes{0};
  std::atomic<qint64> mTransferredBytes{0};

  std::mutex mSemaphore;  // the start times, the failure mark and the end
  std::optional<QDateTime> mDownloadStartTime;
  std::optional<QDateTime> mTransferStartTime;
  bool mMapUpdateFailed = false;
};
