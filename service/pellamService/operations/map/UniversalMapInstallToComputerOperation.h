#pragma once
// Downloads every file of one universal map into the maker's map folder on the computer
// ("Dodoze/Maps" in the user's data folder), from the map's download manifest. It runs in the
// device's queue but never touches the device.
//
// Once it has its turn it loads the manifest (relative addresses resolved against the map's
// foreground host; "cab" and "msi" files left out), then downloads the files one after another,
// each checked against its MD5, to its place below the map folder: the manifest's folder without
// its first five characters ("Maps/"). A place that would not lie strictly inside the map folder
// (an absolute path, "..", a link on the way) and an address that is not https (or http to this
// computer) on one of the map's download hosts fail the install. Phase 8 when every file is in
// place, 9 when the manifest or a file failed, 10 when cancelled; files downloaded before a
// failure stay. Progress: bytes against the manifest's total in decimal kilobytes.

#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Promise.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <optional>

class DownloadManager;
class DownloadManifest;
class ManifestEntry;
class XMLDevice;

class UniversalMapInstallToComputerOperation : public AbstractDeviceOperation {
 public:
  struct Services {
    std::shared_ptr<DownloadManager> downloads;  // null: the map download queue
    std::shared_ptr<UsageTelemetryClient> telemetry;
  };

  UniversalMapInstallToComputerOperation(UniversalMapInstallToComputerRequest request,
                                         std::shared_ptr<XMLDevice> device, Services services = {});
  ~UniversalMapInstallToComputerOperation() override;

  const UniversalMapInstallToComputerRequest& request() const { return mRequest; }

  // The computer's map folder.
  static QString mapsFolder();
  // Where a manifest entry of that folder goes; nothing (a download error) when it would not lie
  // strictly inside the map folder.
  static std::optional<QString> getLocalPath(const QString& relativePath, Error* error = nullptr);

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override;
  void onCancel() override { mIsCancelled = true; }
  void onUpdateEnded() override {}

 private:
  std::shared_ptr<UniversalMapInstallToComputerOperation> self();
  platform::Promise<void> downloadMaps(const std::optional<DownloadManifest>& manifest);
  platform::Promise<void> downloadFile(const ManifestEntry& entry);
  void updateDownloadProgress(qint64 bytes);

  const UniversalMapInstallToComputerRequest mRequest;
  const Services mServices;
  std::shared_ptr<platform::DispatchQueue> mDownloadQueue;
  std::atomic<bool> mIsCancelled{false};
  std::atomic<qint64> mTotalBytes{0};
  std::atomic<qint64> mDownloadedBytes{0};
  std::optional<QDateTime> mDownloadStartTime;  // set on the download queue before any report
};
