#include "service/pellamService/operations/DeviceQueue.h"

#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/OperationNotifications.h"

DeviceQueue::DeviceQueue(bool isUpdatableSdCard, quint32 unitID, QString uniqueCardId,
                         std::weak_ptr<OperationProgressDelegate> delegate)
    : mIsUpdatableSdCard(isUpdatableSdCard),
      mUnitID(unitID),
      mUniqueCardId(std::move(uniqueCardId)),
      mQueue(OperationQueue::create()),
      mDelegate(std::move(delegate)) {}

std::shared_ptr<DeviceQueue> DeviceQueue::createForDevice(quint32 unitID,
                                                          std::weak_ptr<OperationProgressDelegate> delegate) {
  return std::shared_ptr<DeviceQueue>(new DeviceQueue(false, unitID, QString(), std::move(delegate)));
}

std::shared_ptr<DeviceQueue> DeviceQueue::createForUpdatableSdCard(const QString& uniqueCardId,
                                                                   std::weak_ptr<OperationProgressDelegate> delegate) {
  return std::shared_ptr<DeviceQueue>(new DeviceQueue(true, 0, uniqueCardId, std::move(delegate)));
}

bool DeviceQueue::enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, Error* error) {
  if (operation) operation->setDelegate(weak_from_this());
  const bool queued = mQueue->enqueue(operation, error);
  if (!queued && operation) operation->setDelegate({});
  return queued;
}

void DeviceQueue::operationStatusChanged(const DeviceOpProgress& progress) {
  if (const auto delegate = mDelegate.lock()) {
    if (mIsUpdatableSdCard) {
      delegate->operationStatusChanged(progress, mUniqueCardId);
    } else {
      delegate->operationStatusChanged(progress, mUnitID);
    }
  }
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(kOperationStatusChangedNotification, {}, {}, this);
  if (!progress.isComplete()) return;
  QVariantMap object{{kNotificationProgressKey, QVariant::fromValue(progress)}};
  if (mIsUpdatableSdCard) {
    object.insert(kNotificationUniqueIDKey, mUniqueCardId);
  } else {
    object.insert(kNotificationUnitIDKey, mUnitID);
  }
  center.post(kOperationCompleteNotification, object, {}, this);
}

void DeviceQueue::operationProgressChanged(const DeviceOpProgress& progress) {
  const auto delegate = mDelegate.lock();
  if (!delegate) return;
  if (mIsUpdatableSdCard) {
    delegate->operationProgressChanged(progress, mUniqueCardId);
  } else {
    delegate->operationProgressChanged(progress, mUnitID);
  }
}
