#pragma once
// The codes of "MtpErrorDomain": the MTP error numbers of a session's error stack (1 to 8), and
// the connection's own (102 not found, 104 the root, 105 the wrong kind of node, 106 no session).

#include "DeviceLib/DeviceErrors.h"
#include "platform/Error.h"

#include <QString>

enum MtpErrorCode : qint64 {
  kMtpErrorGeneral = 1,
  kMtpErrorPtpLayer = 2,
  kMtpErrorUsbLayer = 3,
  kMtpErrorMemoryAllocation = 4,
  kMtpErrorNoDeviceAttached = 5,
  kMtpErrorStorageFull = 6,
  kMtpErrorConnecting = 7,
  kMtpErrorCancelled = 8,
  kMtpErrorNotFound = 102,
  kMtpErrorCannotDeleteRoot = 104,
  kMtpErrorWrongNodeType = 105,
  kMtpErrorDisconnected = 106,
};

// An error of the domain with the message as its description.
inline Error mtpError(qint64 code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kMtpErrorDomain), code, message);
}

// "LIBMTP_mtpdevice_t is not available": the text programs that read the logs know.
inline Error mtpDisconnectedError() {
  return mtpError(kMtpErrorDisconnected, QStringLiteral("LIBMTP_mtpdevice_t is not available"));
}
