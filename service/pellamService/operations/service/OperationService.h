#pragma once
// The one place where the service creates and queues device operations. It keeps one
// DeviceQueue per device unit id and one per updatable map SD card (made on first use, never
// removed); each queue forwards its operations' status and progress to the progress delegate
// (the client proxy). Each `queue...` entry point builds one kind of operation, puts it on the
// right queue and returns its token, or the error that kept it from being queued.
//
// The entry points are the families' (OperationQueueMethods, generated from the declaration each
// family keeps in its folder, <Family>.operations): each calls the queue maker its family names,
// with this service as the maker's QueueContext. What is written here is what every family shares:
// the queues, the look-ups and cancels, and the services the operations are made with.
//
// Threads: entry points run on the caller's thread (the IPC server's main thread, the sync
// manager) and return once the operation is queued and started. Queue look-ups hold the
// service's lock; cancels run outside it, on the caller's thread.

#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "core/device/DeviceRecords.h"
#include "core/updates/Garage.h"
#include "core/updates/SoftwareRequests.h"
#include "platform/Expected.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/DeviceFileServices.h"
#include "service/pellamService/operations/DeviceQueue.h"
#include "service/pellamService/operations/service/OperationQueueMethods.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QHash>
#include <QList>
#include <memory>
#include <mutex>

class CheckUpdatesScheduler;
class DeviceIO;
class OperationFactory;

// Shows the status item's tool tip (the application delegate); an empty text clears it.
class ToolTipPresenter {
 public:
  virtual ~ToolTipPresenter() = default;
  virtual void showToolTip(const QString& text) = 0;
};

// Type masks the service selects with.
inline constexpr quint64 kOperationUpdateMask = 0xC0006093;
inline constexpr quint64 kOperationSyncMask = 0x20C00;

class OperationService : public OperationQueueMethods {
 public:
  using DevicePtr = QueueContext::DevicePtr;
  using TokenResult = QueueContext::TokenResult;

  OperationService(std::weak_ptr<OperationProgressDelegate> progressDelegate, DeviceIO* deviceIO,
                   CheckUpdatesScheduler* updateRepo, std::shared_ptr<UsageTelemetryClient> telemetry);
  ~OperationService() override;
  OperationService(const OperationService&) = delete;
  OperationService& operator=(const OperationService&) = delete;

  DeviceIO* deviceIO() const override { return mDeviceIO; }
  CheckUpdatesScheduler* updateRepo() const override { return mUpdateRepo; }
  const std::shared_ptr<UsageTelemetryClient>& telemetry() const override { return mTelemetry; }
  std::shared_ptr<OperationFactory> operationFactory() const override { return mOperationFactory; }
  // The agents of the service's device I/O facade.
  DeviceAgentSource facadeAgents() const override;
  void setToolTipPresenter(std::weak_ptr<ToolTipPresenter> presenter);
  // What the firmware operations use (the update store, the update check's cache); the device
  // I/O defaults to the service's facade.
  void setFirmwareServices(FirmwareServices services);
  FirmwareServices firmwareServices() const;
  // What the sync uploads use (the sync manager, the device manager, notifications); the agents
  // default to the service's facade.
  void setSyncUploadEnvironment(SyncUploadEnvironment environment);
  SyncUploadEnvironment syncUploadEnvironment() const;
  // What the sync downloads, true-ups and ephemeris writes use; the agents default to the
  // service's facade and the delivered messages go to the update store.
  void setSyncDownloadEnvironment(SyncDownloadEnvironment environment);
  SyncDownloadEnvironment syncDownloadEnvironment() const;
  // What the device file operations use; the device I/O defaults to the service's facade.
  void setDeviceFileServices(DeviceFileServices services);
  DeviceFileServices deviceFileServices() const override;

  // ---- Queueing ----
  // Puts the operation on the queue (made when missing), which starts it, and posts
  // kOperationStartedNotification; the operation's token, or why it was refused.
  TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, quint32 unitID) override;
  TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, const QString& uniqueCardId) override;
  std::shared_ptr<DeviceQueue> getQueueForDevice(quint32 unitID);
  std::shared_ptr<DeviceQueue> getQueueForUpdatableSdCard(const QString& uniqueCardId);

  // ---- Look-ups and control ----
  // True when any queue holds an operation (queued, running or relinquished).
  bool isRunning() const;
  qsizetype getRunningOperationsCount(quint64 mask) const override;
  DeviceOperationList getRunningOperations(quint64 mask, quint32 unitID) override;
  // The OR of the type bits of the device's operations.
  quint64 runningOperationTypesForDevice(quint32 unitID);
  std::optional<DeviceOpProgress> progressOfOperation(const OperationToken& token, quint32 unitID);
  std::shared_ptr<DeviceOperation> getOperation(const OperationToken& token, quint32 unitID) override;
  void cancelOperation(const OperationToken& token, quint32 unitID);
  void cancelOperation(const OperationToken& token, const QString& uniqueCardId);
  void cancelOperationsOfType(quint64 mask, quint32 unitID);
  // Cancels every operation of every queue (every type bit).
  void cancelAllOperations();

 private:
  QList<std::shared_ptr<DeviceQueue>> allQueues() const;
  TokenResult enqueueOn(const std::shared_ptr<DeviceQueue>& queue, const std::shared_ptr<DeviceOperation>& operation,
                        const QVariant& queueKey);
  // Shows "Updating" or "Syncing" while a queue holds such an operation; clears it otherwise.
  void operationStatusChanged();

  const std::weak_ptr<OperationProgressDelegate> mProgressDelegate;
  DeviceIO* const mDeviceIO;
  CheckUpdatesScheduler* const mUpdateRepo;
  const std::shared_ptr<UsageTelemetryClient> mTelemetry;

  mutable std::recursive_mutex mQueuesLock;
  QHash<quint32, std::shared_ptr<DeviceQueue>> mDeviceQueues;
  QHash<QString, std::shared_ptr<DeviceQueue>> mCardQueues;
  QList<std::shared_ptr<DeviceQueue>> mQueueOrder;  // in order of creation
  std::weak_ptr<ToolTipPresenter> mToolTipPresenter;
  FirmwareServices mFirmwareServices;
  SyncUploadEnvironment mSyncUploadEnvironment;
  SyncDownloadEnvironment mSyncDownloadEnvironment;
  DeviceFileServices mDeviceFileServices;
  // The sub-operations of the operations it makes.
  const std::shared_ptr<OperationFactory> mOperationFactory;
  QString mShownToolTip;
  platform::NotificationObserver mStatusObserver;
};
