#pragma once
// Uploads some of a device's own files (assets) to the addresses its consented upload settings
// name, and deletes a file from the device once at least one address accepted it when the
// settings ask for that. Only addresses that need no sign-in are used, and only over https
// (or to a loopback host, for local tests): other addresses are refused and logged.
//
// One collector per device-attached operation: collectAssets() returns at once and the work
// runs on a background thread, one file and one address at a time; cancel() stops it before
// the next data type or file.

#include "service/pellamService/reporting/ReportingNeighbours.h"

#include <QDateTime>
#include <QUrl>
#include <atomic>

class AssetCollector : public std::enable_shared_from_this<AssetCollector> {
 public:
  static constexpr double kUploadTimeoutSeconds = 15.0;

  // initWithDevice: the reporting environment's device I/O and upload settings unless given.
  static std::shared_ptr<AssetCollector> create(
      ReportDevicePtr device, std::shared_ptr<ReportDeviceIO> io = ReportingEnvironment::deviceIO(),
      std::shared_ptr<UploadSettingsSource> settings = ReportingEnvironment::uploadSettingsSource());

  // `finished`, when given, runs once when the collection has ended, however it ended.
  void collectAssets(std::function<void()> finished = {});
  void cancel() { mIsCanceled = true; }
  bool isCanceled() const { return mIsCanceled; }

  // The device-relative paths of the files to upload for the entry, or nothing.
  std::optional<QStringList> findAssetFiles(const AssetUploadSetting& entry);
  void readAndSendAsset(const AssetUploadSetting& entry, const QStringList& files);
  // Uploads one file to one address and waits for the answer; true when it was delivered.
  bool sendAssetToServer(const QByteArray& file, const QString& name, const QUrl& url, const QString& path);

  // "<name without extension>-[yyyy-MM-dd]HH.mm.ss.<extension>" for the file at that time.
  static QString uploadName(const QString& path, const QDateTime& time);

 private:
  AssetCollector(ReportDevicePtr device, std::shared_ptr<ReportDeviceIO> io,
                 std::shared_ptr<UploadSettingsSource> settings)
      : mDevice(std::move(device)), mIO(std::move(io)), mSettings(std::move(settings)) {}
  void collect(const QList<AssetUploadSetting>& settings);

  ReportDevicePtr mDevice;
  std::shared_ptr<ReportDeviceIO> mIO;
  std::shared_ptr<UploadSettingsSource> mSettings;
  std::atomic<bool> mIsCanceled{false};
};
