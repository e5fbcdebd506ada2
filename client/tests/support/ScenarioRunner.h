#pragma once
// Plays a small JSON description of what the service reports during an update run into the
// fake service client, as its updateStateChanged / updateProgress callbacks: step by step, all
// at once, or one step each time a page sends a continue request.
//
//   {
//     "unitId": 4242,
//     "tokens": [
//       { "id": "map-1", "operationType": 2,
//         "progresses": [
//           { "phase": 1, "barriers": 16,
//             "userInfo": { "progress_map_prerequisites": [8] } },
//           { "phase": 4, "percent": 0.5, "timeLeft": 120, "rate": 512, "callback": "progress" },
//           { "phase": 8, "percent": 1.0 } ] } ]
//   }
//
// Progress fields: "phase", "barriers", "percent" (0 to 1), "timeLeft" (seconds), "rate" (KB/s),
// "displayName", "userInfo", "callback" ("state", the default, or "progress") and "step".
// Steps go in order of "step", which defaults to the progress's place in its token's list, so
// by default the tokens take turns; equal steps keep the file's order.
// User-info values are JSON values, except: "progress_map_prerequisites" (prerequisite types, or
// objects with "type", "minSize", "maxSize", "freeSpace"), and "progress_error" (an object with
// "code" and optionally "domain" and "diskSpaceNeeded"), which become the records the pages read.

#include "client/tests/support/FakeIpcClient.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ScenarioRunner {
 public:
  struct Step {
    DeviceOpProgress progress;
    bool stateChange = true;  // else a progress callback
    int order = 0;
  };

  // The scenario, or none with `error` saying why.
  static std::optional<ScenarioRunner> fromJson(const QByteArray& json, QString* error = nullptr);
  static std::optional<ScenarioRunner> fromFile(const QString& path, QString* error = nullptr);

  quint32 unitID() const { return mUnitID; }
  const QList<OperationToken>& tokens() const { return mTokens; }
  const QList<Step>& steps() const { return mSteps; }
  qsizetype remaining() const { return mSteps.size() - mNext; }

  // Feeds the next step to the fake's listeners; false when none is left.
  bool step(FakeIpcClient& fake);
  // Feeds every step left; the number fed. `between` runs after each one (say, to let timers run).
  int runAll(FakeIpcClient& fake, const std::function<void()>& between = {});
  // From now on, each continue request the fake receives ("continue..." selectors) feeds the next
  // step once the call has returned; `chained` still sees every call.
  void feedOnContinue(FakeIpcClient& fake, std::function<void(const FakeIpcClient::Call&)> chained = {});

 private:
  quint32 mUnitID = 0;
  QList<OperationToken> mTokens;
  QList<Step> mSteps;
  qsizetype mNext = 0;
};
