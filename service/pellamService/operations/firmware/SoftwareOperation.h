#pragma once
// Downloads one firmware update and writes it to one device. The download starts as soon as the
// operation starts, whether or not it has the device; the downloaded file is copied into the
// private folder of stripped files and its software header is removed there; once the operation
// has the device it writes the file: the downloaded file itself under "FIRMWARE_<region>" to a
// packet-protocol USB device, the stripped copy under that name to ANT devices, and the stripped
// copy at the update's path to every other device (the device agent writes it under a temporary
// name and renames it when complete). A transfer that fails because the device is not found
// (802) is tried again at once, three attempts in all.
//
// A download-only operation (not user-initiated, started by the background downloads) ends in
// phase 8 right after the download and the strip: it never waits for the device and is never
// recorded. Every other operation that ends in phase 8, or is cancelled while its copy runs to its
// end, records its update in the update store as written to the device.
//
// Threads: onStart runs on the starting thread; the downloader calls back on the main thread;
// the preparation and the device part run on the shared thread pool and block there.

#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <atomic>

class SoftwareOperation : public AbstractDeviceOperation,
                          public MultithreadedDownloadDelegate,
                          public ProgressDelegate {
 public:
  // Attempts of a transfer that fails because the device is not found.
  static constexpr int kTransferAttempts = 3;
  static constexpr qint64 kDeviceNotFoundCode = 802;
  // An automatic install on an ANT activity tracker gives up when its file was ready more than
  // this many seconds after it got the device.
  static constexpr double kAutomaticAntTimeLimit = 4.0;

  struct Options {
    DeviceOperationList requiredOperations;
    bool automatic = false;
    bool userInitiated = true;
  };

  SoftwareOperation(FirmwareUpdate update, XMLDevicePtr device, Options options, FirmwareServices services);
  ~SoftwareOperation() override;

  // The download-only form for the background downloads.
  static std::shared_ptr<SoftwareOperation> downloadOnly(FirmwareUpdate update, XMLDevicePtr device,
                                                         FirmwareServices services);

  // "Software-<part number>-<unit id>", type 1.
  static OperationToken tokenFor(const FirmwareUpdate& update, quint32 unitID);

  const FirmwareUpdate& update() const { return mUpdate; }
  bool automatic() const { return mAutomatic; }
  // The update's download folder; empty when its key cannot name a folder.
  const QString& cachePath() const { return mCachePath; }
  // The header-stripped copy once prepared, else empty. An install to a volume makes none: the
  // device's file is copied from the download, from the kept data's offset on.
  QString strippedPath() const;
  qint64 region() const { return mRegion.load(); }
  // Where the kept data starts in the downloaded file, once prepared.
  quint64 payloadOffset() const { return mPayloadOffset.load(); }
  ProcessorProgressCalculator& progressCalculator() { return *mCalculator; }
  const FirmwareServices& services() const { return mServices; }

  // MultithreadedDownloadDelegate
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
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
  void prepareFile();
  void installOnDevice();
  // The transfer object for the device's mount type; nothing when the paths are refused.
  std::optional<TransferObject> transferObjectFor(qint32 mountType, Error* error) const;
  // Whether a source that is the download still has the update's size and MD5 (a copy of the
  // operation's own passes); the error says otherwise.
  bool downloadStillIntact(const QString& path, Error* error) const;
  void scheduleEject(const MountPointPtr& mountPoint);
  // Records the update as written to the device; the update store tells when the device has
  // installed it (once it reports its version).
  void recordOnTheDevice();
  XMLDevicePtr xmlDevice() const;
  std::shared_ptr<SoftwareOperation> self();

  const FirmwareUpdate mUpdate;
  const bool mAutomatic;
  const FirmwareServices mServices;
  const QString mCacheRoot;
  const QString mCachePath;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;

  mutable std::mutex mStateMutex;
  std::shared_ptr<MultithreadedDownloader> mDownloader;  // while the download runs
  QString mStrippedPath;
  std::atomic<qint64> mRegion{0};
  std::atomic<quint64> mPayloadOffset{0};
};
