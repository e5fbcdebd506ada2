#pragma once
// Installs one map update on one device, or (the download-only form the background downloads
// run) only fills the map cache with its files.
//
// One run: pick the map content, start its downloads into "<map cache>/<update key>" while the
// operation waits for the device; with the device, let the transform rules rewrite the request,
// make room in the map cache when the computer's disk is too full, project the content onto the
// device and let the capacity rules decide where everything goes. When they need the user's
// choices the run publishes them under "progress_map_prerequisites", sets barrier 16 and ends;
// continueUpdateWithRequest starts a new run with the answers. Otherwise the run waits for the
// downloads (phase 4), builds the map images of build manifests (phase 5, three passes each),
// deletes the files the instructions remove, copies the map, its additions, the SD flag file and,
// for the head units that need one, the update script in one transfer (phase 6), writes the
// marker file, records the install rate and the installed part number and deletes the images it
// built (phase 8).
//
// A build manifest's image name must be one file name and its folder and files must lie inside
// the update's cache folder; otherwise that image fails (kVastelMapImageBuildError) before anything is read,
// deleted or written. Download hosts and absolute addresses must be https or plain http to this
// computer, else the download fails before any request.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/map/MapInstallRequests.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/operations/map/rules/MapRules.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CheckUpdatesScheduler;
class DownloadUtil;
class ImageManifest;
class XMLDevice;

// What a map update operation is made from; a value.
class MapOperationRequest {
 public:
  MapOperationRequest(std::shared_ptr<XMLDevice> device, MapUpdateEx update, QString partNumber, bool allowSDInstall,
                      std::shared_ptr<DeviceOperation> backupOperation, std::optional<QStringList> locales,
                      DeviceOperationList requiredOperations, bool allowInternalInstall);
  // No part number (the recommended content), no card or internal install allowed yet, no
  // backup, no locales, no required operations.
  MapOperationRequest(std::shared_ptr<XMLDevice> device, MapUpdateEx update);

  bool allowSDInstall() const { return mAllowSDInstall; }
  bool allowInternalInstall() const { return mAllowInternalInstall; }
  const std::shared_ptr<XMLDevice>& device() const { return mDevice; }
  const MapUpdateEx& updateEx() const { return mUpdateEx; }
  // Null: the update's recommended content.
  const QString& partNumber() const { return mPartNumber; }
  const std::shared_ptr<DeviceOperation>& backupOperation() const { return mBackupOperation; }
  const std::optional<QStringList>& locales() const { return mLocales; }
  const DeviceOperationList& requiredOperations() const { return mRequiredOperations; }

  // This request with the user's answer applied: each value the answer carries replaces this one.
  MapOperationRequest continuedWith(const ContinueMapUpdateRequest& answer) const;

 private:
  bool mAllowSDInstall = false;
  bool mAllowInternalInstall = false;
  std::shared_ptr<XMLDevice> mDevice;
  MapUpdateEx mUpdateEx;
  QString mPartNumber;
  std::shared_ptr<DeviceOperation> mBackupOperation;
  std::optional<QStringList> mLocales;
  DeviceOperationList mRequiredOperations;
};

// One map image the operation built: the part number it is for and its path below the update's
// cache folder (none when its build failed).
struct BuiltFile {
  QString partNumber;
  std::optional<QString> sourcePath;
};

class MapUpdateOperation : public AbstractDeviceOperation, public MultithreadedDownloadDelegate {
 public:
  // Builds one image of a manifest; ImageBuilder::buildManifest unless a test says otherwise.
  using ImageBuild = std::function<bool(const ImageManifest& manifest, Error* error)>;
  struct Services {
    CheckUpdatesScheduler* updateRepo = nullptr;  // the existing and completed updates
    DeviceAgentSource deviceIO;                   // null: the device I/O facade
    std::shared_ptr<UsageTelemetryClient> telemetry;
    DeviceOperationList precedingOperations;
    std::shared_ptr<DownloadUtil> downloadUtil;
    // The map cache; empty: NonVol::mapCachePath().
    QString mapCachePath;
    ImageBuild build;
    // Free bytes of the volume holding a path; the file system's figure when unset.
    std::function<std::optional<quint64>(const QString& path)> freeSpace;
  };

  static std::shared_ptr<MapUpdateOperation> createOperationWithRequest(const MapOperationRequest& request,
                                                                        Services services);
  static std::shared_ptr<MapUpdateOperation> createDownloadOnlyOperationWithRequest(const MapOperationRequest& request,
                                                                                    Services services);
  ~MapUpdateOperation() override;

