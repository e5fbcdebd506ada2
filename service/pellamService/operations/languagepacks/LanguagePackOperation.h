#pragma once
// Installs one language pack on a device: downloads every file of the pack (its software parts
// and the locale's map content) into "<cache>/LanguagePacks/LP-<locale>", strips the software
// header of the software parts, writes everything to the device in one pass and adds the locale
// to the device's language-pack list. A failed or canceled operation removes its download folder.
//
// Names and paths from the server (the parts' paths, the content's file names) are refused
// when they could lead out of their folders; a content whose data type the device lacks, or
// whose map update is unknown, is passed over with a warning.
//
// Threads: onStart runs on the starting thread; the downloader calls back on the main thread;
// the device part runs on the shared thread pool and blocks there.

#include "core/updates/FirmwareUpdate.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <mutex>

class LanguagePackOperation : public AbstractDeviceOperation,
                              public MultithreadedDownloadDelegate,
                              public ProgressDelegate {
 public:
  LanguagePackOperation(MutableLanguagePackUpdate pack, XMLDevicePtr device, FirmwareServices services);
  ~LanguagePackOperation() override;

  // "LanguagePack-<locale>-<unit id>", type 32.
  static OperationToken tokenFor(const LanguagePackUpdate& pack, quint32 unitID);
  // The storage a file with this download id goes to: "media" 4, "sd" 2, else internal (1).
  static quint64 locationForDownloadId(const XMLDevice& device, const QString& downloadId);

  const MutableLanguagePackUpdate& pack() const { return mPack; }
  // The download folder; empty when the pack's key cannot name a folder.
  const QString& cachePath() const { return mCachePath; }
  QList<TransferObject> filesToInstall() const;

  // MultithreadedDownloadDelegate
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr& file) override;
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;
  // ProgressDelegate (the device transfer)
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override;

 private:
  // The download list; none when a name of the pack is refused.
  std::optional<QList<FileInfoPtr>> createFiles(Error* error);
  void installOnDevice();
  void cleanupCache();
  void stopDownloader();
  std::shared_ptr<LanguagePackOperation> self();

  const MutableLanguagePackUpdate mPack;
  const FirmwareServices mServices;
  const QString mCachePath;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;

  mutable std::mutex mStateMutex;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  QList<FirmwareUpdate> mFilesToProcess;
  QList<TransferObject> mFilesToInstall;
};
