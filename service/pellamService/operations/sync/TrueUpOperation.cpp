#include "service/pellamService/operations/sync/TrueUpOperation.h"

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/query/sync/UploadHosts.h"
#include "service/pellamService/util/TransferUtil.h"

#include <QNetworkReply>

namespace {

constexpr int kTickMilliseconds = 250;
constexpr double kProgressMargin = 3.0;

DeviceOperationOptions optionsFor() {
  DeviceOperationOptions options;
  options.userInitiated = true;
  return options;
}

}  // namespace

OperationToken TrueUpOperation::newToken(quint32 unitID) { return operation_tokens::trueUp(unitID); }

TrueUpOperation::TrueUpOperation(const TrueUpRequest& request, std::shared_ptr<XMLDevice> device,
                                 std::shared_ptr<DeviceOperation> syncUploadOperation,
                                 SyncDownloadEnvironment environment,
                                 std::shared_ptr<OperationFactory> operationFactory)
    : AbstractDeviceOperation(device, newToken(device->unitID()), optionsFor()),
      mDevice(std::move(device)),
      mOAuth(request.oauth()),
      mSyncUploadOperation(std::move(syncUploadOperation)),
      mEnvironment(std::move(environment)),
      mOperationFactory(std::move(operationFactory)) {
  addBarrier(kCustomSyncUploadBarrier);
}

TrueUpOperation::~TrueUpOperation() { mCompleteObserver.remove(); }

std::shared_ptr<TrueUpOperation> TrueUpOperation::self() {
  return std::static_pointer_cast<TrueUpOperation>(shared_from_this());
}

std::optional<DeviceFileMessage> TrueUpOperation::getTrueUpFileFromMessages(const DeviceFileMessages& messages) {
  std::optional<DeviceFileMessage> trueUp;
  std::optional<DeviceFileMessage> checkBack;
  for (const DeviceFileMessage& message : messages) {
    if (message.messageType() == kTrueUpMessageType) trueUp = message;
    if (message.messageType() == kCheckBackMessageType) checkBack = message;
  }
  return checkBack ? checkBack : trueUp;
}

void TrueUpOperation::onOtherOperationComplete(const platform::Notification& notification) {
  const QVariant progress = notification.object.toMap().value(kNotificationProgressKey);
  if (!mSyncUploadOperation || !progress.canConvert<DeviceOpProgress>()) return;
  if (progress.value<DeviceOpProgress>().token() == mSyncUploadOperation->progress().token())
    removeBarrier(kCustomSyncUploadBarrier);
}

void TrueUpOperation::onStart() {
  if (mDevice->isAnt()) DeviceIO::sharedInstance().keepAlive(0);
  std::weak_ptr<TrueUpOperation> weak = self();
  mCompleteObserver = platform::NotificationCenter::defaultCenter().addObserver(
      kOperationCompleteNotification, [weak](const platform::Notification& n) {
        if (auto op = weak.lock()) op->onOtherOperationComplete(n);
      });
  auto op = self();
  platform::dispatchGlobal([op] { op->waitForUpload(); });
}

void TrueUpOperation::waitForUpload() {
  if (!mSyncUploadOperation || mSyncUploadOperation->progress().isComplete()) removeBarrier(kCustomSyncUploadBarrier);
  bool complete = false;
  waitForBarriers(kCustomSyncUploadBarrier, &complete);
  if (complete) return;
  if (!mSyncUploadOperation || mSyncUploadOperation->progress().phase() != kPhaseSucceeded) {
    DLOG_INFO("[{}] SyncUploadOperation failed, so canceling TrueUpOperation", logPrefix());
    cancel();
    return;
  }
  getKinexaQueueMessages();
}

void TrueUpOperation::getKinexaQueueMessages() {
  if (isComplete()) return;
  changePhase(kPhasePreparing);
  mLastQueueRead = QDateTime::currentDateTimeUtc();
  ++mQueueReads;
  std::weak_ptr<TrueUpOperation> weak = self();
  sendQuery<DeviceFileMessages>(
      std::make_shared<GetDeviceMessagesDelegate>(*mDevice, mOAuth),
      [weak](const std::optional<DeviceFileMessages>& messages, const std::optional<Error>& error) {
        const auto op = weak.lock();
        if (!op || op->isComplete()) return;
        if (error || !messages) {
          const Error failure = error.value_or(vastelError(kVastelNothingToDeserializeError, QString()));
          DLOG_WARN("[{}] Failed to retrieve sync queue for {}: {}", op->logPrefix(), op->unitID(),
                    failure.localizedDescription());
          op->operationFailed(failure);
          return;
        }
        const auto message = getTrueUpFileFromMessages(*messages);
        if (!message) {
          op->changePhase(kPhaseSucceeded);
        } else if (message->messageType() == kTrueUpMessageType) {
          op->downloadAdjustmentsFile(*message);
        } else {
          op->setupCheckBack(*message);
        }
      },
      ServerRequest::defaultDelegateQueue());
}

