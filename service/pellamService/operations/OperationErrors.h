#pragma once
// Errors of the operation engine's own: why an operation was not queued.

#include "platform/Error.h"

inline constexpr char kOperationServiceErrorDomain[] = "OperationServiceErrorDomain";

enum OperationServiceErrorCode : qint64 {
  // The operation's class is not part of this build.
  kOperationNotAvailableError = 1,
  // An operation with an equal token is already in the device's queue.
  kOperationDuplicateTokenError = 2,
  // An operation of that kind already runs for the device.
  kOperationAlreadyRunningError = 3,
  // The request names nothing to do (no such update, no primary firmware ...).
  kOperationNothingToQueueError = 4,
  // A destination that is no detected removable volume's root.
  kOperationRefusedDestinationError = 5,
};

inline Error operationServiceError(OperationServiceErrorCode code, const QString& message) {
  return Error::errorWithDomain(QLatin1String(kOperationServiceErrorDomain), code, message);
}

// "<class> is not available": the operation's class is not part of this build.
inline Error operationNotAvailable(const QString& className) {
  return operationServiceError(kOperationNotAvailableError, className + QStringLiteral(" is not available"));
}
