#pragma once
// Puts downloadable content on a device: the safety-camera regions, the files of bought content
// (with their further downloads) and the files of a content update that one request carries.
//
// On start the operation picks the items the device takes (the first of an item's data types the
// device declares) and downloads them into a folder of its own while it waits for its turn
// (barrier 1). With the device it decides where the content goes: internal storage when it fits
// there (a file already at an item's destination counts as free) and internal installs are
// allowed, else the SD card when the device has one that fits, takes the card's size and is
// writable and card installs are allowed; otherwise it asks the user (an InstallDLCResponse under
// "progress_dlc_prerequisites", barrier 16) or fails (103). It never overwrites an existing
// pre-programmed map file (106), copies the content in one transfer, leaves the marker file in
// the map folder and records an installed safety-camera update. Its download folder goes when the
// operation ends.
//
// Download addresses must be https or plain http to this computer, and a download id one file
// name, else the item is refused before any request.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/DLC/DLCInstallRequests.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"

#include <memory>
#include <mutex>

class CheckUpdatesScheduler;
class XMLDevice;

class InstallDLCOperation : public AbstractDeviceOperation, public MultithreadedDownloadDelegate {
 public:
  struct Services {
    DeviceAgentSource deviceIO;  // null: the device I/O facade
    CheckUpdatesScheduler* updatesScheduler = nullptr;
    std::shared_ptr<UsageTelemetryClient> telemetry;
    std::shared_ptr<MultithreadedDownloaderFactory> downloaderFactory;  // null: plain downloaders
    QString contentFolder;                                              // empty: "<app support>/Content"
  };

  // One file to install, whichever kind of content it comes from.
  struct Item {
    std::shared_ptr<const DLCContentItem> content;
    std::optional<QUrl> url;
    QString md5;
    quint64 size = 0;
    QString downloadID;
  };

  // Where an install goes and what the user must be asked first.
  struct InstallDLCInfo {
    bool readyToInstall = false;
    quint64 location = kStorageLocationInternal;
    QList<Prerequisite> prerequisites;
  };

  InstallDLCOperation(InstallDLCRequest request, std::shared_ptr<XMLDevice> device, Services services);
  ~InstallDLCOperation() override;

  const InstallDLCRequest& initialRequest() const { return mInitialRequest; }
  const QString& tempDownloadPath() const { return mTempDownloadPath; }

  // The items of the request the device takes: safety-camera regions, bought content (with the
  // further downloads of each, also of one the device does not take), content-update files.
  static QList<Item> compatibleContentInRequest(const InstallDLCRequest& request, const XMLDevice& device);
  static quint64 totalSizeForContent(const QList<Item>& items);
  // The device's container of the first of the item's data types it declares.
  static std::optional<DataTypeContainer> dataTypeForDevice(const XMLDevice& device, const DLCContentItem& item);
  // The same among the containers that may go to the card, else dataTypeForDevice.
  static std::optional<DataTypeContainer> sdDataTypeForDevice(const XMLDevice& device, const DLCContentItem& item);
  static bool isSDCompatible(const DataTypeContainer& container);
  // "<download id>.<extension of the address>"; none when the download id is not one file name.
  static std::optional<QString> tempFileNameForDLCItem(const Item& item);

  void continueUpdateWithRequest(const ContinueInstallDLCRequest& answer);

  // MultithreadedDownloadDelegate
  void downloadProgress(quint64 doneKB, quint64 totalKB, double speed) override;
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64 transferredKB) override;
  void fileDownloadFailedWithError(const Error& error) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override;

 private:
  InstallDLCOperation(InstallDLCRequest request, std::shared_ptr<XMLDevice> device, Services services,
                      const QString& guid);
  std::shared_ptr<InstallDLCOperation> self();
  void updateDLCWithRequest(const InstallDLCRequest& request);
  void doUpdateDLCWithRequest(const InstallDLCRequest& request);
  std::optional<InstallDLCInfo> checkPrerequisitesWithRequest(const InstallDLCRequest& request,
                                                              const QList<Item>& content);
  bool installFits(quint64 location, const QList<Item>& content, bool* checkFailed, Error* error);
  std::optional<quint64> sizeOfRemovableContent(const QList<Item>& content, quint64 location, Error* error);
  std::optional<QString> destinationOf(const Item& item, quint64 location) const;
  void notifyPrerequisites(const QList<Prerequisite>& prerequisites);
  DeviceAgentPtr agent() const;
  // Takes the downloader and stops it, no longer its delegate.
  void stopDownloader();

  const InstallDLCRequest mInitialRequest;
  const std::shared_ptr<XMLDevice> mDevice;
  Services mServices;
  QString mTempDownloadPath;

  std::mutex mMutex;  // the calculator and the downloader
  std::shared_ptr<ProcessorProgressCalculator> mProgressCalculator;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
};
