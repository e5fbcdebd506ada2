#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"

#include "DeviceLib/DeviceErrors.h"
#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Log.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

std::unique_ptr<SimpleProgressAggregator> aggregatorFor(const OperationProgressWindowController::Arguments& a) {
  if (a.token && a.earlyEnd && a.earlyEnd->token() == *a.token)
    return SimpleProgressAggregator::aggregatorWithTokens({*a.token}, {*a.earlyEnd});
  if (a.token) return std::make_unique<SimpleProgressAggregator>(QList<OperationToken>{*a.token});
  if (!a.queueProxy) return std::make_unique<SimpleProgressAggregator>(QList<OperationToken>{});
  const QList<OperationToken> tokens = a.queueProxy->allTokens();
  QList<DeviceOpProgress> known;
  for (const auto& token : tokens)
    if (const auto progress = a.queueProxy->progressForToken(token)) known << *progress;
  return SimpleProgressAggregator::aggregatorWithTokens(tokens, known);
}

OperationProgressWindowController::Arguments withActiveDevice(OperationProgressWindowController::Arguments a) {
  if (a.unitID == 0)
    if (const auto device = ActiveItem::sharedInstance().device()) a.unitID = device->unitID();
  return a;
}

}  // namespace

OperationProgressWindowController::OperationProgressWindowController(Arguments arguments, QWidget* parent)
    : OperationProgressWindowController(ServiceClient::shared(), withActiveDevice(std::move(arguments)), parent) {}

OperationProgressWindowController::OperationProgressWindowController(ServiceClient& client, const Arguments& arguments,
                                                                     QWidget* parent)
    : QDialog(parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mAggregator(aggregatorFor(arguments)),
      mNotificationCenter(arguments.notificationCenter),
      mUnitID(arguments.unitID),
      mTitle(arguments.title),
      mMessage(arguments.messageBody),
      mSuccessMessage(arguments.successMessage),
      mFailureMessage(arguments.failureMessage) {
  setObjectName(QStringLiteral("OperationProgressWindowController"));
  setWindowTitle(mTitle);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindowEven);
  layout->setSpacing(10);
  mTitleLabel = new QLabel(mTitle, this);
  setBoldFont(mTitleLabel);
  mMessageLabel = new QLabel(mMessage, this);
  mMessageLabel->setWordWrap(true);
  mProgress = new QProgressBar(this);
  mProgress->setRange(0, 100);
  mProgress->setValue(0);
  mProgress->setTextVisible(false);
  layout->addWidget(mTitleLabel);
  layout->addWidget(mMessageLabel);
  layout->addWidget(mProgress);
  setFixedWidth(380);
  setCurrentProgress(mAggregator->percentComplete());

  mListening.start();
}

OperationProgressWindowController::~OperationProgressWindowController() = default;

Question OperationProgressWindowController::openFor(QObject* asker, std::function<void(int)> ended) {
  start();
  return DialogRunner::shared().showUntilEnded(this, asker, std::move(ended));
}

void OperationProgressWindowController::start() {
  mStartTime = UIConstants::now();
  if (mAggregator->progresses().isEmpty() || mAggregator->isComplete())
    QTimer::singleShot(0, this, [this] { finish(); });
  show();
}

void OperationProgressWindowController::closeWindow() {
  if (mClosing) return;
  mClosing = true;
  UIConstants::afterMinimum(this, mStartTime, UIConstants::kMinimumDisplayLong, [this] {
    DLOG_INFO("window closing");
    mListening.stop();
    endDialog(this, QDialog::Accepted);
  });
}

void OperationProgressWindowController::updateProgress(const DeviceOpProgress& progress, quint32 unitID) {
  if (unitID != mUnitID || !mAggregator->updateProgress(progress)) return;
  setCurrentProgress(mAggregator->percentComplete());
}

void OperationProgressWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (unitID != mUnitID || !mAggregator->updateProgress(progress)) return;
  setCurrentProgress(mAggregator->percentComplete());
  if (mAggregator->isComplete()) finish();
  else if (mAggregator->anyInPhase(kPhasePreparing)) startAnimation();
}

void OperationProgressWindowController::serviceConnectionLost() {
  const auto progresses = mAggregator->progresses();
  for (auto it = progresses.cbegin(); it != progresses.cend(); ++it) {
    if (it.value() && it.value()->isComplete()) continue;
    DLOG_WARN("The service stopped while {} ran", it.key().identifier());
    // Failed with the lost connection's error: those who read the end can tell it from the
    // operation's own failure.
    MutableDeviceOpProgress ended(OperationQueueProxy::lostWithTheService(it.key()));
    ended.setPercentComplete(1.0);
    ended.setInfo(ProgressInfo{.error = ipc::connectionLostError()});
    mAggregator->updateProgress(ended);
  }
  setCurrentProgress(mAggregator->percentComplete());
  finish();
}

void OperationProgressWindowController::finish() {
  closeWindow();
  if (!mNotificationCenter || mReported) return;
  mReported = true;
  if (const auto failure = mAggregator->firstFailure()) {
    DLOG_INFO("Operation {} failed", failure->token().identifier());
    mNotificationCenter->postNotification(PageNotification::notificationForDevice(
        mUnitID, failureWords(mFailureMessage, *failure), 3, kBannerDisplayError));
  } else {
    mNotificationCenter->postNotification(
        PageNotification::notificationForDevice(mUnitID, mSuccessMessage, 3, kBannerDisplaySuccess));
  }
}

bool OperationProgressWindowController::endedWithTheService(const DeviceOpProgress& failed) {
  const Error error = failed.info().error.value_or(Error());
  return error.domain() == QLatin1String(kIPCCallErrorDomain);
}

QString OperationProgressWindowController::failureWords(const QString& failure, const DeviceOpProgress& failed) {
  const Error error = failed.info().error.value_or(Error());
  if (endedWithTheService(failed)) return failure + QLatin1Char(' ') + text("OperationEndedWithService");
  if (error.is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected))
    return failure + QLatin1Char(' ') + text("OperationEndedDeviceLeft");
  return failure;
}

void OperationProgressWindowController::startAnimation() {
  if (mAnimating) return;
  mAnimating = true;
  mProgress->setRange(0, 0);
}

void OperationProgressWindowController::setCurrentProgress(double percent) {
  mCurrentProgress = percent;
  if (!mAnimating) mProgress->setValue(int(percent));
  emit currentProgressChanged(percent);
}
