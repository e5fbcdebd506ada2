#include "client/UI/Wessel/TrackedOperation.h"

const std::optional<OperationToken>& TrackedOperation::start(
    const std::function<std::optional<OperationToken>()>& call) {
  mEarly.clear();
  mStarting = true;
  mToken = call();
  mStarting = false;
  return mToken;
}

std::optional<DeviceOpProgress> TrackedOperation::takeEarlyCompletion() {
  const QList<DeviceOpProgress> early = std::exchange(mEarly, {});
  if (!mToken) return std::nullopt;
  for (const DeviceOpProgress& progress : early) {
    if (progress.token() == *mToken) return progress;
  }
  return std::nullopt;
}

bool TrackedOperation::isCompletion(const DeviceOpProgress& progress) {
  if (!progress.isComplete()) return false;
  if (mStarting) {
    mEarly << progress;
    return false;
  }
  return mToken && progress.token() == *mToken;
}

void TrackedOperation::reset() {
  mEarly.clear();
  mToken.reset();
}
