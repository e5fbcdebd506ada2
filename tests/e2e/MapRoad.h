#pragma once
// What the map update roads share (MapRoadTest, HeadUnitRoadTest): a start without what an
// earlier test left (volumes, map cache, settings), the progress the service
// reports of one unit's operations, the map update the unit's update check found, and the update
// started as the dashboard's queue pod starts it, its questions answered by allowing the unit's
// internal storage.

#include "client/IPC/IPCClient.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QList>
#include <QMutex>
#include <chrono>
#include <optional>

namespace e2e {

// No volumes, map cache or settings of an earlier test.
inline void startAfresh() {
  QDir(QDir::homePath() + QStringLiteral("/volumes")).removeRecursively();
  QDir(NonVol::mapCachePath()).removeRecursively();
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
}

// Every report of the unit's operations, in order.
class MapProgressLog : public IPCClientListener {
 public:
  explicit MapProgressLog(quint32 unitID) : mUnitID(unitID) {}
  void updateStateChanged(const DeviceOpProgress& progress, quint32 device) override {
    if (device != mUnitID) return;
    QMutexLocker lock(&mMutex);
    mReports.append(progress);
  }
  std::optional<DeviceOpProgress> last(const QString& token) const {
    QMutexLocker lock(&mMutex);
    for (auto it = mReports.crbegin(); it != mReports.crend(); ++it)
      if (it->token().identifier() == token) return *it;
    return std::nullopt;
  }
  // The operation's phases in the order they came, each once in a row.
  QList<qint32> phases(const QString& token) const {
    QMutexLocker lock(&mMutex);
    QList<qint32> out;
    for (const DeviceOpProgress& p : mReports)
      if (p.token().identifier() == token && (out.isEmpty() || out.last() != p.phase())) out.append(p.phase());
    return out;
  }

 private:
  const quint32 mUnitID;
  mutable QMutex mMutex;
  QList<DeviceOpProgress> mReports;
};

// The map update the unit's update check found, once it has.
inline std::optional<MapUpdate> foundMapUpdate(IPCClient& ipc, quint32 unitID) {
  std::optional<MapUpdate> found;
  ostrel::test::waitUntil(
      [&] {
        const auto group = ipc.service()->updatesForDevice(unitID);
        if (!group) return false;
        for (const QVariant& value : group->mapUpdates())
          if (value.metaType() == QMetaType::fromType<MapUpdate>()) found = value.value<MapUpdate>();
        return found.has_value();
      },
      std::chrono::seconds(60));
  return found;
}

// Starts the map update as the queue pod does and answers its questions by allowing the unit's
// internal storage; the operation's last report once it has ended.
inline std::optional<DeviceOpProgress> installMapUpdate(IPCClient& ipc, const MapProgressLog& progress, quint32 unitID,
                                                        const MapUpdate& update, QString* tokenOut = nullptr) {
  UpdateMapRequest request;
  request.setUnitID(unitID);
  request.setUpdate(update);
  const auto token = ipc.service()->startMapUpdate(request);
  if (!token) return std::nullopt;
  const QString id = token->identifier();
  if (tokenOut) *tokenOut = id;
  bool answered = false;
  ostrel::test::waitUntil(
      [&] {
        const auto last = progress.last(id);
        if (!last) return false;
        if (!answered && (last->barriers() & kBarrierInstallOptionsRequested)) {
          ContinueMapUpdateRequest answer;
          answer.setUnitID(unitID);
          answer.setToken(*token);
          answer.setAllowInternalInstall(true);
          ipc.service()->continueMapUpdate(answer);
          answered = true;
        }
        return last->phase() >= kPhaseSucceeded;
      },
      std::chrono::seconds(120));
  return progress.last(id);
}

}  // namespace e2e
