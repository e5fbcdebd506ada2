#pragma once
// Writes a set of files to a device in one transfer: bytes or computer files (data
// destinations) and files to download first (download destinations; those without a device
// path are left out). It downloads as soon as it is queued, while it waits for its turn, into
// its own folder of the content cache (<unit>-<GUID>), each file checked against its MD5, and
// checks the free space of every storage location it writes to (internal storage, or the SD
// card for volume 1) against what goes there before anything moves ("VastelErrorDomain" 103
// "The file(s) will not fit on the device."). With the device it writes the downloads, then the
// data, each group in the order given; it needs the device mounted then (206). Every destination
// must be a plain relative path, on the device and in the download folder alike (514 before
// anything is downloaded). Nothing to write: 201 "Nothing to transfer".
//
// Phases: 1, 4 while downloading, 11 when the downloads are done before the device is, 6, then
// 8, 9 or 10. The completion block runs once, whatever the end. The hunting-audio write runs one
// as a child, started and given the device directly.
//
// Threads: onStart runs on the queueing thread; the downloader calls back on its own; the device
// block waits for the downloads on a thread of its own.

#include "service/pellamService/operations/DownloadingFileOperation.h"

#include <functional>

class WriteHuntingFilesOperation : public DownloadingFileOperation {
 public:
  WriteHuntingFilesOperation(XMLDevicePtr device, DeviceFileServices services, QList<DataDestination> dataDestinations,
                             QList<DownloadDestination> downloadDestinations);

  const QList<DataDestination>& dataDestinations() const { return mDataDestinations; }
  const QList<DownloadDestination>& downloadDestinations() const { return mDownloadDestinations; }
  // The download folder; empty without download destinations.
  const QString& cachePath() const { return mCachePath; }
  // The download destinations with a device path, in order.
  QList<DownloadDestination> validDownloads() const;
  // Called once when the operation ends.
  void setCompletionBlock(std::function<void()> block);
  // The storage location of a destination's volume: 1 is the SD card, any other the internal one.
  static quint64 storageLocationOf(quint64 volume);

 protected:
  void onStart() override;
  void onUpdateEnded() override;
  void downloadsEnded() override;
  bool beforeDevice() override;
  void work(const XMLDevicePtr& device) override;
  bool mayWait() const override;
  QString operationClassName() const override { return QStringLiteral("WriteHuntingFilesOperation"); }

 private:
  WriteHuntingFilesOperation(XMLDevicePtr device, DeviceFileServices services, QList<DataDestination> data,
                             QList<DownloadDestination> downloads, const QString& guid);
  // False, with the reason, when a destination path could leave the device or the folder.
  bool checkDestinations(Error* error) const;

  const QList<DataDestination> mDataDestinations;
  const QList<DownloadDestination> mDownloadDestinations;
  const QString mCachePath;
  std::mutex mStateMutex;
  std::function<void()> mCompletionBlock;
  QList<TransferObject> mTransfers;
};
