#include "client/UI/Wessel/TrackedOperation.h"

const std::optional<OperationToken>& TrackedOperation::start(
    const std::function<std::optional<OperationToken>()>& call) {
  mToken = mStarts.start(call);
  return mToken;
}

std::optional<DeviceOpProgress> TrackedOperation::takeEarlyCompletion() {
  if (!mToken) {
    mStarts.takeAll();
    return std::nullopt;
  }
  return mStarts.takeEnd(*mToken);
}

bool TrackedOperation::isCompletion(const DeviceOpProgress& progress) {
  if (mStarts.keep(progress)) return false;
  return progress.isComplete() && mToken && progress.token() == *mToken;
}

void TrackedOperation::reset() {
  mStarts.takeAll();
  mToken.reset();
}
