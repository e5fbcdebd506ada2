#pragma once
// Waits in the background until a device can be written to. The body runs on a worker thread:
// it asks the service for the device's record and, unless it is connected, asks the service to
// remount it as mass storage and waits on a semaphore that the main-thread listener releases for
// every completed remount of the device. A remount that succeeded ends the wait connected; a
// device that is attached but cannot be remounted is not waited for; without a time-out there
// is one attempt, with one the attempts repeat every 2 seconds until it passes or the
// operation is cancelled.
//
// Two things the service may do would leave a wait without end, so they end it: a remount
// request answered without a token (no remount was queued) counts as a device not connected,
// and cancel() wakes a waiting or pausing body at once.
//
// Service calls of the body are carried out on the main thread, which owns the connection.

#include "client/UI/Util/ServiceClient.h"
#include "core/device/DeviceRecords.h"
#include "core/operation/DeviceOpProgress.h"

#include <QDateTime>
#include <QMutex>
#include <QSemaphore>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class EnsureConnectionOperation : public IPCClientListener,
                                  public std::enable_shared_from_this<EnsureConnectionOperation> {
 public:
  static constexpr qint64 kNoTimeout = std::numeric_limits<qint64>::max();
  static constexpr double kRetryPause = 2.0;

  static std::shared_ptr<EnsureConnectionOperation> operationWithUnitID(quint32 unitID, double timeout,
                                                                        ServiceClient& client);
  static std::shared_ptr<EnsureConnectionOperation> operationWithUnitID(quint32 unitID, ServiceClient& client) {
    return operationWithUnitID(unitID, 0, client);
  }
  EnsureConnectionOperation(quint32 unitID, double timeout, ServiceClient& client);

  // The body; blocks, so it runs on a worker thread.
  void main();
  // Runs the body on a thread of its own, then `completion` there (the operation is kept alive
  // until then); isFinished() turns true on the main thread after that thread has ended.
  void start(std::function<void()> completion);
  void cancel();
  bool isCancelled() const { return mCancelled.load(); }
  bool isFinished() const { return mFinished.load(); }
  // Operations started with start() whose thread has not yet been seen ended on the main thread
  // (for tests and logs).
  static int runningThreadCount();
  bool connected() const { return mConnected.load(); }

  quint32 unitID() const { return mUnitID; }
  qint64 timeout() const { return mTimeout; }
  bool runOnce() const { return mRunOnce; }
  // Remount requests made so far.
  int remountAttempts() const { return mAttempts.load(); }

  // IPCClientListener, on the main thread.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 device) override;

 private:
  // Runs a service call on the main thread; false when the service is not connected.
  bool onMain(const std::function<void(IPCServiceProtocol&)>& call);
  std::optional<RemountDeviceResponse> storedResponse() const;

  ServiceClient& mClient;
  const quint32 mUnitID;
  qint64 mTimeout = kNoTimeout;  // nanoseconds
  bool mRunOnce = true;
  const QDateTime mStartTime;
  QSemaphore mSemaphore;
  QSemaphore mCancelSignal;
  mutable QMutex mProgressLock;
  std::optional<DeviceOpProgress> mProgress;
  std::atomic<bool> mConnected{false};
  std::atomic<bool> mCancelled{false};
  std::atomic<bool> mFinished{false};
  std::atomic<bool> mOnOwnThread{false};
  std::atomic<int> mAttempts{0};
};
