#pragma once
// File and data errors with the platform's numbers ("NSCocoaErrorDomain"). Device agents use
// the same numbers for file failures on a device.

#include "platform/Error.h"

inline constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";

enum CocoaErrorCode : qint64 {
  kFileNoSuchFileError = 4,
  kFileReadNoPermissionError = 257,
  kFileReadCorruptFileError = 259,
  kFileReadNoSuchFileError = 260,
  kFileReadTooLargeError = 263,
  kFileWriteUnknownError = 512,
  kFileWriteNoPermissionError = 513,
  kFileWriteInvalidFileNameError = 514,
  kFileWriteFileExistsError = 516,
  kFileWriteOutOfSpaceError = 640,
  kFileWriteVolumeReadOnlyError = 642,
  kUserCancelledError = 3072,
  kPropertyListReadCorruptError = 3840,
  // Coding failures of the IPC value coder.
  kCoderReadCorruptError = 4864,
  kCoderValueNotFoundError = 4865,
  kCoderInvalidValueError = 4866,
};
