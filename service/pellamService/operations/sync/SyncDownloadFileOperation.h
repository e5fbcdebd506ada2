#pragma once
// Delivers one queued file to a device: downloads it from the fitness web service into the
// device's "PendingSyncDownloads" folder (or takes a file already on the computer), writes it to
// the device once its parent gives it device access, removes the computer copy, records the
// time of the last fitness-service sync and tells the service the message was received.
//
// The download starts with the operation, long before the device is given, so that the
// children of a download sync fetch side by side while only their writes take turns.
//
// A message of the service's queue that another download took as well (the sync started when the
// device is attached and a watch app's own install) is written once (QueuedMessageDeliveries):
// the download that comes second to the device takes the file the first wrote, and neither a
// second copy nor a second acknowledgement follows.
//
// Only 204, 404 and an empty 200 mean the service has nothing to deliver: the message is then
// acknowledged without a write. Any other answer that is not a 2xx with a body fails the file
// without an acknowledgement, so the queued item stays for a later sync. A download address (a
// message's absolute URL, a redirect) outside the fitness service's hosts (upload_hosts) fails
// before anything is sent or signed for it.
//
// Threads: the download runs on the request layer's network thread; the write and everything
// after it on the shared pool. The parent's completion handler runs where the final phase is set.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/WholeFile.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/query/sync/DeviceMessages.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <mutex>

class DeviceAgent;
class QNetworkReply;
class QueuedMessageDelivery;
class QFile;

// The folder of downloads inside the device's folder on the computer.
inline const QString kPendingSyncDownloadsFolderName = QStringLiteral("PendingSyncDownloads");

// What the download sync's operations use; the service sets it once.
struct SyncDownloadEnvironment {
  // The device agents (null: the shared device I/O facade's).
  std::function<std::shared_ptr<DeviceAgent>(const MountPointPtr&)> agents;
  // Stores the time of the device's last fitness-service sync.
  std::function<void(const QDateTime& date, quint32 unitID)> setLastKinexaSync;
  // Told of every delivered message (the update scheduler).
  std::function<void(const DeviceFileMessage& message, quint32 unitID)> syncDownloadComplete;
  // The watch-app settings operations, which the download sync starts and gives the device
  // itself (null: a watch-app step that needs one fails).
  std::function<std::shared_ptr<DeviceOperation>(const std::shared_ptr<XMLDevice>& device)> readAppSettings;
  std::function<std::shared_ptr<DeviceOperation>(const std::shared_ptr<XMLDevice>& device,
                                                 const WriteAppSettingsRequest& request,
                                                 const ReadAppSettingsResponse& current)>
      writeAppSettings;

  // The agent of the mount point: the given source's, else the shared device I/O facade's.
  std::shared_ptr<DeviceAgent> agentFor(const MountPointPtr& mountPoint) const;
};

class SyncDownloadFileOperation : public AbstractDeviceOperation, public ProgressDelegate {
 public:
  // Nothing, with the keychain's error (its type and display name added), when the device has
  // no fitness-service sign-in.
  static std::shared_ptr<SyncDownloadFileOperation> create(std::shared_ptr<XMLDevice> device, DeviceFileMessage message,
                                                           SyncDownloadEnvironment environment, Error* error = nullptr);
  ~SyncDownloadFileOperation() override;

  // "SyncDownloadFile-<unit id>-<message id>", operation type 1024.
  static OperationToken tokenFor(quint32 unitID, quint64 messageID);

  const DeviceFileMessage& fileMessage() const { return mMessage; }
  // The file's name on the device, once its path was made.
  QString fileName() const;
  const QString& localPath() const { return mLocalPath; }
  bool shouldSilentlyAcknowledge() const { return mSilentAck; }

  // ProgressDelegate: the device write.
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override {}

 private:
  SyncDownloadFileOperation(std::shared_ptr<XMLDevice> device, DeviceFileMessage message,
                            SyncDownloadEnvironment environment, OAuthInfo oauth);
  std::shared_ptr<SyncDownloadFileOperation> self();
  void fail(const Error& error);
  void startDownload();
  void downloadFinished(QNetworkReply* reply);
  void finishDownloadTask();
  void writeToDevice();
  void acknowledge();
  // False (with the error) for a watch app whose size or MD5 is not what the store named.
  bool appFileMatches(Error* error) const;

  const DeviceFileMessage mMessage;
  const SyncDownloadEnvironment mEnvironment;
  const std::shared_ptr<XMLDevice> mDevice;
  const OAuthInfo mOAuth;
  const bool mLocalFile;
  QString mLocalDir;
  QString mLocalPath;
  std::shared_ptr<ProcessorProgressCalculator> mCalculator;
  std::atomic<bool> mSilentAck{false};
  // The record shared with the other downloads of the same queued message (null for a file of
  // the computer and for one the service asks no acknowledgement of).
  const std::shared_ptr<QueuedMessageDelivery> mDelivery;

  mutable std::mutex mMutex;
  QString mFileName;                               // guarded by mMutex
  QNetworkReply* mReply = nullptr;                 // network thread only
  std::unique_ptr<platform::WholeFile> mPartFile;  // network thread only
  quint64 mDownloaded = 0;                         // network thread only: the bytes written
};
