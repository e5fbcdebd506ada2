#include "client/UI/Util/EnsureConnectionOperation.h"

#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/UIConstants.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/operation/OperationTypes.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QThread>
#include <climits>

std::shared_ptr<EnsureConnectionOperation> EnsureConnectionOperation::operationWithUnitID(quint32 unitID,
                                                                                          double timeout,
                                                                                          ServiceClient& client) {
  return std::make_shared<EnsureConnectionOperation>(unitID, timeout, client);
}

EnsureConnectionOperation::EnsureConnectionOperation(quint32 unitID, double timeout, ServiceClient& client)
    : mClient(client), mUnitID(unitID), mStartTime(QDateTime::currentDateTimeUtc()) {
  if (timeout > 0) {
    mRunOnce = false;
    const double nanoseconds = timeout * 1000000000.0;
    mTimeout = nanoseconds >= double(kNoTimeout) ? kNoTimeout : qint64(nanoseconds);
  }
}

bool EnsureConnectionOperation::onMain(const std::function<void(IPCServiceProtocol&)>& call) {
  bool reached = false;
  platform::dispatchMainSync([&] {
    if (IPCServiceProtocol* service = mClient.service()) {
      call(*service);
      reached = true;
    }
  });
  return reached;
}

std::optional<RemountDeviceResponse> EnsureConnectionOperation::storedResponse() const {
  QMutexLocker lock(&mProgressLock);
  if (!mProgress) return std::nullopt;
  const auto* response = mProgress->info().responseAs<RemountDeviceResponse>();
  if (!response) return std::nullopt;
  return *response;
}

void EnsureConnectionOperation::main() {
  std::optional<ClientDevice> device;
  onMain([&](IPCServiceProtocol& service) { device = service.getFullDevice(mUnitID); });
  if (!device || device->connected()) {
    mConnected = device.has_value();
    mFinished = true;
    return;
  }
  auto self = shared_from_this();
  ListenerRegistration listening(mClient);
  listening.listenAs(self);
  platform::dispatchMainSync([&] { listening.start(); });
  while (true) {
    DLOG_INFO("Device not connected starting remount");
    ++mAttempts;
    std::optional<OperationToken> token;
    onMain([&](IPCServiceProtocol& service) { token = service.startMassStorageRemountForDevice(mUnitID); });
    if (!token) {
      // No remount was queued, so no result will come.
      DLOG_INFO("The service queued no remount for device {}", mUnitID);
    } else if (!isCancelled()) {
      const qint64 ms = mTimeout == kNoTimeout ? -1 : std::min<qint64>(mTimeout / 1000000, INT_MAX);
      mSemaphore.tryAcquire(1, ms < 0 ? -1 : int(ms));
    }
    const std::optional<RemountDeviceResponse> response = token ? storedResponse() : std::nullopt;
    if (response && response->success()) {
      mConnected = true;
      break;
    }
    if (response && response->attached() && !response->supportsRemount()) {
      mConnected = false;
      break;
    }
    if (!mRunOnce && double(mStartTime.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 > double(mTimeout) / 1e9)
      cancel();
    if (mRunOnce || isCancelled()) break;
    // The pause ends early when the operation is cancelled.
    if (mCancelSignal.tryAcquire(1, UIConstants::scaledMilliseconds(kRetryPause))) mCancelSignal.release();
    if (isCancelled()) break;
  }
  platform::dispatchMainSync([&] { listening.stop(); });
  // Started on a thread of its own, the operation is finished once that thread has ended.
  if (!mOnOwnThread) mFinished = true;
}

namespace {
std::atomic<int> gRunningThreads{0};
}  // namespace

int EnsureConnectionOperation::runningThreadCount() { return gRunningThreads.load(); }

void EnsureConnectionOperation::start(std::function<void()> completion) {
  auto self = shared_from_this();
  QThread* thread = QThread::create([self, completion = std::move(completion)] {
    self->main();
    if (completion) completion();
  });
  // Delivered on the main thread (the thread object's own) once the thread has done its last
  // work: whoever waits for isFinished() there (the program's end included) comes after all of it.
  mOnOwnThread = true;
  ++gRunningThreads;
  QObject::connect(thread, &QThread::finished, thread, [self, thread] {
    self->mFinished = true;
    --gRunningThreads;
    thread->deleteLater();
  });
  thread->start();
}

void EnsureConnectionOperation::cancel() {
  if (mCancelled.exchange(true)) return;
  // Wakes a body that waits for a result or pauses between attempts.
  mSemaphore.release();
  mCancelSignal.release();
}

void EnsureConnectionOperation::updateStateChanged(const DeviceOpProgress& progress, quint32 device) {
  if (progress.token().operationType() != kOperationTypeRemountDevice || !progress.isComplete() || device != mUnitID)
    return;
  {
    QMutexLocker lock(&mProgressLock);
    mProgress = progress;
  }
  mSemaphore.release();
}
