#pragma once
// The user-interface program's side of one install run: given an UpdateRequest it asks the
// service to start one operation per item in a fixed order (one synchronous start call per
// item, each token tracked before the next call), keeps the tokens, and records the latest
// progress the service sends for each of them. The wizard pages, the queue pod, the progress
// window and the content tracker ask it which operations exist, whether the run is complete or
// failed, and which update belongs to which token.
//
// The service may start, and even finish, an operation before its start call's answer is read:
// progress the service sends while a start call waits for its answer is kept, and the token the
// answer brings takes it over; what is left when the start calls are done is dropped.
//
// A start call the service answers without a token (it does not know the device, or this build
// of the service does not run that kind yet) is recorded as a failed operation of its own,
// under a token made by the queue, so the run reports the failure; such tokens are never sent
// to the service.
//
// The operations end with the service that runs them: once the connection to it is lost, every
// tracked operation that had not finished is recorded as failed with the lost connection's error
// (endedWithTheService), so a page that asks about them later, made after the loss, never waits
// for what the service started again does not know.
//
// Start calls and callbacks run on the main thread; every query is safe from any thread. Each of
// the three dictionaries has its own lock, and no call holds two of them.

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/PairContainer.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/util/OrderedDictionary.h"
#include "platform/Error.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class IPCClientListener;
class OAuthUtil;
class ServiceClient;

// Selection masks over operation types.
inline constexpr quint64 kMapTokensMask = 0x2012;         // map, computer map, golf preparation
inline constexpr quint64 kPreMapTokensMask = 0x40004c01;  // what runs before the maps
inline constexpr quint64 kUniversalMapTokensMask = 0x80000000000;
inline constexpr quint64 kSdCardMapTokensMask = 0x800000000000;

// The identifier prefix of the tokens the queue makes for start calls answered without one.
inline constexpr char kUnstartedTokenPrefix[] = "unstarted-";

class OperationQueueProxy : public std::enable_shared_from_this<OperationQueueProxy> {
 public:
  // The shared service client and sign-in store, and the active item's device and card.
  static std::shared_ptr<OperationQueueProxy> create();
  // `unitID` 0: no device; `updatableSdCardId` empty: no card. The device record is fetched
  // from the service once, here; the queue listens to the client until it is destroyed.
  static std::shared_ptr<OperationQueueProxy> create(ServiceClient& client, OAuthUtil& oauth, quint32 unitID,
                                                     const QString& updatableSdCardId = {});
  ~OperationQueueProxy();
  OperationQueueProxy(const OperationQueueProxy&) = delete;
  OperationQueueProxy& operator=(const OperationQueueProxy&) = delete;

  // Starts the whole run (once).
  void startUpdates(const UpdateRequest& request);
  // Starts one more operation during a run, by the update's type (maps, computer maps,
  // software, content, safety cameras); other types are logged and ignored.
  void addUpdate(const QVariant& update);
  // Stops following the token and cancels its operation.
  void removeUpdate(const OperationToken& token);
  // Cancels every tracked operation once; the tokens stay tracked.
  void cancelUpdates();

  // Every tracked operation has finished (or the run was cancelled; or nothing is tracked).
  bool isComplete() const;
  bool hasFailures() const;
  std::optional<DeviceOpProgress> firstFailure() const;
  std::optional<DeviceOpProgress> progressForToken(const OperationToken& token) const;
  QVariant updateForToken(const OperationToken& token) const;
  QList<OperationToken> allTokens() const;
  // Tokens whose operation type has no bit outside the mask, in tracking order.
  QList<OperationToken> tokensOfType(quint64 mask) const;
  QList<OperationToken> mapTokens() const { return tokensOfType(kMapTokensMask); }
  QList<OperationToken> universalMapTokens() const { return tokensOfType(kUniversalMapTokensMask); }
  QList<OperationToken> preMapTokens() const { return tokensOfType(kPreMapTokensMask); }
  QList<OperationToken> sdCardMapTokens() const { return tokensOfType(kSdCardMapTokensMask); }
  std::optional<OperationToken> backupToken() const;
  std::optional<OperationToken> requiredSoftwareToken() const;
  // Map tokens without a computer token of the same map, computer tokens without a map token,
  // and (map token, computer token) pairs; none when the list would be empty.
  std::optional<QList<OperationToken>> getUniqueMapTokens() const;
  std::optional<QList<OperationToken>> getUniqueComputerTokens() const;
  std::optional<std::vector<PairContainer>> getPairedMapAndComputerTokens() const;

