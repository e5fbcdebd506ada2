#pragma once
// One device operation a page starts and waits for. The service's callbacks go on arriving while
// a start call waits for its token, so a fast operation can be complete before its token is
// known: a completion that comes during the start is kept and handed over once the token is.

#include "core/operation/DeviceOpProgress.h"

#include <QList>
#include <functional>
#include <optional>

class TrackedOperation {
 public:
  // Runs the start call and keeps its token (none when the service started nothing).
  const std::optional<OperationToken>& start(const std::function<std::optional<OperationToken>()>& call);
  // The completion of the operation that came while it was being started, if any.
  std::optional<DeviceOpProgress> takeEarlyCompletion();
  // Whether the record is the operation's completion; during the start every completion is kept
  // (and answered false) until the token tells which is the operation's.
  bool isCompletion(const DeviceOpProgress& progress);
  const std::optional<OperationToken>& token() const { return mToken; }
  void reset();

 private:
  bool mStarting = false;
  QList<DeviceOpProgress> mEarly;
  std::optional<OperationToken> mToken;
};
