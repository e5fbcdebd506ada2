#include "client/UI/MusicManagement/MediaOperationProgressWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool sends(const OperationToken& token) {
  return (token.operationType() & (kOperationTypeWriteMedia | kOperationTypeWritePlaylist)) != 0;
}

}  // namespace

MediaOperationProgressWindowController::MediaOperationProgressWindowController(ServiceClient& client, quint32 unitID,
                                                                               const OperationToken& token,
                                                                               qint64 totalItemCount, QWidget* parent)
    : QDialog(parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mUnitID(unitID),
      mToken(token),
      mTotalItemCount(totalItemCount),
      mIsWriteOpType(sends(token)),
      mTitle(localizedString(mIsWriteOpType ? QStringLiteral("SendToDevice") : QStringLiteral("RemoveFromDevice"))),
      mProgressAggregator(QList<OperationToken>{token}) {
  setObjectName(QStringLiteral("MediaOperationProgressWindowController"));
  setWindowTitle(mTitle);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindowEven);
  layout->setSpacing(10);
  auto* titleLabel = new QLabel(mTitle, this);
  setBoldFont(titleLabel);
  layout->addWidget(titleLabel);
  auto* status = new QHBoxLayout();
  mSuccessImage = new QLabel(this);
  mSuccessImage->setObjectName(QStringLiteral("successImage"));
  mSuccessImage->setPixmap(ostrel_images::image(QStringLiteral("Ostrel_Progress_Green_Check")));
  mFilesCompleted = new QLabel(this);
  mFilesCompleted->setObjectName(QStringLiteral("filesCompletedTextField"));
  status->addWidget(mSuccessImage);
  status->addWidget(mFilesCompleted, 1);
  layout->addLayout(status);
  mProgress = new QProgressBar(this);
  mProgress->setRange(0, 100);
  mProgress->setTextVisible(false);
  layout->addWidget(mProgress);
  auto* bottom = new QHBoxLayout();
  mTimeRemaining = new QLabel(this);
  mTimeRemaining->setObjectName(QStringLiteral("timeRemainingField"));
  mCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  bottom->addWidget(mTimeRemaining);
  bottom->addStretch(1);
  bottom->addWidget(mCancelButton);
  layout->addLayout(bottom);
  setFixedWidth(400);
  connect(mCancelButton, &QPushButton::clicked, this, [this] { cancelClicked(); });
  // While the transfer runs its title has the focus, so that Return does not cancel it.
  button_keys::markOperationCancel(mCancelButton, titleLabel);

  mFilesCompleted->hide();
  mTimeRemaining->hide();
  mSuccessImage->hide();
  mTransferStartTime = UIConstants::now();
  mListening.start();
}

MediaOperationProgressWindowController::~MediaOperationProgressWindowController() = default;

void MediaOperationProgressWindowController::closeWindow() {
  mListening.stop();
  endDialog(this, QDialog::Accepted);
}

void MediaOperationProgressWindowController::cancelClicked() {
  if (IPCServiceProtocol* service = mClient.service()) service->cancelOperation(mToken, mUnitID);
  closeWindow();
}

void MediaOperationProgressWindowController::updateProgress(const DeviceOpProgress& progress, quint32 unitID) {
  if (unitID != mUnitID || !mProgressAggregator.updateProgress(progress)) return;
  mFilesCompleted->show();
  mTimeRemaining->show();
  const QString done = QString::number(progress.info().completedTransfers.value_or(0));
  if (mTotalItemCount == 1)
    mFilesCompleted->setText(
        localizedString(mIsWriteOpType ? QStringLiteral("SendingFile") : QStringLiteral("RemovingFile")));
  else
    mFilesCompleted->setText(fillText(mIsWriteOpType ? QStringLiteral("SendingFiles") : QStringLiteral("RemovingFiles"),
                                      {done, QString::number(mTotalItemCount)}));
  setCurrentProgress(mProgressAggregator.percentComplete());
  mTimeRemaining->setText(UpdateUtilities::timeLeftText(mProgressAggregator.timeRemaining()));
}

void MediaOperationProgressWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (unitID != mUnitID || !mProgressAggregator.updateProgress(progress)) return;
  setCurrentProgress(mProgressAggregator.percentComplete());
  if (!mProgressAggregator.isComplete() || mCompleting) return;
  mCompleting = true;
  // The window stays at least the long minimum since it was made, by the program's clock (a
  // timer alone may fire a little early).
  UIConstants::afterMinimum(this, mTransferStartTime, UIConstants::kMinimumDisplayLong,
                            [this, progress] { complete(progress); });
}

void MediaOperationProgressWindowController::serviceConnectionLost() {
  if (mCompleting) return;  // its end came before the service went: that end holds
  updateStateChanged(OperationQueueProxy::lostWithTheService(mToken), mUnitID);
}

void MediaOperationProgressWindowController::complete(const DeviceOpProgress& progress) {
  if (mProgressAggregator.firstFailure()) {
    DLOG_INFO("Operation {} failed", mToken.identifier());
    mCancelButton->setEnabled(false);
    closeWindow();
    return;
  }
  DLOG_INFO("Operation {} succeded", mToken.identifier());
  // A canceled send ends without the success mark.
  if (sends(progress.token()) && progress.phase() != kPhaseCanceled) {
    mSuccessImage->show();
    mFilesCompleted->show();
    mFilesCompleted->setText(localizedString(QStringLiteral("TransferComplete")));
    mCancelButton->setText(localizedString(QStringLiteral("OkButton")));
    mCancelButton->setDefault(true);  // done: Return closes the window
    mTimeRemaining->hide();
    return;
  }
  mCancelButton->setEnabled(false);
  closeWindow();
}

void MediaOperationProgressWindowController::setCurrentProgress(double percent) {
  mCurrentProgress = percent;
  mProgress->setValue(int(percent));
  emit currentProgressChanged(percent);
}
