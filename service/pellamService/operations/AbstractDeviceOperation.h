#pragma once
// The base of every device operation: one job for one device (or one updatable map SD card).
// It owns the operation's token and progress record, moves through the numbered phases, keeps
// barrier bits that the operation's own threads wait on, takes device access when its queue
// grants it, reports status changes (and progress changes at most every 0.25 s) to its delegate
// on the main thread, keeps the computer awake while a user-initiated operation runs, reports
// to the usage telemetry and calls its completion handler once when it ends. An operation lets go
// of what it holds before its end is heard: the keep-awake lock before it reads as complete, and
// what its kind holds (onCancel, onUpdateEnded: downloads, children, folders) before the status
// report, telemetry and the completion handler.
//
// Locks: the progress lock (recursive) guards every field of the progress record; waits hold
// the barrier lock while they test the barriers, which takes the progress lock inside it. Code
// that holds the progress lock never takes the barrier lock, so the two never nest the other
// way. Every completion and every cleared barrier wakes all waiters.
//
// A device that leaves (or is away when the operation starts): the operation hears it (its
// device manager's or SD-card manager's news), its work waits for the device (barrier 4), and
// when the device is not back within the operation's limit (kDeviceLeaveLimit unless its kind
// names another) the operation ends with its kind's reason (onDeviceLeft, by default a failure
// with deviceLeftError), and so leaves its queue. An operation that waits for its device to
// restart or reconnect (barriers 32 and 512) expects it away and goes on waiting. An operation
// that ended before its device left keeps its result.

#include "core/operation/DeviceOpProgress.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/devices/OperationNeighbours.h"
#include "service/pellamService/operations/KeepAwake.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"

#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DeviceAgent;

// Receives the status and progress of an operation (the device queue), on the main thread.
class DeviceOpDelegate {
 public:
  virtual ~DeviceOpDelegate() = default;
  virtual void operationStatusChanged(const DeviceOpProgress& progress) = 0;
  virtual void operationProgressChanged(const DeviceOpProgress& progress) = 0;
};

// Told when an operation gives up the device (the operation queue).
class RelinquishDelegate {
 public:
  virtual ~RelinquishDelegate() = default;
  virtual void operationRelinquishDevice(const OperationToken& token) = 0;
};

// What queues need of an operation.
class DeviceOperation {
 public:
  // The final phase and, for phase 9, the error the operation failed with.
  using CompletionHandler = std::function<void(qint32 phase, const std::optional<Error>& error)>;

  virtual ~DeviceOperation() = default;
  virtual void startWithCompletionHandler(CompletionHandler handler) = 0;
  virtual void allowDeviceAccess() = 0;
  virtual void cancel() = 0;
  virtual std::shared_ptr<DeviceOpDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<DeviceOpDelegate> delegate) = 0;
  virtual std::shared_ptr<RelinquishDelegate> relinquishDelegate() const = 0;
  virtual void setRelinquishDelegate(std::weak_ptr<RelinquishDelegate> delegate) = 0;
  virtual const OperationToken& token() const = 0;
  virtual DeviceOpProgress progress() const = 0;
};

using DeviceOperationList = QList<std::shared_ptr<DeviceOperation>>;

// How a device operation is made; the defaults are those of most operations.
struct DeviceOperationOptions {
  bool userInitiated = true;
  // False for work that does not touch the device (installs to the computer): such an
  // operation never waits for the device to mount and hears no device events.
  bool usesDevice = true;
  std::shared_ptr<UsageTelemetryClient> telemetry;
  // Operations that must not have failed or been canceled when this one gets the device.
  DeviceOperationList requiredOperations;
};

// The name of the keep-awake lock of user-initiated operations.
inline constexpr char kKeepAwakeReason[] = "Dodoze Ostrel Map Updates";

// How long, in seconds, the device of an operation may stay away before the operation ends,
// unless the operation's kind names another limit.
inline constexpr double kDeviceLeaveLimit = 5.0;

