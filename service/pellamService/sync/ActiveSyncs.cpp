#include "service/pellamService/sync/ActiveSyncs.h"

namespace {

bool within(const OperationToken& token, quint64 mask) {
  return (token.operationType() & mask) == token.operationType();
}

}  // namespace

bool ActiveSyncs::hasTokens() const {
  std::lock_guard lock(mMutex);
  return !mTokenToProgress.isEmpty();
}

bool ActiveSyncs::isRunning() const {
  std::lock_guard lock(mMutex);
  for (const DeviceOpProgress& progress : mTokenToProgress) {
    if (!progress.isComplete()) return true;
  }
  return false;
}

std::optional<DeviceOpProgress> ActiveSyncs::firstFailure() const {
  std::lock_guard lock(mMutex);
  for (const DeviceOpProgress& progress : mTokenToProgress) {
    if (progress.phase() == kPhaseFailed) return progress;
  }
  return std::nullopt;
}

QList<DeviceOpProgress> ActiveSyncs::allProgresses() const {
  std::lock_guard lock(mMutex);
  return mTokenToProgress.values();
}

void ActiveSyncs::updateProgress(const DeviceOpProgress& progress) {
  std::lock_guard lock(mMutex);
  mTokenToProgress.insert(progress.token(), progress);
}

void ActiveSyncs::removeProgress(const OperationToken& token) {
  std::lock_guard lock(mMutex);
  mTokenToProgress.remove(token);
}

bool ActiveSyncs::containsProgress(const OperationToken& token) const {
  std::lock_guard lock(mMutex);
  return mTokenToProgress.contains(token);
}

void ActiveSyncs::clear() {
  std::lock_guard lock(mMutex);
  mTokenToProgress.clear();
}

QList<OperationToken> ActiveSyncs::tokensWithType(quint64 mask) const {
  std::lock_guard lock(mMutex);
  QList<OperationToken> out;
  for (auto it = mTokenToProgress.cbegin(); it != mTokenToProgress.cend(); ++it) {
    if (within(it.key(), mask)) out.append(it.key());
  }
  return out;
}

QList<OperationToken> ActiveSyncs::runningTokensWithType(quint64 mask) const {
  std::lock_guard lock(mMutex);
  QList<OperationToken> out;
  for (auto it = mTokenToProgress.cbegin(); it != mTokenToProgress.cend(); ++it) {
    if (within(it.key(), mask) && !it.value().isComplete()) out.append(it.key());
  }
  return out;
}
