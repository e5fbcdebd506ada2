#pragma once
// The errors of a downloaded update of this program, in the system's own domain
// ("VastelErrorDomain", platform/VastelErrors.h, whose numbers they share): the image does not
// match its checksum, comes without its signature, or with one that does not verify.

#include "platform/VastelErrors.h"

enum AppUpdateErrorCode : qint64 {
  kVastelAppUpdateChecksumError = 130,
  kVastelAppUpdateNoSignatureError = 131,
  kVastelAppUpdateSignatureError = 132,
};

inline Error appUpdateError(AppUpdateErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), code, message);
}
