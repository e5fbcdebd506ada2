#pragma once
// Installs one regional-section map offer on a unit that takes its maps through a removable
// volume: the volume of its mount point, or one the user chooses when that one does not suit.
//
// The offer's files (one per part number, sections and their additional content, each to the
// place the unit's data type of its content type names) download into
// "<regional cache>/<update key>/<part number>/<file name>" from the start, while the operation
// waits for the unit (barrier 1). With the unit: room on the computer, then the space loop: the
// projection of the files onto the volume; a unit volume of its own (type 3, writable) that
// cannot take them fails at once with 103; a transfer volume that is too small, larger than
// 32,000,000,000 bytes or locked is put to the user under "progress_map_prerequisites" (barrier
// 16) and continueWithVolume() goes on with the volume the user chose, projected anew. Then it
// waits for the downloads (phase 4), builds the update script and its check file when the unit
// declares "ManifestTmf", deletes the replaced files and copies everything with one file mover
// (barrier 2048, phase 6), records the install rate and succeeds (phase 8). Cancelling stops the
// downloader and the file mover.
//
// Part numbers, file names from download addresses and the update key become paths on the
// computer: each must be one name. Destinations must be relative paths without "..", and
// download addresses https or plain http to this computer; a file that breaks this is left out.

#include "core/services/brindle/BrindleRecords.h"
#include "core/util/FileMover.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"
#include "service/pellamService/operations/brindle/BrindleProjector.h"

#include <memory>
#include <mutex>

class DownloadUtil;
class XMLDevice;

// The transfer barrier: set from just before the copy until it completes.
inline constexpr quint64 kBarrierBrindleTransfer = kBarrierFirstCustom;
// The largest transfer volume the units take, in bytes.
inline constexpr quint64 kBrindleMaxVolumeBytes = 32000000000ull;

class BrindleMapUpdateOperation : public AbstractDeviceOperation,
                                  public MultithreadedDownloadDelegate,
                                  public FileMoveDelegate {
 public:
  struct Services {
    DeviceOperationList precedingOperations;
    std::shared_ptr<DownloadUtil> downloadUtil;  // null: a full computer disk fails the install
    std::shared_ptr<BrindleProjector> projector;
    std::shared_ptr<FileMoverFactory> movers;
    std::shared_ptr<UsageTelemetryClient> telemetry;
    // The regional-map cache; empty: NonVol::brindleCachePath().
    QString cachePath;
    // Free bytes of the computer's volume holding a path; the file system's figure when unset.
    std::function<std::optional<quint64>(const QString& path, Error* error)> computerFreeSpace;
  };

  BrindleMapUpdateOperation(std::shared_ptr<XMLDevice> device, BrindleMapInstallRequest request, Services services);
  ~BrindleMapUpdateOperation() override;

  // "BrindleMapUpdate-<update key>-<unit id>", operation type 0x200000000.
  static OperationToken createTokenFromUpdate(const BrindleMapUpdate& update, quint32 unitID);
  // The offer's files, one per part number, in offer order.
  static QList<BrindleMapFile> flatten(const BrindleMapUpdate& update, const XMLDevice& device);
  // Where the unit keeps files of the data type (the file name, or the data type's own, with the
  // data type's extension, in its folder); nothing, logged, when it takes none.
  static std::optional<QString> buildPath(const QString& dataType, const QString& fileName, const XMLDevice& device,
                                          const QString& logPrefix = {});

  const BrindleMapInstallRequest& initialRequest() const { return mRequest; }
  const QList<BrindleMapFile>& files() const { return mFiles; }
  QString downloadFolder() const { return mDownloadFolder; }
  // Each file to its destination, with a ".chk" of its MD5 beside it when asked.
  QList<ImmutableTransferObject> getTransfers(const QList<BrindleMapFile>& files, bool includeCheckFile) const;
  // The volume the user chose, while the operation waits for install options; ignored otherwise.
  void continueWithVolume(const QString& volumeRoot);

  // MultithreadedDownloadDelegate
  void downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>& downloader) override;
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
  void onAllowDeviceAccess() override {}
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  std::shared_ptr<BrindleMapUpdateOperation> self();
  bool updateMapWithRequest(Error* error);
  // False with the error when room cannot be made; `complete` when the operation ended meanwhile.
  bool checkComputerFreeSpace(quint64 total, bool* complete, Error* error);
  void downloadFiles();
  void deleteFiles(const QStringList& paths);

  const BrindleMapInstallRequest mRequest;
  Services mServices;
  const QList<BrindleMapFile> mFiles;
  const QString mDownloadFolder;

  std::mutex mMutex;  // the downloader, the file mover, the calculator and the chosen volume
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  std::shared_ptr<FileMover> mFileMover;
  QString mContinuationVolumeRoot;
};
