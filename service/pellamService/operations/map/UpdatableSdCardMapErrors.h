#pragma once
// Errors of the steps of the updatable SD-card map update: they fail the map (the operation then
// ends in phase 9 with the map under "FailedMap") and never leave the service. A download that
// fails inside the map download delegate ends with the universal map errors instead.

#include "platform/Error.h"

inline constexpr char kUpdatableSdCardMapOperationErrorDomain[] = "UpdatableSdCardMapOperationError";

enum UpdatableSdCardMapOperationError : qint64 {
  // No deliverable of type 1, no download address, no cache path.
  kUpdatableSdCardMapDownloadError = 1,
  // A file's copy to the card cannot be set up, or the card is not one to change.
  kUpdatableSdCardMapTransferError = 2,
  // A file's download was about to start after a cancel.
  kUpdatableSdCardMapCancelled = 3,
};

// The error of a case; its description is the case's name.
inline Error updatableSdCardMapError(UpdatableSdCardMapOperationError code) {
  const char* name = code == kUpdatableSdCardMapDownloadError   ? "DownloadError"
                     : code == kUpdatableSdCardMapTransferError ? "TransferError"
                                                                : "Cancelled";
  return Error::errorWithDomain(QLatin1String(kUpdatableSdCardMapOperationErrorDomain), code, QLatin1String(name));
}
