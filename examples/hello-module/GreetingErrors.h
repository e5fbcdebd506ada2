#pragma once
// Errors of the greeting module: one domain, a closed list of codes.

#include "platform/Error.h"

inline constexpr char kGreetingErrorDomain[] = "GreetingErrorDomain";

enum GreetingErrorCode : qint64 {
  // The name is empty or only white space.
  kGreetingEmptyNameError = 1,
  // The name is longer than a greeting may carry.
  kGreetingNameTooLongError = 2,
};

inline Error greetingError(GreetingErrorCode code, const QString& message) {
  return Error::errorWithDomain(QLatin1String(kGreetingErrorDomain), code, message);
}
