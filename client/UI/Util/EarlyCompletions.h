#pragma once
// The IPC client serves the service's callbacks while a call waits for its reply, so a fast
// operation can report its end before the call that starts it has handed back its token. A
// follower starts its operations through this and keeps the ends that came meanwhile; once the
// token is known, the end that belongs to it (if any) is handed over.
//
//   token = mStarts.start([&] { return service->startReadWifiSettings(unit); });
//   if (token) if (auto end = mStarts.takeEnd(*token)) handle(*end);
//   ...
//   void updateStateChanged(progress, unit) { if (mStarts.keep(progress)) return; ... }

#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QList>
#include <optional>
#include <utility>

class EarlyCompletions {
 public:
  template <class Start>
  std::optional<OperationToken> start(Start&& call) {
    mStarting = true;
    mEnds.clear();
    std::optional<OperationToken> token = call();
    mStarting = false;
    return token;
  }
  // True while a start call waits: progress heard now may be of the operation it starts.
  bool starting() const { return mStarting; }
  // Keeps a finished progress that came while a start call waited; true when kept.
  bool keep(const DeviceOpProgress& progress) {
    if (!mStarting || !progress.isComplete()) return false;
    mEnds << progress;
    return true;
  }
  // Every end that came during the last start call (its own and other operations'), once; for a
  // follower of several operations, which hands each to its own handling.
  QList<DeviceOpProgress> takeAll() { return std::exchange(mEnds, {}); }
  // The end that came early for the token, once.
  std::optional<DeviceOpProgress> takeEnd(const OperationToken& token) {
    for (qsizetype i = 0; i < mEnds.size(); ++i)
      if (mEnds.at(i).token() == token) return mEnds.takeAt(i);
    mEnds.clear();
    return std::nullopt;
  }

 private:
  bool mStarting = false;
  QList<DeviceOpProgress> mEnds;
};