// ---- The adjustments file

void TrueUpOperation::downloadAdjustmentsFile(const DeviceFileMessage& message) {
  Error error;
  mStartDate = QDateTime::currentDateTimeUtc();
  auto child = mOperationFactory->syncDownloadFileOperation(mDevice, message, mEnvironment, &error);
  if (!child) {
    operationFailed(error);
    return;
  }
  {
    std::lock_guard lock(mChildMutex);
    mChild = child;
  }
  child->setDelegate(std::weak_ptr<DeviceOpDelegate>(self()));
  std::weak_ptr<TrueUpOperation> weak = self();
  child->startWithCompletionHandler([weak](qint32 phase, const std::optional<Error>& childError) {
    const auto op = weak.lock();
    if (!op) return;
    if (phase == kPhaseSucceeded) op->changePhase(kPhaseSucceeded);
    else if (phase == kPhaseFailed) op->operationFailed(childError);
    // A child ended by a cancel ends the true-up the same way.
    else op->cancel();
  });
  auto op = self();
  platform::dispatchGlobal([op, child] {
    bool complete = false;
    op->waitForBarriers(kBarrierNoDeviceAccess, &complete);
    if (!complete) child->allowDeviceAccess();
  });
}

void TrueUpOperation::operationStatusChanged(const DeviceOpProgress& child) {
  if (child.phase() == kPhaseDownloading || child.phase() == kPhaseCopying) changePhase(child.phase());
}

