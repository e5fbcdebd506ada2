#pragma once
// Installs a map release offered for the computer into the maker's map folder ("Dodoze/Maps" in
// the user's data folder). It runs in the device's queue but never needs the device mounted.
//
// On start it reads the update's download manifest and downloads the files it lists into the
// update's folder of the map cache (each file once; files already there with their MD5 are kept)
// while it waits for its turn (barrier 1, phase 4). With its turn it takes the first map bundle
// by name ("IMG/<name>.qmap", a folder) and copies it into the map folder under a temporary name
// that is renamed into place once the whole bundle is there, so an installed copy of the same
// name survives a failed copy (phase 6). Success records the update's part number as installed
// for the device (phase 8).
//
// The manifest's address and host must be https (or plain http to this computer) and the
// update's key one folder name, else the install fails before any request.

#include "core/util/FileMover.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <memory>
#include <mutex>

class CheckUpdatesScheduler;
class XMLDevice;

class ComputerUpdateOperation : public AbstractDeviceOperation,
                                public MultithreadedDownloadDelegate,
                                public FileMoveDelegate {
 public:
  // `updateRepo` records the install; it may be null (nothing recorded). `movers` null: plain
  // file movers.
  ComputerUpdateOperation(std::shared_ptr<const ComputerMapUpdateEx> update, std::shared_ptr<XMLDevice> device,
                          CheckUpdatesScheduler* updateRepo, std::shared_ptr<UsageTelemetryClient> telemetry = {},
                          std::shared_ptr<FileMoverFactory> movers = {});
  ~ComputerUpdateOperation() override;

  // "ComputerMap-<update key>-<unit id>", operation type 16.
  static OperationToken tokenFor(const ComputerMapUpdate& update, quint32 unitID);
  // The computer's map folder.
  static QString mapsFolder();
  // The update's download folder in the map cache.
  QString downloadFolder() const;
  // The first "qmap" bundle (by name) of the download folder's "IMG"; nothing with the listing's
  // error, or with an error when there is none.
  std::optional<QString> mapBundlePath(Error* error) const;

  // MultithreadedDownloadDelegate
  void downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>&) override {}
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;
  // FileMoveDelegate
  void fileMoveProgress(double percent) override;
  void fileMoveComplete() override;
  void fileMoveFailedWithError(const Error& error) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  std::shared_ptr<ComputerUpdateOperation> self();
  void downloadManifestAndFiles();
  void installUpdatesToComputer();

  const std::shared_ptr<const ComputerMapUpdateEx> mUpdate;
  CheckUpdatesScheduler* const mUpdateRepo;
  const std::shared_ptr<FileMoverFactory> mMovers;

  std::mutex mMutex;  // the downloader, the file mover and the calculator
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  std::shared_ptr<FileMover> mFileMover;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
};
