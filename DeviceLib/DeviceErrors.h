#pragma once
// Errors of devices ("DeviceErrorDomain") and of MTP sessions ("MtpErrorDomain"). File failures
// on a device keep the platform's file-error numbers (FileErrors.h) under the device domain.

#include "platform/Error.h"
#include "platform/FileErrors.h"

inline constexpr const char kDeviceErrorDomain[] = "DeviceErrorDomain";
inline constexpr const char kMtpErrorDomain[] = "MtpErrorDomain";

enum DeviceErrorCode : qint64 {
  // A refused device path (the platform's "invalid file name" write error).
  kDeviceErrorInvalidPath = kFileWriteInvalidFileNameError,
  // A read or a write that failed for a reason the device did not name (the platform's unknown
  // read and write errors); packet-protocol transfers report their failures so.
  kDeviceErrorReadUnknown = 256,
  kDeviceErrorWriteUnknown = kFileWriteUnknownError,
  // The device or its storage is not connected.
  kDeviceErrorNotConnected = 700,
  // No link to a packet-protocol device could be opened.
  kDeviceErrorNoLink = 701,
  // A device file is no longer what a copy's plan measured: larger now, or no regular file (a
  // folder, a FIFO, a link where the plan saw a file). Nothing of it is copied.
  kDeviceErrorChangedSinceMeasured = 702,
  // ANT stick and ANT-FS devices (texts in AntErrors.h).
  kDeviceErrorAntUnspecified = 800,
  kDeviceErrorAntLock = 801,
  kDeviceErrorAntNotFound = 802,
  // The ANT device refused authentication and must be authenticated (paired) again.
  kDeviceErrorAntAuthenticationRequired = 803,
  kDeviceErrorAntSerialFailure = 804,
  kDeviceErrorAntAuthenticationFailure = 805,
  kDeviceErrorAntManualTransfer = 806,
  kDeviceErrorAntProtobufStatus = 807,
  kDeviceErrorAntDeviceBusy = 808,
  // The mount type has no agent or reader in this program yet.
  kDeviceErrorNotSupported = 3328,
};
