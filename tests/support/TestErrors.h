#pragma once
// Errors of a made-up domain, for tests whose code under test hands an error on without acting on
// its code: the domain says what failed, the code is one of this enum.

#include "platform/Error.h"

namespace testsupport {

enum TestErrorCode : qint64 {
  kTestFailure = 1,
  kTestQueryRefused = 3,
  kTestOtherFailure = 5,
  kTestParseFailure = 7,
  kTestDeviceFull = 103,
  kTestServerFailure = 500,
};

inline Error testError(const QString& domain, TestErrorCode code = kTestFailure, const QString& message = {}) {
  return message.isEmpty() ? Error(domain, code) : Error::errorWithDomain(domain, code, message);
}

}  // namespace testsupport
