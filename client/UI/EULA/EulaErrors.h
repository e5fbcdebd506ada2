#pragma once
// Why a licence agreement page was not shown.

#include "platform/Error.h"

inline constexpr char kEulaErrorDomain[] = "EulaErrorDomain";

enum EulaErrorCode : qint64 {
  // The address is not one agreements are read from: https, or http on the computer itself.
  kEulaAddressRefusedError = 1,
  // The page is larger than the 2 MiB an agreement may have.
  kEulaPageTooLargeError = 2,
};

inline Error eulaError(EulaErrorCode code, const QString& message) {
  return Error::errorWithDomain(QLatin1String(kEulaErrorDomain), code, message);
}
