#pragma once
// Errors of devices ("DeviceErrorDomain") and of MTP sessions ("MtpErrorDomain"). File failures
// on a device keep the platform's file-error numbers (CocoaErrors.h) under the device domain.

#include "platform/CocoaErrors.h"
#include "platform/Error.h"

inline constexpr const char kDeviceErrorDomain[] = "DeviceErrorDomain";
inline constexpr const char kMtpErrorDomain[] = "MtpErrorDomain";

enum DeviceErrorCode : qint64 {
  // A refused device path (the platform's "invalid file name" write error).
  kDeviceErrorInvalidPath = kFileWriteInvalidFileNameError,
  // The device or its storage is not connected.
  kDeviceErrorNotConnected = 700,
  // The ANT device refused authentication and must be authenticated again.
  kDeviceErrorAntAuthenticationRequired = 803,
  // The mount type has no agent or reader in this program yet.
  kDeviceErrorNotSupported = 3328,
};