  // "MapUpdate-<update key>-<unit id>", operation type 2.
  static OperationToken createOperationTokenFromRequest(const MapOperationRequest& request);
  static QString createOperationNameForUpdate(const MapUpdateEx& update, const MapContentEx& map);
  // The content with that part number, else the recommended one.
  static MapContentExPtr mapToInstallForUpdate(const MapUpdateEx& update, const QString& partNumber);
  static QSet<QString> mapContentToHashTable(const MapContentEx& map);
  static quint64 totalSizeOfMap(const MapContentEx& map);
  // The map's size when it is built, and that of its first addition that is built.
  static quint64 getBuildSize(const MapContentEx& map);
  // The path below `basePath` where the manifest's image is built.
  static QString getBuiltLocalPathWithManifest(const ImageManifest& manifest, const QString& basePath);
  // Lower case, "\" and "/" trimmed from both ends, the other "\" as "/".
  static QString standardizePath(const QString& path);
  // The map's transfer to where the instructions put it; none for an empty path.
  static QList<TransferObject> mapTransferablesForInstructions(const InstallInstructions& instructions,
                                                               const QString& mapPath);
  // Downloaded additions as they are; the others with their built image as their file (those
  // without an image are left out).
  static QList<AdditionalContentExPtr> getAdditionsWithUpdatedSourcePaths(
      const QList<AdditionalContentExPtr>& additions, const QList<BuiltFile>& builtFiles);
  // The additions' transfers from the update's cache folder: a device name already taken (by the
  // map or an earlier addition) gets the digits 1 to 9 before its extension.
  QList<TransferObject> additionTransferablesForInstructions(const InstallInstructions& instructions,
                                                             const QList<AdditionalContentExPtr>& additions,
                                                             const MapUpdateEx& update) const;

  // The user's answer to the published prerequisites: a new run with it.
  void continueUpdateWithRequest(const ContinueMapUpdateRequest& answer);
  // One run; false when it stopped early, with the error when one is known.
  bool updateMapWithRequest(const MapOperationRequest& request, Error* error);

  const MapOperationRequest& initialRequest() const { return mInitialRequest; }
  QString cacheFolderForUpdate(const MapUpdateEx& update) const;
  bool isDownloadOnly() const { return !userInitiated(); }

  // MultithreadedDownloadDelegate
  void downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>& downloader) override;
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override {}
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  MapUpdateOperation(const MapOperationRequest& request, Services services, bool downloadOnly);
  std::shared_ptr<MapUpdateOperation> self();
  void runInBackground(MapOperationRequest request);
  void onInstallFailed(const std::optional<Error>& error);
  void setProgressForMap(const MapContentEx& map);

  // Downloads: false when the same part numbers were started before (nothing new started).
  bool startDownloads(const MapUpdateEx& update, const MapContentEx& map);
  bool downloadManifestAndFilesForUpdate(const MapUpdateEx& update, const MapContentEx& map, Error* error);
  bool downloadDeliverableFilesForUpdate(const MapUpdateEx& update, const MapContentEx& map, Error* error);
  static bool appendDeliverables(const MapContentEx& map, const QUrl& host, QList<FileInfoPtr>& files, Error* error);
  std::shared_ptr<MutableFileInfo> additionFileInfo(const AdditionalContentEx& addition, const QUrl& host,
                                                    Error* error) const;
  QUrl hostFor(const MapUpdateEx& update) const;
  void stopDownloader();

  // Builds.
  std::optional<QList<BuiltFile>> buildImageForUpdate(const MapUpdateEx& update, const MapContentEx& map,
                                                      const QList<AdditionalContentExPtr>& buildableAdditions,
                                                      Error* error);
  std::optional<QString> buildContentWithPartNumber(const QString& partNumber, quint64 fileSize,
                                                    const QString& basePath, Error* error);
  bool buildImageWithManifest(const ImageManifest& manifest, const QString& absoluteImagePath,
                              quint64 expectedBuildSize, Error* error);
  void cleanup();

  DeviceAgentPtr agent(const std::shared_ptr<XMLDevice>& device) const;

  const MapOperationRequest mInitialRequest;
  Services mServices;

  std::mutex mMutex;  // the downloader, the part numbers last started, the manifests, the calculator
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  std::optional<QSet<QString>> mLastStartedMapContentHashTable;
  bool mLastDownloadComplete = false;
  QList<ImageManifest> mManifests;
  std::shared_ptr<ProcessorProgressCalculator> mProgressCalculator;
  std::atomic<bool> mReportProgress{false};
};
