#pragma once
// What a family's queue makers use of the operation service: its device queues (to queue the
// operation they make, and to find those already queued) and the services the families share.
// The operation service implements it. A family's declaration (<Family>.operations, in its
// folder) names the maker each of its queue methods calls; docs/adding-a-device-operation.md.
//
// Threads: as the operation service's entry points: the caller's thread.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "platform/Expected.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/DeviceFileServices.h"
#include "service/pellamService/operations/OperationErrors.h"

#include <QString>
#include <memory>
#include <utility>

class CheckUpdatesScheduler;
class OperationFactory;
class UsageTelemetryClient;

class QueueContext {
 public:
  using DevicePtr = std::shared_ptr<DeviceRecord>;
  using TokenResult = Expected<OperationToken>;

  virtual ~QueueContext() = default;

  // Puts the operation on the queue of its device (or of its card), which starts it; the
  // operation's token, or why it was refused.
  virtual TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation, quint32 unitID) = 0;
  virtual TokenResult enqueueOperation(const std::shared_ptr<DeviceOperation>& operation,
                                       const QString& uniqueCardId) = 0;
  // The operations of the device's queue whose type bits lie within the mask, and their number
  // in every queue.
  virtual DeviceOperationList getRunningOperations(quint64 mask, quint32 unitID) = 0;
  virtual qsizetype getRunningOperationsCount(quint64 mask) const = 0;
  // The operation of the token in the device's queue; null when it holds none.
  virtual std::shared_ptr<DeviceOperation> getOperation(const OperationToken& token, quint32 unitID) = 0;

  // The service's device I/O facade (may be null: the shared one) and the agents of its mount
  // points (never null).
  virtual DeviceIO* deviceIO() const = 0;
  virtual DeviceAgentSource facadeAgents() const = 0;
  // The update scheduler, which holds each device's found updates (may be null).
  virtual CheckUpdatesScheduler* updateRepo() const = 0;
  virtual const std::shared_ptr<UsageTelemetryClient>& telemetry() const = 0;
  // What the device file operations use, the service's facade and telemetry filled in.
  virtual DeviceFileServices deviceFileServices() const = 0;
  // The sub-operations the operations it makes may run (the families' factory).
  virtual std::shared_ptr<OperationFactory> operationFactory() const = 0;
};

// Why an operation was not queued for a record the device manager does not manage.
inline Error notManagedError() {
  return operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record"));
}

// Queues the device file operation `Op`, made from the managed record, the context's services and
// the payload, in that order; notManagedError() for any other record.
template <typename Op, typename... Payload>
QueueContext::TokenResult queueFileOperation(QueueContext& context, const QueueContext::DevicePtr& device,
                                             Payload&&... payload) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  auto operation = std::make_shared<Op>(record, context.deviceFileServices(), std::forward<Payload>(payload)...);
  return context.enqueueOperation(operation, operation->unitID());
}
