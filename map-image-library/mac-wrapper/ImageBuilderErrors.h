#pragma once
// Errors of the image build front end: one domain, and every failure is code 0 with a message
// naming the failed step and the library's reason.

#include "platform/Error.h"

inline constexpr char kImageBuilderErrorDomain[] = "ImageBuilder";

enum ImageBuilderErrorCode : qint64 {
  // A build step failed; the message says which and why.
  kImageBuilderStepFailed = 0,
};

inline Error imageBuilderError(const QString& message) {
  return Error::errorWithDomain(QLatin1String(kImageBuilderErrorDomain), kImageBuilderStepFailed, message);
}