  void setSelectedContentPartNumber(const QString& partNumber, const OperationToken& token);
  QString getSelectedContentPartNumberForToken(const OperationToken& token) const;

  // Saves a progress of a tracked token, or, while start calls run, of one an answer may still
  // bring (others are ignored); the listener calls it.
  void saveProgress(const DeviceOpProgress& progress);
  // The connection to the service was lost: the unfinished operations ended with it.
  void serviceConnectionLost();
  // Whether the operation ended with a lost service rather than by its own end.
  bool endedWithTheService(const OperationToken& token) const;
  // The end of an operation whose service was lost: failed, with the lost connection's error.
  static DeviceOpProgress lostWithTheService(const OperationToken& token);
  static bool isLostWithTheService(const DeviceOpProgress& progress);

  quint32 unitID() const { return mUnitID; }
  const std::optional<ClientDevice>& device() const { return mDevice; }
  const QString& updatableSdCardId() const { return mUpdatableSdCardId; }
  ServiceClient& ipcClient() const { return mClient; }
  OAuthUtil& oauthUtil() const { return mOAuth; }
  quint32 numberOfRequiredSoftware() const { return mNumberOfRequiredSoftware; }
  void setNumberOfRequiredSoftware(quint32 v) { mNumberOfRequiredSoftware = v; }
  bool softwareRequiresRestart() const { return mSoftwareRequiresRestart; }
  void setSoftwareRequiresRestart(bool v) { mSoftwareRequiresRestart = v; }
  QVariantList pendingGolfMapUpdates() const;
  void setPendingGolfMapUpdates(const QVariantList& updates);
  bool wasCancelled() const { return mWasCancelled; }
  void setWasCancelled(bool v) { mWasCancelled = v; }
  bool isComputerOnly() const { return mIsComputerOnly; }
  void setIsComputerOnly(bool v) { mIsComputerOnly = v; }

 private:
  OperationQueueProxy(ServiceClient& client, OAuthUtil& oauth, quint32 unitID, QString updatableSdCardId);
  void track(const OperationToken& token);
  // Tracks the answer of a start call; a missing token becomes a failed entry naming `kind`, with
  // the reason the service gave for refusing the call (mStartRefusal, which the call filled in).
  std::optional<OperationToken> trackAnswer(const std::optional<OperationToken>& token, quint64 operationType,
                                            const QString& kind);
  bool isUnstarted(const OperationToken& token) const;
  // While the object lives, progress of tokens not tracked yet is kept for track().
  class StartCalls;
  void sendCancel(const OperationToken& token);

  ServiceClient& mClient;
  OAuthUtil& mOAuth;
  const quint32 mUnitID;
  const QString mUpdatableSdCardId;
  std::optional<ClientDevice> mDevice;
  ListenerRegistration mListening{mClient};
  // What the last start call refused with (empty when it did not); start calls run on the main
  // thread.
  Error mStartRefusal;

  mutable QMutex mProgressLock;
  OrderedDictionary<OperationToken, std::optional<DeviceOpProgress>> mTokenToProgress;
  QSet<OperationToken> mUnstartedTokens;  // under mProgressLock
  // Progress of tokens not tracked yet, while start calls run; under mProgressLock.
  bool mStarting = false;
  QHash<OperationToken, DeviceOpProgress> mEarlyProgress;
  int mUnstartedCount = 0;  // main thread only
  mutable QMutex mUpdateLock;
  QHash<OperationToken, QVariant> mTokenToUpdate;
  mutable QMutex mPartNumberLock;
  QHash<OperationToken, QString> mTokenToSelectedContentPartNumber;
  mutable QMutex mGolfLock;
  QVariantList mPendingGolfMapUpdates;

  std::atomic<quint32> mNumberOfRequiredSoftware{0};
  std::atomic<bool> mSoftwareRequiresRestart{false};
  std::atomic<bool> mWasCancelled{false};
  std::atomic<bool> mIsComputerOnly{false};
};
