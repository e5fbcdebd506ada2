#pragma once
// The queue of one device (or one updatable map SD card). It starts every operation as soon as
// it is queued, so that downloads and preparation of all queued operations run side by side,
// but gives the device to one operation at a time, in queue order: the first operation has the
// device, the others wait with barrier 8. When the operation with the device completes or gives
// the device up, the next one gets it, on the thread that let it go. Each completion is
// announced with kOperationCompletedNotification.
//
// Tokens identify operations: an operation whose token equals one the queue still tracks is
// refused, so no operation is ever dropped from the queue's sight or left without its turn.

#include "core/util/OrderedDictionary.h"
#include "platform/Expected.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <optional>

class OperationQueue : public RelinquishDelegate, public std::enable_shared_from_this<OperationQueue> {
 public:
  static std::shared_ptr<OperationQueue> create();

  // Stores the operation, starts it and, when it is alone, grants it the device at once.
  // False, with the reason in `error` and nothing started, when the queue already tracks an
  // equal token.
  bool enqueue(const std::shared_ptr<DeviceOperation>& operation, Error* error = nullptr);
  void operationRelinquishDevice(const OperationToken& token) override;

  // The operation in the queue, else among those that gave up the device, else null.
  std::shared_ptr<DeviceOperation> getOperation(const OperationToken& token) const;
  // Operations whose type lies inside the mask: the queue's in order, then the relinquished.
  DeviceOperationList getRunningOperations(quint64 mask) const;
  bool isRunning() const;
  DeviceOperationList operations() const;
  DeviceOperationList relinquishedOperations() const;

 private:
  OperationQueue() = default;
  void operationCompleted(const std::shared_ptr<DeviceOperation>& operation, qint32 phase,
                          const std::optional<Error>& error);

  // One recursive lock for both members: granting the next operation runs under it, and that
  // operation may complete at once on the same thread and re-enter.
  mutable std::recursive_mutex mLock;
  OrderedDictionary<OperationToken, std::shared_ptr<DeviceOperation>> mOperations;
  QHash<OperationToken, std::shared_ptr<DeviceOperation>> mRelinquishedOperations;
};