void TrueUpOperation::operationProgressChanged(const DeviceOpProgress& child) {
  const double r = child.timeRemaining();
  const double p = child.percentComplete();
  const double e = double(mStartDate.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
  const double total = r / p + e;
  const double candidate = (total - r) / total;
  if (std::isnan(candidate)) return;
  if (candidate > progress().percentComplete()) setProgressPercent(candidate);
}

// ---- Check-back

void TrueUpOperation::setupCheckBack(const DeviceFileMessage& message) {
  const QUrl url = message.messageUrl();
  if (!upload_hosts::isAllowed(url)) {
    DLOG_WARN("[{}] Not getting the checkback file: {}", logPrefix(), upload_hosts::refusalMessage(url));
    operationFailed(vastelError(kVastelDownloadFailedError, upload_hosts::refusalMessage(url)));
    return;
  }
  Error error;
  auto request = query::signedRequest(url, mOAuth, unitID(), "TrueUpOperation", &error);
  if (!request) {
    operationFailed(error);
    return;
  }
  request->prepare();
  DLOG_INFO("[{}] getting checkback file: {}", logPrefix(), url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
  std::weak_ptr<TrueUpOperation> weak = self();
  webnet::async([weak, request = *request, message] {
    QNetworkReply* reply = webnet::send(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply, message] {
      const auto response = webnet::responseOf(reply);
      const QByteArray body = reply->readAll();
      const Error transport = webnet::transportError(reply);
      webnet::discardReply(reply);
      const auto op = weak.lock();
      if (!op) return;
      platform::dispatchGlobal([op, message, body, transport, hasResponse = response.has_value()] {
        op->checkBackFileArrived(message,
                                 hasResponse && !body.isEmpty() ? std::optional<QByteArray>(body) : std::nullopt,
                                 hasResponse ? std::nullopt : std::optional<Error>(transport));
      });
    });
  });
}

void TrueUpOperation::checkBackFileArrived(const DeviceFileMessage& message, const std::optional<QByteArray>& body,
                                           const std::optional<Error>& error) {
  if (isComplete()) return;
  if (!body) {
    operationFailed(
        error.value_or(vastelError(kVastelNothingToDeserializeError, QStringLiteral("The checkback file was empty."))));
    return;
  }
  // One reader per file: a file without a time waits no time, whatever an earlier one said.
  BasicFitParser parser;
  Error readError;
  if (!parser.parseFromData(*body, &readError)) {
    operationFailed(readError.domain().isEmpty() ? std::nullopt : std::optional<Error>(readError));
    return;
  }
  const quint64 id = message.messageID();
  const QString prefix = logPrefix();
  sendQuery(std::make_shared<AcknowledgeDeviceMessageDelegate>(unitID(), id, mOAuth),
            [id, prefix](const std::optional<Error>& ackError) {
              if (ackError) {
                DLOG_WARN("[{}] Failed to notify Kinexa of checkback download for {}: {}", prefix, id,
                          ackError->localizedDescription());
                if (ackError->code() == kHttpStatusUnauthorized || ackError->code() == kHttpStatusForbidden)
                  DLOG_WARN("[{}] 401 or 403 response recieved, may need new OAuth token.", prefix);
                return;
              }
              DLOG_INFO("[{}] Acknowledged Checkback Message {}", prefix, id);
            });
  const QDateTime now = QDateTime::currentDateTimeUtc();
  mCheckbackDelay = parser.trueUpTime().isValid() ? double(now.msecsTo(parser.trueUpTime())) / 1000.0 : 0.0;
  DLOG_INFO("[{}] Checkback Delay: {}", logPrefix(), mCheckbackDelay);
  if (mDevice->isAnt()) {
    DLOG_INFO("[{}] Device is ANT, writting checkback and completing operation", logPrefix());
    writeCheckbackToDevice(*body, message);
    return;
  }
  mCheckbackDelay = std::max(0.0, mCheckbackDelay);
  // The queue is not asked again sooner than the shortest interval after the last read.
  const double sinceRead = double(mLastQueueRead.msecsTo(now)) / 1000.0;
  mCheckbackDelay = std::max(mCheckbackDelay, mMinimumQueueInterval - sinceRead);
  mStartDate = now;
  mTimerRunning.store(true);
  scheduleTick();
}

void TrueUpOperation::scheduleTick() {
  std::weak_ptr<TrueUpOperation> weak = self();
  platform::dispatchMainAfter(kTickMilliseconds, [weak] {
    if (const auto op = weak.lock()) op->checkBackTimerTick();
  });
}

void TrueUpOperation::checkBackTimerTick() {
  if (!mTimerRunning.load() || isComplete()) return;
  const double e = double(mStartDate.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
  setProgressPercent(std::min(1.0, e / (mCheckbackDelay + kProgressMargin)));
  if (e < mCheckbackDelay) {
    scheduleTick();
    return;
  }
  mTimerRunning.store(false);
  auto op = self();
  platform::dispatchGlobal([op] { op->getKinexaQueueMessages(); });
}

void TrueUpOperation::writeCheckbackToDevice(const QByteArray& data, const DeviceFileMessage& message) {
  bool complete = false;
  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return;
  Error error;
  const auto path = TransferUtil::getFilePathOnDevice(*mDevice, message, &error);
  if (!path) {
    DLOG_WARN("[{}] Couldn't calculate path for checkback file: {}", logPrefix(), error.localizedDescription());
    operationFailed(error);
    return;
  }
  const auto agent = mEnvironment.agentFor(mDevice->mountPoint());
  const bool written =
      agent && agent->transferFile(TransferObject::transferObjectWithData(data, *path, kStorageLocationInternal),
                                   nullptr, &error);
  if (!agent) error = vastelError(kVastelDeviceNotConnectedError, QStringLiteral("The device is not connected."));
  if (!written) {
    DLOG_WARN("[{}] Error transfering checkback file to device: {}", logPrefix(), error.localizedDescription());
    operationFailed(error);
    return;
  }
  DLOG_INFO("[{}] Successfully transfered checkback file to the device", logPrefix());
  changePhase(kPhaseSucceeded);
}

void TrueUpOperation::onCancel() {
  // No tick reads the queue after a cancel.
  mTimerRunning.store(false);
  std::shared_ptr<DeviceOperation> child;
  {
    std::lock_guard lock(mChildMutex);
    child = mChild;
  }
  if (child) child->cancel();
}

void TrueUpOperation::onUpdateEnded() {
  mTimerRunning.store(false);
  mCompleteObserver.remove();
  if (mDevice->isAnt()) DeviceIO::sharedInstance().disableKeepAlive();
}
