#include "service/pellamService/operations/OperationQueue.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"

std::shared_ptr<OperationQueue> OperationQueue::create() { return std::shared_ptr<OperationQueue>(new OperationQueue); }

bool OperationQueue::enqueue(const std::shared_ptr<DeviceOperation>& operation, Error* error) {
  if (!operation) {
    operationServiceError(kOperationNothingToQueueError, QStringLiteral("No operation to queue")).assignTo(error);
    return false;
  }
  const OperationToken token = operation->token();
  std::lock_guard lock(mLock);
  if (mOperations.contains(token) || mRelinquishedOperations.contains(token)) {
    DLOG_WARN("OperationQueue: {} is already queued; the second operation with that token is refused",
              token.identifier());
    // The user reads the reason: the token stays in the log.
    operationServiceError(kOperationDuplicateTokenError,
                          QStringLiteral("The same operation is already running for this device."))
        .assignTo(error);
    return false;
  }
  mOperations.setObject(operation, token);
  const bool alone = mOperations.count() == 1;
  operation->setRelinquishDelegate(weak_from_this());
  std::weak_ptr<OperationQueue> weakQueue = weak_from_this();
  std::weak_ptr<DeviceOperation> weakOperation = operation;
  operation->startWithCompletionHandler([weakQueue, weakOperation](qint32 phase, const std::optional<Error>& error) {
    const auto queue = weakQueue.lock();
    const auto completed = weakOperation.lock();
    if (queue && completed) queue->operationCompleted(completed, phase, error);
  });
  // The start may already have ended the operation; only a still-first operation is granted.
  if (alone) {
    const auto first = mOperations.peek();
    if (first && *first == operation) operation->allowDeviceAccess();
  }
  return true;
}

void OperationQueue::operationCompleted(const std::shared_ptr<DeviceOperation>& operation, qint32 phase,
                                        const std::optional<Error>& error) {
  const OperationToken token = operation->token();
  operationRelinquishDevice(token);
  {
    std::lock_guard lock(mLock);
    const auto it = mRelinquishedOperations.constFind(token);
    if (it != mRelinquishedOperations.constEnd() && *it == operation) mRelinquishedOperations.erase(it);
  }
  uint status = kCompletedOperationStatusSucceeded;
  if (phase == kPhaseFailed) status = kCompletedOperationStatusFailed;
  if (phase == kPhaseCanceled) status = kCompletedOperationStatusCanceled;
  QVariantMap userInfo{{kCompletedOperationTokenKey, QVariant::fromValue(token)},
                       {kCompletedOperationStatusKey, status}};
  if (error) userInfo.insert(kCompletedOperationErrorKey, QVariant::fromValue(*error));
  platform::NotificationCenter::defaultCenter().post(kOperationCompletedNotification, kOperationQueueNotificationObject,
                                                     userInfo, this);
}

void OperationQueue::operationRelinquishDevice(const OperationToken& token) {
  std::lock_guard lock(mLock);
  std::shared_ptr<DeviceOperation> taken;
  bool wasFirst = false;
  if (!mOperations.isEmpty() && *mOperations.begin() == token) {
    taken = mOperations.pop().value_or(nullptr);
    wasFirst = true;
  } else if (const auto* found = mOperations.find(token)) {
    taken = *found;
    mOperations.removeObjectForKey(token);
  }
  // An operation that gives the device up early keeps running and stays visible.
  if (taken && !taken->progress().isComplete()) mRelinquishedOperations.insert(token, taken);
  if (!wasFirst) return;
  // Granting runs under the lock: the next operation may complete at once and re-enter.
  if (const auto next = mOperations.peek()) (*next)->allowDeviceAccess();
}

std::shared_ptr<DeviceOperation> OperationQueue::getOperation(const OperationToken& token) const {
  std::lock_guard lock(mLock);
  if (const auto* found = mOperations.find(token)) return *found;
  return mRelinquishedOperations.value(token);
}

DeviceOperationList OperationQueue::getRunningOperations(quint64 mask) const {
  std::lock_guard lock(mLock);
  DeviceOperationList selected;
  const auto inside = [mask](const std::shared_ptr<DeviceOperation>& op) {
    const quint64 type = op->token().operationType();
    return (type & mask) == type;
  };
  for (const OperationToken& token : mOperations) {
    const auto& op = *mOperations.find(token);
    if (inside(op)) selected.append(op);
  }
  for (const auto& op : mRelinquishedOperations) {
    if (inside(op)) selected.append(op);
  }
  return selected;
}

bool OperationQueue::isRunning() const {
  std::lock_guard lock(mLock);
  return !mOperations.isEmpty() || !mRelinquishedOperations.isEmpty();
}

DeviceOperationList OperationQueue::operations() const {
  std::lock_guard lock(mLock);
  return mOperations.allValues();
}

DeviceOperationList OperationQueue::relinquishedOperations() const {
  std::lock_guard lock(mLock);
  return mRelinquishedOperations.values();
}