class AbstractDeviceOperation : public DeviceOperation,
                                public DeviceManagerDelegate,
                                public ProgressCalculatorDelegate,
                                public std::enable_shared_from_this<AbstractDeviceOperation> {
 public:
  // A device operation: barrier 8 always, barrier 4 when it uses the device and the device is
  // not mounted; registers for device events when it uses the device.
  AbstractDeviceOperation(std::shared_ptr<DeviceRecord> device, OperationToken token,
                          DeviceOperationOptions options = {});
  // An SD-card operation: the same with the card in place of the device (unit id 0).
  AbstractDeviceOperation(std::shared_ptr<SdCardRecord> card, OperationToken token, bool userInitiated = true,
                          std::shared_ptr<UsageTelemetryClient> telemetry = {});
  ~AbstractDeviceOperation() override;
  AbstractDeviceOperation(const AbstractDeviceOperation&) = delete;
  AbstractDeviceOperation& operator=(const AbstractDeviceOperation&) = delete;

  // DeviceOperation
  // Keeps the handler, marks the operation started, changes to phase 1, takes the keep-awake
  // lock when user-initiated, then runs onStart. A second start only logs.
  void startWithCompletionHandler(CompletionHandler handler) override;
  // Cancels instead when a required operation failed or was canceled; otherwise clears
  // barrier 8 and runs onAllowDeviceAccess. Does nothing once complete.
  void allowDeviceAccess() override;
  // Phase 10 (completes the operation) with all barriers cleared, every waiter woken, onCancel,
  // then the ending of every final phase (onUpdateEnded, the status report, the handler). Does
  // nothing more once complete.
  void cancel() override;
  std::shared_ptr<DeviceOpDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<DeviceOpDelegate> delegate) override;
  std::shared_ptr<RelinquishDelegate> relinquishDelegate() const override;
  void setRelinquishDelegate(std::weak_ptr<RelinquishDelegate> delegate) override;
  const OperationToken& token() const override { return mToken; }
  DeviceOpProgress progress() const override;

  bool isCanceled() const;
  bool isComplete() const;
  bool userInitiated() const { return mUserInitiated; }
  bool started() const { return mStarted.load(); }
  quint32 unitID() const { return mUnitID; }
  const QString& uniqueCardID() const { return mUniqueCardID; }
  const QString& logPrefix() const { return mLogPrefix; }
  const QString& operationId() const { return mOperationId; }
  const DeviceOperationList& requiredOperations() const { return mRequiredOperations; }
  std::shared_ptr<UsageTelemetryClient> telemetry() const { return mTelemetry; }
  // The current device record (replaced when the device connects again); null for SD-card operations.
  std::shared_ptr<DeviceRecord> device() const;
  std::shared_ptr<SdCardRecord> updatableSdCard() const { return mUpdatableSdCard; }
  // The telemetry name of the token's type, or empty.
  QString telemetryName() const;

  void changePhase(qint32 phase);
  void changePhase(qint32 phase, const ProgressInfo& info);
  // Logs the error, keeps it under "progress_error" and changes to phase 9 (unless the kind takes
  // the failure as its device's leave: deferFailure).
  void operationFailed(const std::optional<Error>& error);

  // Set the value under the lock and report a progress change at once.
  void setOperationName(const QString& name);
  void setOperationInfo(const ProgressInfo& info);
  // Changes the info under the lock; once the operation has ended its info (its error, its
  // response) stays as the end left it.
  void changeOperationInfo(const std::function<void(ProgressInfo&)>& change);
  // Set the value and report a progress change when 0.25 s have passed since the last one.
  void setProgressPercent(double fraction);
  void setProgressSpeed(double rateKBPerSecond, double timeRemaining);
  void setProgress(const DeviceOpProgress& progress);
  void updateProgress(ProcessorProgressCalculator& calculator);
  void progressChanged(ProcessorProgressCalculator& calculator) override { updateProgress(calculator); }

  void addBarrier(quint64 bits) { addBarrier(bits, true); }
  void addBarrier(quint64 bits, bool notifyChange);
  // Clears the bits, wakes every waiter and reports a status change.
  void removeBarrier(quint64 bits);
  // True when every bit of the mask is set.
  bool hasBarrier(quint64 mask) const;

  // Blocks the calling thread (never the main thread) while every bit of the mask is set and
  // the operation is not complete; tells whether it is complete. A complete operation is the
  // order to stop: cancel clears all barriers and wakes every waiter.
  void waitForBarriers(quint64 mask, bool* isComplete = nullptr);
  // Waits for the device to mount; the current record, or null once the operation completed.
  std::shared_ptr<DeviceRecord> waitForDevice(bool* isComplete = nullptr);
  // How often the device (or card) has left or come back so far.
  quint64 deviceEvents() const { return mDeviceEvents.load(); }
  // After a step found the device gone, `since` being deviceEvents() from before the step: waits
  // until the device has come back since (its leave and its return heard) and gives the current
  // record; null once the operation completed instead: the device stayed away past the kind's
  // limit (the operation ended with the kind's reason), or it was canceled. A leave that is not
  // heard within the limit ends the operation as the limit does.
  std::shared_ptr<DeviceRecord> waitForDeviceBack(quint64 since, bool* isComplete = nullptr);
  // Whether a step that failed lost its device: its agent no longer reaches it, or the device
  // left (and may be back already) since `since`, deviceEvents() from before the step.
  bool deviceLeftSince(DeviceAgent* agent, quint64 since) const { return deviceGone(agent) || deviceEvents() != since; }
  std::shared_ptr<SdCardRecord> waitForUpdatableSdCard(bool* isComplete = nullptr);
  // Sets the info, sets barrier 16 and waits for it.
  void requestAndWaitForInstallOptions(const ProgressInfo& info, bool* isComplete = nullptr);
  // Waits until every given operation has completed.
  void awaitOtherOperations(const DeviceOperationList& operations, bool* isComplete = nullptr);

  // DeviceManagerDelegate: the operation's own device (or card) comes back or leaves. A
  // subclass that looks at these news itself passes them on here. The device is the volume the
  // operation started on (the one its device was detected on when the operation was made, or when
  // it first came): a volume of the same unit that is not the same device (VolumeIdentity::
  // sameDeviceAs) is not the device back, and the operation goes on waiting for its own.
  void deviceConnected(const std::shared_ptr<DeviceRecord>& device, bool changed) override;
  void deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) override;
  void updatableSdCardConnected(const std::shared_ptr<SdCardRecord>& card) override;
  void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) override;

  // The error an operation ends with when its device left and stayed away past the limit:
  // "DeviceErrorDomain" 700, "The device was disconnected.".
  static Error deviceDisconnectedError(const QString& message = {});
  // Whether a failure (any failure) is the device's leave rather than the operation's own: the
  // agent no longer reaches the device it was made for (DeviceAgent::stillConnected).
  static bool deviceGone(DeviceAgent* agent);

 protected:
  // The work of the operation. onStart runs when the queue starts the operation (work that
  // needs no device), onAllowDeviceAccess when it gets the device, onCancel after a cancel and
  // onUpdateEnded once after it completed, both before the end is reported. None of them may
  // block for long.
  virtual void onStart() = 0;
  virtual void onAllowDeviceAccess() = 0;
  virtual void onCancel() = 0;
  virtual void onUpdateEnded() = 0;

  // The device (or card) left: by default barrier 4, so the work waits for it to come back.
  virtual void onDeviceDisconnected() { addBarrier(kBarrierDeviceNotMounted); }
  // Seconds the device may stay away before the operation ends.
  virtual double deviceLeaveLimit() const { return kDeviceLeaveLimit; }
  // True while the operation waits for its device to be away (a restart, a remount): then the
  // limit does not end it. By default while barrier 32 or 512 is set.
  virtual bool expectsDeviceAway() const;
  // The device stayed away past the limit: by default the operation fails with deviceLeftError.
  virtual void onDeviceLeft() { operationFailed(deviceLeftError()); }
  // The reason of the kind for a device that left.
  virtual Error deviceLeftError() const { return deviceDisconnectedError(); }
  // Whether the device (or card) left and has not come back.
  bool deviceAway() const { return mDeviceAway.load(); }
  // True when the kind takes this failure as its device's leave and goes on (operationFailed then
  // changes nothing); by default every failure ends the operation.
  virtual bool deferFailure(const std::optional<Error>&) { return false; }

 private:
  // The own device or card left, or came back.
  void ownDeviceLeft();
  void ownDeviceReturned();
  // From now the device has the operation's limit to come back.
  void armDeviceLeaveLimit();
  // The limit of the leave `generation` has passed.
  void deviceLeaveLimitPassed(quint64 generation);
  // The limit for a leave that a step saw and the device's news did not tell, armed after events
  // `since`, has passed.
  void unheardLeaveLimitPassed(quint64 since);
  // True when this call changed the phase. A final phase ends the operation: the keep-awake lock
  // goes before the phase is set; `canceling` clears the barriers and runs onCancel; onUpdateEnded
  // comes before the status report, the managers' farewell after it, the completion handler last.
  bool changePhaseInternal(qint32 phase, const ProgressInfo* info, bool canceling);
  // Under the progress lock.
  void reportStatusLocked();
  void reportProgressLocked(bool rateLimited);
  void trackPhase(qint32 state, bool stateChanged, const std::optional<Error>& error);
  void wakeWaiters();
  void disableSleep();
  // Under mSleepMutex.
  void releaseSleepLockLocked();
  void unregisterFromManagers();
  void otherOperationCompleted(const platform::Notification& notification);

  const OperationToken mToken;
  std::shared_ptr<DeviceRecord> mDevice;  // guarded by mProgressLock
  // The volume the operation works on (deviceConnected); guarded by mProgressLock.
  VolumeIdentity mVolume;
  const std::shared_ptr<SdCardRecord> mUpdatableSdCard;
  const quint32 mUnitID;
  const QString mUniqueCardID;
  const bool mUserInitiated;
  const bool mUsesDevice;
  const std::shared_ptr<UsageTelemetryClient> mTelemetry;
  const DeviceOperationList mRequiredOperations;
  const QString mOperationId;
  const QString mLogPrefix;

  mutable std::recursive_mutex mProgressLock;
  MutableDeviceOpProgress mProgress;
  std::optional<double> mLastReportedProgressTime;
  qint32 mLastOpState = -1;
  std::weak_ptr<DeviceOpDelegate> mDelegate;
  std::weak_ptr<RelinquishDelegate> mRelinquishDelegate;
  CompletionHandler mCompletionBlock;
  std::atomic<bool> mStarted{false};
  // Counts the device's leaves and returns: a limit ends the operation only when the device has
  // not come back since the leave that armed it.
  std::atomic<quint64> mDeviceEvents{0};
  std::atomic<bool> mDeviceAway{false};

  std::mutex mBarrierMutex;
  std::condition_variable mBarrierCondition;

  std::mutex mAwaitedMutex;
  DeviceOperationList mAwaitedOperations;

  std::mutex mSleepMutex;
  std::unique_ptr<SleepLock> mSleepLock;

  // The managers this operation registered with, so it leaves the same ones.
  std::mutex mRegistrationMutex;
  std::shared_ptr<DeviceManagerInterface> mRegisteredDeviceManager;
  std::shared_ptr<SdCardManagerInterface> mRegisteredSdCardManager;
};
