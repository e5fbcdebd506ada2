#pragma once
// The queue of one device unit id (or one updatable map SD card) inside the operation service:
// an OperationQueue that decides which operation has the device, and the delegate of every
// operation in it, forwarding status and progress to the service's progress delegate (the
// client proxy) on the main thread.

#include "service/pellamService/operations/OperationQueue.h"

#include <memory>

// Receives the status and progress of every queue (the client proxy), on the main thread.
class OperationProgressDelegate {
 public:
  virtual ~OperationProgressDelegate() = default;
  virtual void operationStatusChanged(const DeviceOpProgress& progress, quint32 unitID) = 0;
  virtual void operationProgressChanged(const DeviceOpProgress& progress, quint32 unitID) = 0;
  virtual void operationStatusChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) = 0;
  virtual void operationProgressChanged(const DeviceOpProgress& progress, const QString& uniqueCardId) = 0;
};

class DeviceQueue : public DeviceOpDelegate, public std::enable_shared_from_this<DeviceQueue> {
 public:
  static std::shared_ptr<DeviceQueue> createForDevice(quint32 unitID,
                                                      std::weak_ptr<OperationProgressDelegate> delegate);
  static std::shared_ptr<DeviceQueue> createForUpdatableSdCard(const QString& uniqueCardId,
                                                               std::weak_ptr<OperationProgressDelegate> delegate);

  bool isUpdatableSdCard() const { return mIsUpdatableSdCard; }
  quint32 unitID() const { return mUnitID; }
  const QString& uniqueCardId() const { return mUniqueCardId; }
  const std::shared_ptr<OperationQueue>& queue() const { return mQueue; }

  // Becomes the operation's delegate and hands it to the operation queue; false, with the
  // queue's reason in `error`, when the queue refuses it.
  bool enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, Error* error = nullptr);

  // Passes the status on, posts kOperationStatusChangedNotification and, for a complete
  // operation, kOperationCompleteNotification.
  void operationStatusChanged(const DeviceOpProgress& progress) override;
  void operationProgressChanged(const DeviceOpProgress& progress) override;

 private:
  DeviceQueue(bool isUpdatableSdCard, quint32 unitID, QString uniqueCardId,
              std::weak_ptr<OperationProgressDelegate> delegate);

  const bool mIsUpdatableSdCard;
  const quint32 mUnitID;
  const QString mUniqueCardId;
  const std::shared_ptr<OperationQueue> mQueue;
  const std::weak_ptr<OperationProgressDelegate> mDelegate;
};
