#pragma once
// The tracked sync operations of one device: the latest progress of each, keyed by its token.
// The sync manager keeps one per device; the progresses stay after their operations end, so the
// outcome of the whole sync can be read when the last one completes.
//
// Thread-safe: every call holds the record's own lock for its whole run.

#include "core/operation/DeviceOpProgress.h"

#include <QHash>
#include <QList>
#include <mutex>
#include <optional>

class ActiveSyncs {
 public:
  bool hasTokens() const;
  // At least one tracked progress is not complete.
  bool isRunning() const;
  // A tracked progress in phase 9, the first one met (the map has no order); none without.
  std::optional<DeviceOpProgress> firstFailure() const;
  QList<DeviceOpProgress> allProgresses() const;
  void updateProgress(const DeviceOpProgress& progress);
  void removeProgress(const OperationToken& token);
  bool containsProgress(const OperationToken& token) const;
  void clear();
  // The tokens whose type bits all lie within the mask.
  QList<OperationToken> tokensWithType(quint64 mask) const;
  // The same, limited to operations that are not complete.
  QList<OperationToken> runningTokensWithType(quint64 mask) const;

 private:
  mutable std::mutex mMutex;
  QHash<OperationToken, DeviceOpProgress> mTokenToProgress;
};
