#pragma once
// The follow-up of an upload sync: once the device's upload sync succeeded, reads the device's
// message queue for a "true_up" message (an adjustments file, delivered through a single
// queued-file download) or a "check_back" message (a FIT file naming when to look again). The
// check-back file is acknowledged; an ANT device then gets the file written, any other device
// waits until the named time and reads the queue again.
//
// The wait is a main-thread timer of 0.25 s that a cancel stops; the queue is read at most once
// every 5 seconds, however early the named time; each check-back file's time is its own (a file
// without one waits no time). The check-back address must be one of the fitness service's
// (upload_hosts); nothing is signed or fetched for another.
//
// Threads: the wait for the upload runs on the shared pool; the queue answers on the request
// layer's background queue, the check-back download on the network thread, the timer ticks on
// the main thread; the device write on the pool.

#include "core/sync/SyncRecords.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/OperationFactory.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <mutex>

// The true-up waits for the upload sync it follows.
inline constexpr quint64 kCustomSyncUploadBarrier = 2048;

class TrueUpOperation : public AbstractDeviceOperation, public DeviceOpDelegate {
 public:
  TrueUpOperation(const TrueUpRequest& request, std::shared_ptr<XMLDevice> device,
                  std::shared_ptr<DeviceOperation> syncUploadOperation, SyncDownloadEnvironment environment,
                  std::shared_ptr<OperationFactory> operationFactory);
  ~TrueUpOperation() override;

  // "TrueUpOperation-<unit id>-<UUID>", operation type 0x100000000.
  static OperationToken newToken(quint32 unitID);
  // The message to handle: a check-back wins over a true-up; of several, the last.
  static std::optional<DeviceFileMessage> getTrueUpFileFromMessages(const DeviceFileMessages& messages);

  // The shortest time between two reads of the queue (5 s).
  void setMinimumQueueInterval(double seconds) { mMinimumQueueInterval = seconds; }
  double checkbackDelay() const { return mCheckbackDelay; }
  // How many times the queue was read.
  int queueReads() const { return mQueueReads.load(); }

  // DeviceOpDelegate: the child download.
  void operationStatusChanged(const DeviceOpProgress& progress) override;
  void operationProgressChanged(const DeviceOpProgress& progress) override;

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override {}
  void onCancel() override;
  void onUpdateEnded() override;

 private:
  std::shared_ptr<TrueUpOperation> self();
  void onOtherOperationComplete(const platform::Notification& notification);
  void waitForUpload();
  void getKinexaQueueMessages();
  void downloadAdjustmentsFile(const DeviceFileMessage& message);
  void setupCheckBack(const DeviceFileMessage& message);
  void checkBackFileArrived(const DeviceFileMessage& message, const std::optional<QByteArray>& body,
                            const std::optional<Error>& error);
  void scheduleTick();
  void checkBackTimerTick();
  void writeCheckbackToDevice(const QByteArray& data, const DeviceFileMessage& message);

  const std::shared_ptr<XMLDevice> mDevice;
  const OAuthInfo mOAuth;
  const std::shared_ptr<DeviceOperation> mSyncUploadOperation;
  const SyncDownloadEnvironment mEnvironment;
  const std::shared_ptr<OperationFactory> mOperationFactory;
  platform::NotificationObserver mCompleteObserver;

  double mMinimumQueueInterval = 5.0;
  std::atomic<int> mQueueReads{0};
  // The check-back wait: written by one step at a time (download, then the main thread).
  double mCheckbackDelay = 0;
  QDateTime mStartDate;
  QDateTime mLastQueueRead;
  std::atomic<bool> mTimerRunning{false};
  std::mutex mChildMutex;
  std::shared_ptr<DeviceOperation> mChild;  // guarded by mChildMutex
};
